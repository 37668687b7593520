/*
 * Fills the drawer that lists a texture project's input maps and carries edits made there back to
 * the project. Once install() has registered the builder, building that section runs
 * refreshInputMapGUI, which loads the maps, splits them into shown and addable ones and lays out a
 * row per shown map, then a button for adding more. Changing a box writes to the project and
 * pushes a change event, while adding or clearing a map also rebuilds the rows. The boxes track
 * slots held by the painter object, and nearly every path branches on the project's tile mode,
 * which decides whether a row stands for one texture or a whole set.
 */
#include "texproject/panels/PainterInputMapsPanel.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DragPayloadFiles.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/MenuButton.h"
#include "image/ui/TextureBox.h"
#include "render/VPGuides.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/InputMap.h"
#include "texproject/InputMapLoader.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PainterSceneObject.h"

#include <algorithm>
#include <map>

namespace qorv {

// Both ways of opening a map's file, directly from a row and from an entry of fileMenu, go through
// this replaceable function, so assigning another one redirects them together.
Function<bool(const char*)> PainterInputMapsPanel::openFile = [](const char* path) {
    return FileSystem::launchFile(path, true);
};

namespace {

// The description and load flags the boxes load their files with: what a file set as
// an input map gets anywhere else.
const rux::TextureDesc kInputBoxDesc{};
constexpr uint32_t kInputBoxLoadFlags = 5;

// The retired contents stay alive while the handler that replaced them returns.
SmartReference<Window> sInputMapsRetired;
// Plain pointer to the window most recently handed to the drawer. It is null until a refresh has
// found the drawer.
AutoWindow* sInputMapsContents = nullptr;

// Iterating a std::map keyed by name gives the ids in alphabetical order, which listMaps relies
// on. The table is built once, on the first call; if two ids shared a name, the higher id would be
// the one kept.
const std::map<std::string, uint32_t>& inputMapsAlphabet()
{
    static const std::map<std::string, uint32_t> byName = [] {
        std::map<std::string, uint32_t> names;
        for (uint32_t id = 0; id < LayerProject::kInputMapCount; ++id)
            names[getInputMapName(id)] = id;
        return names;
    }();
    return byName;
}

// The event carries just the id, so callers write their change to the project before calling this.
void inputMapsChanged(uint32_t id)
{
    EventQueue::pushEvent(SmartReference<Event>(new EventLayerProjectInputMapChanged(id)), "RefreshInputMap");
}

void inputMapsRebuild(PainterSceneObject& painter)
{
    painter.rebuildSection(PainterSceneObject::kSectionInputMaps);
}

// "Add New": the toolkit's menu button takes any dropped file; this one only images,
// and asks which map the image becomes.
class InputMapsAddButton : public MenuButton {
public:
    InputMapsAddButton(PainterSceneObject* painter) : MenuButton("Add New"), mPainter(painter) {}

    // Uses the first dropped path and ignores the rest. Nothing in the project changes here: the
    // map is set when an entry of the opened menu is chosen. A payload without files, or a path
    // dropMenu offers no menu for, returns false.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override
    {
        const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
        if (!files || files->paths.empty())
            return false;
        SmartReference<ContextMenu> menu = PainterInputMapsPanel::dropMenu(*mPainter, files->paths[0]);
        if (!menu)
            return false;
        menu->open(x, y, this);
        return true;
    }

private:
    // Held as a plain pointer and used without a check, so the painter object has to outlive the
    // button.
    PainterSceneObject* mPainter;
};

std::string inputMapsFileName(const TextureResource* texture)
{
    const char* path = texture ? texture->getName() : "";
    return *path ? FileSystem::removeDirectory(path) : std::string();
}

// The box's new description for one texture: the sampler alone when sRGB and mips
// stay, else the file is read again.
bool inputMapsReloadOne(TextureResource& texture, const rux::TextureDesc& desc, uint32_t flags)
{
    if (TextureResource::issRGB(desc, flags) == texture.issRGB() &&
        TextureResource::hasMips(desc, flags) == texture.hasMips())
        return texture.getTexture().createSampler(desc.sampler);
    return InputMapLoader::reload(texture, desc, flags);
}

// Stores what the box now holds in the form the tile mode needs: the shown tile's texture, the
// whole set, or one texture at tile (0, 0). The undo hint is given before the project is touched,
// and the event goes out after both the texture and the toggle are stored.
void inputMapsOnModified(PainterSceneObject& painter, uint32_t id, TextureBox& box)
{
    LayerProject* project = painter.getProject();
    if (!project)
        return;
    History::forceUndoHint(("Modify Input Map: " + std::string(getInputMapName(id))).c_str());
    switch (project->options.tmode) {
    case LayerProject::kTileModeMultipleSets:
        // Without a current tile the texture has nowhere to go; the toggle still does.
        if (painter.currentTile != UDIMTile::npos) {
            project->setInputMap(id, box.getTexture(), painter.currentTile);
            const InputMap& map = project->inputMaps[id];
            // The box tracks this slot, so it is read back from the set the project holds after
            // the change, and becomes null if the map has no set.
            painter.inputMapTextures[id] =
                SmartReference<TextureResource>(map.textureSet ? map.textureSet->at(painter.currentTile) : nullptr);
        }
        break;
    case LayerProject::kTileModeUDIM:
        project->setInputMap(id, box.getTextures());
        break;
    default:
        project->setInputMap(id, box.getTexture(), UDIMTile{0, 0});
        break;
    }
    // An empty toggle list counts as off. This runs in every mode, also when the case above had no
    // tile to store a texture for.
    project->setInputMapEnabled(id, !box.enabled.empty() && box.enabled[0] != 0);
    inputMapsChanged(id);
}

// With a single texture per map the first valid one opens at once, provided it has a name. The
// other modes can hold several files, so a menu at the box asks which; no menu appears when no
// texture is named.
void inputMapsOnOpenFile(PainterSceneObject& painter, uint32_t id, TextureBox& box)
{
    LayerProject* project = painter.getProject();
    if (!project)
        return;
    if (project->options.tmode == LayerProject::kTileModeSingle) {
        const TextureResource* first = project->inputMaps[id].getValidTexture();
        if (first && *first->getName())
            PainterInputMapsPanel::openFile(first->getName());
        return;
    }
    if (SmartReference<ContextMenu> menu = PainterInputMapsPanel::fileMenu(painter, id))
        menu->open(0.0f, 0.0f, &box);
}

// The viewport's texture guide shows the row's map on the project's paintable meshes
// (handed without a material, the guide would draw it nowhere): in a UDIM project the
// set guide lays each tile's texture on its tile; with a texture set per material the
// shown tile's texture goes on that material's meshes only. A second press takes it
// away. Input maps are data, so they show linear.
void inputMapsToggleViewportPreview(PainterSceneObject& painter, TextureBox& box)
{
    LayerProject* project = painter.getProject();
    // A UDIM row holds the map's set, the others one texture (the shown tile's).
    const bool udim = project && project->options.tmode == LayerProject::kTileModeUDIM;
    const TextureBox::SetRef set = udim ? box.getTextures() : TextureBox::SetRef();
    const TextureBox::TextureRef single = udim ? TextureBox::TextureRef() : box.getTexture();
    TextureResource* texture = udim ? (set ? set->firstValidOrDefault(nullptr) : nullptr) : single.get();
    auto setLit = [&box](bool lit) {
        if (box.previewViewportButton)
            box.previewViewportButton->setLit(lit);
    };
    // Reads the project without a null check, so it may be called only where one is known: the
    // UDIM branch implies a project, and the other branch returns first when there is none.
    auto meshIds = [&painter, project] {
        std::vector<uint64_t> ids;
        const bool perTile = project->options.tmode == LayerProject::kTileModeMultipleSets;
        for (const SubMeshSceneObject* subMesh : LinkedMeshes::getPaintableMeshes(*project))
            if (subMesh && (!perTile || project->getTileForMaterial(subMesh->getEffectiveMaterial()) ==
                                            painter.currentTile))
                ids.push_back(subMesh->id);
        return ids;
    };
    if (udim) {
        auto* sets = VPGuide::findFirst<VPGuideTextureSetPreview>();
        if (!sets)
            return;
        // Compares the set's identity, not its textures: a different set with equal contents
        // counts as not showing, so the press previews it instead of clearing.
        const bool showing = texture && sets->getPreviewedTextures() == set.get();
        if (showing)
            sets->clearPreview(false);
        else if (texture)
            sets->previewPainterTextures(meshIds(), set.get(), true);
        // Lit only when this press put a preview up. A row without a texture leaves the guide
        // alone and the button unlit.
        setLit(!showing && texture);
        return;
    }
    auto* guide = VPGuide::findFirst<VPGuideTexturePreview>();
    if (!guide)
        return;
    const auto& pairs = guide->getPreviewedPairs();
    // The row counts as showing only when its texture is the guide's sole pair. If the guide holds
    // two pairs and one is this texture, the press previews it anew.
    const bool showing = texture && pairs.size() == 1 && pairs.front().texture.get() == texture;
    if (showing || !texture || !project) {
        if (showing)
            guide->clearPreview(false);
        setLit(false);
        return;
    }
    guide->previewPainterTexture(meshIds(), texture, true);
    setLit(true);
}

// Builds one row's box and wires it to the project. The project must exist and id must be below
// kInputMapCount, as neither is checked here. The callbacks fetch the project again each time they
// run, so they cope with it being gone by then.
SmartReference<TextureBox> inputMapsBox(PainterSceneObject& painter, uint32_t id)
{
    LayerProject& project = *painter.getProject();
    InputMap& map = project.inputMaps[id];
    const int32_t mode = project.options.tmode;
    const bool udim = mode == LayerProject::kTileModeUDIM;
    const char* name = getInputMapName(id);
    SmartReference<TextureBox> box(new TextureBox(name, udim, TextureBox::ButtonsAll));
    const uint32_t flags = kInputBoxLoadFlags | (map.isGenerated() ? TextureBox::kFlagAutoGenerated : 0u);
    if (udim) {
        // A map without a set gets a fresh empty one in the painter's slot so that the box has
        // something to track. The map itself is left as it is until an edit passes the box's set
        // to setInputMap.
        painter.inputMapSets[id] = map.textureSet ? map.textureSet : TextureResourceSet::create();
        box->trackValue(painter.inputMapSets[id], kInputBoxDesc, flags);
        box->setTextureMode(MaterialTextureMode::UDIM);
    } else {
        TextureResource* texture = nullptr;
        // With a set per material the row shows the current tile's texture, otherwise the first
        // valid one. A missing or empty set leaves the pointer null, and the box starts without a
        // texture.
        if (map.textureSet && !map.textureSet->getEntries().empty())
            texture = mode == LayerProject::kTileModeMultipleSets ? map.textureSet->at(painter.currentTile)
                                                                  : map.getValidTexture();
        painter.inputMapTextures[id] = SmartReference<TextureResource>(texture);
        box->trackValue(painter.inputMapTextures[id], kInputBoxDesc, flags);
    }
    box->setTooltip("textureproject_input_map_texture_box", false);
    box->setToggle(map.enabled, false);

    PainterSceneObject* object = &painter;
    // The callbacks are stored in the box itself, so they capture a plain pointer; a counted
    // reference would make the box keep itself alive.
    TextureBox* self = box.get();
    box->changeCallback = [object, id, self] { inputMapsOnModified(*object, id, *self); };
    box->editCallback = [object, id, self] { inputMapsOnOpenFile(*object, id, *self); };
    box->previewViewportCallback = [object, self] { inputMapsToggleViewportPreview(*object, *self); };
    // With a set per material, new settings apply to the textures of all the map's tiles, not just
    // the one the box shows. In the other modes only the texture handed in is reloaded.
    box->reloadTexture = [object, id](TextureResource& texture, const rux::TextureDesc& desc, unsigned loadFlags) {
        LayerProject* p = object->getProject();
        if (!p || p->options.tmode != LayerProject::kTileModeMultipleSets)
            return inputMapsReloadOne(texture, desc, loadFlags);
        const TextureResourceSet* set = p->inputMaps[id].textureSet.get();
        // The reload stands left of && so that it runs even after a failure: if the second of
        // three textures fails, the third is still reloaded and the result is false.
        bool all = true;
        for (const auto& entry : set ? set->getEntries() : TextureResourceSet::TextureList())
            if (entry)
                all = inputMapsReloadOne(*entry, desc, loadFlags) && all;
        return all;
    };
    // The set passed in is ignored; the project's own map is reloaded, so the map and its set stay
    // in step.
    box->reloadSet = [object, id](TextureResourceSet&, const rux::TextureDesc& desc, unsigned loadFlags) {
        LayerProject* p = object->getProject();
        return p && InputMapLoader::reloadIfModified(p->inputMaps[id], desc, loadFlags);
    };
    // Gives the box a set to show beside its single texture, which makes sense only with a set per
    // material; otherwise the reference is emptied and false returned. Loading comes before the
    // set is read, so the box gets the set as loading left it.
    box->setCheck = [object, id](TextureBox::SetRef& set) {
        LayerProject* p = object->getProject();
        if (!p || p->options.tmode != LayerProject::kTileModeMultipleSets) {
            set = TextureBox::SetRef();
            return false;
        }
        p->inputMaps[id].loadJustInTime();
        set = p->inputMaps[id].textureSet;
        return true;
    };
    return box;
}

SmartReference<Button> inputMapsClearButton(PainterSceneObject& painter, uint32_t id)
{
    SmartReference<Button> clear(new Button(""));
    clear->setTooltip("textureproject_clear_input_map", false);
    clear->setIcon(GUIDraw::createIcon("textureboxclear.tga").get());
    clear->setFixedWidth(16.0f);
    PainterSceneObject* object = &painter;
    // The project is cleared before the rebuild because listMaps reads the maps' shown flags. The
    // rebuild replaces the row this very button sits in, which is why the old contents are retired
    // and not dropped at once.
    clear->callback = [object, id] {
        LayerProject* project = object->getProject();
        if (!project)
            return;
        History::setUndoHint(("Clear Input Map: " + std::string(getInputMapName(id))).c_str());
        project->clearInputMap(id);
        inputMapsRebuild(*object);
    };
    return clear;
}

// The add list's maps as menu entries, a separator between categories.
template <typename OnChosen>
void inputMapsFillAddMenu(Menu& menu, const std::vector<uint32_t>& addable, OnChosen onChosen)
{
    // Starting from the first map's category avoids a separator at the top. Categories 0, 0, 2
    // give two entries, a separator and one entry. The list has to arrive grouped by category, as
    // listMaps leaves it, or separators would repeat.
    uint32_t lastCategory = addable.empty() ? 0 : getInputMapCategory(addable.front());
    for (uint32_t id : addable) {
        if (getInputMapCategory(id) != lastCategory) {
            menu.addSeparator();
            lastCategory = getInputMapCategory(id);
        }
        ControlCallback chosen;
        chosen = [onChosen, id] { onChosen(id); };
        menu.addItem(getInputMapName(id), chosen);
    }
}

}  // namespace

AutoWindow* PainterInputMapsPanel::contents() { return sInputMapsContents; }

// Needs to run before the section is built. The builder ignores the window it is handed, since
// refreshInputMapGUI makes its own and puts it in the drawer.
void PainterInputMapsPanel::install()
{
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionInputMaps] =
        [](PainterSceneObject& painter, AutoWindow&) { refreshInputMapGUI(painter); };
}

// Splits the maps by their shown flag, leaving out categories from INPUT_CATEGORY_HIDDEN upward.
// Without a project all the remaining maps count as addable.
void PainterInputMapsPanel::listMaps(const PainterSceneObject& painter, std::vector<uint32_t>& shown,
                                     std::vector<uint32_t>& addable)
{
    shown.clear();
    addable.clear();
    const LayerProject* project = painter.getProject();
    for (const auto& [name, id] : inputMapsAlphabet()) {
        if (getInputMapCategory(id) >= INPUT_CATEGORY_HIDDEN)
            continue;
        (project && project->inputMaps[id].shown ? shown : addable).push_back(id);
    }
    // The sort must be stable to keep the alphabetical order inside a category: A in category 1, B
    // in 0 and C in 1 come out as B, A, C.
    const auto byCategory = [](uint32_t a, uint32_t b) { return getInputMapCategory(a) < getInputMapCategory(b); };
    std::stable_sort(shown.begin(), shown.end(), byCategory);
    std::stable_sort(addable.begin(), addable.end(), byCategory);
}

// Returns an empty reference for a missing project, an id out of range, a map without a set or a
// set with no named texture, so callers need only test the result.
SmartReference<ContextMenu> PainterInputMapsPanel::fileMenu(PainterSceneObject& painter, uint32_t id)
{
    LayerProject* project = painter.getProject();
    const TextureResourceSet* set =
        project && id < LayerProject::kInputMapCount ? project->inputMaps[id].textureSet.get() : nullptr;
    if (!set)
        return SmartReference<ContextMenu>();
    SmartReference<ContextMenu> menu(new ContextMenu());
    for (const auto& entry : set->getEntries()) {
        const std::string fileName = inputMapsFileName(entry.get());
        if (fileName.empty())
            continue;
        // The entry keeps its own copy of the path, so it still works if the texture is released
        // while the menu is open.
        const std::string path = entry->getName();
        ControlCallback open;
        open = [path] { openFile(path.c_str()); };
        menu->addItem(fileName.c_str(), open);
    }
    return menu->getItemCount() ? menu : SmartReference<ContextMenu>();
}

// Offers the maps not yet shown as targets for an image file. The result is empty without a
// project, for a file that is no image, or when no map is left to add.
SmartReference<ContextMenu> PainterInputMapsPanel::dropMenu(PainterSceneObject& painter, const std::string& path)
{
    if (!painter.getProject() || !FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL))
        return SmartReference<ContextMenu>();
    std::vector<uint32_t> shown, addable;
    listMaps(painter, shown, addable);
    if (addable.empty())
        return SmartReference<ContextMenu>();
    SmartReference<ContextMenu> menu(new ContextMenu());
    PainterSceneObject* object = &painter;
    inputMapsFillAddMenu(*menu, addable, [object, path](uint32_t id) {
        LayerProject* project = object->getProject();
        if (!project)
            return;
        History::forceUndoHint(("Add Input Map: " + std::string(getInputMapName(id))).c_str());
        project->setInputMap(id, path.c_str());
        inputMapsRebuild(*object);
    });
    return menu;
}

// Replaces the drawer's whole contents instead of updating rows, so pointers to earlier boxes or
// buttons must not be kept across a call. Without a project the drawer still gets new, empty
// contents.
void PainterInputMapsPanel::refreshInputMapGUI(PainterSceneObject& painter)
{
    Drawer* drawer = painter.getSectionDrawer(PainterSceneObject::kSectionInputMaps);
    if (!drawer)
        return;
    LayerProject* project = painter.getProject();
    std::string title = PainterSceneObject::sectionTitle(PainterSceneObject::kSectionInputMaps);
    bool hidden = false;
    if (project && project->options.tmode == LayerProject::kTileModeMultipleSets) {
        const LayerProject::ProjectOptions& local = PainterSceneObject::localProjectOptions();
        // With a set per material, a project without local tiles has no tile to show maps for, so
        // the drawer is hidden. Otherwise the current tile's material is added to the title, for
        // example " (Body)" for a matname of Body; no match leaves the title plain.
        hidden = local.tiles.empty();
        const auto current = std::find_if(local.tiles.begin(), local.tiles.end(), [&](const PaintingTileDesc& d) {
            return d.tile == painter.currentTile;
        });
        if (current != local.tiles.end())
            title += " (" + current->matname + ")";
        drawer->setTitleTruncated(true);
    }
    drawer->setHidden(hidden);
    drawer->setText(title.c_str());
    // Loading comes before the rows are built, because the boxes take their textures from the
    // maps' sets.
    if (project)
        project->loadInputMaps(true);

    SmartReference<AutoWindow> contents(new AutoWindow());
    // This reference must be taken before setContainedWindow lets go of the old window. A refresh
    // can start in a callback of a button inside it, and destroying that button would destroy the
    // running callback. The old window is held until the next refresh replaces it here.
    sInputMapsRetired = SmartReference<Window>(drawer->getContainedWindow());
    drawer->setContainedWindow(contents, false);
    sInputMapsContents = contents.get();
    std::vector<uint32_t> shown, addable;
    listMaps(painter, shown, addable);
    if (project) {
        for (uint32_t id : shown) {
            contents->addElement(inputMapsBox(painter, id));
            contents->addStretchSpace();
            contents->addElement(inputMapsClearButton(painter, id));
            contents->addReturn(1);
        }
        if (!addable.empty()) {
            PainterSceneObject* object = &painter;
            SmartReference<InputMapsAddButton> add(new InputMapsAddButton(object));
            add->setTooltip("textureproject_add_new_input_map", false);
            add->setStretchable(true, false);
            add->setIndex(-1, false);
            inputMapsFillAddMenu(*add->getMenu(), addable, [object](uint32_t id) {
                LayerProject* p = object->getProject();
                if (!p)
                    return;
                History::forceUndoHint(("Set Input Map: " + std::string(getInputMapName(id))).c_str());
                // The new map starts with an empty set, to be filled through its box. The rows are
                // rebuilt before the change event is pushed.
                p->setInputMap(id, TextureResourceSet::create());
                inputMapsRebuild(*object);
                inputMapsChanged(id);
            });
            contents->addElement(add);
            contents->addReturn(1);
        }
    }
    // The layout runs once, after all rows are in, and before the drawer checks its size.
    contents->arrangeElements();
    drawer->checkResize();
}

}  // namespace qorv
