// The settings panels of the map generators (occlusion, curvature, thickness, height).
#include "effects/EffectGenerator.h"
#include "effects/GeneratorPanel.h"

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "render/ToolState.h"

#include <algorithm>

#include <string>

namespace qorv {

// The settings are reset before the change is reported, so the report finds the new values. A base
// name of "Occlusion" gives the undo name "Reset Occlusion Defaults".
void EffectGenerator::onResetDefaults()
{
    resetDefaults();
    const std::string undoName = "Reset " + getLayerBaseName() + " Defaults";
    generatorPanelChanged(*this, undoName.c_str());
}

// The undo name is built when a control fires, not when the panel is built, so it follows the
// layer's current base name. The callback holds this effect by plain pointer and must not be
// called after the effect is gone.
ControlCallback EffectGenerator::panelChangeCallback()
{
    ControlCallback changed;
    changed = [this]() {
        const std::string undoName = "Edit " + getLayerBaseName();
        generatorPanelChanged(*this, undoName.c_str());
    };
    return changed;
}

// Tooltip ids are put together from the class's stem: "curvature" gives
// "painteffect_curvature_contrast". The stem must not be null here; placeGUI checks it before
// calling.
void EffectGenerator::placeProcessorRows(AutoWindow* settings, const ControlCallback& changed)
{
    const std::string prefix = std::string("painteffect_") + panelTooltipStem() + "_";
    placeGeneratorIntensityRow(settings, (prefix + "intensity").c_str(), processor.intensity, 0.0f, 4.0f, 2.0f,
                               processor.invert, (prefix + "invert").c_str(), changed);
    placeFloat(settings, "Contrast", (prefix + "contrast").c_str(), processor.contrast, 0.0f, 4.0f, 0.0f, changed);
    placeFloat(settings, "Contrast Center", (prefix + "contrast_center").c_str(), processor.contrastCenter, 0.0f,
               1.0f, 0.0f, changed);
    placeFloat(settings, "Sharpen", (prefix + "sharpen").c_str(), processor.sharpen, -1.0f, 1.0f, 0.0f, changed);
}

void EffectGenerator::placeResetRow(AutoWindow* settings)
{
    const std::string tooltip = std::string("painteffect_") + panelTooltipStem() + "_reset_defaults";
    ControlCallback reset;
    reset = [this]() { onResetDefaults(); };
    addResetDefaultsGUI(settings, tooltip.c_str(), reset);
}

Button* EffectGenerator::addResetDefaultsGUI(AutoWindow* panel, const char* tooltip, const ControlCallback& callback)
{
    return placeGeneratorResetButton(panel, tooltip, callback);
}

// A class without a tooltip stem gets no panel at all. Rows go in the order shared settings, the
// class's own, reset. With no channels the drawers are still built but disabled, and that comes
// last so that the rows already exist.
void EffectGenerator::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel || !panelTooltipStem())
        return;
    const ControlCallback changed = panelChangeCallback();
    AutoWindow* surface = gradientMap.placeSurfaceDrawer(panel, ChannelBitmask(channels), changed);
    AutoWindow* s = placeSettingsDrawer(panel);
    placeProcessorRows(s, changed);
    placeOwnRows(s, changed);
    placeResetRow(s);
    s->arrangeElements();
    panel->arrangeElements();
    enableGeneratorPanel(s, channels != 0);
    enableGeneratorPanel(surface, channels != 0);
}

// Takes the place of the shared placeGUI because these rows depend on the direction type and are
// rebuilt while the panel is open. mSettingsPanel is kept for that, and is cleared first so that a
// null panel leaves refreshUI with nothing to fill.
void EffectDirection::placeGUI(AutoWindow* panel, uint32_t channels)
{
    mSettingsPanel = nullptr;
    if (!panel)
        return;
    AutoWindow* surface = gradientMap.placeSurfaceDrawer(panel, ChannelBitmask(channels), panelChangeCallback());
    mSettingsPanel = placeSettingsDrawer(panel);
    refreshUI();
    setDirectionType(directionType);
    panel->arrangeElements();
    enableGeneratorPanel(mSettingsPanel.get(), channels != 0);
    enableGeneratorPanel(surface, channels != 0);
}

// Empties the settings drawer and fills it again from the current state. Returns false when there
// is no drawer.
bool EffectDirection::refreshUI()
{
    AutoWindow* s = mSettingsPanel.get();
    if (!s)
        return false;
    // The old controls are held until the next refresh, because this can run from inside the axis
    // list's own callback. Releasing the list there could destroy the function still being
    // executed.
    mRetiredControls.clear();
    for (size_t i = 0; i < s->getElementCount(); ++i)
        mRetiredControls.push_back(s->getElement(i));
    s->clearElements();

    const ControlCallback changed = panelChangeCallback();
    SmartReference<ListBox> axis(new ListBox("Direction Axis"));
    axis->setTooltip("painteffect_direction_direction_axis", false);
    axis->addItem("Up-Down", uint64_t(UpDown));
    axis->addItem("Left-Right", uint64_t(LeftRight));
    axis->addItem("Front-Back", uint64_t(FrontBack));
    axis->addItem("Custom", uint64_t(Custom));
    // A direction type outside the list shows as the nearest entry; directionType itself is not
    // changed by this.
    axis->selectItemByID(uint64_t(std::clamp(directionType, int32_t(UpDown), int32_t(Custom))), false);
    axis->selectCallback = [this, changed](Control* sender) {
        uint64_t id = 0;
        auto* list = dynamic_cast<ListBox*>(sender);
        // Picking the entry already in use stops here, so it makes no undo step and no rebuild.
        if (!list || !list->getSelectedItemID(id) || int32_t(id) == directionType)
            return;
        setDirectionType(int32_t(id));
        // The target is set up on the first switch to Custom. Later switches find it and just lock
        // or unlock it below.
        if (directionType == Custom && !mDirectionTarget)
            setupCustomDirectionTool();
        if (mDirectionTarget) {
            mDirectionTarget->mLocked = directionType != Custom;
            mDirectionTarget->mEnabled = directionType == Custom;
        }
        // The gizmo comes and goes with Custom.
        VPTool::RequestPaletteRebuild = true;
        // The change is reported while the sender is still in the panel; the rebuild, which
        // retires it, comes last.
        changed(sender);
        refreshUI();
    };
    s->addElement(axis);
    s->addReturn();

    placeProcessorRows(s, changed);
    // The picker needs both the Custom type and a tool, so leaving Custom removes its row at the
    // next refresh.
    if (directionType == Custom && mDirectionTool) {
        ControlCallback turned;
        // The turned direction is taken over first, so the change is reported with it already
        // applied. The picker is given the address of effectiveRotation's first component.
        turned = [this, changed](Control* sender) {
            onChangeDirection();
            changed(sender);
        };
        s->addElement(VPToolDirection::getDirectionPicker(turned, &effectiveRotation.x));
        s->addReturn();
    }
    placeResetRow(s);
    s->arrangeElements();
    s->checkResize();
    return true;
}

// The base resets and reports first; the rebuild at the end makes the axis list and the picker row
// follow the reset direction type.
void EffectDirection::onResetDefaults()
{
    EffectGenerator::onResetDefaults();
    // The defaults are not Custom: a gizmo left enabled would turn a direction in no use.
    if (mDirectionTarget) {
        mDirectionTarget->mLocked = true;
        mDirectionTarget->mEnabled = false;
        VPTool::RequestPaletteRebuild = true;
    }
    refreshUI();
}

// Called by placeGUI between the shared rows and the reset row. Edges and cavities each have their
// own pair: an intensity from 0 to 4 and a thickness from -2 to 2, centred on 0.
void EffectCurvature::placeOwnRows(AutoWindow* settings, const ControlCallback& changed)
{
    placeFloat(settings, "Edge Intensity", "painteffect_curvature_edge_intensity", edgeIntensity, 0.0f, 4.0f, 2.0f,
               changed);
    placeFloat(settings, "Edge Thickness", "painteffect_curvature_edge_thickness", edgeThickness, -2.0f, 2.0f, 0.0f,
               changed);
    placeFloat(settings, "Cavity Intensity", "painteffect_curvature_cavity_intensity", cavityIntensity, 0.0f, 4.0f,
               2.0f, changed);
    placeFloat(settings, "Cavity Thickness", "painteffect_curvature_cavity_thickness", cavityThickness, -2.0f, 2.0f,
               0.0f, changed);
}

} // namespace qorv
