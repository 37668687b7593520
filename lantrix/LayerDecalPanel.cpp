/*
 * Builds a decal layer's settings panel by joining a symmetry widget, a material surface editor
 * and an extra alpha row. The controls write straight into the EffectDecal through captured
 * pointers, and their callbacks then report through one shared changed function, which passes the
 * reason to the owning layer's project. The editor gets its callbacks and row placer before
 * finalizeUI, and its projection drawer and preview are fetched after it.
 */
#include "lantrix/LayerDecalPanel.h"

#include "scene/History.h"
#include "effects/EffectDecal.h"
#include "gui/AutoImageBox.h"
#include "gui/Slider.h"
#include "paint/SymmetryWidget.h"
#include "paint/viewtools/VPToolDecal.h"
#include "render/ToolState.h"
#include "texproject/LayerProject.h"
#include "texproject/ProjectorDrawer.h"
#include "texproject/ui/ChannelEditor.h"
#include "texproject/ui/MaterialSurfaceEditor.h"

namespace qorv {

namespace {

constexpr const char* kDecalPanelUndo = "Modify Decal";

// The channel of the surface a row's channel record belongs to, or -1 (the alpha row).
int32_t surfaceChannelOf(const MaterialSurface& surface, const MaterialSurface::Channel* channel)
{
    // Matches by address, not by content: a record with equal values that lives outside the
    // surface, such as decal->alpha, still gives -1.
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (&surface.channel(c) == channel)
            return c;
    return -1;
}

SmartReference<SymmetryWidget> makeDecalSymmetryWidget(EffectDecal* decal, const Function<void(const char*)>& changed)
{
    SmartReference<SymmetryWidget> widget(new SymmetryWidget(SymmetryWidget::Decal, decal->symmetry, false));
    widget->setBounds(GUIRect::fromXYWH(0, 0, SymmetryWidget::kMinWidth, 54));
    widget->mSymmetrySource = [decal]() { return &decal->symmetry; };
    // The callbacks are stored in the widget itself, so they capture a plain pointer; a counted
    // reference there would keep the widget alive for good.
    SymmetryWidget* shown = widget.get();
    widget->mChangeCallback = [decal, shown, changed](Control*) {
        History::setUndoHint("Modify Decal Symmetry");
        decal->symmetry = shown->mSymmetry;
        // The bounds are applied to the decal's copy before the refresh and the change report, so
        // both run with values already limited to kMaxRadialCount.
        decal->symmetry.checkBounds(BrushSymmetrySettings::kMaxRadialCount);
        shown->refresh();
        changed("decal symmetry changed");
    };
    // A custom axis adds the frame rows: the panels around it make room for them.
    widget->mLayoutCallback = [shown](Control*) {
        if (Control* parent = shown->getParent())
            parent->checkResize();
    };
    // Its hotkeys act while the decal tool places the decal.
    widget->mHotkeysActive = []() {
        // With no active tool the hotkeys stay off.
        const VPTool* tool = ToolState::editor().getActiveTool();
        return tool && tool->getType() == VPToolDecal::kType;
    };
    return widget;
}

// The alpha mask's row: the channel itself edits its texture, goal, invert and contrast;
// the decal keeps the component and the frames. Its edits reach the editor's owner as
// the surface rows' do.
void placeDecalAlphaRow(MaterialSurfaceEditor& editor, EffectDecal* decal)
{
    ChannelEditorDesc desc;
    desc.name = "Decal Alpha";
    desc.fileKey = "alpha";
    desc.flags = ChannelEditorDesc::GrayWell | ChannelEditorDesc::ContrastSlider;
    desc.showFrames = true;
    desc.showComponentList = true;
    desc.surfaceChannel = &decal->alpha;
    ChannelEditor* row = editor.placeCustomEditor(desc);
    if (!row)
        return;
    row->adjustmentsGetter = [decal]() {
        ChannelEditor::Adjustments a;
        // The row's component is an unsigned byte, where -1 would turn into 255, so a negative
        // component is shown as 0. The setter stores the row's value as it is, so a write-back of
        // that 0 replaces the negative one.
        a.textureComponent = uint8_t(decal->alphaComponent < 0 ? 0 : decal->alphaComponent);
        a.frameCount = decal->frameCount;
        a.currentFrame = decal->frameIndex;
        a.allMapFrames = decal->framesOnAllChannels;
        return a;
    };
    row->adjustmentsSetter = [decal](const ChannelEditor::Adjustments& a) {
        decal->alphaComponent = int32_t(a.textureComponent);
        decal->frameCount = a.frameCount;
        decal->frameIndex = a.currentFrame;
        decal->framesOnAllChannels = a.allMapFrames;
    };
    MaterialSurfaceEditor* owner = &editor;
    // The alpha record is not one of the surface's channels, so surfaceChannelOf answers -1 when
    // this pointer reaches it.
    row->changeCallback = [owner, decal](Control*) { owner->surfaceChanged(&decal->alpha); };
}

}  // namespace

bool placeDecalLayerPanel(LayerEffect* effect, AutoWindow* panel, AutoWindow* tools, ChannelBitmask channels)
{
    // The cast gives null for a null effect as well as for another effect type, so both end in
    // false before anything is changed.
    auto* decal = dynamic_cast<EffectDecal*>(effect);
    if (!decal || !panel)
        return false;
    Layer* owner = decal->getOwner();
    const Function<void(const char*)> changed = [owner](const char* reason) {
        // A decal without an owner, or an owner without a project, still takes the edit; only the
        // report is dropped.
        if (LayerProject* project = owner ? owner->getProject() : nullptr)
            project->layerChanged(owner, reason);
    };
    decal->symmetryWidget = makeDecalSymmetryWidget(decal, changed);

    // Inside a mask stack the decal paints the mask alone.
    decal->panelChannels = decal->channelMask;
    // Word 1 keeps bit 0 alone, whatever the caller asked for: a word of 7 becomes 1 inside a mask
    // stack and stays 7 elsewhere.
    const ChannelBitmask shown(decal->isMaskDescendant() ? 1u : channels.word());
    SmartReference<MaterialSurfaceEditor> editor(new MaterialSurfaceEditor(
        &decal->surface, &decal->panelChannels, shown, MaterialSurfaceEditor::Decal, decal->symmetryWidget));
    editor->previewUsesUVScale = false;
    editor->onChange = [changed](Control*) {
        History::setUndoHint(kDecalPanelUndo);
        changed("decal settings changed");
    };
    editor->onChannelsChanged = [decal, changed](Control*) {
        // The editor works on panelChannels through a pointer, and the decal's real mask follows
        // only here, before the change is reported.
        decal->channelMask = decal->panelChannels;
        changed("decal maps changed");
    };
    // A new texture may bring frames of another shape.
    editor->onSurfaceChanged = [decal](MaterialSurfaceEditor*, MaterialSurface::Channel* channel) {
        decal->updateAspectFromTextures(surfaceChannelOf(decal->surface, channel));
    };
    editor->customChannelPlacer = [decal](MaterialSurfaceEditor* surfaceEditor) {
        placeDecalAlphaRow(*surfaceEditor, decal);
    };
    editor->finalizeUI();
    if (ProjectorDrawer* projection = editor->getProjectorDrawer()) {
        projection->setText("Decal Projection");
        // Sticker mode and the planar modes place the decal with other tools.
        projection->onModeChanged = [decal, changed](Control*) {
            if (LayerProject* project = decal->getProject())
                project->setUIDirty();
            VPTool::RequestPaletteRebuild = true;
            changed("decal projection changed");
        };
        // Marks in the decal whether a slider is being held: press sets the flag and release
        // clears it. A drawer may lack either slider, which is then skipped.
        const auto holds = [](Slider* slider, bool* grabbed) {
            if (!slider)
                return;
            slider->pressCallback = [grabbed](Control*) { *grabbed = true; };
            slider->releaseCallback = [grabbed](Control*) { *grabbed = false; };
        };
        holds(projection->depthSlider, &decal->depthSliderGrabbed);
        holds(projection->falloffSlider, &decal->depthFalloffSliderGrabbed);
    }
    panel->addElement(editor);
    panel->addReturn();
    // Without a tool area the preview is left out, yet the panel still counts as placed. Only the
    // panel is arranged below; arranging the tool area is left to the caller.
    if (tools && editor->getPreviewBox()) {
        tools->addElement(SmartReference<Control>(editor->getPreviewBox()));
        tools->addReturn();
    }
    panel->arrangeElements();
    return true;
}

}  // namespace qorv
