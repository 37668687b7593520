// The settings panels of the dirt and scratch generators.
#include "effects/EffectDirtGenerator.h"
#include "effects/EffectScratchGenerator.h"
#include "effects/GeneratorPanel.h"

#include "gui/AutoWindow.h"
#include "gui/Drawer.h"

namespace qorv {

namespace {

// The "Intensity" row with invert, "Contrast" and "Sharpness" (the processor's sharpen).
void placeDirtScratchMainRows(AutoWindow* s, const char* stem, float& intensity, bool& invert, float& contrast,
                              float& sharpen, const ControlCallback& changed)
{
    const std::string prefix = std::string("painteffect_") + stem + "_";
    placeGeneratorIntensityRow(s, (prefix + "intensity").c_str(), intensity, 0.0f, 4.0f, 2.0f, invert,
                               (prefix + "invert").c_str(), changed);
    Effect::placeFloat(s, "Contrast", (prefix + "contrast").c_str(), contrast, 0.0f, 4.0f, 2.0f, changed);
    Effect::placeFloat(s, "Sharpness", (prefix + "sharpness").c_str(), sharpen, -1.0f, 1.0f, 1.0f, changed);
}

AutoWindow* placeDirtScratchDrawer(AutoWindow* s, const char* title)
{
    return s->placeGUIDrawer(title, nullptr, nullptr, nullptr);
}

} // namespace

void EffectDirtGenerator::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Dirt Defaults");
}

void EffectDirtGenerator::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    channels &= channelMask.word();
    ControlCallback changed;
    changed = [this]() { generatorPanelChanged(*this, "Edit Dirt"); };
    AutoWindow* surface = gradients.placeSurfaceDrawer(panel, ChannelBitmask(channels), changed);
    AutoWindow* s = placeSettingsDrawer(panel);
    placeDirtScratchMainRows(s, "dirt", intensity, invert, contrast, processor.sharpen, changed);

    GeneratorMapRows grunge;
    grunge.name = "Grunge";
    grunge.owner = "EffectDirtGenerator";
    grunge.tooltipStem = "painteffect_dirt_grunge";
    grunge.slot.label = "Grunge Map";
    grunge.slot.tooltip = "painteffect_dirt_grungemap_texture";
    grunge.slot.texture = &grungeMap;
    grunge.slot.enabled = grungeEnabled;
    grunge.slot.changed = [this, changed]() {
        setGrungeMap(grungeMap, grungeEnabled);
        changed(nullptr);
    };
    grunge.slot.toggled = [this, changed](bool on) {
        grungeEnabled = on;
        changed(nullptr);
    };
    grunge.triPlanar = &triplanarGrunge;
    grunge.triPlanarTooltip = "painteffect_dirt_grungemap_triplanar";
    grunge.mode = &grungeMode;
    grunge.listIndex = &grungeListIndex;
    grunge.modeTooltip = "painteffect_dirt_grungemap_blendmode";
    grunge.intensity = &grungeIntensity;
    grunge.invert = &grungeInvert;
    grunge.contrast = &grungeContrast;
    grunge.scale = &grungeScale;
    grunge.rotation = &grungeRotation;
    placeGeneratorMapDrawer(s, grunge, changed);

    AutoWindow* direction = placeDirtScratchDrawer(s, "Direction");
    placeGeneratorIntensityRow(direction, "painteffect_dirt_direction_intensity", directionIntensity, 0.0f, 4.0f,
                               2.0f, directionInvert, "painteffect_dirt_direction_invert", changed,
                               "Direction Intensity");
    placeFloat(direction, "Direction Contrast", "painteffect_dirt_direction_contrast", directionContrast, 0.0f, 4.0f,
               2.0f, changed);
    AutoWindow* crevice = placeDirtScratchDrawer(s, "Crevice");
    placeFloat(crevice, "Crevice Intensity", "painteffect_dirt_crevice_intensity", creviceIntensity, 0.0f, 4.0f, 2.0f,
               changed);
    placeFloat(crevice, "Crevice Contrast", "painteffect_dirt_crevice_contrast", creviceContrast, 0.0f, 4.0f, 2.0f,
               changed);
    AutoWindow* occlusion = placeDirtScratchDrawer(s, "Occlusion");
    placeFloat(occlusion, "Occlusion Intensity", "painteffect_dirt_occlusion_intensity", occlusionIntensity, 0.0f,
               4.0f, 2.0f, changed);
    placeFloat(occlusion, "Occlusion Contrast", "painteffect_dirt_occlusion_contrast", occlusionContrast, 0.0f, 4.0f,
               2.0f, changed);
    ControlCallback reset;
    reset = [this]() { onResetDefaults(); };
    placeGeneratorResetButton(s, "painteffect_dirt_reset_defaults", reset);

    for (AutoWindow* w : {direction, crevice, occlusion, s})
        w->arrangeElements();
    panel->arrangeElements();
    enableGeneratorPanel(s, channels != 0);
    enableGeneratorPanel(surface, channels != 0);
}

void EffectScratchGenerator::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Scratch Defaults");
}

void EffectScratchGenerator::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    ControlCallback changed;
    changed = [this]() { generatorPanelChanged(*this, "Edit Scratch"); };
    AutoWindow* surface = gradients.placeSurfaceDrawer(panel, ChannelBitmask(channels), changed);
    AutoWindow* s = placeSettingsDrawer(panel);
    placeDirtScratchMainRows(s, "scratch", intensity, invert, contrast, processor.sharpen, changed);

    AutoWindow* occlusion = placeDirtScratchDrawer(s, "Occlusion");
    placeFloat(occlusion, "Occlusion Intensity", "painteffect_scratch_occlusion_intensity", occlusionIntensity, 0.0f,
               4.0f, 2.0f, changed);
    placeFloat(occlusion, "Occlusion Contrast", "painteffect_scratch_occlusion_contrast", occlusionContrast, 0.0f,
               4.0f, 2.0f, changed);

    GeneratorMapRows grunge;
    grunge.name = "Grunge";
    grunge.owner = "EffectScratchGenerator";
    grunge.tooltipStem = "painteffect_scratch_grunge";
    grunge.slot.label = "Grunge Map";
    grunge.slot.tooltip = "painteffect_scratch_grunge_map";
    grunge.slot.texture = &grungeMap;
    grunge.slot.enabled = grungeEnabled;
    grunge.slot.changed = [this, changed]() {
        setGrungeMap(grungeMap, grungeEnabled);
        changed(nullptr);
    };
    grunge.slot.toggled = [this, changed](bool on) {
        grungeEnabled = on;
        changed(nullptr);
    };
    grunge.triPlanar = &triplanarGrunge;
    grunge.triPlanarTooltip = "painteffect_scratch_grunge_tri_planar";
    grunge.mode = &grungeMode;
    grunge.listIndex = &grungeListIndex;
    grunge.modeTooltip = "painteffect_scratch_grunge_blend_mode";
    grunge.intensity = &grungeIntensity;
    grunge.invert = &grungeInvert;
    grunge.contrast = &grungeContrast;
    grunge.scale = &grungeScale;
    grunge.rotation = &grungeRotation;
    placeGeneratorMapDrawer(s, grunge, changed);

    GeneratorMapRows scratch;
    scratch.name = "Scratch";
    scratch.owner = "EffectScratchGenerator";
    scratch.tooltipStem = "painteffect_scratch_scratch";
    scratch.slot.label = "Scratch Map";
    scratch.slot.tooltip = "painteffect_scratch_scratch_map";
    scratch.slot.texture = &scratchMap;
    scratch.slot.enabled = scratchEnabled;
    scratch.slot.changed = [this, changed]() {
        setScratchMap(scratchMap, scratchEnabled);
        changed(nullptr);
    };
    scratch.slot.toggled = [this, changed](bool on) {
        scratchEnabled = on;
        changed(nullptr);
    };
    scratch.triPlanar = &triplanarScratch;
    scratch.triPlanarTooltip = "painteffect_scratch_scratch_tri_planar";
    scratch.mode = &scratchMode;
    scratch.listIndex = &scratchListIndex;
    scratch.modeTooltip = "painteffect_scratch_scratch_blendmode";
    scratch.intensity = &scratchIntensity;
    scratch.invert = &scratchInvert;
    scratch.contrast = &scratchContrast;
    scratch.scale = &scratchScale;
    scratch.rotation = &scratchRotation;
    placeGeneratorMapDrawer(s, scratch, changed);

    AutoWindow* edge = placeDirtScratchDrawer(s, "Edge");
    placeFloat(edge, "Edge Intensity", "painteffect_scratch_edge_intensity", edgeIntensity, 0.0f, 4.0f, 2.0f, changed);
    placeFloat(edge, "Edge Thickness", "painteffect_scratch_edge_thickness", edgeThickness, -2.0f, 2.0f, 1.0f,
               changed);
    placeFloat(edge, "Edge Contrast", "painteffect_scratch_edge_contrast", edgeContrast, 0.0f, 4.0f, 2.0f, changed);
    ControlCallback reset;
    reset = [this]() { onResetDefaults(); };
    placeGeneratorResetButton(s, "painteffect_scratch_reset_defaults", reset);

    for (AutoWindow* w : {occlusion, edge, s})
        w->arrangeElements();
    panel->arrangeElements();
    enableGeneratorPanel(s, channels != 0);
    enableGeneratorPanel(surface, channels != 0);
}

} // namespace qorv
