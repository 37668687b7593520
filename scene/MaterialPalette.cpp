// The palette control: lists, layout, thumbnails, drawing, mouse, keys, renaming and
// drops. Its commands (rename, duplicate, delete, export, clipboard) are in
// MaterialWindow.cpp and MaterialClipboard.cpp.
#include "scene/MaterialPalette.h"
#include "scene/MaterialLayersWindow.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialLayerCompositor.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "app/WindowSystem.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/Font.h"
#include "gui/GUI.h"
#include "gui/PrintAt.h"
#include "gui/TextBox.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialFiles.h"
#include "material/MaterialSet.h"
#include "render/ToolState.h"
#include "render/VPGuides.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qorv {

namespace {

// Shows a scene's materials as a list or grid of thumbnails sorted under collapsible groups, and
// turns clicks, keys and drops into selection, renaming, grouping, import and deletion. The scene
// owns the data; the palette keeps one ref per material and one row per group, which rebuildList
// fills from the scene and a timed check keeps in step with it. Layout is computed on demand from
// those rows, so drawing and hit tests share the same rectangles. Selection is held both as a
// material and as a list index, and editSelected passes it on to the other editors. Code that
// changes the scene's materials or groups has to rebuild the list before it selects by index or
// name.
constexpr double kPaletteCheckInterval = 0.125;
constexpr double kPaletteDoubleClick = 0.5;
constexpr float kPaletteHeader = 16.0f;
constexpr float kPaletteCollapsed = 20.0f;
constexpr float kPaletteListRow = 18.0f;
constexpr float kPaletteLabel = 18.0f;
constexpr float kPaletteMaxHighlight = 0.2f;
// The material projector tool, which the palette's selection ends.
constexpr uint32_t kPaletteProjectorTool = makeToolCode('P', 'M', 'F', 'L');

// The entries stand in the order of the PaletteImage values, because the constructor loads entry i
// into mImages[i] and drawing indexes mImages by those values. The table needs at least
// kImageCount entries, or that loop reads past its end.
const char* const kPaletteImageNames[] = {
    "materialpalettebg.tga", "materialgroupframe.tga", "materialgroupframehover.tga", "materialgroupframeselected.tga",
    "materialgroupexpand.tga", "materialgroupcollapse.tga", "materiallabel.tga", "materiallabelhover.tga",
    "materiallabelselected.tga", "materialhighlight.tga", "materialhighlightempty.tga", "materiallabelsmall.tga",
    "materiallabelhoversmall.tga", "materiallabelselectedsmall.tga", "materialhighlightsmall.tga",
    "materialhighlightemptysmall.tga", "materialunselected.tga", "materialtextboxframe.tga",
};

// Wraps the clock variable in a function, since MaterialPalette::clock holds a function pointer
// and can be pointed at another time source.
double paletteAppClock() { return AppClock::Current; }

// Gives the width in layout units: a double resolution image 32 pixels wide counts as 16. A
// missing image counts as zero, so a group's name then starts just 4 units after the header's left
// edge.
float paletteImageWidth(const SmartReference<GUITexture>& image)
{
    if (!image)
        return 0.0f;
    return float(image->width) / (image->doubleResolution ? 2.0f : 1.0f);
}

// Image files are not included here. dragDropped tests for them separately, because an image
// dropped on a tile goes into that material instead of making a new one.
bool paletteIsMaterialFile(const std::string& path)
{
    return FileType::fileIsOfType(path.c_str(), FileType::TYPE_LQMAT) ||
           FileType::fileIsOfType(path.c_str(), FileType::TYPE_VMT) ||
           FileType::fileIsOfType(path.c_str(), FileType::TYPE_MTL);
}


}  // namespace

// These static hooks are shared by all palettes. The function hooks may be unset and are tested
// before each call, while clock is called without a test and must point to a function.
MaterialPalette::ThumbnailRenderer MaterialPalette::thumbnails;
Function<SmartReference<Image>(const SmartReference<Material>&, int, int)> MaterialPalette::renderThumbnail;
Function<void(Scene*, Material*)> MaterialPalette::editMaterial;
double (*MaterialPalette::clock)() = &paletteAppClock;
Function<void()> MaterialPalette::selectionShown;
Function<void(Material*)> MaterialPalette::createTextureProject;

// A null scene is allowed: the palette then follows the main editor's scene through shownScene.
// The lists are not filled here; the first periodicCheck finds the scene's materials missing and
// builds them.
MaterialPalette::MaterialPalette(Scene* scene) : mScene(scene)
{
    for (uint32_t i = 0; i < kImageCount; ++i)
        mImages[i] = GUIDraw::createTexture(kPaletteImageNames[i], 0, 1);
    mRenameBox = new TextBox();
    // The box edits mRenameText in place, which is why openRenameBox fills that string first and
    // onRename reads the new name from it.
    mRenameBox->trackValue(mRenameText);
    mRenameBox->setFrameTexture(mImages[kTextBoxFrame].get());
    mRenameBox->setHidden(true);
    // Both callbacks lead to onRename, so one edit may report twice. onRename hides the box on the
    // first call and returns at once when it finds the box hidden.
    mRenameBox->changeCallback = [this] { onRename(); };
    mRenameBox->enterCallback = [this] { onRename(); };
    add(SmartReference<Control>(mRenameBox.get()));
    if (thumbnails.makePreviewer)
        mPreviewer = thumbnails.makePreviewer();
}

MaterialPalette::~MaterialPalette() = default;

// Looked up on each call and not cached, so a palette without its own scene follows the main
// editor when that switches scenes. Null when there is neither, which callers must handle.
Scene* MaterialPalette::shownScene() const
{
    if (mScene)
        return mScene;
    return Editor::Main ? Editor::Main->getScene() : nullptr;
}

MaterialSet* MaterialPalette::shownMaterials() const
{
    Scene* scene = shownScene();
    return scene ? &scene->materials : nullptr;
}

// Side of a square thumbnail in layout units, before the pixel ratio. Zero or a negative mode
// means the list view, and any mode above 2 gives the largest tile.
float MaterialPalette::tileSide(int32_t viewMode)
{
    if (viewMode <= 0)
        return 18.0f;
    if (viewMode == 1)
        return 50.0f;
    return viewMode == 2 ? 86.0f : 132.0f;
}

// Orders names without regard to case first, and by case only to break a tie at the first
// differing byte. "Wood" comes before "wood", and also "Wood2" before "wood1", as the W already
// decides. Digits are compared as characters, so "wood10" comes before "wood2". When one name is
// the start of the other, the shorter comes first.
bool MaterialPalette::sortCompare(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = int(int8_t(a[i])), cb = int(int8_t(b[i]));
        if (ca == cb)
            continue;
        const int la = std::tolower(ca), lb = std::tolower(cb);
        return la != lb ? la < lb : ca < cb;
    }
    return a.size() < b.size();
}

// ---- Lists and selection ----

int32_t MaterialPalette::findRef(const Material* material) const
{
    for (size_t i = 0; i < mMaterialRefs.size(); ++i)
        if (mMaterialRefs[i]->material.get() == material)
            return int32_t(i);
    return -1;
}

// Materials without a group match row 0, whose group is null. The result is -1 when the material's
// group is not among the rows, and such a material gets no place in the layout.
int32_t MaterialPalette::groupRefOf(const MaterialRef& ref) const
{
    const MaterialGroup* group = ref.material ? ref.material->getGroup() : nullptr;
    for (size_t i = 0; i < mGroupRefs.size(); ++i)
        if (mGroupRefs[i]->group.get() == group)
            return int32_t(i);
    return -1;
}

// Builds the group rows anew but keeps existing material refs, and with them their thumbnails. It
// adds refs for new materials and removes none, so after a deletion the caller must erase the ref
// or call clearList first. The selected index is looked up again at the end, since positions may
// have changed.
void MaterialPalette::rebuildList(bool relayout)
{
    mGroupRefs.clear();
    // Row 0 has no group and collects the ungrouped materials. It must come first, because the
    // layout gives it no header and groupRefOf finds it by its null group.
    mGroupRefs.emplace_back(new GroupRef());
    if (Scene* scene = shownScene())
        for (const SmartReference<MaterialGroup>& group : scene->materialGroups) {
            SmartReference<GroupRef> row(new GroupRef());
            row->group = group;
            mGroupRefs.push_back(row);
        }
    if (MaterialSet* materials = shownMaterials()) {
        SmartReference<SmartReferenceObject> cursor;
        const char* key = nullptr;
        while (Material* material = materials->iterate(cursor, &key)) {
            const int32_t found = findRef(material);
            SmartReference<MaterialRef> ref;
            if (found >= 0) {
                ref = mMaterialRefs[size_t(found)];
            } else {
                ref = new MaterialRef();
                // The name is copied only when the ref is made. A later rename has to update
                // ref->name itself, as onRename does, or the old name stays on the label.
                ref->name = key ? key : material->name;
                ref->material = material;
                mMaterialRefs.push_back(ref);
                updateThumbnail(*ref, false);
            }
            const int32_t row = groupRefOf(*ref);
            if (row >= 0)
                mGroupRefs[size_t(row)]->materials.push_back(ref);
        }
    }
    // The sort is stable, so refs with equal names keep the order in which the set was iterated
    // and do not swap places between rebuilds.
    for (const SmartReference<GroupRef>& row : mGroupRefs)
        std::stable_sort(row->materials.begin(), row->materials.end(),
                         [](const SmartReference<MaterialRef>& a, const SmartReference<MaterialRef>& b) {
                             return sortCompare(a->name, b->name);
                         });
    mSelectedMaterial = findRef(mSelected.get());
    if (relayout)
        checkResize();
}

// Drops the selection as well as the refs, and tells the other editors through editSelected so
// that they let go of the material. Callers that want the selection back must copy its name
// beforehand and call selectByName after the rebuild.
void MaterialPalette::clearList()
{
    mSelectedGroup = -1;
    setSelectedIndex(-1);
    editSelected();
    mMaterialRefs.clear();
    mGroupRefs.clear();
}

// Keeps index and material together: an index outside the list stores a null material. The other
// editors are not told; callers do that with editSelected when needed.
void MaterialPalette::setSelectedIndex(int32_t index)
{
    mSelectedMaterial = index;
    mSelected = index >= 0 && size_t(index) < mMaterialRefs.size() ? mMaterialRefs[size_t(index)]->material : nullptr;
}

// Selects the first ref with this name and opens it in the editors. When nothing matches, the
// present selection stays.
void MaterialPalette::selectByName(const char* name, float* offset)
{
    if (!name)
        return;
    for (size_t i = 0; i < mMaterialRefs.size(); ++i) {
        if (mMaterialRefs[i]->name != name)
            continue;
        mSelectedGroup = -1;
        setSelectedIndex(int32_t(i));
        editSelected();
        GUIRect tile, thumbnail, label;
        // The offset is the distance from the palette's top edge down to the top of the tile,
        // since y grows upwards. It is left untouched if the tile has no place, for example inside
        // a collapsed group.
        if (offset && findMaterialBounds(int32_t(i), tile, thumbnail, label))
            *offset = getBounds().getHeight() - tile.getY1();
        return;
    }
}

// Writes to out only on success, so a caller's pointer is unchanged when the result is false.
// Unlike the other overload, this one does not call editSelected.
bool MaterialPalette::selectByName(const char* name, Material*& out)
{
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    Material* material = scene && name ? scene->materials.get(name) : nullptr;
    if (!material)
        return false;
    select(material);
    out = material;
    return true;
}

// Accepts a material that has no ref yet: mSelected is then set while the index stays -1 until a
// rebuild finds it. Null clears the selected material but leaves a selected group alone.
void MaterialPalette::select(Material* material)
{
    mSelected = material;
    mSelectedMaterial = findRef(material);
    if (material)
        mSelectedGroup = -1;
}

// A null group matches row 0, the ungrouped materials. getSelectedGroup then still returns null,
// so commands on groups do not act on that row.
void MaterialPalette::selectGroup(const MaterialGroup* group)
{
    for (size_t i = 0; i < mGroupRefs.size(); ++i) {
        if (mGroupRefs[i]->group.get() != group)
            continue;
        mSelectedGroup = int32_t(i);
        setSelectedIndex(-1);
        editSelected();
        return;
    }
}

// Only clears state here, without telling the layers window or the material editor. Callers that
// need them to let go follow it with editSelected or clearList.
void MaterialPalette::deSelect()
{
    mSelectedGroup = mHoveredGroup = mHoveredMaterial = -1;
    setSelectedIndex(-1);
}

// The ref's name goes first, as that is what the label shows; a selected material without a ref
// falls back to its own name. The pointer goes into a string that clearList may free, so callers
// copy it before they rebuild.
const char* MaterialPalette::getSelectedName() const
{
    if (mSelectedMaterial >= 0 && size_t(mSelectedMaterial) < mMaterialRefs.size())
        return mMaterialRefs[size_t(mSelectedMaterial)]->name.c_str();
    return mSelected ? mSelected->name.c_str() : nullptr;
}

MaterialGroup* MaterialPalette::getSelectedGroup() const
{
    if (mSelectedGroup >= 0 && size_t(mSelectedGroup) < mGroupRefs.size())
        return mGroupRefs[size_t(mSelectedGroup)]->group.get();
    return nullptr;
}

// Call this after each change of selection that the other editors should follow, including a
// change to none, for which they receive null. It also clears texture guide previews and puts back
// the former tool if the projector tool is active, as both belong to the material edited before.
void MaterialPalette::editSelected()
{
    if (layersWindow)
        layersWindow->setMaterial(shownScene(), mSelected.get());
    if (editMaterial)
        editMaterial(shownScene(), mSelected.get());
    VPGuideTexturePreviewBase::clearAllPreviews();
    ToolState& tools = ToolState::editor();
    if (tools.getActiveTool() && tools.getActiveTool()->getType() == kPaletteProjectorTool)
        tools.restoreActiveTool();
}

// Drops all refs so that each thumbnail is made again at the new tile size and in the new style. A
// selected material is restored by name; a selected group is not.
void MaterialPalette::setViewMode(int32_t mode)
{
    if (mode == mViewMode)
        return;
    mViewMode = mode;
    const std::string name = getSelectedName() ? getSelectedName() : "";
    clearList();
    rebuildList(true);
    selectByName(name.c_str(), nullptr);
}

// ---- Layout ----

float MaterialPalette::findGroupHeight(const GroupRef* ref) const
{
    if (!ref)
        return 0.0f;
    if (ref->group && ref->group->collapsed)
        return kPaletteCollapsed;
    const float header = ref->group ? kPaletteHeader : 0.0f;
    const float n = float(ref->materials.size());
    if (mViewMode <= 0)
        return header + kPaletteListRow * n + (n > 0.0f ? 4.0f : 8.0f);
    const float t = tileSide(mViewMode);
    // At least one column, so that a palette narrower than one tile does not lead to a division by
    // zero.
    const float columns = std::max(1.0f, std::floor(getBounds().getWidth() / (t + 4.0f)));
    return header + (t + 22.0f) * std::ceil(n / columns) + 4.0f;
}

// Rows stack down from the top edge while y grows upwards, so each rectangle is the palette height
// minus the heights above it. All values are local to the palette.
bool MaterialPalette::findGroupBounds(const GroupRef* ref, GUIRect& area, GUIRect& header, GUIRect& name) const
{
    if (!ref)
        return false;
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    float above = 0.0f;
    for (const SmartReference<GroupRef>& row : mGroupRefs) {
        if (row.get() == ref)
            break;
        above += findGroupHeight(row.get());
    }
    const float own = findGroupHeight(ref);
    area = GUIRect(0.0f, H - above - own, W, H - above);
    if (!ref->group) {
        // The ungrouped row has no header. Callers test the row's group as well as the header
        // rectangle before they treat a point as a header hit.
        header = name = GUIRect(0.0f, 0.0f, 0.0f, 0.0f);
        return true;
    }
    header = GUIRect(1.0f, H - above - kPaletteHeader, W - 1.0f, H - above);
    const float x0 = header.getX0() + paletteImageWidth(mImages[kGroupExpand]) + 4.0f;
    // The minimum width keeps a very short or empty group name wide enough to click for renaming.
    const float width = std::max(24.0f, getFont().getStringWidth(ref->group->name.c_str()));
    name = GUIRect(x0, header.getY0(), x0 + width, header.getY1());
    return true;
}

// Returns false when the material has no visible place: an index out of range, a group without a
// row, or a collapsed group. The three rectangles are set only when the result is true, so their
// old contents remain otherwise.
bool MaterialPalette::findMaterialBounds(int32_t index, GUIRect& tile, GUIRect& thumbnail, GUIRect& label) const
{
    if (index < 0 || size_t(index) >= mMaterialRefs.size())
        return false;
    const MaterialRef& ref = *mMaterialRefs[size_t(index)];
    const int32_t row = groupRefOf(ref);
    if (row < 0)
        return false;
    const GroupRef& group = *mGroupRefs[size_t(row)];
    if (group.group && group.group->collapsed)
        return false;
    float above = group.group ? kPaletteHeader : 0.0f;
    for (int32_t i = 0; i < row; ++i)
        above += findGroupHeight(mGroupRefs[size_t(i)].get());
    const auto at = std::find_if(group.materials.begin(), group.materials.end(),
                                 [&ref](const SmartReference<MaterialRef>& m) { return m.get() == &ref; });
    if (at == group.materials.end())
        return false;
    // Position within the sorted group, not within mMaterialRefs, whose order is that of
    // discovery.
    const float e = float(at - group.materials.begin());
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    if (mViewMode <= 0) {
        const float t = H - ((e + 1.0f) * kPaletteListRow + 4.0f) - above;
        thumbnail = GUIRect(4.0f, t, 22.0f, t + kPaletteListRow);
        label = GUIRect(22.0f, t, W - 4.0f, t + kPaletteListRow);
        tile = GUIRect(4.0f, t, W - 4.0f, t + kPaletteListRow);
        return true;
    }
    const float T = tileSide(mViewMode);
    const float columns = std::max(1.0f, std::floor(W / (T + 4.0f)));
    // In mode 1 with 4 columns, entry 5 falls in column 1 of the second row: x is 1 * 54 + 4 = 58
    // and the bottom is H - 72 * 2 - above. The label takes the lowest 18 units and the picture
    // the 50 above it, which leaves a gap of 4 to the row before.
    const float x = std::fmod(e, columns) * (T + 4.0f) + 4.0f;
    const float t = H - (T + 22.0f) * (std::floor(e / columns) + 1.0f) - above;
    label = GUIRect(x, t, x + T, t + kPaletteLabel);
    thumbnail = GUIRect(x, t + kPaletteLabel, x + T, t + kPaletteLabel + T);
    tile = GUIRect(x, t, x + T, t + kPaletteLabel + T);
    return true;
}

// Asks for the height of all rows together and for stretching both ways, so the size depends on
// the width through the number of columns. Replaces the height that the base class computed.
void MaterialPalette::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    stretchX = stretchY = true;
    height = 0.0f;
    for (const SmartReference<GroupRef>& row : mGroupRefs)
        height += findGroupHeight(row.get());
}

// ---- Thumbnails ----

void MaterialPalette::updateThumbnail(MaterialRef& ref, bool immediate)
{
    // Measured in device pixels: a tile of 50 at a pixel ratio of 2 gives a texture side of 100. A
    // changed ratio therefore also leads to a new texture below.
    const uint32_t side = uint32_t(tileSide(mViewMode) * GUIDraw::getPixelRatio());
    if (side == 0 || !ref.material)
        return;
    if (!ref.thumbnail.valid(false) || ref.thumbnail.getDesc().width != side) {
        // The output refers to the texture, so it is released before the texture is created anew.
        ref.thumbnailOutput.destroy();
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(side);
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.renderTarget = true;
        desc.global = false;
        // A fresh texture has no picture yet. drawSelf leaves it out until this flag is set again.
        ref.thumbnailDrawn = false;
        if (!ref.thumbnail.create(desc) || !ref.thumbnailOutput.create(&ref.thumbnail, nullptr))
            return;
    }
    if (!thumbnails.draw) {
        ref.thumbnailDirty = false;
        return;
    }
    if (immediate || !thumbnails.ready || thumbnails.ready(ref.thumbnailTransaction)) {
        ref.thumbnailTransaction = thumbnails.draw(mPreviewer.get(), ref.material, &ref.thumbnailOutput,
                                                   mViewMode <= 0, immediate);
        ref.thumbnailDirty = !immediate && ref.thumbnailTransaction != 0;
        // Once set, the flag survives later redraws, so the old picture stays on screen while a
        // new one is pending.
        ref.thumbnailDrawn = ref.thumbnailDrawn || ref.thumbnailTransaction == 0;
    } else {
        ref.thumbnailDirty = ref.thumbnailTransaction != 0;
    }
}

// Reads pendingLayerThumbnails: 0 means nothing to do, a positive n means layer n - 1, and -1
// means all layers. Materials whose compositor does not support several layers are left alone.
void MaterialPalette::updateThumbnailLayered(MaterialRef& ref, bool immediate)
{
    const MaterialLayerCompositor* compositor = ref.material ? ref.material->getCompositor() : nullptr;
    if (!compositor || !compositor->supportsMultipleLayers())
        return;
    if (ref.pendingLayerThumbnails > 0) {
        updateLayerThumbnail(ref, uint32_t(ref.pendingLayerThumbnails - 1), immediate);
        return;
    }
    if (ref.pendingLayerThumbnails != -1)
        return;
    // The first layer waits for no compile: while its shaders build, the rest wait too.
    for (uint32_t layer = 0; layer < ref.material->getLayerCount(); ++layer) {
        updateLayerThumbnail(ref, layer, layer != 0);
        // Layer 0 is still pending, so the value stays -1 and the next call starts over from layer
        // 0. Once it is done, the other layers are drawn at once in the same call.
        if (ref.pendingLayerThumbnails != 0)
            return;
    }
}

// Draws a single layer as a material of its own into the preview that the layers window provides.
// Without a window, an output or a draw hook it returns with the request still pending, so a later
// tick tries again.
void MaterialPalette::updateLayerThumbnail(MaterialRef& ref, uint32_t layer, bool immediate)
{
    rux::Output* output = layersWindow && ref.material
                              ? layersWindow->getMaterialLayerPreviewOutput(ref.material.get(), layer)
                              : nullptr;
    if (!output || !thumbnails.draw)
        return;
    if (immediate || !thumbnails.ready || thumbnails.ready(ref.layerThumbnailTransaction)) {
        SmartReference<Material> alone = ref.material->layerAsMaterial(layer);
        if (!alone)
            return;
        // An upper layer's displacement would swallow the small ball.
        if (MaterialSubroutine* displacement = layer > 0 ? alone->getSubroutine(SlotDisplacement) : nullptr)
            if (MaterialSubroutineData* data = displacement->getLayerData(0)) {
                data->setValueFloat("Scale", 0.05f);
                data->setValueFloat("Scale Center", 0.5f);
            }
        ref.layerThumbnailTransaction = thumbnails.draw(mPreviewer.get(), alone, output, false, immediate);
        if (immediate) {
            ref.pendingLayerThumbnails = 0;
            return;
        }
    }
    // Reached also when the renderer was not ready. A zero transaction means that no drawing is
    // outstanding, and only then is the request cleared.
    if (ref.layerThumbnailTransaction == 0)
        ref.pendingLayerThumbnails = 0;
}

// ---- Ticks and events ----

void MaterialPalette::periodicCheck()
{
    MaterialSet* materials = shownMaterials();
    bool gone = false, missing = false;
    // A ref is gone when the set no longer holds its very material: a revert reads the
    // materials back as new objects under the old names, and a test by name would keep
    // the old refs (and their materials) beside the new ones, the selection on the old.
    for (const SmartReference<MaterialRef>& ref : mMaterialRefs)
        gone = gone || !materials || !ref->material ||
               materials->get(ref->material->name.c_str()) != ref->material.get();
    if (materials) {
        SmartReference<SmartReferenceObject> cursor;
        const char* key = nullptr;
        while (Material* material = materials->iterate(cursor, &key))
            missing = missing || findRef(material) < 0;
    }
    // Copied before deSelect and clearList, which drop the selection and the ref that holds this
    // string.
    const std::string name = getSelectedName() ? getSelectedName() : "";
    // A selection the set no longer holds (a script deleted it) goes, and the layers
    // editor lets it go; a revert's new object of the same name is selected below.
    if (mSelected && (!materials || materials->get(mSelected->name.c_str()) != mSelected.get())) {
        deSelect();
        editSelected();
    }
    if (gone) {
        clearList();
        rebuildList(true);
        selectByName(name.c_str(), nullptr);
    } else if (missing) {
        rebuildList(true);
        selectByName(name.c_str(), nullptr);
    } else {
        for (const SmartReference<MaterialRef>& ref : mMaterialRefs) {
            if (ref->thumbnailDirty)
                updateThumbnail(*ref, false);
            if (ref->pendingLayerThumbnails != 0)
                updateThumbnailLayered(*ref, false);
        }
    }
}

// The check runs about eight times a second, and setting mNextCheckTime to 0 makes it run on the
// next frame. Highlights move on each frame.
void MaterialPalette::animateSelf()
{
    Control::animateSelf();
    const double now = clock();
    if (now >= mNextCheckTime) {
        mNextCheckTime = now + kPaletteCheckInterval;
        periodicCheck();
    }
    const float k = kPaletteMaxHighlight * std::exp(-6.0f * AppClock::Step);
    for (size_t i = 0; i < mMaterialRefs.size(); ++i) {
        float& h = mMaterialRefs[i]->highlight;
        // The hovered tile closes part of its distance to 0.2 and the others lose the same part of
        // their value. With k at its largest, 0.2, a tile starting from 0 goes to 0.04 and then to
        // 0.072, so the value stays between 0 and 0.2.
        h = int32_t(i) == mHoveredMaterial ? h + (kPaletteMaxHighlight - h) * k : h - h * k;
    }
}

// Marks what has to be redrawn and leaves the rendering to the next check, so several changes
// within a frame cost one redraw. Only a scene change rebuilds the list right here. The event goes
// on to the base class in each case.
void MaterialPalette::handleEvent(const Event* event)
{
    if (const auto* change = dynamic_cast<const EventMaterialChange*>(event)) {
        const int32_t i = findRef(change->material);
        if (i >= 0) {
            mMaterialRefs[size_t(i)]->thumbnailDirty = true;
            mNextCheckTime = 0.0;
        }
    } else if (const auto* scene = dynamic_cast<const EventSceneChange*>(event)) {
        // A revert reads the materials back as new objects: the selection follows the
        // name. A loaded or new scene starts without one.
        const std::string kept = scene->historyRevert && getSelectedName() ? getSelectedName() : "";
        deSelect();
        // The previewer is replaced before the rebuild, since rebuildList already asks for
        // thumbnails and these should use the new one.
        if (thumbnails.makePreviewer)
            mPreviewer = thumbnails.makePreviewer();
        clearList();
        rebuildList(true);
        if (!kept.empty())
            selectByName(kept.c_str(), nullptr);
    } else if (const auto* layer = dynamic_cast<const EventMaterialLayerChange*>(event)) {
        const int32_t i = findRef(layer->material);
        if (i >= 0) {
            MaterialRef& ref = *mMaterialRefs[size_t(i)];
            mNextCheckTime = 0.0;
            // A single layer is stored as its number plus one, as 0 means none. If layer 2
            // changes, the value is 3; if another change comes before that is drawn, it becomes -1
            // and all layers are redrawn.
            ref.pendingLayerThumbnails = ref.pendingLayerThumbnails != 0 ? -1 : int32_t(layer->layer) + 1;
        }
    }
    Control::handleEvent(event);
}

// ---- Drawing ----

void MaterialPalette::drawSelf() const
{
    const GUIRect& bounds = getBounds();
    GUIDraw::frame(mImages[kBackground].get(), bounds, true);
    // Layout rectangles are local; this draws in the parent's space.
    const float ox = bounds.getX0(), oy = bounds.getY0();
    const auto placed = [ox, oy](GUIRect r) {
        r.shift(ox, oy);
        return r;
    };
    Font font = getFont();
    const auto printIn = [&](const char* text, float x, float y, bool selected, bool hovered) {
        // A copy, so that the colour for a selected or hovered name does not carry over to the
        // next one.
        Font f = font;
        if (selected)
            f.setColor(1.0f, 1.0f, 1.0f, 1.0f);
        else if (hovered)
            f.setColor(0.9f, 0.9f, 0.9f, 1.0f);
        printAt(f, text, x + ox, y + oy);
    };
    for (size_t g = 0; g < mGroupRefs.size(); ++g) {
        const GroupRef* row = mGroupRefs[g].get();
        GUIRect area, header, name;
        if (!row->group || !findGroupBounds(row, area, header, name))
            continue;
        const bool selected = int32_t(g) == mSelectedGroup, hovered = int32_t(g) == mHoveredGroup;
        GUIDraw::frame(mImages[selected ? kGroupFrameSelected : hovered ? kGroupFrameHover : kGroupFrame].get(),
                       placed(header), true);
        const SmartReference<GUITexture>& icon = mImages[row->group->collapsed ? kGroupExpand : kGroupCollapse];
        if (icon) {
            GUIDraw::begin(icon.get());
            GUIDraw::rect(placed(GUIRect(header.getX0(), header.getY0(), header.getX0() + paletteImageWidth(icon),
                                         header.getY1())));
            GUIDraw::end();
        }
        printIn(row->group->name.c_str(), name.getX0(), name.getY0() + 3.0f, selected, hovered);
    }
    const bool list = mViewMode <= 0;
    for (size_t i = 0; i < mMaterialRefs.size(); ++i) {
        MaterialRef& ref = *mMaterialRefs[i];
        GUIRect tile, thumbnail, label;
        if (!findMaterialBounds(int32_t(i), tile, thumbnail, label) || !GUIDraw::rectIsVisible(placed(tile)))
            continue;
        if (ref.thumbnailDirty) {
            // A thumbnail is rendered into its own target, which cannot happen in the middle of
            // the GUI's scene. The scene is closed for it and opened again before the tile is
            // drawn; the two calls must stay paired.
            GUIDraw::endScene();
            const_cast<MaterialPalette*>(this)->updateThumbnail(ref, false);
            GUIDraw::beginScene(true);
        }
        if (ref.thumbnail.valid(false) && ref.thumbnailDrawn) {
            GUITexture picture;
            picture.texture = &ref.thumbnail;
            picture.width = ref.thumbnail.getDesc().width;
            picture.height = ref.thumbnail.getDesc().height;
            GUIRect shown = placed(thumbnail);
            const float h = ref.highlight;
            // Hovering zooms the picture by trimming its edges: at a highlight of 0.2 the
            // coordinates run from 0.1 to 0.9, so the middle 80 percent fills the tile.
            shown.setTexCoord(h / 2.0f, h / 2.0f, 1.0f - h / 2.0f, 1.0f - h / 2.0f);
            GUIDraw::begin(&picture);
            GUIDraw::rect(shown);
            GUIDraw::end();
        }
        const bool selected = int32_t(i) == mSelectedMaterial, hovered = int32_t(i) == mHoveredMaterial;
        const PaletteImage labelImage = list ? (selected ? kLabelSelectedSmall : hovered ? kLabelHoverSmall : kLabelSmall)
                                             : (selected ? kLabelSelected : hovered ? kLabelHover : kLabel);
        GUIDraw::frame(mImages[labelImage].get(), placed(label), true);
        if (selected) {
            const bool focused = hasFocus(false);
            GUIDraw::frame(mImages[list ? (focused ? kHighlightSmall : kHighlightEmptySmall)
                                        : (focused ? kHighlight : kHighlightEmpty)]
                               .get(),
                           placed(tile), false);
        } else if (!list) {
            GUIDraw::frame(mImages[kUnselected].get(), placed(tile), false);
        }
        // The width is reduced by the same 5 units by which the text is indented, so a long name
        // ends within the label.
        const std::string shown = font.createTruncatedString(ref.name, label.getWidth() - 5.0f);
        printIn(shown.c_str(), label.getX0() + 5.0f, label.getY0() + 4.0f, selected, hovered);
    }
    // The layer previews of the selected material are requested here as well, so they need not
    // wait for the next periodic check. They are rendered outside the GUI's scene for the same
    // reason as the thumbnails.
    if (mSelectedMaterial >= 0 && size_t(mSelectedMaterial) < mMaterialRefs.size() &&
        mMaterialRefs[size_t(mSelectedMaterial)]->pendingLayerThumbnails != 0) {
        GUIDraw::endScene();
        const_cast<MaterialPalette*>(this)->updateThumbnailLayered(*mMaterialRefs[size_t(mSelectedMaterial)], false);
        GUIDraw::beginScene(true);
    }
}

// ---- Mouse ----

void MaterialPalette::toLocal(float& x, float& y) const { makeLocalSpace(x, y); }

void MaterialPalette::refreshAnimProperties() const
{
    if (selectionShown)
        selectionShown();
}

// Moves the focus back to the palette if the box had it, so that arrow and delete keys reach
// focusedInputKey after an edit.
void MaterialPalette::hideRenameBox()
{
    if (!mRenameBox->getHidden() && mRenameBox->hasFocus(false))
        GUI::setFocus(SmartReference<Control>(this), nullptr);
    mRenameBox->setHidden(true);
}

// The string is set before valueToText, which copies it into the box; in the other order the box
// would show the text of the previous edit. Selecting all lets typing replace the old name.
void MaterialPalette::openRenameBox(const GUIRect& rect, const std::string& text)
{
    mRenameBox->setBounds(rect);
    mRenameText = text;
    mRenameBox->valueToText();
    mRenameBox->setHidden(false);
    GUI::setFocus(SmartReference<Control>(mRenameBox.get()), nullptr);
    mRenameBox->selectAll();
}

// A header click left of the name folds the group; elsewhere on the header it selects the group.
// Other clicks select the tile under the pointer, or nothing. Each button changes the selection,
// but only the left one opens the editors, starts a rename or counts for a double click.
void MaterialPalette::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    (void)input;
    toLocal(x, y);
    const int32_t previous = mSelectedMaterial;
    const double now = clock();
    bool rename = false, doubleClick = false, toggled = false;
    int32_t headerHit = -1;
    GUIRect area, header, name;
    for (size_t g = 0; g < mGroupRefs.size(); ++g)
        if (findGroupBounds(mGroupRefs[g].get(), area, header, name) && mGroupRefs[g]->group &&
            header.contains(x, y)) {
            headerHit = int32_t(g);
            break;
        }
    // The loop stopped at its hit, so header and name still describe that group here.
    if (headerHit >= 0 && x < name.getX0()) {
        MaterialGroup* group = mGroupRefs[size_t(headerHit)]->group.get();
        group->collapsed = !group->collapsed;
        checkResize();
        if (button == Input::LMB) {
            editSelected();
            mLastClickTime = now;
        }
        toggled = true;
    } else if (headerHit >= 0) {
        // The test must come before mSelectedGroup is set: a rename starts only when the clicked
        // name belongs to the group that was selected already.
        rename = name.contains(x, y) && mSelectedGroup == headerHit;
        mSelectedGroup = headerHit;
    } else {
        mSelectedGroup = -1;
    }
    if (!toggled) {
        if (mSelectedGroup >= 0) {
            setSelectedIndex(-1);
        } else {
            int32_t hit = -1;
            GUIRect tile, thumbnail, label;
            for (size_t i = 0; i < mMaterialRefs.size() && hit < 0; ++i)
                if (findMaterialBounds(int32_t(i), tile, thumbnail, label) && tile.contains(x, y))
                    hit = int32_t(i);
            // The search ends at the first hit, so label belongs to the hit tile. A click on the
            // label of the selected material renames it, whatever the time since the last click; a
            // click on its picture counts as a double click within half a second.
            if (hit >= 0 && label.contains(x, y))
                rename = hit == mSelectedMaterial;
            else
                doubleClick = hit == mSelectedMaterial && now - mLastClickTime < kPaletteDoubleClick;
            setSelectedIndex(hit);
            if (mSelected)
                mSelected->getAnimator().verifyActiveSubRoutines();
            else
                refreshAnimProperties();
        }
        if (button == Input::LMB) {
            editSelected();
            GUIRect tile, thumbnail, label;
            // Two quick clicks on empty space also set doubleClick, as both indices are -1.
            // Requiring a selected material here keeps them from starting anything.
            if (mSelected && findMaterialBounds(mSelectedMaterial, tile, thumbnail, label)) {
                if (doubleClick)
                    doubleClickCallback(this);
                if (rename)
                    openRenameBox(label, mMaterialRefs[size_t(mSelectedMaterial)]->name);
                else
                    hideRenameBox();
            } else if (mSelectedGroup < 0) {
                hideRenameBox();
            } else if (rename) {
                findGroupBounds(mGroupRefs[size_t(mSelectedGroup)].get(), area, header, name);
                // The box reaches from the start of the name to the end of the header, so a new
                // name can be longer than the old one.
                openRenameBox(GUIRect(name.getX0(), name.getY0(), header.getX1() + 1.0f, name.getY1()),
                              mGroupRefs[size_t(mSelectedGroup)]->group->name);
            }
            mLastClickTime = now;
        }
    }
    if (mSelectedMaterial != previous)
        refreshAnimProperties();
    Control::mouseDown(button, x, y, input);
}

void MaterialPalette::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    mDragging = false;
    Control::mouseUp(button, x, y, input);
}

// Only the left button starts a drag. From then until mouseUp or a drop, mDragging makes a whole
// group area a target instead of just its header.
void MaterialPalette::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    if (button == Input::LMB)
        mDragging = true;
    mouseMove(x, y, dx, dy, input);
}

// Finds at most one hovered thing, a group or a material. While dragging, a material is not
// marked, because the drop goes to the group around it.
void MaterialPalette::mouseMove(float x, float y, float, float, const Input&)
{
    toLocal(x, y);
    mHoveredGroup = mHoveredMaterial = -1;
    GUIRect area, header, name;
    for (size_t g = 0; g < mGroupRefs.size(); ++g) {
        if (!findGroupBounds(mGroupRefs[g].get(), area, header, name))
            continue;
        if ((mDragging && area.contains(x, y)) || (mGroupRefs[g]->group && header.contains(x, y))) {
            mHoveredGroup = int32_t(g);
            return;
        }
    }
    if (mDragging)
        return;
    GUIRect tile, thumbnail, label;
    for (size_t i = 0; i < mMaterialRefs.size(); ++i)
        if (findMaterialBounds(int32_t(i), tile, thumbnail, label) && tile.contains(x, y)) {
            mHoveredMaterial = int32_t(i);
            return;
        }
}

// Ends the hover when the pointer leaves, so that animateSelf lets the highlight of the last tile
// fade.
void MaterialPalette::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    if (!over)
        mHoveredMaterial = -1;
}

// ---- Renaming ----

void MaterialPalette::onRename()
{
    if (mRenameBox->getHidden())
        return;
    hideRenameBox();
    MaterialSet* materials = shownMaterials();
    if (mSelectedMaterial >= 0 && size_t(mSelectedMaterial) < mMaterialRefs.size() && materials) {
        MaterialRef& ref = *mMaterialRefs[size_t(mSelectedMaterial)];
        const std::string fresh = mRenameText;
        if (renameMaterial(*materials, ref.material.get(), fresh.c_str())) {
            // Set by hand because rebuildList keeps this ref and would otherwise sort and label it
            // by the old name.
            ref.name = fresh;
            rebuildList(true);
            selectByName(fresh.c_str(), nullptr);
        }
    } else if (MaterialGroup* group = getSelectedGroup()) {
        History::setUndoHint("Rename Material Group");
        // No rebuild is needed: groups stand in the scene's order and not by name, and the rows
        // read the name from the group itself.
        group->name = mRenameText;
    }
    refreshAnimProperties();
}

// ---- Keys ----

bool MaterialPalette::focusedInputKey(const Input& input)
{
    static constexpr KeyBind kLeft("left"), kRight("right"), kUp("up"), kDown("down"), kDuplicate("duplicate");
    if (mSelected) {
        const std::pair<const KeyBind*, int32_t> horizontal[] = {{&kLeft, -1}, {&kRight, 1}};
        for (const auto& [bind, d] : horizontal)
            if (input.hasShortcut(*bind, true, false, true)) {
                selectNeighborHorizontal(d);
                return true;
            }
        const std::pair<const KeyBind*, int32_t> vertical[] = {{&kUp, -1}, {&kDown, 1}};
        for (const auto& [bind, d] : vertical)
            if (input.hasShortcut(*bind, true, false, true)) {
                selectNeighborVertical(d);
                return true;
            }
    }
    static constexpr KeyBind kForwardDelete("forward_delete"), kBackspace("backspace");
    if (input.hasNewShortcut(kForwardDelete, false, false, true) || input.hasNewShortcut(kBackspace, false, false, true)) {
        deleteSelected(true);
        return true;
    }
    if (input.hasNewShortcut(kDuplicate, false, false, true)) {
        if (MaterialSet* materials = shownMaterials())
            if (SmartReference<Material> copy = duplicateMaterial(*materials, mSelected.get(), nullptr)) {
                // The copy has no ref until the list is rebuilt, so the rebuild must come before
                // select looks for its index.
                rebuildList(true);
                select(copy.get());
                editSelected();
            }
        return true;
    }
    return Control::focusedInputKey(input);
}

// Steps through the materials in display order, past empty and collapsed groups, without wrapping
// round. At either end the selection stays as it is. If the selected material lies in a collapsed
// group, nothing happens, which deleteSelected also has to expect.
void MaterialPalette::selectNeighborHorizontal(int32_t d)
{
    int32_t row = -1, j = -1;
    for (size_t g = 0; g < mGroupRefs.size() && row < 0; ++g) {
        const GroupRef& ref = *mGroupRefs[g];
        if (ref.group && ref.group->collapsed)
            continue;
        for (size_t k = 0; k < ref.materials.size(); ++k)
            if (ref.materials[k]->material == mSelected) {
                row = int32_t(g), j = int32_t(k);
                break;
            }
    }
    if (row < 0)
        return;
    const auto open = [this](int32_t g) {
        const GroupRef& ref = *mGroupRefs[size_t(g)];
        return !ref.materials.empty() && !(ref.group && ref.group->collapsed);
    };
    const GroupRef& here = *mGroupRefs[size_t(row)];
    const MaterialRef* next = nullptr;
    if (d > 0) {
        if (size_t(j) + 1 < here.materials.size())
            next = here.materials[size_t(j) + 1].get();
        for (int32_t g = row + 1; !next && g < int32_t(mGroupRefs.size()); ++g)
            if (open(g))
                next = mGroupRefs[size_t(g)]->materials.front().get();
    } else if (d < 0) {
        if (j > 0)
            next = here.materials[size_t(j) - 1].get();
        for (int32_t g = row - 1; !next && g >= 0; --g)
            if (open(g))
                next = mGroupRefs[size_t(g)]->materials.back().get();
    }
    if (next)
        selectByName(next->name.c_str(), nullptr);
    editSelected();
}

// Moves one row up or down and tries to keep the column when it crosses into another group. Here
// the start may lie in a collapsed group, unlike in the horizontal step.
void MaterialPalette::selectNeighborVertical(int32_t d)
{
    int32_t row = -1, i = -1;
    for (size_t g = 0; g < mGroupRefs.size() && row < 0; ++g) {
        const GroupRef& ref = *mGroupRefs[g];
        for (size_t k = 0; k < ref.materials.size(); ++k)
            if (ref.materials[k]->material == mSelected) {
                row = int32_t(g), i = int32_t(k);
                break;
            }
    }
    if (row < 0)
        return;
    // Must be the same formula as in findMaterialBounds, or the keys would move to a tile that is
    // not directly above or below. The list view has one column.
    const int32_t columns =
        mViewMode <= 0 ? 1
                       : std::max(1, int32_t(std::floor(getBounds().getWidth() / (tileSide(mViewMode) + 4.0f))));
    const int32_t c = i % columns;
    const auto open = [this](int32_t g) {
        const GroupRef& ref = *mGroupRefs[size_t(g)];
        return !ref.materials.empty() && !(ref.group && ref.group->collapsed);
    };
    const GroupRef& here = *mGroupRefs[size_t(row)];
    const int32_t n = int32_t(here.materials.size());
    const MaterialRef* next = nullptr;
    if (d < 0) {
        if (i >= columns)
            next = here.materials[size_t(i - columns)].get();
        for (int32_t g = row - 1; !next && g >= 0; --g) {
            if (!open(g))
                continue;
            const GroupRef& above = *mGroupRefs[size_t(g)];
            const int32_t m = int32_t(above.materials.size());
            int32_t k = std::min(c, m - 1);
            // Picks the lowest tile of the group above in the wanted column. With 7 materials in 4
            // columns and column 1, k starts at 1 and becomes 7 - (5 % 4) - 1 = 5, in the second
            // row. Column 3 has no tile in that row, so k stays 3.
            if (k + columns < m)
                k = m - ((m - 1 - k) % columns) - 1;
            next = above.materials[size_t(k)].get();
        }
    } else if (d > 0) {
        // If no tile lies exactly one row below, the step leaves the group even when a shorter
        // last row remains. With 6 materials in 4 columns, index 3 goes to the next open group and
        // not to index 5.
        if (i + columns < n)
            next = here.materials[size_t(i + columns)].get();
        for (int32_t g = row + 1; !next && g < int32_t(mGroupRefs.size()); ++g) {
            if (!open(g))
                continue;
            const GroupRef& below = *mGroupRefs[size_t(g)];
            // Enters the first row of the next group; a group with fewer tiles than the column
            // number gives its last one.
            next = below.materials[size_t(std::min(c, int32_t(below.materials.size()) - 1))].get();
        }
    }
    if (next)
        selectByName(next->name.c_str(), nullptr);
    editSelected();
}

// ---- Dragging ----

void MaterialDrag::drawSelf() const
{
    if (!mThumbnail || !mThumbnail->valid(false))
        return;
    GUITexture picture;
    picture.texture = mThumbnail;
    picture.width = mThumbnail->getDesc().width;
    picture.height = mThumbnail->getDesc().height;
    // Mapped as the palette draws it: this device's render targets read upright so.
    GUIRect shown = getBounds();
    shown.setTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
    GUIDraw::begin(&picture);
    GUIDraw::rect(shown);
    GUIDraw::end();
}

// Drags the selected material; the position is not used, since mouseDown has already selected the
// tile under the pointer.
SmartReference<DragPayload> MaterialPalette::getDragPayload(float, float)
{
    if (!mSelected)
        return nullptr;
    SmartReference<DragPayloadMaterial> payload(new DragPayloadMaterial(mSelected.get()));
    payload->name = getSelectedName();
    GUIRect tile, thumbnail, label;
    // Without a visible tile, as in a collapsed group, the payload goes out without a picture but
    // is otherwise complete.
    if (findMaterialBounds(mSelectedMaterial, tile, thumbnail, label)) {
        SmartReference<MaterialDrag> image(new MaterialDrag(&mMaterialRefs[size_t(mSelectedMaterial)]->thumbnail));
        image->setBounds(GUIRect(0.0f, 0.0f, thumbnail.getWidth(), thumbnail.getHeight()));
        payload->dragImage = SmartReference<Control>(image.get());
    }
    // Each function holds the material: it outlives a palette rebuild during the drag.
    SmartReference<Material> material = mSelected;
    payload->writeToFile = [material](const std::string& folder, const std::string& name,
                                      std::vector<std::string>&) {
        return MaterialFiles::writeToFolder(material.get(), folder, name);
    };
    payload->materialImage = [material](int width, int height) {
        return renderThumbnail ? renderThumbnail(material, width, height) : SmartReference<Image>();
    };
    return SmartReference<DragPayload>(payload.get());
}

// Marks the group under the pointer for material payloads only. Other payloads get false and leave
// the hover state as it was.
bool MaterialPalette::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    if (!dynamic_cast<DragPayloadMaterial*>(payload.get()))
        return false;
    toLocal(x, y);
    mHoveredGroup = mHoveredMaterial = -1;
    GUIRect area, header, name;
    for (size_t g = 0; g < mGroupRefs.size(); ++g)
        if (findGroupBounds(mGroupRefs[g].get(), area, header, name) &&
            ((mDragging && area.contains(x, y)) || header.contains(x, y)))
            mHoveredGroup = int32_t(g);
    return true;
}

void MaterialPalette::dragExit(float, float, const SmartReference<DragPayload>&) { mHoveredGroup = -1; }

// Returns true when the payload was dealt with. Materials change group, library assets are
// imported, and files become a new material or textures for the tile they land on.
bool MaterialPalette::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    mDragging = false;
    toLocal(x, y);
    if (dynamic_cast<DragPayloadMaterial*>(payload.get())) {
        GUIRect area, header, name;
        for (const SmartReference<GroupRef>& row : mGroupRefs) {
            if (!findGroupBounds(row.get(), area, header, name) || !area.contains(x, y))
                continue;
            if (mSelected) {
                History::setUndoHint("Add Material To Group");
                // The ungrouped row counts too: its group is null, so a drop there takes the
                // material out of its group. The rebuild then moves the tile, and as refs are kept
                // it does not need a new thumbnail.
                mSelected->setGroup(row->group.get());
                rebuildList(true);
            }
            break;
        }
        return true;
    }
    if (const auto* library = dynamic_cast<DragPayloadLibrary*>(payload.get())) {
        if (library->nodeKind != DragPayloadLibrary::kKindMaterial)
            return false;
        importMaterial(library->path);
        return true;
    }
    if (const auto* multi = dynamic_cast<DragPayloadLibraryMulti*>(payload.get())) {
        // Takes each material among the assets and passes over the rest. Each import selects its
        // own result, so the last one that succeeds stays selected.
        for (const DragPayloadLibraryMulti::Asset& asset : multi->assets)
            if (asset.nodeKind == DragPayloadLibrary::kKindMaterial)
                importMaterial(asset.path);
        return true;
    }
    const auto* files = dynamic_cast<DragPayloadFiles*>(payload.get());
    if (!files)
        return false;
    // Acts on the first material or image file and returns, so further files of the same drop are
    // not imported. Files of other types are passed over, and if there is nothing else the result
    // is false.
    for (const std::string& path : files->paths) {
        if (paletteIsMaterialFile(path)) {
            importMaterial(path);
            return true;
        }
        if (!FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL))
            continue;
        GUIRect tile, thumbnail, label;
        for (size_t i = 0; i < mMaterialRefs.size(); ++i) {
            if (!findMaterialBounds(int32_t(i), tile, thumbnail, label) || !tile.contains(x, y))
                continue;
            MaterialRef& ref = *mMaterialRefs[i];
            // An image dropped on a tile adds to that material, and the editors are refreshed even
            // if the tile was not selected. Over empty space the image makes a new material
            // instead.
            MaterialSet::importSuffixedTextures(ref.material.get(), path.c_str(), false);
            updateThumbnail(ref, false);
            editSelected();
            return true;
        }
        importMaterial(path);
        return true;
    }
    return false;
}

// Takes the file name without folder and extension and counts up from 2 until the set has no such
// name. For "textures/brick.vmt" with "brick" and "brick2" in use, the result is "brick3".
std::string MaterialPalette::importedNameFor(const MaterialSet& materials, const std::string& path)
{
    std::string stem = FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
    if (stem.empty())
        stem = "Material";
    std::string chosen = stem;
    for (uint32_t n = 2; materials.get(chosen.c_str()); ++n)
        chosen = stem + std::to_string(n);
    return chosen;
}

// Chooses the reader by file type, and treats any type not tested for as the native format.
// Returns the first material made, or null if there is no scene or nothing could be read. The
// result is selected in the palette and placed in the applicable group.
SmartReference<Material> MaterialPalette::importMaterial(const std::string& path)
{
    Scene* scene = shownScene();
    if (!scene)
        return nullptr;
    MaterialSet& materials = scene->materials;
    const std::string name = importedNameFor(materials, path);
    std::vector<SmartReference<Material>> made;
    if (FileType::fileIsOfType(path.c_str(), FileType::TYPE_VMT)) {
        Log::info("importing valve material %s", path.c_str());
        made.push_back(materials.createFromValve(name.c_str(), path.c_str(), true));
    } else if (FileType::fileIsOfType(path.c_str(), FileType::TYPE_MTL)) {
        Log::info("importing wavefront material %s", path.c_str());
        // One such file can hold several materials. The name chosen above is not used here, nor
        // for a texture.
        made = materials.createFromMtl(path.c_str(), true, true);
    } else if (FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL)) {
        Log::info("importing material from texture %s", path.c_str());
        made.push_back(materials.createFromTextures(nullptr, path.c_str(), true));
    } else {
        Log::info("importing lantrix material %s", path.c_str());
        made.push_back(materials.createFromLQMat(name.c_str(), path.c_str(), true));
    }
    // A failed reader leaves a null entry. Removing these first means that an empty list is the
    // one sign of failure and that made.front() is a real material.
    made.erase(std::remove(made.begin(), made.end(), SmartReference<Material>()), made.end());
    if (made.empty()) {
        Log::error("cannot import material file '%s'", path.c_str());
        return nullptr;
    }
    // The group is read before selectByName below changes the selection. It is opened because a
    // tile in a collapsed group has no place and would not be seen.
    if (MaterialGroup* group = getApplicableGroup()) {
        group->collapsed = false;
        for (const SmartReference<Material>& material : made)
            material->setGroup(group);
    }
    History::setUndoHint(("Import Material (" + made.front()->name + ")").c_str());
    rebuildList(true);
    selectByName(made.front()->name.c_str(), nullptr);
    made.front()->getAnimator().verifyActiveSubRoutines();
    return made.front();
}

// A selected group wins; otherwise it is the group of the selected material, so an import lands
// beside it. Null means that new materials stay ungrouped.
MaterialGroup* MaterialPalette::getApplicableGroup() const
{
    if (mSelectedGroup >= 0 && size_t(mSelectedGroup) < mGroupRefs.size())
        return mGroupRefs[size_t(mSelectedGroup)]->group.get();
    return mSelected ? mSelected->getGroup() : nullptr;
}

// Deletes the selected material, or else the selected group. For a group, withMaterials decides
// whether its members are deleted or only released; for a single material the flag has no effect.
void MaterialPalette::deleteSelected(bool withMaterials)
{
    Scene* scene = shownScene();
    if (!scene)
        return;
    if (mSelected && mSelectedMaterial >= 0) {
        // Holds the material until the end, as it is still compared with after the scene has let
        // it go.
        const SmartReference<Material> doomed = mSelected;
        History::setUndoHint(("Delete Material (" + doomed->name + ")").c_str());
        // The neighbour has to be found while the material is still in the list: first the one
        // before it, then the one after. If neither step moves the selection, there is no
        // neighbour and nothing is selected afterwards.
        selectNeighborHorizontal(-1);
        if (mSelected == doomed)
            selectNeighborHorizontal(1);
        const SmartReference<Material> neighbour = mSelected != doomed ? mSelected : nullptr;
        deleteMaterial(*scene, doomed.get());
        materialRemovedCallback(this);
        const auto at = std::find_if(mMaterialRefs.begin(), mMaterialRefs.end(),
                                     [&doomed](const SmartReference<MaterialRef>& r) { return r->material == doomed; });
        // rebuildList does not remove refs, so without this the deleted material would stay in the
        // palette until the next periodic check.
        if (at != mMaterialRefs.end())
            mMaterialRefs.erase(at);
        rebuildList(true);
        select(neighbour.get());
        editSelected();
    } else if (MaterialGroup* group = getSelectedGroup()) {
        // Keeps the group alive once the scene's list and the palette's rows have dropped it.
        const SmartReference<MaterialGroup> held(group);
        History::setUndoHint(((withMaterials ? "Delete Material Group (" : "Disband Material Group (") + group->name +
                              ")").c_str());
        auto& groups = scene->materialGroups;
        const auto listed = std::find(groups.begin(), groups.end(), held);
        if (listed != groups.end()) {
            // A copy, so the loop does not depend on mGroupRefs, which a rebuild during the
            // callbacks would clear.
            const std::vector<SmartReference<MaterialRef>> members = mGroupRefs[size_t(mSelectedGroup)]->materials;
            for (const SmartReference<MaterialRef>& ref : members) {
                if (withMaterials) {
                    deleteMaterial(*scene, ref->material.get());
                    materialRemovedCallback(this);
                } else {
                    ref->material->setGroup(nullptr);
                }
            }
            // Searched again instead of reusing the earlier iterator, which would be invalid if a
            // callback had changed the scene's groups.
            groups.erase(std::find(groups.begin(), groups.end(), held));
        }
        clearList();
        rebuildList(true);
    }
    refreshAnimProperties();
}

// Null takes the material out of its group. The name is copied first because clearList drops the
// selection, which is then restored by name.
void MaterialPalette::assignSelectedToGroup(MaterialGroup* group)
{
    if (!mSelected)
        return;
    History::setUndoHint("Add Material To Group");
    if (mSelected->getGroup() == group)
        return;
    mSelected->setGroup(group);
    const std::string name = mSelected->name;
    clearList();
    rebuildList(true);
    selectByName(name.c_str(), nullptr);
}

// Selects what lies under the pointer first, so the items act on that: a group header gives a
// short menu, a tile the full one, and empty space only paste, add and import.
ContextMenu* MaterialPalette::createContextMenu(float x, float y, const Input&)
{
    toLocal(x, y);
    // The menu's callbacks run after this method has returned, so they hold counted references to
    // the palette and the material. The two helper lambdas below capture locals by reference and
    // may only be called in here.
    SmartReference<MaterialPalette> self(this);
    const bool materialOnClipboard = bool(WindowSystem::getPayloadFromClipboard("Material"));
    // A material on the clipboard takes precedence, so at most one of the two flags is set and
    // there is a single paste item.
    const bool groupOnClipboard = !materialOnClipboard && bool(WindowSystem::getPayloadFromClipboard("Material-Group"));
    auto* menu = new ContextMenu();
    const auto addPaste = [&] {
        if (materialOnClipboard || groupOnClipboard) {
            ControlCallback paste;
            paste = [self] { self->onPasteMaterial(false); };
            menu->addItem(materialOnClipboard ? "Paste Material" : "Paste Group", paste);
        } else {
            const unsigned disabled = menu->addItem("Paste Material");
            // The paste item stays in the menu but is greyed out when the clipboard holds neither
            // kind.
            menu->setEnabledFunc(int(disabled), [](int) { return false; });
        }
    };
    const auto item = [&](const char* caption, Function<void()> action) {
        ControlCallback callback;
        callback = std::move(action);
        menu->addItem(caption, callback);
    };

    mSelectedGroup = -1;
    GUIRect area, header, name;
    for (size_t g = 0; g < mGroupRefs.size(); ++g)
        if (mGroupRefs[g]->group && findGroupBounds(mGroupRefs[g].get(), area, header, name) && header.contains(x, y)) {
            mSelectedGroup = int32_t(g);
            break;
        }
    if (MaterialGroup* group = getSelectedGroup()) {
        setSelectedIndex(-1);
        const SmartReference<MaterialGroup> held(group);
        item("Copy Group", [held] { copyGroup(held.get()); });
        addPaste();
        item("Delete", [self] { self->deleteSelected(true); });
        item("Ungroup", [self] { self->deleteSelected(false); });
        return menu;
    }

    int32_t hit = -1;
    GUIRect tile, thumbnail, label;
    for (size_t i = 0; i < mMaterialRefs.size() && hit < 0; ++i)
        if (findMaterialBounds(int32_t(i), tile, thumbnail, label) && tile.contains(x, y))
            hit = int32_t(i);
    setSelectedIndex(hit);
    if (mSelected)
        mSelected->getAnimator().verifyActiveSubRoutines();
    else
        refreshAnimProperties();
    // The later actions that capture this work on the material that was clicked, even if the
    // selection changes while the menu is open. Delete and the group items use the selection at
    // the time they run.
    const SmartReference<Material> selected = mSelected;
    if (selected) {
        item("Copy Material", [selected] { copyMaterial(selected.get()); });
        item("Copy Material Settings", [selected] { copyMaterial(selected.get()); });
    }
    addPaste();
    if (materialOnClipboard && selected)
        item("Paste Material Settings", [self] { self->onPasteMaterial(true); });
    if (!selected) {
        item("Add Material", [] {
            // The command is looked up when the item is chosen, so one that is set later still
            // works, and an unset one does nothing.
            if (MaterialWindow::menuCommands.newMaterial)
                MaterialWindow::menuCommands.newMaterial();
        });
        item("Import", [] {
            if (MaterialWindow::menuCommands.importMaterial)
                MaterialWindow::menuCommands.importMaterial();
        });
        return menu;
    }
    item("Delete", [self] { self->deleteSelected(true); });
    item("Duplicate", [self, selected] {
        if (MaterialSet* materials = self->shownMaterials())
            if (SmartReference<Material> copy = duplicateMaterial(*materials, selected.get(), nullptr)) {
                self->rebuildList(true);
                self->select(copy.get());
                self->editSelected();
            }
    });
    item("Apply", [] {
        if (MaterialWindow::menuCommands.applyMaterial)
            MaterialWindow::menuCommands.applyMaterial();
    });
    item("Export", [] {
        if (MaterialWindow::menuCommands.exportMaterial)
            MaterialWindow::menuCommands.exportMaterial();
    });
    menu->addSeparator();
    Menu* groups = menu->addSubmenu("Group...");
    ControlCallback newGroup;
    newGroup = [self, selected] {
        Scene* scene = self->shownScene();
        if (!scene)
            return;
        History::setUndoHint("Add Material Group");
        SmartReference<MaterialGroup> group(new MaterialGroup(MaterialWindow::makeNewGroupName(*scene)));
        // The group must be in the scene's list before the rebuild. Otherwise groupRefOf finds no
        // row for it and the material would vanish from the layout.
        scene->materialGroups.push_back(group);
        selected->setGroup(group.get());
        self->rebuildList(true);
    };
    groups->addItem("New Group", newGroup);
    groups->addSeparator();
    ControlCallback none;
    none = [self] { self->assignSelectedToGroup(nullptr); };
    const unsigned noneItem = groups->addItem("None", none, KeyBind(), true);
    // The check mark shows the present group, here for a material that has none; in the loop below
    // it is compared with each group of the scene.
    groups->checkItem(int(noneItem), selected->getGroup() == nullptr);
    if (Scene* scene = shownScene(); scene && !scene->materialGroups.empty()) {
        groups->addSeparator();
        for (const SmartReference<MaterialGroup>& group : scene->materialGroups) {
            ControlCallback assign;
            assign = [self, group] { self->assignSelectedToGroup(group.get()); };
            const unsigned index = groups->addItem(group->name.c_str(), assign, KeyBind(), true);
            groups->checkItem(int(index), selected->getGroup() == group.get());
        }
    }
    item("Create Texture Project", [selected] {
        if (createTextureProject)
            createTextureProject(selected.get());
    });
    return menu;
}

}  // namespace qorv
