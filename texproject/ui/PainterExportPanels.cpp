/*
 * Builds the Export Settings and Output Maps sections of a painter object and starts texture
 * exports from them. The controls edit one shared working copy of the settings, and
 * exportSettingsChanged copies that whole object into the selected project. The export buttons
 * read the project's settings, so an edit counts only once it has been pushed. Edits that change
 * which rows or choices a map has also rebuild the Output Maps section, after the push. Map
 * callbacks find their map by its index in the list and check that index again when they run.
 */
#include "texproject/ui/PainterExportPanels.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ui/ExportMapFrames.h"
#include "texproject/ui/PaintExportRun.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qorv {
namespace {

// Non-owning pointers to the controls placed last, null until their section has been built. The
// windows that hold the controls own them.
struct ExportPanelControls {
    ListBox* exportSize = nullptr;
    ListBox* separator = nullptr;
    ListBox* tilePlacement = nullptr;
    AutoWindow* outputMaps = nullptr;
};
ExportPanelControls sExportPanelControls;
// The Output Maps contents a rebuild replaced, kept until the next rebuild: a rebuild
// runs inside a callback of one of the controls it replaces.
SmartReference<Window> sExportRetiredContents;

// Same order as kExportFormatNames, since the list index picks from both: item 2 shows "JPG" and
// stores "jpg".
const char* const kExportFormats[] = {"png", "tga", "jpg", "psd"};
// An output map's block: its width before the section stretches it, the preview well's
// side and the height each channel slot adds.
constexpr float kExportBlockWidth = 300.0f, kExportWellSide = 83.0f, kExportSlotHeight = 30.0f;
const char* const kExportFormatNames[] = {"PNG", "TGA", "JPG", "PSD"};

// Returned by reference, so everything here edits the same working copy.
PaintExport::Settings& exportLocal() { return PainterSceneObject::localExportSettings(); }

// Reloads the working copy from the selected project; false without one.
bool exportReloadLocal()
{
    if (!LayerProject::selected)
        return false;
    // Replaces the whole working copy, including edits that were never pushed to the project.
    exportLocal() = LayerProject::selected->getExportSettings();
    return true;
}

// Decides whether the bit depth list is locked. PNG and PSD return false and keep their 16-bit
// choice.
bool exportIsEightBitOnly(const std::string& format)
{
    return format.size() == 3 && (format == "jpg" || format == "tga" || format == "JPG" || format == "TGA");
}

// Exports with the settings it is given, which may be the project's full set or a copy cut down to
// one map. Does nothing without a selected project.
void exportWrite(const PaintExport::Settings& settings)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    const std::vector<std::string> written = PaintExportRun::exportAllAssets(*project, settings);
    if (written.empty())
        Log::error("Texture export wrote no files");
}

// The two frame images, loaded once.
GUITexture* exportFrame(bool well)
{
    // The static references keep both images loaded, and every block shares them. A null result is
    // not remembered as done: the next call tries again.
    static SmartReference<GUITexture> wff, wff2;
    SmartReference<GUITexture>& art = well ? wff2 : wff;
    if (!art)
        art = GUIDraw::createTexture(well ? "windowframefull2.tga" : "windowframefull.tga", 0, 1);
    return art.get();
}

// One output map: a frameless block holding a framed window of the map's fields beside
// its preview well, then one row per channel slot.
void exportPlaceAsset(PainterSceneObject& painter, AutoWindow& outputMaps, size_t index)
{
    PaintExport::Settings& local = exportLocal();
    // This reference points into the vector, where adding or erasing a map can move elements. The
    // button and list callbacks therefore capture the index and look the map up again.
    PaintExport::Asset& asset = local.assets[index];
    PainterSceneObject* object = &painter;
    const std::vector<std::string> labels = asset.getLabelList();
    // At most four channel rows are placed, even if the type returned more labels.
    const size_t slots = std::min<size_t>(labels.size(), 4);

    SmartReference<AutoWindow> block(new AutoWindow());
    block->setVisibleFrame(false);
    block->setPadding(0.0f, 0.0f, 0.0f, 0.0f);
    block->setStretchable(true, false);
    SmartReference<AutoWindow> framed(new AutoWindow());
    framed->setFrameTexture(exportFrame(false));
    framed->setPadding(1.0f, 1.0f, 4.0f, 0.0f);
    framed->setStretchable(true, false);
    // The height reserves the well, a small gap and one row per slot: three slots give 83 + 2 + 90
    // = 175.
    framed->setBounds(GUIRect(0.0f, 0.0f, kExportBlockWidth, kExportWellSide + 2.0f + kExportSlotHeight * float(slots)));
    block->addElement(framed);

    SmartReference<Window> well(new Window());
    well->setFrameTexture(exportFrame(true));
    well->setBounds(GUIRect(0.0f, 0.0f, kExportWellSide, kExportWellSide));
    SmartReference<PainterExportPreview> preview(new PainterExportPreview());
    // The preview shows the project's stored map where there is one at this index, as the slot
    // callback below does; otherwise it starts from the working copy.
    if (const LayerProject* project = LayerProject::selected; project && index < project->getExportSettings().assets.size())
        preview->setAssetTemplate(project->getExportSettings().assets[index]);
    else
        preview->setAssetTemplate(asset);
    preview->setBounds(GUIRect(0.0f, 0.0f, kExportWellSide, kExportWellSide));
    // Raw pointer for the slot callbacks. The preview and the slot lists belong to the same block.
    PainterExportPreview* previewPtr = preview.get();
    well->add(preview);
    framed->addElement(well);
    SmartReference<AutoWindow> column(new AutoWindow());
    column->setVisibleFrame(false);
    column->setPadding(2.0f, 1.0f, 4.0f, 0.0f);
    column->setStretchable(true, false);
    // The fields get what the well leaves of the block's width: 300 - 83 = 217 before stretching.
    column->setBounds(GUIRect(0.0f, 0.0f, kExportBlockWidth - kExportWellSide, kExportWellSide));
    framed->addElement(column);
    framed->addReturn(1);
    AutoWindow& contents = *column;

    SmartReference<Text> suffixLabel(new Text("Suffix:"));
    suffixLabel->setFixedWidth(35.0f);
    contents.addElement(suffixLabel);
    SmartReference<TextBox> suffix(new TextBox());
    suffix->setTooltip("textureproject_suffix", false);
    // The box is tied to the suffix in the working copy, so its callback only has to push that
    // copy to the project.
    suffix->trackValue(asset.suffix);
    suffix->setStretchable(true, false);
    suffix->changeCallback = [] { PainterExportPanels::exportSettingsChanged(); };
    contents.addElement(suffix);
    SmartReference<Button> exportOne(new Button(""));
    exportOne->setTooltip("textureproject_export", false);
    exportOne->setIcon(GUIDraw::createIcon("materialexport.tga").get());
    // The project is looked up at click time, because the selection or the number of maps may have
    // changed since the button was made.
    exportOne->callback = [index] {
        const LayerProject* project = LayerProject::selected;
        if (!project || index >= project->getExportSettings().assets.size())
            return;
        // Works on a copy, so the project keeps all its maps. The braces copy the chosen map
        // before the assignment replaces the list it came from.
        PaintExport::Settings one = project->getExportSettings();
        one.assets = {one.assets[index]};
        exportWrite(one);
    };
    contents.addElement(exportOne);
    SmartReference<Button> remove(new Button(""));
    remove->setTooltip("textureproject_x_remove_output_map", false);
    remove->setIcon(GUIDraw::createIcon("textureboxclear.tga").get());
    remove->callback = [object, index] {
        std::vector<PaintExport::Asset>& assets = exportLocal().assets;
        if (index >= assets.size())
            return;
        // The rebuild has to follow the erase because later maps move down: removing map 1 of 0, 1
        // and 2 turns map 2 into map 1, and its controls need the new index.
        assets.erase(assets.begin() + std::ptrdiff_t(index));
        PainterExportPanels::exportSettingsChanged();
        PainterExportPanels::refreshOutputMapGUI(*object);
    };
    contents.addElement(remove);
    contents.addReturn(1);

    SmartReference<ListBox> type(new ListBox("Type:"));
    type->setStretchable(true, false);
    type->setTooltip("textureproject_output_type", false);
    // Items are added in type order from 0, so the item index is also the type value the callback
    // stores.
    for (uint32_t t = 0; t <= PaintExport::kAssetGrayscale; ++t)
        type->addItem(PaintExport::nameForAssetType(t));
    // A stored type above the last known one is shown as the last item instead of indexing past
    // the list.
    type->selectItem(int(std::min<uint32_t>(asset.type, PaintExport::kAssetGrayscale)), false);
    type->selectCallback = [object, index](Control* sender) {
        const int chosen = static_cast<ListBox*>(sender)->getSelectedItem();
        if (chosen < 0 || index >= exportLocal().assets.size())
            return;
        exportLocal().assets[index].type = uint32_t(chosen);
        PainterExportPanels::exportSettingsChanged();
        // The type decides the slot labels, their number and which channels the first slot offers,
        // so every row is built again.
        PainterExportPanels::refreshOutputMapGUI(*object);
    };
    contents.addElement(type);
    contents.addReturn(1);

    SmartReference<ListBox> format(new ListBox());
    format->setStretchable(true, false);
    format->setTooltip("textureproject_output_format", false);
    int shownFormat = -1;
    for (int f = 0; f < 4; ++f) {
        format->addItem(kExportFormatNames[f]);
        std::string upper = asset.format;
        // Upper-casing makes the match ignore case: "tga" and "Tga" both find item 1. The unsigned
        // char parameter matters because toupper is undefined for negative values.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
        if (upper == kExportFormatNames[f])
            shownFormat = f;
    }
    // A format the writers do not offer is written as PNG.
    if (shownFormat < 0) {
        asset.format = "png";
        shownFormat = 0;
    }
    format->selectItem(shownFormat, false);
    format->selectCallback = [object, index](Control* sender) {
        const int chosen = static_cast<ListBox*>(sender)->getSelectedItem();
        if (chosen < 0 || chosen > 3 || index >= exportLocal().assets.size())
            return;
        exportLocal().assets[index].format = kExportFormats[chosen];
        PainterExportPanels::exportSettingsChanged();
        // The bit depth list depends on the format, so the section is rebuilt to lock or unlock
        // it.
        PainterExportPanels::refreshOutputMapGUI(*object);
    };
    contents.addElement(format);
    contents.addReturn(1);

    SmartReference<ListBox> depth(new ListBox());
    depth->setStretchable(true, false);
    depth->setTooltip("textureproject_output_bitdepth", false);
    depth->addItem("8-Bit");
    const bool eightOnly = exportIsEightBitOnly(asset.format);
    // The list keeps two items in both cases, so item 1 means 16-bit whenever the list is enabled.
    // For TGA and JPG both items read the same and the list is disabled.
    depth->addItem(eightOnly ? "8-Bit" : "16-Bit");
    depth->setEnabled(!eightOnly);
    // Only the display falls back to 8-bit here. The stored flag is not cleared, so changing a
    // 16-bit map from PNG to TGA and back shows 16-bit again.
    depth->selectItem(asset.sixteenBit && !eightOnly ? 1 : 0, false);
    depth->selectCallback = [index](Control* sender) {
        const int chosen = static_cast<ListBox*>(sender)->getSelectedItem();
        if (chosen < 0 || index >= exportLocal().assets.size())
            return;
        exportLocal().assets[index].sixteenBit = chosen == 1;
        // No rebuild is needed, as no other row depends on the depth.
        PainterExportPanels::exportSettingsChanged();
    };
    contents.addElement(depth);
    contents.addReturn(1);

    const LayerProject* project = painter.getProject();
    for (size_t k = 0; k < slots; ++k) {
        SmartReference<ListBox> slot(new ListBox());
        slot->setTooltip("textureproject_output_channels", false);
        slot->setStretchable(true, false);
        // "None" carries an ID like the real channels do, so the callback stores it without a
        // special case.
        slot->addItem("None", uint64_t(PaintExport::kNoChannel));
        // Only the first slot of the colour types takes colour channels.
        const bool colourSlot = k == 0 && asset.type <= PaintExport::kAssetRGBA;
        // A colour slot offers channels of up to three components, the other slots
        // single-component ones. In an RGB map a three-component channel is therefore listed in
        // slot 0 only.
        const uint32_t maxComponents = colourSlot ? 3u : 1u;
        // Channel 0 is left out, and without a project the loop adds nothing, leaving "None" as
        // the only choice.
        for (int32_t c = 1; project && c < 24; ++c)
            if (project->channels.has(c) &&
                uint32_t(project->getFinalChannelFormat(c).components) <= maxComponents)
                slot->addItem(getChannelName(c), uint64_t(c));
        // A stored channel that is not among the offered ones, for example because the project
        // lacks it, is shown as "None".
        if (slot->selectItemByID(asset.channels[k], false) < 0)
            slot->selectItem(0, false);
        slot->selectCallback = [index, k, previewPtr](Control* sender) {
            uint64_t id = 0;
            if (!static_cast<ListBox*>(sender)->getSelectedItemID(id) || index >= exportLocal().assets.size())
                return;
            exportLocal().assets[index].channels[k] = uint32_t(id);
            // The push must come before the preview update, which reads the map back from the
            // project and would otherwise show the previous channel.
            PainterExportPanels::exportSettingsChanged();
            if (const LayerProject* selected = LayerProject::selected;
                selected && index < selected->getExportSettings().assets.size())
                previewPtr->setAssetTemplate(selected->getExportSettings().assets[index]);
        };
        // Rows after the first are one unit lower: three slots take 30 + 29 + 29 = 88 of the 90
        // reserved in the frame's height.
        framed->addElement(SmartReference<Control>(
            new ChannelWindow(labels[k].c_str(), slot, k == 0 ? kExportSlotHeight : kExportSlotHeight - 1.0f)));
        framed->addReturn(1);
    }
    // Arranged from the inside out, so each window is laid out after the one it contains.
    column->arrangeElements();
    framed->arrangeElements();
    block->arrangeElements();
    outputMaps.addElement(block);
    outputMaps.addReturn(1);
}

}  // namespace

ListBox* PainterExportPanels::exportSizeList() { return sExportPanelControls.exportSize; }
ListBox* PainterExportPanels::separatorList() { return sExportPanelControls.separator; }
ListBox* PainterExportPanels::tilePlacementList() { return sExportPanelControls.tilePlacement; }
AutoWindow* PainterExportPanels::outputMapsWindow() { return sExportPanelControls.outputMaps; }

// Registers the builders of the two sections. The Output Maps builder ignores the window it is
// handed, because refreshOutputMapGUI puts a new one into the section's drawer; first build and
// rebuild thus share one path.
void PainterExportPanels::install()
{
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionExportSettings] =
        [](PainterSceneObject& painter, AutoWindow& contents) { placeExportSettings(painter, contents); };
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionOutputMaps] =
        [](PainterSceneObject& painter, AutoWindow&) { refreshOutputMapGUI(painter); };
}

// Copies the whole working copy into the selected project. The path is cleaned in the working copy
// first, so both sides hold the same text. Without a project the edit stays in the working copy
// alone.
void PainterExportPanels::exportSettingsChanged()
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    PaintExport::Settings& local = exportLocal();
    local.expPath = PaintExport::sanitizePath(local.expPath);
    project->getExportSettings() = local;
}

// Joins folder and base name with nothing between them, so the folder must carry its own slash:
// "maps/" and "rock" give "maps/rock".
std::string PainterExportPanels::getPathText()
{
    const PaintExport::Settings& local = exportLocal();
    return local.expPath + local.expBase;
}

// Splits typed text at the last slash into the export folder and the base name, then pushes both.
// For "out/rock.png" the folder part is "out/" and the file part "rock.png", whose extension is
// dropped.
void PainterExportPanels::setPathText(const std::string& typed)
{
    std::string text = typed;
    FileSystem::fixSlashes(text);
    // Text ending in a dot is taken as a folder: ".." becomes "../", where the split would
    // otherwise treat the dots as a file name.
    if (!text.empty() && text.back() == '.')
        text += '/';
    const size_t slash = text.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    PaintExport::Settings& local = exportLocal();
    // A bare file name has no folder to make relative, so the folder stays empty.
    if (!folder.empty())
        folder = FileSystem::makeRelativePath(folder.c_str(), FileSystem::getProjectDirectory().c_str());
    local.expPath = PaintExport::sanitizePath(folder);
    local.expBase = FileSystem::removeFileExtension(file.c_str());
    exportSettingsChanged();
}

// Turns a size multiplier into the list's ID, the nearest power of two shifted by 3. 0.5 gives -1
// + 3 = 2, while 8 gives 6 and is clamped to 4, the "2x" entry.
int PainterExportPanels::exportSizeItem(float multiplier)
{
    // Written as a negated comparison so that NaN also lands here, along with zero and negative
    // values. All of them count as 1x.
    if (!(multiplier > 0.0f))
        return 3;
    return std::clamp(int(std::lround(std::log2(multiplier))) + 3, 0, 4);
}

void PainterExportPanels::placeExportSettings(PainterSceneObject&, AutoWindow& contents)
{
    // Cleared first, so the accessors do not return controls of the section being replaced. The
    // outputMaps pointer is left alone because it belongs to the other section.
    sExportPanelControls.exportSize = sExportPanelControls.separator = sExportPanelControls.tilePlacement = nullptr;
    SmartReference<TextBox> path(new TextBox());
    path->setTooltip("textureproject_directory", false);
    // The box reads and writes through this pair of functions, so the browse button below changes
    // only the settings and never touches the box.
    path->trackLambda<std::string>([] { return getPathText(); }, [](std::string text) { setPathText(text); });
    path->setStretchable(true, false);
    contents.addElement(path);
    SmartReference<Button> browse(new Button("..."));
    browse->setTooltip("export_output_path", false);
    browse->callback = [] {
        std::string chosen;
        // A cancelled dialog leaves the settings as they were.
        if (!FileSystem::fileSave(chosen, FileType::IMAGE_ALL))
            return;
        FileSystem::fixSlashes(chosen);
        const size_t slash = chosen.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1);
        const std::string file = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
        PaintExport::Settings& local = exportLocal();
        local.expPath = PaintExport::sanitizePath(
            folder.empty() ? folder
                           : FileSystem::makeRelativePath(folder.c_str(), FileSystem::getProjectDirectory().c_str()));
        local.expBase = FileSystem::removeFileExtension(file.c_str());
        exportSettingsChanged();
    };
    contents.addElement(browse);
    contents.addReturn(1);

    SmartReference<ListBox> tile(new ListBox("Append Tile:"));
    tile->addItem("Before Map", uint64_t(0));
    tile->addItem("After Map", uint64_t(1));
    tile->selectItem(exportLocal().tileBef ? 0 : 1, false);
    tile->selectCallback = [](Control* sender) {
        const int chosen = static_cast<ListBox*>(sender)->getSelectedItem();
        // The working copy is reloaded before the edit, so the push that follows changes this one
        // setting and carries along no other unpushed edits. The separator and size lists do the
        // same. Without a project the choice is not stored.
        if (chosen < 0 || !exportReloadLocal())
            return;
        exportLocal().tileBef = chosen == 0;
        exportSettingsChanged();
    };
    contents.addElement(tile);
    contents.addStretchSpace();
    SmartReference<ListBox> separator(new ListBox("Separator:"));
    separator->addItem("_", uint64_t('_'));
    separator->addItem(".", uint64_t('.'));
    // The cast through uint8_t stops a negative char from being sign-extended into a large 64-bit
    // ID that no item has.
    separator->selectItemByID(uint64_t(uint8_t(exportLocal().separat)), false);
    separator->selectCallback = [](Control* sender) {
        uint64_t id = 0;
        if (!static_cast<ListBox*>(sender)->getSelectedItemID(id) || !exportReloadLocal())
            return;
        exportLocal().separat = char(id);
        exportSettingsChanged();
    };
    contents.addElement(separator);
    contents.addReturn(1);

    SmartReference<ListBox> size(new ListBox("Export Size:"));
    size->setTooltip("textureproject_export_scalar", false);
    // The IDs are exponents shifted by 3, from 4 for 2x down to 0 for 1/8. They run against the
    // item order, so this list is selected and read by ID, not by index.
    size->addItem("2x", uint64_t(4));
    size->addItem("1x", uint64_t(3));
    size->addItem("1/2", uint64_t(2));
    size->addItem("1/4", uint64_t(1));
    size->addItem("1/8", uint64_t(0));
    size->selectItemByID(uint64_t(exportSizeItem(exportLocal().expMult)), false);
    size->selectCallback = [](Control* sender) {
        uint64_t id = 0;
        if (!static_cast<ListBox*>(sender)->getSelectedItemID(id) || !exportReloadLocal())
            return;
        // Reverses exportSizeItem: ID 1 gives 2 to the power -2, which is 0.25.
        exportLocal().expMult = std::ldexp(1.0f, int(id) - 3);
        exportSettingsChanged();
    };
    contents.addElement(size);
    contents.addStretchSpace();
    SmartReference<Button> all(new Button("Export All"));
    all->setTooltip("textureproject_export_all", false);
    all->callback = [] {
        // Uses the project's settings with all their maps, not the working copy.
        if (const LayerProject* project = LayerProject::selected)
            exportWrite(project->getExportSettings());
    };
    contents.addElement(all);
    contents.addReturn(1);
    contents.arrangeElements();

    sExportPanelControls.tilePlacement = tile.get();
    sExportPanelControls.separator = separator.get();
    sExportPanelControls.exportSize = size.get();
}

// Replaces the section's contents with one block per map of the working copy and an "Add New"
// button. Without a project or a section drawer it returns early and leaves the current contents
// in place.
void PainterExportPanels::refreshOutputMapGUI(PainterSceneObject& painter)
{
    Drawer* drawer = painter.getSectionDrawer(PainterSceneObject::kSectionOutputMaps);
    if (!painter.getProject() || !drawer)
        return;
    SmartReference<AutoWindow> contents(new LayoutWindow());
    // The old window has to be taken before setContainedWindow replaces it, or the control whose
    // callback is running could be destroyed under it. The assignment also lets go of the window
    // retired by the previous rebuild.
    sExportRetiredContents = SmartReference<Window>(drawer->getContainedWindow());
    drawer->setContainedWindow(contents, false);
    sExportPanelControls.outputMaps = contents.get();
    for (size_t i = 0; i < exportLocal().assets.size(); ++i)
        exportPlaceAsset(painter, *contents, i);
    PainterSceneObject* object = &painter;
    SmartReference<Button> add(new Button("Add New"));
    add->setTooltip("textureproject_output_add_new_output_map", false);
    add->setStretchable(true, false);
    // The painter is held as a raw pointer, here and in the blocks' callbacks, so it must outlive
    // these controls.
    add->callback = [object] {
        PaintExport::Asset asset;
        // The suffix is chosen against the existing maps, before the new one joins the list.
        asset.suffix = PaintExport::uniqueExportSuffix(exportLocal().assets);
        asset.format = "tga";
        // Matches the format above, for which the depth list offers only 8-bit.
        asset.sixteenBit = false;
        asset.type = PaintExport::kAssetRGB;
        exportLocal().assets.push_back(asset);
        exportSettingsChanged();
        refreshOutputMapGUI(*object);
    };
    contents->addElement(add);
    contents->addReturn(1);
    contents->arrangeElements();
    // Comes last, once the contents are arranged, because their height changes with the number of
    // maps and slots.
    drawer->checkResize();
}

}  // namespace qorv
