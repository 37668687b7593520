/*
 * Builds the materials panel: a row of buttons and a size slider, a palette of materials in one
 * scroll box, and below a separator a layers editor in another. It also holds the operations on a
 * scene's materials that the panel uses. Some buttons run the shared command table, while others
 * run static callbacks that find the scene through Editor::Main and do nothing without one.
 * Materials are looked up by name in the scene's MaterialSet, so code that creates or renames one
 * first looks for a free name. Removing a material goes on to materialRemoved, which gives
 * sub-meshes left without a valid material a replacement. The palette height and thumbnail size
 * are saved with the workspace and restored through the same two entry names.
 */
#include "scene/MaterialWindow.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "image/Image.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialFiles.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "render/VPGuides.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace qorv {

namespace {
// The layers editor's scroll box until the window is laid out.
constexpr float kLayersBoxHeight = 200.0f;
// The window's height besides the two boxes: the button row, the separator, the gaps.
constexpr float kChromeHeight = 41.0f;
// What the palette needs besides its own height to stay whole: 3 + 27 + 41.
constexpr float kPaletteChrome = 71.0f;
// The docking layer's placeholder height before a window's first real layout.
constexpr float kNoLayoutHeight = 4.0f;
// Neither box is dragged below this height.
constexpr float kSeparatedMinimum = 32.0f;
}  // namespace

// Returns true only when the rename took place. The new name must be free, so renaming a material
// to the name it already has is refused too, and the material must belong to the given set.
bool MaterialPalette::renameMaterial(MaterialSet& materials, Material* material, const char* newName)
{
    if (!material || !newName)
        return false;
    // Starts true so that an empty string, which never enters the loop, counts as blank as well.
    bool blank = true;
    for (const char* c = newName; *c; ++c)
        blank = blank && (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r');
    if (blank || materials.get(newName) || !materials.isCached(material))
        return false;
    History::setUndoHint("Rename Material");
    // Copied before the rename, because the event has to carry the old name after the material has
    // taken the new one.
    const std::string previous = material->name;
    materials.rename(material, newName);
    SmartReference<EventMaterialChange> event(new EventMaterialChange());
    event->material = material;
    event->newName = 1;
    event->previousName = previous;
    EventQueue::pushEvent(SmartReference<Event>(event.get()));
    return true;
}

// A given name is used exactly as it stands, and the call returns null if it is empty or taken.
// With a null name the first free number is appended: "Wood" gives "Wood (1)", then "Wood (2)",
// and duplicating "Wood (1)" gives "Wood (1) (1)".
SmartReference<Material> MaterialPalette::duplicateMaterial(MaterialSet& materials, Material* material,
                                                            const char* name)
{
    if (!material)
        return nullptr;
    History::setUndoHint(("Duplicate Material (" + material->name + ")").c_str());
    const std::string text = material->toString();
    std::string chosen;
    if (name) {
        if (!*name || materials.get(name))
            return nullptr;
        chosen = name;
    } else {
        for (int n = 1;; ++n) {
            chosen = material->name + " (" + std::to_string(n) + ")";
            if (!materials.get(chosen.c_str()))
                break;
        }
    }
    // The copy is built from the source's text form, so it shares no state with the source through
    // this call. Its group is set separately below.
    SmartReference<Material> copy = materials.create(chosen.c_str(), text.c_str(), true);
    if (copy && material->getGroup())
        copy->setGroup(material->getGroup());
    return copy;
}

// Returns false, with nothing changed, when the material is null or the set does not remove it.
// The order matters: the material leaves the set first, because materialRemoved finds orphaned
// sub-meshes by looking names up in that set.
bool MaterialPalette::deleteMaterial(Scene& scene, Material* material)
{
    // Keeps the material alive to the end of the function; the set's reference may be the last
    // one, and the steps after the removal still use the pointer.
    SmartReference<Material> held(material);
    if (!material || !scene.materials.remove(material))
        return false;
    // A group lists only materials of the set: one still held elsewhere (a preview, a
    // layers editor) would otherwise stay in its group's row.
    material->setGroup(nullptr);
    MaterialWindow::materialRemoved(scene);
    VPGuideTexturePreviewBase::clearPreviewsOf(material);
    // Told now, while the material still lives: objects that name it by pointer (a
    // texture project's links) must let it go before it is freed.
    SmartReference<EventMaterialChange> deleted(new EventMaterialChange());
    deleted->material = material;
    deleted->deleted = 1;
    scene.forObjects([&](SceneObject* object) { object->handleEvent(deleted.get()); });
    // Then the editor's windows, in the order its queue delivers: editors open on a
    // surface or a layer that took the material as its reference show it no longer.
    if (Editor::Main && Editor::Main->getScene() == &scene) {
        // A local copy of the map, so a window that opens or closes others while handling the
        // event does not disturb this loop.
        const Editor::WindowMap windows = Editor::Main->getWindowMap();
        for (const auto& entry : windows)
            if (entry.second)
                entry.second->checkEvent(deleted.get());
    }
    return true;
}

bool MaterialPalette::exportMaterial(Material* material, const char* path)
{
    return MaterialFiles::exportMaterial(material, path);
}

namespace {

SmartReference<Button> materialWindowButton(const char* icon, const char* tooltip, ControlCallback callback)
{
    SmartReference<Button> button(new Button(""));
    button->setIcon(GUIDraw::createIcon(icon).get());
    button->setIconPadding(2.0f, 2.0f, 2.0f, 2.0f);
    button->setTooltip(tooltip, false);
    button->callback = std::move(callback);
    return button;
}

// Wraps one member of the command table as a button callback. The member is looked up at click
// time, not when the button is made, so a command assigned after the window was built still works,
// and one left empty makes the button do nothing.
ControlCallback materialWindowMenuCommand(Function<void()> MaterialWindow::MenuCommands::*command)
{
    ControlCallback callback;
    callback = [command] {
        const Function<void()>& run = MaterialWindow::menuCommands.*command;
        if (run)
            run();
    };
    return callback;
}

}  // namespace

// One table shared by all material windows, filled in from outside this class.
MaterialWindow::MenuCommands MaterialWindow::menuCommands;

// Elements are added in the order they appear, with addReturn ending a row. The separator is added
// between the boxes but can only be tied to them at the end, once both exist.
MaterialWindow::MaterialWindow() : mPalette(new MaterialPalette())
{
    setText("Materials");
    setPadding(3.0f, 3.0f, 4.0f, 4.0f);
    setMinimumWidth(kMinWidth);
    setMinimumHeight(kMinHeight);
    setDefaultWidth(kDefaultWidth);
    setDefaultHeight(kDefaultHeight);
    using C = MenuCommands;
    addElement(materialWindowButton("materialnew.tga", "material_new", materialWindowMenuCommand(&C::newMaterial)));
    addElement(materialWindowButton("materialduplicate.tga", "material_duplicate",
                                    materialWindowMenuCommand(&C::duplicateMaterial)));
    addElement(materialWindowButton("materialpresets.tga", "material_presetdropdown",
                                    ControlCallback(&MaterialWindow::onPresetMaterial, this)));
    addElement(materialWindowButton("materialgroupnew.tga", "material_group_new",
                                    ControlCallback(&MaterialWindow::onNewGroup, this)));
    addElement(materialWindowButton("delete.tga", "material_delete", ControlCallback(&MaterialWindow::onDelete, this)));
    addElement(materialWindowButton("materialapply.tga", "material_apply", materialWindowMenuCommand(&C::applyMaterial)));
    addElement(materialWindowButton("materialimport.tga", "material_import",
                                    materialWindowMenuCommand(&C::importMaterial)));
    addElement(materialWindowButton("materialexport.tga", "material_export",
                                    materialWindowMenuCommand(&C::exportMaterial)));
    SmartReference<Slider> size(new Slider("- / +"));
    size->trackValue(mItemSizeSlider);
    size->setRange(0.0f, 3.0f);
    size->setTooltip("material_thumb_size", false);
    // The slider moves a float while the view mode is a whole number from 0 to 3, so the value is
    // rounded: 1.4 gives 1 and 2.5 gives 3. The slider's own value is left unrounded.
    size->changeCallback = [this] {
        mItemSize = int32_t(std::lround(mItemSizeSlider));
        mPalette->setViewMode(mItemSize);
    };
    addElement(size);
    addReturn();
    mPaletteBox = new ScrollBox();
    mPaletteBox->setContainedControl(SmartReference<Control>(mPalette.get()));
    mPaletteBox->setStretchable(true, false);
    // A starting size only; the first call to setBounds replaces the height.
    mPaletteBox->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 328.0f));
    addElement(SmartReference<Control>(mPaletteBox.get()));
    addReturn();
    mSeparator = new Separator();
    mSeparator->setParentLayout(this);
    addElement(SmartReference<Control>(mSeparator.get()));
    addReturn();
    mLayersWindow = new MaterialLayersWindow();
    mPalette->layersWindow = mLayersWindow.get();
    mLayersBox = new ScrollBox();
    mLayersBox->setContainedControl(SmartReference<Control>(mLayersWindow.get()));
    mLayersBox->setStretchable(true, false);
    mLayersBox->setBounds(GUIRect(0.0f, 0.0f, 200.0f, kLayersBoxHeight));
    mLayersBox->setUndoTag("Modify Material");
    addElement(SmartReference<Control>(mLayersBox.get()));
    addReturn();
    mSeparator->setSeparatedControls(SmartReference<Control>(mPaletteBox.get()),
                                     SmartReference<Control>(mLayersBox.get()), kSeparatedMinimum);
    // Captures nothing and asks for the scene when it runs, so it acts on whichever scene the main
    // editor holds at that moment.
    mPalette->materialRemovedCallback = [] {
        if (Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr)
            materialRemoved(*scene);
    };
    mPalette->doubleClickCallback = [this] {
        if (Editor::Main && Editor::Main->getScene())
            selectMaterialMeshes(*Editor::Main->getScene(), mPalette->getSelected());
    };
}

MaterialWindow::~MaterialWindow()
{
    // The palette may outlive this window (references held elsewhere).
    mPalette->layersWindow = nullptr;
}

// Read from the box itself rather than kept in a field, so it reflects the box's current height
// however that was set.
float MaterialWindow::getPaletteHeight() const { return mPaletteBox->getBounds().getHeight(); }

// Moves only the bottom edge of the palette box. The layers box is not adjusted here; setBounds
// does that on the next layout.
void MaterialWindow::setPaletteHeight(float height)
{
    const GUIRect box = mPaletteBox->getBounds();
    mPaletteBox->setBounds(GUIRect(box.getX0(), box.getY0(), box.getX1(), box.getY0() + height));
}

// The first real layout splits the height; later ones keep the palette's height and give the
// difference to the layers box. At a first height of 400 with nothing requested, the palette gets
// 200 and the layers box 400 - 41 - 200 = 159.
void MaterialWindow::setBounds(const GUIRect& rect)
{
    // Must be read before the base class call, which replaces the bounds.
    const float previous = getBounds().getHeight();
    AutoWindow::setBounds(rect);
    const float height = rect.getHeight();
    // The first real layout comes after the docking layer's placeholder one (or none).
    const bool first = !mLaidOut || std::fabs(previous - kNoLayoutHeight) <= std::numeric_limits<float>::epsilon();
    mLaidOut = true;
    if (first) {
        // A height restored from a workspace wins over the even split. The placeholder pass also
        // comes through here, and since the next pass then sees a previous height of 4, it counts
        // as first again and sets the palette anew.
        setPaletteHeight(mRequestedPaletteHeight > 0.0f ? mRequestedPaletteHeight : std::floor(height * 0.5f));
        // A workspace's height waits for the real layout, not the placeholder.
        if (std::fabs(height - kNoLayoutHeight) > std::numeric_limits<float>::epsilon())
            mRequestedPaletteHeight = 0.0f;
    } else if (previous < kMinHeight || height < kMinHeight) {
        // When the window is or was smaller than its minimum, the boxes keep their sizes, so a
        // brief collapse does not squash the layers box.
        return;
    }
    const GUIRect& box = mLayersBox->getBounds();
    // Clamped at zero, since a tall palette in a short window would otherwise give a negative
    // height.
    const float layersHeight = std::max(0.0f, height - kChromeHeight - getPaletteHeight());
    mLayersBox->setBounds(GUIRect(box.getX0(), box.getY0(), box.getX1(), box.getY0() + layersHeight));
    arrangeElements();
    const float needed = getPaletteHeight() + kPaletteChrome;
    // Reached when the palette no longer fits whole. Shrinking from 500 to 400 with a palette of
    // 350 needs 421, so the shift is ceil(100 / 2) + ceil(21 / 2) = 50 + 11 = 61.
    if (needed > height)
        mSeparator->shift(std::ceil((previous - height) / 2.0f) + std::ceil(std::fabs(height - needed) / 2.0f));
}

// Rebuilds the list before selecting, so that a material created since the last rebuild can be
// found by name.
void MaterialWindow::showMaterial(const Material* material)
{
    mPalette->rebuildList(true);
    float offset = 0.0f;
    mPalette->selectByName(material ? material->name.c_str() : nullptr, &offset);
    // Returns to the top first, so the offset is applied from there and not added to wherever the
    // list was scrolled.
    mPaletteBox->scrollHome();
    mPaletteBox->scroll(-offset);
}

// The folder is listed again on each click, so presets added while the editor runs show up. With
// none found, no menu opens.
void MaterialWindow::onPresetMaterial(Control* control, void* user)
{
    auto* window = static_cast<MaterialWindow*>(user);
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!window || !scene || !control)
        return;
    SmartReference<ContextMenu> menu(new ContextMenu());
    for (const std::string& path : listPresets()) {
        const std::string caption = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
        ControlCallback choose;
        // The path is captured by value because the loop's string is gone by the time an item is
        // chosen.
        choose = [window, scene, path] { window->importPreset(*scene, path); };
        menu->addItem(caption.c_str(), choose);
    }
    if (menu->getItemCount() > 0)
        menu->open(0.0f, 0.0f, control);
}

void MaterialWindow::onNewGroup(Control*, void* user)
{
    auto* window = static_cast<MaterialWindow*>(user);
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!window || !scene)
        return;
    History::setUndoHint("Add Material Group");
    SmartReference<MaterialGroup> group(new MaterialGroup(makeNewGroupName(*scene).c_str()));
    scene->materialGroups.push_back(group);
    // The selected material, if there is one, moves straight into the new group; otherwise the
    // group starts empty.
    if (Material* selected = window->getMaterialPalette().getSelected())
        selected->setGroup(group.get());
}

void MaterialWindow::onDelete(Control*, void* user)
{
    auto* window = static_cast<MaterialWindow*>(user);
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    // Held by a counted reference, because deleteSelected may drop the others and the pointer is
    // still compared with the set afterwards.
    const SmartReference<Material> selected(window ? window->getMaterialPalette().getSelected() : nullptr);
    if (!scene || !selected)
        return;
    window->getMaterialPalette().deleteSelected(true);
    // A material the lists did not show yet is deleted all the same.
    if (scene->materials.isCached(selected.get())) {
        // Clears the selection before the removal, so the palette is not left with a deleted
        // material selected.
        window->getMaterialPalette().select(nullptr);
        MaterialPalette::deleteMaterial(*scene, selected.get());
    }
}

// Optional hook that adds the names of materials an object uses in ways other than as a sub-mesh's
// material. While it is unset, deleteUnusedMaterials counts sub-mesh use alone.
Function<void(const SceneObject*, std::vector<std::string>&)> MaterialWindow::collectMaterialUses;

// Gives the lowest free number, padded to two digits: with NewMat01 and NewMat03 taken it returns
// NewMat02. From 100 on the name simply grows a digit, which the buffer has room for.
std::string MaterialWindow::makeNewMaterialName(const MaterialSet& materials)
{
    char name[32];
    for (int i = 1;; ++i) {
        std::snprintf(name, sizeof name, "NewMat%02i", i);
        if (!materials.get(name))
            return name;
    }
}

// Group names live in a plain list, so each candidate is checked against all groups; null entries
// are skipped.
std::string MaterialWindow::makeNewGroupName(const Scene& scene)
{
    for (int i = 1;; ++i) {
        const std::string name = "MatGroup " + std::to_string(i);
        bool taken = false;
        for (const SmartReference<MaterialGroup>& group : scene.materialGroups)
            taken = taken || (group && group->name == name);
        if (!taken)
            return name;
    }
}

// Use is judged by name, not by pointer. No sub-mesh loses its material here, since the name of
// each sub-mesh's material is in the used set, so materialRemoved need not run. Returns how many
// materials were really removed.
size_t MaterialWindow::deleteUnusedMaterials(Scene& scene)
{
    History::setUndoHint("Delete Unused Materials");
    std::vector<std::string> all;
    SmartReference<SmartReferenceObject> cursor;
    const char* key = nullptr;
    while (scene.materials.iterate(cursor, &key))
        all.push_back(key);
    std::set<std::string> used;
    std::vector<std::string> named;
    scene.forObjects([&](SceneObject* object) {
        if (object->getType() == SubMeshSceneObject::kType)
            if (const Material* material = static_cast<SubMeshSceneObject*>(object)->getMaterial())
                used.insert(material->name);
        if (collectMaterialUses) {
            // The vector is reused between objects, so it is emptied before each call to the hook.
            named.clear();
            collectMaterialUses(object, named);
            used.insert(named.begin(), named.end());
        }
    });
    size_t removed = 0;
    // Names first, removals after: the walk must not see the set change.
    for (const std::string& name : all)
        if (!used.count(name) && scene.materials.remove(name.c_str()))
            ++removed;
    return removed;
}

// Returns the matches for any scene, but changes the selection only when that scene is the one
// open in the main editor. With no match the current selection stays as it was.
std::vector<SubMeshSceneObject*> MaterialWindow::selectMaterialMeshes(Scene& scene, const Material* material)
{
    std::vector<SubMeshSceneObject*> found;
    // Without this check a null material would match sub-meshes that have none, as the comparison
    // below is by pointer.
    if (!material)
        return found;
    scene.forObjects([&](SceneObject* object) {
        if (object->getType() == SubMeshSceneObject::kType &&
            static_cast<SubMeshSceneObject*>(object)->getMaterial() == material)
            found.push_back(static_cast<SubMeshSceneObject*>(object));
    });
    if (Editor::Main && Editor::Main->getScene() == &scene)
        for (size_t i = 0; i < found.size(); ++i)
            Editor::Main->selectObject(found[i], i > 0);
    return found;
}

// Checks all sub-meshes in the scene instead of taking the removed material as an argument, so one
// call can cover several removals.
void MaterialWindow::materialRemoved(Scene& scene)
{
    std::vector<SubMeshSceneObject*> orphans;
    scene.forObjects([&](SceneObject* object) {
        if (object->getType() != SubMeshSceneObject::kType)
            return;
        auto* sub = static_cast<SubMeshSceneObject*>(object);
        const Material* material = sub->getMaterial();
        // Comparing pointers, not just names, also catches a removed material whose name now
        // belongs to another one.
        if (!material || scene.materials.get(material->name.c_str()) != material)
            orphans.push_back(sub);
    });
    if (orphans.empty())
        return;
    // Created only when there are orphans, so a removal that affects no sub-mesh adds nothing to
    // the set. All orphans share this one material.
    SmartReference<Material> fallback = scene.materials.create();
    for (SubMeshSceneObject* sub : orphans)
        sub->setMaterial(fallback, false);
}

// Sorted because the menu shows the entries in this order; the comparison is by character code, so
// capitals come before small letters.
std::vector<std::string> MaterialWindow::listPresets(const char* folder)
{
    std::vector<std::string> presets;
    FileSystem::listDirectory(presets, folder, FileType::TYPE_LQMAT);
    std::sort(presets.begin(), presets.end());
    return presets;
}

// A number is always appended, even if the bare name is free: "Brick" gives "Brick 1", or "Brick
// 2" if that is taken. The search stops at 100 and returns the last name tried.
std::string MaterialWindow::makePresetName(const MaterialSet& materials, const std::string& preset)
{
    std::string name;
    for (int n = 1; n <= 100; ++n) {
        name = preset + " " + std::to_string(n);
        if (!materials.get(name.c_str()))
            break;
    }
    return name;
}

// Returns null after logging if the file yields no material; otherwise the new material becomes
// the palette's selection.
SmartReference<Material> MaterialWindow::importPreset(Scene& scene, const std::string& path)
{
    const std::string preset = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
    const std::string name = makePresetName(scene.materials, preset);
    History::setUndoHint("Import Material");
    SmartReference<Material> material = scene.materials.createFromLQMat(name.c_str(), path.c_str(), true);
    if (!material) {
        Log::error("cannot import material file '%s'", path.c_str());
        return nullptr;
    }
    // Presets are drawn for one handedness: the user's default decides the green flip.
    if (MaterialSubroutine* surface = material->getSubroutine(1)) {
        const bool flip = Preferences::Global.defaultTangentHandedness == 1;
        // Written in both cases, true or false, so the preference overrides whatever value the
        // preset file carried.
        surface->setValueBool("Flip Y", flip, 0);
        surface->setValueBool("Flip Y;detail", flip, 0);
    }
    mPalette->select(material.get());
    return material;
}

// The entry names must match those tested in deserializeWorkspaceAux, which ignores names it does
// not know.
void MaterialWindow::serializeWorkspaceAux(std::vector<WorkspaceAux>& entries) const
{
    entries.push_back({"paletteSize", "", double(getPaletteHeight())});
    entries.push_back({"itemSize", "", double(mItemSize)});
}

// Restores the thumbnail size alone. The integer, the slider's float and the palette's view mode
// are set together, because changing the fields here does not go through the slider's callback.
bool MaterialWindow::deserializeLegacyWorkspace(const Workspace::MaterialDesc& material)
{
    mItemSize = std::clamp(material.itemSize, 0, 3);
    mItemSizeSlider = float(mItemSize);
    mPalette->setViewMode(mItemSize);
    return true;
}

void MaterialWindow::deserializeWorkspaceAux(const std::vector<WorkspaceAux>& entries)
{
    for (const WorkspaceAux& entry : entries) {
        // A number that is not finite has no integer or height to give.
        if (!std::isfinite(entry.numVal))
            continue;
        if (entry.name == "itemSize") {
            // Clamped while still a double, so a huge number cannot overflow the integer; the
            // fraction is then cut off, and 2.7 becomes 2.
            mItemSize = int32_t(std::clamp(entry.numVal, 0.0, 3.0));
            mItemSizeSlider = float(mItemSize);
            mPalette->setViewMode(mItemSize);
        } else if (entry.name == "paletteSize" && entry.numVal > 32.0 && entry.numVal < 10000.0) {
            // Applied at once for a window already laid out. Heights of 32 or less, or of 10000
            // and more, are ignored and the present height stays.
            setPaletteHeight(float(entry.numVal));
            // Before the first real layout, which would otherwise halve the window.
            if (!mLaidOut || std::fabs(getBounds().getHeight() - kNoLayoutHeight) <= std::numeric_limits<float>::epsilon())
                mRequestedPaletteHeight = float(entry.numVal);
        }
    }
}

}  // namespace qorv
