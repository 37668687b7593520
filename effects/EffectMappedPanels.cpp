// The settings panels of the procedural mapped generators: turbulence, cellular, noise,
// clouds and Voronoi. Each is the projector drawer and a settings drawer of sliders.
#include "effects/EffectCellular.h"
#include "effects/EffectClouds.h"
#include "effects/EffectNoise.h"
#include "effects/EffectTurbulence.h"
#include "effects/EffectVoronoi.h"
#include "effects/GeneratorPanel.h"

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "texproject/ProjectorDrawer.h"

namespace qorv {

namespace {

constexpr uint32_t kMappedPanelAllModes = Projector::UV | Projector::TriPlanar | Projector::Positional;

struct MappedPanelParts {
    AutoWindow* settings = nullptr;
    ProjectorDrawer* projector = nullptr;
    AutoWindow* surface = nullptr;
    ControlCallback changed;
    ControlCallback reset;
};

// The projector drawer, the ramps' "Material Properties" (Anisotropic Dir. has no ramp
// here) and the settings drawer.
template <typename E>
MappedPanelParts beginMappedPanel(E& effect, AutoWindow* panel, uint32_t modes, uint32_t channels,
                                  const char* undoName)
{
    MappedPanelParts parts;
    parts.changed = [&effect, undoName]() { generatorPanelChanged(effect, undoName); };
    parts.reset = [&effect]() { effect.onResetDefaults(); };
    parts.projector = placeGeneratorProjectorDrawer(panel, effect, modes, parts.changed);
    parts.surface = effect.gradients.placeSurfaceDrawer(panel, ChannelBitmask(channels & ~(1u << 16)), parts.changed);
    parts.settings = effect.placeSettingsDrawer(panel);
    return parts;
}

// `drawersToo`: the projector drawer follows the channel set as well as the settings.
void finishMappedPanel(AutoWindow* panel, const MappedPanelParts& parts, uint32_t channels, bool drawersToo)
{
    parts.settings->arrangeElements();
    panel->arrangeElements();
    const bool active = channels != 0;
    enableGeneratorPanel(parts.settings, active);
    if (drawersToo) {
        enableGeneratorPanel(parts.projector, active);
        enableGeneratorPanel(parts.surface, active);
    }
}

} // namespace

void EffectTurbulence::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Turbulence Defaults");
}

void EffectTurbulence::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    // Turbulence offers 3D placement; a projector already in another method (new
    // effects start in UV) keeps it in the list, which would otherwise show nothing.
    const uint32_t modes = Projector::Positional | uint32_t(projector.mode);
    const MappedPanelParts p = beginMappedPanel(*this, panel, modes, channels, "Edit Turbulence");
    AutoWindow* s = p.settings;
    placeGeneratorIntensityRow(s, "painteffect_turbulence_intensity", intensity, 0.0f, 16.0f, 4.0f, invert,
                               "painteffect_turbulence_invert", p.changed);
    placeInt(s, "Scale", "painteffect_turbulence_scale", scale, 1, 10000, p.changed);
    placeFloat(s, "Frequency", "painteffect_turbulence_frequency", frequency, 0.0f, 4.0f, 2.0f, p.changed);
    placeFloat(s, "Amplitude", "painteffect_turbulence_amplitude", amplitude, 0.0f, 50.0f, 1.0f, p.changed);
    placeFloat(s, "Macro Contrast", "painteffect_turbulence_macro_contrast", macroContrast, 0.0f, 4.0f, 1.0f,
               p.changed);
    placeFloat(s, "Micro Contrast", "painteffect_turbulence_micro_contrast", microContrast, 0.0f, 4.0f, 1.0f,
               p.changed);
    placeFloat(s, "Macro Warp Amount", "painteffect_turbulence_macro_warp_amount", macroWarpAmount, 0.0f, 1.0f,
               1.0f, p.changed);
    placeFloat(s, "Macro Warp Detail", "painteffect_turbulence_macro_warp_detail", macroWarpDetail, 0.0f, 1.0f,
               1.0f, p.changed);
    placeFloat(s, "Micro Warp Amount", "painteffect_turbulence_micro_warp_amount", microWarpAmount, 0.0f, 1.0f,
               1.0f, p.changed);
    placeFloat(s, "Micro Warp Detail", "painteffect_turbulence_micro_warp_detail", microWarpDetail, 0.0f, 1.0f,
               1.0f, p.changed);
    placeGeneratorPassesRow(s, "painteffect_turbulence_noise_passes", passes, kMinPasses, kMaxPasses, p.changed);
    placeInt(s, "Random Seed", "painteffect_seed_value", seed, 0, 100, p.changed);
    placeGeneratorResetButton(s, "painteffect_turbulence_reset_defaults", p.reset);
    finishMappedPanel(panel, p, channels, true);
}

void EffectCellular::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Cellular Defaults");
}

void EffectCellular::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    const MappedPanelParts p = beginMappedPanel(*this, panel, kMappedPanelAllModes, channels, "Edit Cellular");
    AutoWindow* s = p.settings;
    placeGeneratorIntensityRow(s, "painteffect_cellular_intensity", intensity, 0.0f, 16.0f, 4.0f, invert,
                               "painteffect_cellular_invert", p.changed);
    placeInt(s, "Scale", "painteffect_cellular_scale", scale, 1, 10000, p.changed);
    placeFloat(s, "Jitter", "painteffect_cellular_jitter", jitter, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Smoothing", "painteffect_cellular_smoothing", smoothing, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Phase", "painteffect_cellular_phase", phase, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Warp Amount", "painteffect_cellular_warp_amount", warpAmount, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Warp Detail", "painteffect_cellular_warp_detail", warpDetail, 0.0f, 1.0f, 1.0f, p.changed);
    placeInt(s, "Random Seed", "painteffect_seed_value", seed, 0, 100, p.changed);
    placeGeneratorResetButton(s, "painteffect_cellular_reset_defaults", p.reset);
    finishMappedPanel(panel, p, channels, true);
}

void EffectNoise::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Noise Defaults");
}

void EffectNoise::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    const MappedPanelParts p = beginMappedPanel(*this, panel, kMappedPanelAllModes, channels, "Edit Noise");
    AutoWindow* s = p.settings;
    placeGeneratorIntensityRow(s, "painteffect_perlin_intensity", intensity, 0.0f, 16.0f, 4.0f, invert,
                               "painteffect_perlin_invert", p.changed);
    placeInt(s, "Scale", "painteffect_perlin_scale", unitCount, 1, 10000, p.changed);
    placeFloat(s, "Macro Contrast", "painteffect_perlin_macro_contrast", macroContrast, 0.0f, 4.0f, 1.0f, p.changed);
    placeFloat(s, "Micro Contrast", "painteffect_perlin_micro_contrast", microContrast, 0.0f, 4.0f, 1.0f, p.changed);
    placeFloat(s, "Macro Warp Amount", "painteffect_perlin_macro_warp_amount", macroWarpAmount, 0.0f, 1.0f, 1.0f,
               p.changed);
    placeFloat(s, "Macro Warp Detail", "painteffect_perlin_macro_warp_detail", macroWarpDetail, 0.0f, 1.0f, 1.0f,
               p.changed);
    placeFloat(s, "Micro Warp Amount", "painteffect_perlin_micro_warp_amount", microWarpAmount, 0.0f, 1.0f, 1.0f,
               p.changed);
    placeFloat(s, "Micro Warp Detail", "painteffect_perlin_micro_warp_detail", microWarpDetail, 0.0f, 1.0f, 1.0f,
               p.changed);

    SmartReference<ListBox> samplingList(new ListBox("Sampling"));
    samplingList->setTooltip("painteffect_perlin_sampling", false);
    samplingList->addItem("Smooth", uint64_t(0));
    samplingList->addItem("Hard", uint64_t(1));
    samplingList->selectItemByID(uint64_t(samplingMode()), false);
    const ControlCallback changed = p.changed;
    samplingList->selectCallback = [this, changed](Control* sender) {
        uint64_t id = 0;
        auto* list = dynamic_cast<ListBox*>(sender);
        if (!list || !list->getSelectedItemID(id) || int32_t(id) == sampling)
            return;
        sampling = int32_t(id);
        changed(sender);
    };
    s->addElement(samplingList);
    s->addStretchSpace();
    placeGeneratorPassesRow(s, "painteffect_perlin_noisepasses", passes, kMinPasses, kMaxPasses, p.changed);
    placeInt(s, "Random Seed", "painteffect_seed_value", seed, 0, 100, p.changed);
    placeGeneratorResetButton(s, "painteffect_perlin_reset_defaults", p.reset);
    finishMappedPanel(panel, p, channels, true);
}

void EffectClouds::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Clouds Defaults");
}

void EffectClouds::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    const MappedPanelParts p = beginMappedPanel(*this, panel, kMappedPanelAllModes, channels, "Edit Clouds");
    AutoWindow* s = p.settings;
    placeGeneratorIntensityRow(s, "painteffect_clouds_intensity", intensity, 0.0f, 16.0f, 4.0f, invert,
                               "painteffect_clouds_invert", p.changed);
    placeInt(s, "Scale", "painteffect_clouds_scale", unitCount, 1, 10000, p.changed);
    placeFloat(s, "Granularity", "painteffect_clouds_granularity", granularity, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Warp Amount", "painteffect_clouds_warp_amount", warpAmount, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Warp Detail", "painteffect_clouds_warp_detail", warpDetail, 0.0f, 1.0f, 1.0f, p.changed);
    placeInt(s, "Random Seed", "painteffect_seed_value", seed, 0, 100, p.changed);
    placeGeneratorResetButton(s, "painteffect_clouds_reset_defaults", p.reset);
    // Only the settings follow the channel set here; the drawers stay usable.
    finishMappedPanel(panel, p, channels, false);
}

void EffectVoronoi::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Voronoi Defaults");
}

void EffectVoronoi::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    const MappedPanelParts p = beginMappedPanel(*this, panel, kMappedPanelAllModes, channels, "Edit Voronoi");
    AutoWindow* s = p.settings;
    placeGeneratorIntensityRow(s, "painteffect_voronoi_intensity", intensity, 0.0f, 16.0f, 4.0f, invert,
                               "painteffect_voronoi_invert", p.changed);
    placeInt(s, "Scale", "painteffect_voronoi_scale", cellCount, 1, 10000, p.changed);
    placeFloat(s, "Jitter", "painteffect_voronoi_jitter", jitter, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Smoothing", "painteffect_voronoi_smoothing", smoothing, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Phase", "painteffect_voronoi_phase", phase, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Warp Amount", "painteffect_voronoi_warp_amount", warpAmount, 0.0f, 1.0f, 1.0f, p.changed);
    placeFloat(s, "Warp Detail", "painteffect_voronoi_warp_detail", warpDetail, 0.0f, 1.0f, 1.0f, p.changed);
    placeInt(s, "Random Seed", "painteffect_seed_value", seed, 0, 100, p.changed);
    placeGeneratorResetButton(s, "painteffect_voronoi_reset_defaults", p.reset);
    finishMappedPanel(panel, p, channels, true);
}

} // namespace qorv
