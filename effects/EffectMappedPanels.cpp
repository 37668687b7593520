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

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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
    parts.projector = effect.placeProjectorDrawer(panel, modes, parts.changed);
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

// A slider from 0 to `maximum`; its tooltip is "painteffect_<stem>_<key>".
struct MappedPanelSlider {
    const char* label;
    const char* key;
    float* value;
    float maximum = 1.0f;
    float logExponent = 1.0f;
};

// The generator's own rows of its settings drawer, between "Scale" and the noise passes.
struct MappedPanelRows {
    const char* stem;   // of the tooltips: "perlin" for noise
    int32_t& scale;
    std::vector<MappedPanelSlider> sliders;
    const char* passesKey = nullptr; // with a "Noise Passes" row: its tooltip's key
    // Controls placed after the sliders.
    std::function<void(AutoWindow*, const ControlCallback&)> extra = {};
};

// The macro and micro contrast and warp sliders of turbulence and noise.
template <typename E>
std::vector<MappedPanelSlider> mappedContrastWarpSliders(E& effect)
{
    return {{"Macro Contrast", "macro_contrast", &effect.macroContrast, 4.0f},
            {"Micro Contrast", "micro_contrast", &effect.microContrast, 4.0f},
            {"Macro Warp Amount", "macro_warp_amount", &effect.macroWarpAmount},
            {"Macro Warp Detail", "macro_warp_detail", &effect.macroWarpDetail},
            {"Micro Warp Amount", "micro_warp_amount", &effect.microWarpAmount},
            {"Micro Warp Detail", "micro_warp_detail", &effect.microWarpDetail}};
}

// The cell sliders of cellular and Voronoi.
template <typename E>
std::vector<MappedPanelSlider> mappedCellSliders(E& effect)
{
    return {{"Jitter", "jitter", &effect.jitter},
            {"Smoothing", "smoothing", &effect.smoothing},
            {"Phase", "phase", &effect.phase},
            {"Warp Amount", "warp_amount", &effect.warpAmount},
            {"Warp Detail", "warp_detail", &effect.warpDetail}};
}

// The whole panel: the drawers, then in the settings the intensity row with invert,
// "Scale", the generator's rows, "Random Seed" and "Reset Defaults".
template <typename E>
void placeMappedPanel(E& effect, AutoWindow* panel, uint32_t modes, uint32_t channels, const char* undoName,
                      const MappedPanelRows& rows, bool drawersToo = true)
{
    if (!panel)
        return;
    const MappedPanelParts p = beginMappedPanel(effect, panel, modes, channels, undoName);
    AutoWindow* s = p.settings;
    const std::string prefix = std::string("painteffect_") + rows.stem + "_";
    placeGeneratorIntensityRow(s, (prefix + "intensity").c_str(), effect.intensity, 0.0f, 16.0f, 4.0f, effect.invert,
                               (prefix + "invert").c_str(), p.changed);
    Effect::placeInt(s, "Scale", (prefix + "scale").c_str(), rows.scale, 1, 10000, p.changed);
    for (const MappedPanelSlider& slider : rows.sliders)
        Effect::placeFloat(s, slider.label, (prefix + slider.key).c_str(), *slider.value, 0.0f, slider.maximum,
                           slider.logExponent, p.changed);
    if (rows.extra)
        rows.extra(s, p.changed);
    if constexpr (requires { effect.passes; }) {
        if (rows.passesKey) {
            ControlCallback passesChanged;
            const ControlCallback changed = p.changed;
            passesChanged = [&effect, changed](Control* sender) {
                E::onUpdateNumPasses(sender, &effect);
                changed(sender);
            };
            placeGeneratorPassesRow(s, (prefix + rows.passesKey).c_str(), effect.passes, passesChanged);
        }
    }
    Effect::placeInt(s, "Random Seed", "painteffect_seed_value", effect.seed, 0, 100, p.changed);
    placeGeneratorResetButton(s, (prefix + "reset_defaults").c_str(), p.reset);
    finishMappedPanel(panel, p, channels, drawersToo);
}

} // namespace

void EffectTurbulence::onUpdateNumPasses(Control*, EffectTurbulence* effect)
{
    if (effect)
        effect->passes = std::clamp(effect->passes, kMinPasses, kMaxPasses);
}

void EffectTurbulence::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Turbulence Defaults");
}

void EffectTurbulence::placeGUI(AutoWindow* panel, uint32_t channels)
{
    // Turbulence offers 3D placement; a projector already in another method (new
    // effects start in UV) keeps it in the list, which would otherwise show nothing.
    const uint32_t modes = Projector::Positional | uint32_t(projector.mode);
    MappedPanelRows rows{"turbulence", scale,
                         {{"Frequency", "frequency", &frequency, 4.0f, 2.0f},
                          {"Amplitude", "amplitude", &amplitude, 50.0f}}};
    for (const MappedPanelSlider& slider : mappedContrastWarpSliders(*this))
        rows.sliders.push_back(slider);
    rows.passesKey = "noise_passes";
    placeMappedPanel(*this, panel, modes, channels, "Edit Turbulence", rows);
}

void EffectCellular::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Cellular Defaults");
}

void EffectCellular::placeGUI(AutoWindow* panel, uint32_t channels)
{
    placeMappedPanel(*this, panel, kMappedPanelAllModes, channels, "Edit Cellular",
                     {"cellular", scale, mappedCellSliders(*this)});
}

void EffectNoise::onUpdateNumPasses(Control*, EffectNoise* effect)
{
    if (effect)
        effect->passes = std::clamp(effect->passes, kMinPasses, kMaxPasses);
}

void EffectNoise::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Noise Defaults");
}

void EffectNoise::placeGUI(AutoWindow* panel, uint32_t channels)
{
    MappedPanelRows rows{"perlin", unitCount, mappedContrastWarpSliders(*this)};
    rows.passesKey = "noisepasses";
    rows.extra = [this](AutoWindow* s, const ControlCallback& changed) {
        SmartReference<ListBox> samplingList(new ListBox("Sampling"));
        samplingList->setTooltip("painteffect_perlin_sampling", false);
        samplingList->addItem("Smooth", uint64_t(0));
        samplingList->addItem("Hard", uint64_t(1));
        samplingList->selectItemByID(uint64_t(samplingMode()), false);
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
    };
    placeMappedPanel(*this, panel, kMappedPanelAllModes, channels, "Edit Noise", rows);
}

void EffectClouds::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Clouds Defaults");
}

void EffectClouds::placeGUI(AutoWindow* panel, uint32_t channels)
{
    // Only the settings follow the channel set here; the drawers stay usable.
    placeMappedPanel(*this, panel, kMappedPanelAllModes, channels, "Edit Clouds",
                     {"clouds", unitCount,
                      {{"Granularity", "granularity", &granularity},
                       {"Warp Amount", "warp_amount", &warpAmount},
                       {"Warp Detail", "warp_detail", &warpDetail}}},
                     false);
}

void EffectVoronoi::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Voronoi Defaults");
}

void EffectVoronoi::placeGUI(AutoWindow* panel, uint32_t channels)
{
    placeMappedPanel(*this, panel, kMappedPanelAllModes, channels, "Edit Voronoi",
                     {"voronoi", cellCount, mappedCellSliders(*this)});
}

} // namespace qorv
