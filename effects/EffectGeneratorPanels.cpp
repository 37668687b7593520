// The settings panels of the map generators (occlusion, curvature, thickness, height).
#include "effects/EffectGenerator.h"
#include "effects/GeneratorPanel.h"

#include "gui/AutoWindow.h"

#include <string>

namespace qorv {

void EffectGenerator::onResetDefaults()
{
    resetDefaults();
    const std::string undoName = "Reset " + getLayerBaseName() + " Defaults";
    generatorPanelChanged(*this, undoName.c_str());
}

void EffectGenerator::placeGUI(AutoWindow* panel, uint32_t channels)
{
    const char* stem = panelTooltipStem();
    if (!panel || !stem)
        return;
    const std::string prefix = std::string("painteffect_") + stem + "_";
    ControlCallback changed;
    changed = [this]() {
        const std::string undoName = "Edit " + getLayerBaseName();
        generatorPanelChanged(*this, undoName.c_str());
    };
    AutoWindow* s = placeSettingsDrawer(panel);
    placeGeneratorIntensityRow(s, (prefix + "intensity").c_str(), processor.intensity, 0.0f, 4.0f, 2.0f,
                               processor.invert, (prefix + "invert").c_str(), changed);
    placeFloat(s, "Contrast", (prefix + "contrast").c_str(), processor.contrast, 0.0f, 4.0f, 0.0f, changed);
    placeFloat(s, "Contrast Center", (prefix + "contrast_center").c_str(), processor.contrastCenter, 0.0f, 1.0f,
               0.0f, changed);
    placeFloat(s, "Sharpen", (prefix + "sharpen").c_str(), processor.sharpen, -1.0f, 1.0f, 0.0f, changed);
    placeOwnRows(s, changed);
    ControlCallback reset;
    reset = [this]() { onResetDefaults(); };
    placeGeneratorResetButton(s, (prefix + "reset_defaults").c_str(), reset);

    s->arrangeElements();
    panel->arrangeElements();
    enableGeneratorPanel(s, channels != 0);
}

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
