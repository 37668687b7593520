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
    // Gives tooltip keys such as "painteffect_dirt_intensity". Each joined key below is a
    // temporary that lives only until its own call ends.
    const std::string prefix = std::string("painteffect_") + stem + "_";
    placeGeneratorIntensityRow(s, (prefix + "intensity").c_str(), intensity, 0.0f, 4.0f, 2.0f, invert,
                               (prefix + "invert").c_str(), changed);
    Effect::placeFloat(s, "Contrast", (prefix + "contrast").c_str(), contrast, 0.0f, 4.0f, 2.0f, changed);
    // The one signed range of these rows: below 0 the processor blurs the mask, above 0 it
    // sharpens it, and 0 does neither.
    Effect::placeFloat(s, "Sharpness", (prefix + "sharpness").c_str(), sharpen, -1.0f, 1.0f, 1.0f, changed);
}

// Returns the new drawer empty. The caller fills it and then has to arrange it, as the loops at
// the end of both placeGUI methods do.
AutoWindow* placeDirtScratchDrawer(AutoWindow* s, const char* title)
{
    return s->placeGUIDrawer(title, nullptr, nullptr, nullptr);
}

// One map of a generator: the members its drawer edits in place, and the generator's
// actions for a new texture (counted as a change), the slot's switch and the blend list.
template <typename E>
struct DirtScratchMap {
    const char* name;      // "Grunge"
    const char* slotLabel; // "Grunge Map"; kept by slot hooks, so a literal
    const char* owner;     // for the log
    const char* tooltipStem;
    const char* slotTooltip;
    const char* triPlanarTooltip;
    const char* modeTooltip;
    // From here on the entries are pointers to members: they name a member of E without holding an
    // object, and are joined with one through `effect.*map.texture`. One table type can thus
    // describe the grunge of either generator and the scratch map as well.
    SmartReference<TextureResource> E::*texture;
    bool E::*enabled;
    void (E::*onNew)();
    void (E::*onToggle)(bool);
    void (E::*onSelectMode)(int32_t);
    bool E::*triPlanar;
    uint32_t E::*mode;
    int32_t E::*listIndex;
    float E::*intensity;
    bool E::*invert;
    float E::*contrast;
    float E::*scale;
    float E::*rotation;
};

// Both generators name their grunge members alike.
template <typename E>
DirtScratchMap<E> dirtScratchGrunge(const char* owner, const char* tooltipStem, const char* slotTooltip,
                                    const char* triPlanarTooltip, const char* modeTooltip)
{
    // The values are matched to the fields by position. Several neighbours share a type, such as
    // scale and rotation, so swapping two of them still compiles and makes one row edit the
    // other's member. A generator that lacks one of these names fails to compile.
    return {"Grunge", "Grunge Map", owner, tooltipStem, slotTooltip, triPlanarTooltip, modeTooltip,
            &E::grungeMap, &E::grungeEnabled, &E::onNewGrungeMap, &E::onToggleGrungeMap,
            &E::onSelectGrungeBlendMode, &E::triplanarGrunge, &E::grungeMode,
            &E::mGrungeModeSelection, &E::grungeIntensity, &E::grungeInvert, &E::grungeContrast, &E::grungeScale,
            &E::grungeRotation};
}

// Turns a table and an effect into the rows of one map drawer. The rows receive addresses inside
// `effect` and callbacks that refer to it, so the effect has to outlive the controls that use
// them.
template <typename E>
void placeDirtScratchMapDrawer(AutoWindow* s, E& effect, const DirtScratchMap<E>& map, const ControlCallback& changed)
{
    GeneratorMapRows rows;
    rows.name = map.name;
    rows.owner = map.owner;
    rows.tooltipStem = map.tooltipStem;
    rows.slot.label = map.slotLabel;
    rows.slot.tooltip = map.slotTooltip;
    rows.slot.texture = &(effect.*map.texture);
    // Passed by value, unlike the texture above it: a flip of the switch reaches the member
    // through the `toggled` callback below.
    rows.slot.enabled = effect.*map.enabled;
    // `map` is captured by copy because the table is a local of placeGUI, while the effect is
    // captured by reference. The action runs before `changed`, so the change counter has already
    // grown when the edit is announced.
    rows.slot.changed = [&effect, map, changed]() {
        (effect.*map.onNew)();
        changed(nullptr);
    };
    rows.slot.toggled = [&effect, map, changed](bool on) {
        (effect.*map.onToggle)(on);
        changed(nullptr);
    };
    // Applies the picked position only. Announcing the edit is not part of this callback;
    // `changed` goes to placeGeneratorMapDrawer as an argument of its own.
    rows.selectMode = [&effect, map](int32_t position) { (effect.*map.onSelectMode)(position); };
    rows.triPlanar = &(effect.*map.triPlanar);
    rows.triPlanarTooltip = map.triPlanarTooltip;
    // Mode and list position are handed over separately because a stored mode outside the list has
    // no position: with mode 7 loaded, the position still shows the earlier one.
    rows.mode = &(effect.*map.mode);
    rows.listIndex = &(effect.*map.listIndex);
    rows.modeTooltip = map.modeTooltip;
    rows.intensity = &(effect.*map.intensity);
    rows.invert = &(effect.*map.invert);
    rows.contrast = &(effect.*map.contrast);
    rows.scale = &(effect.*map.scale);
    rows.rotation = &(effect.*map.rotation);
    placeGeneratorMapDrawer(s, rows, changed);
}

} // namespace

void EffectDirtGenerator::onResetDefaults()
{
    resetDefaults();
    // Calls the change function directly instead of going through the panel's `changed`, so the
    // undo step is named after the reset and not "Edit Dirt".
    generatorPanelChanged(*this, "Reset Dirt Defaults");
}

void EffectDirtGenerator::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    // Keeps the channels that are both requested and set in the effect's own mask: 0b0110 with a
    // mask of 0b0011 leaves 0b0010. The result selects the ramps shown and decides below whether
    // the panel is enabled.
    channels &= channelMask.word();
    ControlCallback changed;
    // Shared by every row of this panel, so their edits carry the same undo name. It captures
    // `this`, which must still be alive whenever a control calls it.
    changed = [this]() { generatorPanelChanged(*this, "Edit Dirt"); };
    // The ramp drawer sits directly on the panel, beside the settings drawer and not within it,
    // which is why it is enabled by a separate call at the end.
    AutoWindow* surface = gradients.placeSurfaceDrawer(panel, ChannelBitmask(channels), changed);
    AutoWindow* s = placeSettingsDrawer(panel);
    // The sharpness row edits the processor's member, the value that sparsePadding also works
    // from, so blurring or sharpening further widens the padding of a tile.
    placeDirtScratchMainRows(s, "dirt", intensity, invert, contrast, processor.sharpen, changed);

    const DirtScratchMap<EffectDirtGenerator> grunge = dirtScratchGrunge<EffectDirtGenerator>(
        "EffectDirtGenerator", "painteffect_dirt_grunge", "painteffect_dirt_grungemap_texture",
        "painteffect_dirt_grungemap_triplanar", "painteffect_dirt_grungemap_blendmode");
    placeDirtScratchMapDrawer(s, *this, grunge, changed);

    // Only this contribution has an invert switch besides the grunge. Crevice and occlusion
    // invert, the crevice thickness and the blend modes of direction and crevice have no row here,
    // so they keep their default or loaded values while the rows are edited.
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
    // The reset has a callback of its own because onResetDefaults already announces the change;
    // going through `changed` as well would announce it twice.
    ControlCallback reset;
    reset = [this]() { onResetDefaults(); };
    placeGeneratorResetButton(s, "painteffect_dirt_reset_defaults", reset);

    // Goes from the inside out: the three inner drawers, then the settings drawer that holds them,
    // then the panel, so each is arranged after its contents.
    for (AutoWindow* w : {direction, crevice, occlusion, s})
        w->arrangeElements();
    panel->arrangeElements();
    // Runs once all rows exist. If the masking above left 0, for example 0b0100 with a mask of
    // 0b0011, both drawers stay visible but disabled.
    enableGeneratorPanel(s, channels != 0);
    enableGeneratorPanel(surface, channels != 0);
}

void EffectScratchGenerator::onResetDefaults()
{
    resetDefaults();
    generatorPanelChanged(*this, "Reset Scratch Defaults");
}

// Built like the dirt panel, but with two map drawers, grunge and scratch, which come from the
// same template and differ only in their tables.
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

    const DirtScratchMap<EffectScratchGenerator> grunge = dirtScratchGrunge<EffectScratchGenerator>(
        "EffectScratchGenerator", "painteffect_scratch_grunge", "painteffect_scratch_grunge_map",
        "painteffect_scratch_grunge_tri_planar", "painteffect_scratch_grunge_blend_mode");
    placeDirtScratchMapDrawer(s, *this, grunge, changed);

    // Written out in full because the helper above is tied to the grunge member names. The order
    // has to follow the fields of DirtScratchMap: seven strings, texture, switch, three actions,
    // then the members the rows edit.
    const DirtScratchMap<EffectScratchGenerator> scratch{
        "Scratch", "Scratch Map", "EffectScratchGenerator", "painteffect_scratch_scratch",
        "painteffect_scratch_scratch_map",
        "painteffect_scratch_scratch_tri_planar", "painteffect_scratch_scratch_blendmode",
        &EffectScratchGenerator::scratchMap, &EffectScratchGenerator::scratchEnabled,
        &EffectScratchGenerator::onNewScratchMap, &EffectScratchGenerator::onToggleScratchMap,
        &EffectScratchGenerator::onSelectScratchBlendMode, &EffectScratchGenerator::triplanarScratch,
        &EffectScratchGenerator::scratchMode, &EffectScratchGenerator::mScratchModeSelection,
        &EffectScratchGenerator::scratchIntensity, &EffectScratchGenerator::scratchInvert,
        &EffectScratchGenerator::scratchContrast, &EffectScratchGenerator::scratchScale,
        &EffectScratchGenerator::scratchRotation};
    placeDirtScratchMapDrawer(s, *this, scratch, changed);

    AutoWindow* edge = placeDirtScratchDrawer(s, "Edge");
    placeFloat(edge, "Edge Intensity", "painteffect_scratch_edge_intensity", edgeIntensity, 0.0f, 4.0f, 2.0f, changed);
    // Thickness may go below 0, unlike the intensity and contrast beside it, whose ranges start at
    // 0.
    placeFloat(edge, "Edge Thickness", "painteffect_scratch_edge_thickness", edgeThickness, -2.0f, 2.0f, 1.0f,
               changed);
    placeFloat(edge, "Edge Contrast", "painteffect_scratch_edge_contrast", edgeContrast, 0.0f, 4.0f, 2.0f, changed);
    ControlCallback reset;
    reset = [this]() { onResetDefaults(); };
    placeGeneratorResetButton(s, "painteffect_scratch_reset_defaults", reset);

    // The map drawers are absent from this list because their handles are not kept here; the
    // settings drawer again comes after the drawers inside it.
    for (AutoWindow* w : {occlusion, edge, s})
        w->arrangeElements();
    panel->arrangeElements();
    enableGeneratorPanel(s, channels != 0);
    enableGeneratorPanel(surface, channels != 0);
}

} // namespace qorv
