/*
 * Builds two drawer sections out of list boxes, sliders, buttons and tile widgets, and carries
 * what the user picks into the painter's layer project. A refresh makes a new content window,
 * swaps it into the drawer, fills it and stores raw pointers to its main controls in one file-wide
 * struct. The list callbacks read their choice through that struct, pass it to the project,
 * request a composite where one is needed and sync the lists back from the project. Size changes
 * from the resize dialog or a tile widget go through projectResolutionChanged, which ends by
 * rebuilding the tile rows.
 */
#include "texproject/PainterSettingsPanels.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUI.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/SmartText.h"
#include "gui/TextBox.h"
#include "gui/UIFrame.h"
#include "rux/src/RenderDevice.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "texproject/Compositor.h"
#include "texproject/Layer.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerProject.h"
#include "texproject/MTSTileWidget.h"
#include "texproject/PSODropper.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ProjectResizeDialog.h"
#include "texproject/UDIMTileWidget.h"

#include <algorithm>
#include <cstdio>

namespace qorv {
namespace {

// The controls of the shown panel; the drawers own them.
struct SettingsPanelControls {
    ListBox* quality = nullptr;
    ListBox* tileMode = nullptr;
    ListBox* viewportResolution = nullptr;
    ListBox* previewResolution = nullptr;
    ListBox* tangent = nullptr;
    Slider* padding = nullptr;
    AutoWindow* tiles = nullptr;
};
SettingsPanelControls sSettingsPanelControls;
// The contents a refresh replaced, kept until that section's next refresh: a refresh may
// run inside a callback of one of the controls it replaces, which goes on using itself
// after the callback returns.
SmartReference<Window> sSettingsRetiredContents[PainterSceneObject::kSectionCount];

// The two compositor kinds behind the Viewport Quality list: row 0, "Fast", stands for the quantum
// one and row 1, "Full", for the graph one. The list's callback and syncCompositorGUI both rely on
// this pairing, so change them together.
constexpr uint32_t kSettingsQuan = Compositor::kQuantum;
constexpr uint32_t kSettingsGrph = Compositor::kGraph;

void settingsRequest(LayerProject& project, uint32_t flags, const char* reason)
{
    LayerProject::CompositeRequest request;
    request.flags = flags;
    project.requestComposite(request, reason);
}

// The item ID is the divisor itself, so "1:4" carries 4 and a callback can pass the selected ID
// straight to the project. syncCompositorGUI uses the same IDs to find the row for a stored value,
// so a new row needs an ID that the options can hold. Both resolution lists are filled from here.
void settingsAddResolutionItems(ListBox& list)
{
    list.addItem("1:1 (Full)", uint64_t(1));
    list.addItem("1:2", uint64_t(2));
    list.addItem("1:4", uint64_t(4));
    list.addItem("1:8", uint64_t(8));
}

// The drawer's new content window; null without the drawer.
AutoWindow* settingsNewContents(PainterSceneObject& painter, uint32_t section)
{
    // Callers that have already found this section's drawer can use the result without a null
    // check, as refreshTilesGUI does.
    Drawer* drawer = painter.getSectionDrawer(section);
    if (!drawer)
        return nullptr;
    // A material dropped on the Project Settings links, as on the Linked Materials.
    SmartReference<AutoWindow> contents(section == PainterSceneObject::kSectionProjectSettings
                                            ? new PSODropper(&painter)
                                            : new AutoWindow());
    // The old window has to be picked up before setContainedWindow replaces it. This assignment
    // also drops the window retired by the section's previous refresh, so at most one old window
    // per section is kept.
    sSettingsRetiredContents[section] = SmartReference<Window>(drawer->getContainedWindow());
    // The retired windows hold device objects (frame art, fonts) and may wait past the
    // device's end: they go with it. No control's callback runs while the device ends.
    RenderDevice::addReleaseHook(&PainterSettingsPanels::releaseRetiredContents);
    drawer->setContainedWindow(contents, false);
    // The local reference ends here; the pointer stays good because the drawer now holds the
    // window.
    return contents.get();
}

void settingsFinishContents(PainterSceneObject& painter, uint32_t section, AutoWindow& contents)
{
    // Elements are arranged first so that the drawer checks its size against the finished layout.
    // Call this after the last element has been added.
    contents.arrangeElements();
    if (Drawer* drawer = painter.getSectionDrawer(section))
        drawer->checkResize();
}

void settingsTileModeChanged(PainterSceneObject& painter)
{
    LayerProject* project = painter.getProject();
    ListBox* list = sSettingsPanelControls.tileMode;
    if (!project || !list)
        return;
    History::setUndoHint("Set Tile Mode");
    // The row index is used directly as the tile mode, so the order of the items added in
    // refreshProjectSettingsGUI must match the mode values. A negative index means that nothing is
    // selected.
    const int mode = list->getSelectedItem();
    if (mode < 0 || mode > LayerProject::kTileModeUDIM)
        return;
    const Layer* root = project->getRootLayer();
    // The question comes up only when leaving UDIM with a root layer that has color children.
    // Going from UDIM to a single set with an empty root, for example, switches at once.
    if (mode != LayerProject::kTileModeUDIM && project->options.tmode == LayerProject::kTileModeUDIM && root &&
        !root->colorChildren.empty()) {
        // With no askOkCancel handler installed the answer counts as yes and the switch goes
        // ahead.
        const bool ok = !PainterSceneObject::askOkCancel ||
                        PainterSceneObject::askOkCancel(
                            "Warning", "Switching from UDIM will mean losing your UDIM content. Are you sure?");
        if (!ok) {
            // The list already shows the row the user clicked, so a refusal has to put it back to
            // UDIM; the project has not been touched yet.
            list->selectItem(LayerProject::kTileModeUDIM, false);
            return;
        }
    }
    LayerProject::ProjectOptions& local = PainterSceneObject::localProjectOptions();
    // Reloading the working copy from the project makes the mode the only difference handed over.
    // Other edits still waiting in the working copy are dropped here.
    local = project->options;
    local.tmode = mode;
    project->setProjectOptions(local);
    // The new mode's tile descriptors come from the links now: left to the next
    // composite's gather, the Tiles rows refreshed below would have none to show. The
    // synced layout goes in through the options, so the painting tiles and the channel
    // textures follow it as with any other layout change.
    const std::vector<PaintingTileDesc> before = project->options.tiles;
    if (project->syncTileLayout()) {
        // By now project->options holds the synced tiles. They are copied out, the earlier tiles
        // are put back, and the copy is handed over, so that setProjectOptions is given a layout
        // that differs from the one the project holds. Without the restore both sides would have
        // the same tiles.
        local = project->options;
        project->options.tiles = before;
        project->setProjectOptions(local);
    }
    PainterSettingsPanels::syncCompositorGUI(painter);
    // The settings are rebuilt, not just synced, because the resolution row exists only in
    // single-set mode. This replaces the very list whose callback is running, which is why the old
    // contents are retired instead of freed.
    PainterSettingsPanels::refreshProjectSettingsGUI(painter);
    PainterSettingsPanels::refreshTilesGUI(painter);
    painter.rebuildSection(PainterSceneObject::kSectionInputMaps);
}

void settingsPaddingChanged(PainterSceneObject& painter)
{
    LayerProject* project = painter.getProject();
    if (!project)
        return;
    // The text box edits the same value as the slider but is given no range here, so the limit is
    // applied again. With a limit of 32, a typed 50 becomes 32 and a typed 10 stays 10. The limit
    // comes from the project's own size, not from the working copy's.
    project->setUVPaddingLimit(std::min(PainterSceneObject::localProjectOptions().uvpad,
                                        LayerPaddingLUT::getPaddingLimit(project->options.width,
                                                                         project->options.height)),
                               true);
    settingsRequest(*project, LayerProject::RequestFull | LayerProject::RequestClearMasks, "UV Padding Changed");
}

}  // namespace

// These accessors return raw pointers that a refresh of the section replaces. Fetch them again
// after a refresh instead of storing them.
ListBox* PainterSettingsPanels::qualityList() { return sSettingsPanelControls.quality; }
ListBox* PainterSettingsPanels::tileModeList() { return sSettingsPanelControls.tileMode; }
ListBox* PainterSettingsPanels::viewportResolutionList() { return sSettingsPanelControls.viewportResolution; }
ListBox* PainterSettingsPanels::previewResolutionList() { return sSettingsPanelControls.previewResolution; }
ListBox* PainterSettingsPanels::tangentList() { return sSettingsPanelControls.tangent; }
Slider* PainterSettingsPanels::paddingSlider() { return sSettingsPanelControls.padding; }
AutoWindow* PainterSettingsPanels::tilesWindow() { return sSettingsPanelControls.tiles; }

void PainterSettingsPanels::releaseRetiredContents()
{
    // Only the replaced windows are let go; the contents now shown in the drawers are not
    // affected.
    for (SmartReference<Window>& contents : sSettingsRetiredContents)
        contents = SmartReference<Window>();
}

void PainterSettingsPanels::install()
{
    // The window passed to the builder is ignored, because the section makes its own and puts it
    // into the drawer through settingsNewContents.
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionProjectSettings] =
        [](PainterSceneObject& painter, AutoWindow&) { placeProjectSettings(painter); };
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionTiles] =
        [](PainterSceneObject& painter, AutoWindow&) { placeTilesGUI(painter); };
}

std::string PainterSettingsPanels::projectResolutionText()
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return std::string();
    char text[128];
    // Shows the size the selected project holds, whereas the "Global Resolution" row of the Tiles
    // section shows the working copy's. The buffer has ample room for two ints and the fixed text.
    std::snprintf(text, sizeof text, "Project Resolution: %i x %i    ", int(project->options.width),
                  int(project->options.height));
    return text;
}

void PainterSettingsPanels::placeProjectSettings(PainterSceneObject& painter)
{
    // Resets the whole struct, the Tiles pointer included. That one stays null until the next
    // refreshTilesGUI, so building the settings after the tiles leaves tilesWindow() null for a
    // while.
    sSettingsPanelControls = SettingsPanelControls();
    if (Drawer* drawer = painter.getSectionDrawer(PainterSceneObject::kSectionProjectSettings))
        drawer->setUndoTag("Modify Project Settings");
    refreshProjectSettingsGUI(painter);
}

void PainterSettingsPanels::refreshProjectSettingsGUI(PainterSceneObject& painter)
{
    // From here until the pointers are stored near the end, sSettingsPanelControls still refers to
    // the previous controls, which the retired window keeps alive.
    AutoWindow* contents = settingsNewContents(painter, PainterSceneObject::kSectionProjectSettings);
    if (!contents)
        return;
    // The callbacks capture this raw pointer, so the painter object must outlive the controls
    // built here.
    PainterSceneObject* object = &painter;
    LayerProject::ProjectOptions& local = PainterSceneObject::localProjectOptions();
    const LayerProject* selected = LayerProject::selected;

    // In the other two modes the size is shown and changed from the Tiles section, so this row is
    // left out.
    if (selected && selected->options.tmode == LayerProject::kTileModeSingle) {
        contents->addStretchSpace();
        SmartReference<SmartText> resolution(new SmartText());
        // The function captures nothing and looks up the selected project at every call, so the
        // row can follow a resize without a rebuild of this section. The setText below supplies
        // the first text.
        resolution->textFunction = [] { return projectResolutionText(); };
        resolution->setText(projectResolutionText().c_str());
        contents->addElement(resolution);
        SmartReference<Button> resize(new Button("Resize..."));
        resize->setTooltip("textureproject_resize", false);
        resize->callback = [object] { openResizeDialog(*object, true); };
        contents->addElement(resize);
        contents->addReturn(1);
    }

    // Keep these items in the order of the tile mode values: the index is stored as the mode and
    // later used to select the row again.
    SmartReference<ListBox> tileMode(new ListBox("Tile Mode:"));
    tileMode->setTooltip("textureproject_tile_mode", false);
    tileMode->addItem("Single Texture Set");
    tileMode->addItem("Multiple Texture Sets");
    tileMode->addItem("UDIM");
    tileMode->selectCallback = [object] { settingsTileModeChanged(*object); };

    SmartReference<ListBox> viewport(new ListBox("Viewport Resolution:"));
    viewport->setTooltip("textureproject_viewport_resolution", false);
    settingsAddResolutionItems(*viewport);
    viewport->selectCallback = [object] {
        LayerProject* project = object->getProject();
        if (!project)
            return;
        History::setUndoHint("Set Viewport Resolution");
        uint64_t id = 0;
        // If no row is selected the project keeps its value and no composite is requested, but the
        // lists are still synced.
        if (sSettingsPanelControls.viewportResolution &&
            sSettingsPanelControls.viewportResolution->getSelectedItemID(id)) {
            project->setViewportUndersample(uint32_t(id));
            settingsRequest(*project,
                            LayerProject::RequestFull | LayerProject::RequestSyncRecompute |
                                LayerProject::RequestClearMasks,
                            "Viewport resolution changed");
        }
        syncCompositorGUI(*object);
    };

    SmartReference<ListBox> preview(new ListBox("Preview Resolution:"));
    preview->setTooltip("textureproject_preview_resolution", false);
    settingsAddResolutionItems(*preview);
    preview->selectCallback = [object] {
        LayerProject* project = object->getProject();
        if (!project)
            return;
        History::setUndoHint("Set Preview Resolution");
        uint64_t id = 0;
        // Unlike the viewport resolution, this choice requests no composite here; only the
        // undersampling value is passed on.
        if (sSettingsPanelControls.previewResolution && sSettingsPanelControls.previewResolution->getSelectedItemID(id))
            project->setLiveUndersample(uint32_t(id));
        syncCompositorGUI(*object);
    };

    SmartReference<ListBox> quality(new ListBox("Viewport Quality:"));
    quality->setTooltip("textureproject_viewport_quality", false);
    quality->addItem("Fast");
    quality->addItem("Full");
    quality->selectCallback = [object] {
        LayerProject* project = object->getProject();
        if (!project || !sSettingsPanelControls.quality)
            return;
        const int chosen = sSettingsPanelControls.quality->getSelectedItem();
        if (chosen < 0)
            return;
        History::setUndoHint("Set Viewport Quality");
        const uint32_t type = chosen == 0 ? kSettingsQuan : kSettingsGrph;
        // The live and the final compositor are set to the same kind. syncCompositorGUI reads back
        // only the live one, so setting them apart would leave the list showing half of the state.
        project->setLiveCompositor(type);
        project->setFinalCompositor(type);
        settingsRequest(*project, LayerProject::RequestFull, "Live compositor switched");
        syncCompositorGUI(*object);
    };

    for (ListBox* list : {tileMode.get(), viewport.get(), preview.get(), quality.get()}) {
        contents->addStretchSpace();
        // The list is already held by a local reference, and this adds a second one for the
        // window. That works because the count is kept in the object itself.
        contents->addElement(SmartReference<Control>(list));
        contents->addReturn(1);
    }

    SmartReference<Slider> padding(new Slider("UV Padding"));
    padding->setTooltip("textureproject_uv_padding", false);
    padding->setRange(0.0f, float(LayerPaddingLUT::getPaddingLimit(local.width, local.height)));
    // The slider and the text box below track the same field of the working copy. Neither hands
    // its value to the callback: settingsPaddingChanged reads that field.
    padding->trackValue(local.uvpad);
    // Recompositing follows the release, not every step of a drag.
    padding->releaseCallback = [object] { settingsPaddingChanged(*object); };
    SmartReference<TextBox> paddingBox(new TextBox());
    paddingBox->setTooltip("textureproject_uv_padding", false);
    paddingBox->trackValue(local.uvpad);
    // Copies the slider's callback, so it must be assigned after releaseCallback has been set.
    paddingBox->changeCallback = padding->releaseCallback;
    contents->addElement(padding);
    contents->addElement(paddingBox);
    contents->addReturn(1);

    SmartReference<ListBox> tangent(new ListBox("Tangent Orientation"));
    tangent->setTooltip("textureproject_tangentorientation", false);
    tangent->addItem("Right-Handed");
    tangent->addItem("Left-Handed");
    // Without a project the list gets neither a selection nor a callback, so choosing a row
    // changes nothing.
    if (painter.getProject()) {
        tangent->selectItem(int(local.thands), false);
        tangent->selectCallback = [object] {
            LayerProject* project = object->getProject();
            if (!project || !sSettingsPanelControls.tangent)
                return;
            const int chosen = sSettingsPanelControls.tangent->getSelectedItem();
            if (chosen < 0)
                return;
            LayerProject::ProjectOptions& options = PainterSceneObject::localProjectOptions();
            // The row index is the stored value: 0 for right-handed, 1 for left-handed. The call
            // below hands over the entire working copy, so other edits waiting in it reach the
            // project as well.
            options.thands = uint32_t(chosen);
            project->setProjectOptions(options);
            settingsRequest(*project, LayerProject::RequestPartial, "Project tangent orientation changed");
            syncCompositorGUI(*object);
        };
    }
    contents->addElement(tangent);
    contents->addReturn(1);

    // The pointers must be stored before syncCompositorGUI runs, since that function fills the
    // lists through them. The local references end with this function, and from then on the
    // content window keeps the controls alive.
    sSettingsPanelControls.quality = quality.get();
    sSettingsPanelControls.tileMode = tileMode.get();
    sSettingsPanelControls.viewportResolution = viewport.get();
    sSettingsPanelControls.previewResolution = preview.get();
    sSettingsPanelControls.tangent = tangent.get();
    sSettingsPanelControls.padding = padding.get();
    settingsFinishContents(painter, PainterSceneObject::kSectionProjectSettings, *contents);
    syncCompositorGUI(painter);
}

void PainterSettingsPanels::syncCompositorGUI(PainterSceneObject& painter)
{
    const SettingsPanelControls& c = sSettingsPanelControls;
    if (!c.quality || !c.previewResolution || !c.viewportResolution || !c.tileMode)
        return;
    // A list the user is working keeps what the user chose.
    const Control* focus = GUI::getFocus().get();
    // The return skips everything below, including the copying of project values into the working
    // copy. The padding slider counts too, so a drag in progress does not have its tracked value
    // overwritten.
    if (focus && (focus == c.quality || focus == c.previewResolution || focus == c.viewportResolution ||
                  focus == c.padding))
        return;
    const LayerProject* project = painter.getProject();
    if (!project) {
        c.previewResolution->setEnabled(false);
        c.viewportResolution->setEnabled(false);
        return;
    }
    LayerProject::ProjectOptions& local = PainterSceneObject::localProjectOptions();
    // Only these four fields are taken from the project. Size, tiles and tangent orientation in
    // the working copy stay as they are, so a size being edited survives a sync.
    local.usampL = project->options.usampL;
    local.usampP = project->options.usampP;
    local.uvpad = project->options.uvpad;
    local.tmode = project->options.tmode;
    c.tileMode->selectItem(local.tmode, false);
    c.previewResolution->selectItemByID(local.usampL, false);
    c.viewportResolution->selectItemByID(local.usampP, false);
    const uint32_t live = project->getLiveCompositorType();
    // A live compositor type of 0 disables the preview list. For a type that is neither of the two
    // known kinds, the quality list keeps its current row.
    c.previewResolution->setEnabled(live != 0);
    c.viewportResolution->setEnabled(true);
    if (live == kSettingsGrph)
        c.quality->selectItem(1, false);
    else if (live == kSettingsQuan)
        c.quality->selectItem(0, false);
}

void PainterSettingsPanels::placeTilesGUI(PainterSceneObject& painter)
{
    sSettingsPanelControls.tiles = nullptr;
    refreshTilesGUI(painter);
}

void PainterSettingsPanels::refreshTilesGUI(PainterSceneObject& painter)
{
    LayerProject* project = painter.getProject();
    Drawer* drawer = painter.getSectionDrawer(PainterSceneObject::kSectionTiles);
    if (!drawer || !project)
        return;
    // The drawer was checked above, so this cannot be null. Leaving before this point keeps the
    // old contents in place.
    AutoWindow* contents = settingsNewContents(painter, PainterSceneObject::kSectionTiles);
    sSettingsPanelControls.tiles = contents;
    const int32_t mode = project->options.tmode;
    // A hidden section is still filled, so its rows match the project as soon as the drawer is
    // shown.
    drawer->setHidden(mode != LayerProject::kTileModeMultipleSets && mode != LayerProject::kTileModeUDIM);
    const LayerProject* selected = LayerProject::selected;
    if (selected) {
        LayerProject::ProjectOptions& local = PainterSceneObject::localProjectOptions();
        // This must come before the loop, because the widgets are bound to the elements of this
        // vector and not to copies. Edits made in a widget therefore land in the working copy,
        // where projectResolutionChanged picks them up.
        local.tiles = selected->options.tiles;
        PainterSceneObject* object = &painter;

        SmartReference<SmartText> global(new SmartText());
        global->textFunction = [] {
            const LayerProject::ProjectOptions& o = PainterSceneObject::localProjectOptions();
            char text[1024];
            std::snprintf(text, sizeof text, "Global Resolution: %i x %i", int(o.width), int(o.height));
            return std::string(text);
        };
        global->setText(global->textFunction().c_str());
        contents->addElement(global);
        contents->addStretchSpace();
        SmartReference<Button> resize(new Button("Resize..."));
        resize->setTooltip("textureproject_resize", false);
        resize->callback = [object] { openResizeDialog(*object, false); };
        contents->addElement(resize);
        contents->addReturn(1);

        const bool udim = mode == LayerProject::kTileModeUDIM;
        size_t placed = 0;
        for (PaintingTileDesc& desc : local.tiles) {
            // A linked tile follows the global size: with a working copy of 2048 x 1024, a linked
            // 512 x 512 tile is shown as 2048 x 1024. Only the working copy changes here; the
            // project receives it with the next setProjectOptions.
            if (desc.link) {
                desc.width = local.width;
                desc.height = local.height;
            }
            SmartReference<Control> widget;
            if (udim) {
                SmartReference<UDIMTileWidget> tileWidget(new UDIMTileWidget(object, local));
                tileWidget->trackValue(desc);
                tileWidget->resolutionCallback = [object] { projectResolutionChanged(*object); };
                widget = tileWidget;
            } else {
                SmartReference<MTSTileWidget> tileWidget(new MTSTileWidget(object, local));
                tileWidget->trackValue(desc);
                tileWidget->resolutionCallback = [object] { projectResolutionChanged(*object); };
                // The Input Maps section shows the maps of the tile picked here.
                const UDIMTile tile = desc.tile;
                // The tile is captured by value, so the click does not depend on the descriptor
                // still being in the vector.
                tileWidget->clickAction = [object, tile] {
                    object->currentTile = tile;
                    object->rebuildSection(PainterSceneObject::kSectionInputMaps);
                };
                // Compares with the painter's current tile at each call, so a click needs no
                // rebuild of the Tiles section to move the mark.
                tileWidget->isCurrent = [object, tile] { return object->currentTile == tile; };
                widget = tileWidget;
            }
            contents->addElement(widget);
            contents->addStretchSpace();
            // Breaks the row after the second, fourth and sixth widget; with three tiles, the
            // third stands alone on the second row.
            if (++placed % 2 == 0)
                contents->addReturn(1);
        }
    }
    settingsFinishContents(painter, PainterSceneObject::kSectionTiles, *contents);
}

void PainterSettingsPanels::projectResolutionChanged(PainterSceneObject& painter)
{
    LayerProject* project = painter.getProject();
    if (!project || LayerProject::selected != project)
        return;
    LayerProject::ProjectOptions& local = PainterSceneObject::localProjectOptions();
    // Callers write the new size into the working copy first. Tiles without a link keep their own
    // size.
    for (PaintingTileDesc& desc : local.tiles)
        if (desc.link) {
            desc.width = local.width;
            desc.height = local.height;
        }
    project->setProjectOptions(local);
    // The project may have scaled the padding with the size.
    local.uvpad = project->options.uvpad;
    // Only the range is adjusted, since this section is not rebuilt for a new size. The slider is
    // absent until the settings have been built.
    if (sSettingsPanelControls.padding)
        sSettingsPanelControls.padding->setRange(0.0f,
                                                 float(LayerPaddingLUT::getPaddingLimit(local.width, local.height)));
    // This can run inside a tile widget's own resolutionCallback. The widget survives because its
    // window is retired, not destroyed.
    refreshTilesGUI(painter);
}

SmartReference<ProjectResizeDialog> PainterSettingsPanels::openResizeDialog(PainterSceneObject& painter,
                                                                            bool fromSettings)
{
    LayerProject* project = painter.getProject();
    if (!project)
        return SmartReference<ProjectResizeDialog>();
    SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(project));
    PainterSceneObject* object = &painter;
    // The action runs after this function has returned, so the origin of the call is captured by
    // value. The cast requires that the dialog passes itself as the sender.
    dialog->resizeAction = [object, fromSettings](Control* sender) {
        auto* chosen = static_cast<ProjectResizeDialog*>(sender);
        History::setUndoHint("Adjust Texture Project Resolution");
        LayerProject::ProjectOptions& local = PainterSceneObject::localProjectOptions();
        // From Project Settings a chosen 0 becomes 1; from the Tiles section the number is taken
        // as it is. The unsigned literal matches the dialog's type, which std::max requires.
        local.width = fromSettings ? std::max(chosen->getWidth(), 1u) : chosen->getWidth();
        local.height = fromSettings ? std::max(chosen->getHeight(), 1u) : chosen->getHeight();
        if (LayerProject* p = object->getProject())
            settingsRequest(*p, LayerProject::RequestMeshes, "Resolution changed.");
        projectResolutionChanged(*object);
    };
    // Without an editor the dialog is neither registered nor shown, but the caller still gets it
    // with its action set.
    if (Editor::Main) {
        Editor::Main->registerWindow(ProjectResizeDialog::kWindowId, dialog);
        UIFrame::showModalWindow(dialog);
    }
    return dialog;
}

}  // namespace qorv
