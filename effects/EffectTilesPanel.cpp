// The tiles effect's settings panel.
#include "effects/EffectTiles.h"
#include "effects/GeneratorPanel.h"

#include "gui/AutoWindow.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "texproject/LayerProject.h"
#include "texproject/ProjectorDrawer.h"

#include <string>

namespace qorv {

// Static, so the addresses given to the drawers in placeGUI outlive each panel, and the panel of
// another tiles effect opens in the same state.
bool EffectTiles::tilesDrawerOpen = true;
bool EffectTiles::groutDrawerOpen = true;

namespace {

constexpr const char* kTilesUndoName = "Edit Tiles";

// The label after the well names it; a caption would repeat the channel's name in a row
// already titled with it.
void placeTilesColorWell(AutoWindow* row, vec4& color, int32_t channel, const char* tooltip, const char* label,
                         const ControlCallback& changed)
{
    SmartReference<ColorPicker> well(new ColorPicker(""));
    // The well works on the setting through its address and reaches the other components from x,
    // so the colour has to outlive the well.
    well->trackColor(&color.x);
    // A channel that carries no colour gets a gray picker for the same four-component setting.
    well->setGrayscale(!channelSupportsColor(channel));
    well->setTooltip(tooltip, false);
    well->onChange = changed;
    row->addElement(well);
    row->addElement(SmartReference<Control>(new Text(label)));
    row->addStretchSpace();
}

// A slider and text box on one member without a row break ("X" and "Y" of the grout).
void placeTilesBareSlider(AutoWindow* panel, const char* label, const char* tooltip, float& value,
                          const ControlCallback& changed)
{
    // Slider and text box track one float, so both show and edit the same value. No row break is
    // added here: the caller places two of these side by side and ends the row itself.
    SmartReference<Slider> slider(new Slider(label));
    slider->trackValue(value);
    slider->setRange(0.0f, 1.0f);
    slider->changeCallback = changed;
    slider->setTooltip(tooltip, false);
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(value);
    text->changeCallback = changed;
    text->setTooltip(tooltip, false);
    panel->addElement(slider);
    panel->addElement(text);
}

// "Max": for X, Y and Z a text, a text box and a spinner on one component.
void placeTilesMaxRotationRow(AutoWindow* panel, vec3& maxRotation, const ControlCallback& changed)
{
    panel->addElement(SmartReference<Control>(new Text("Max")));
    panel->addStretchSpace();
    float* components[3] = {&maxRotation.x, &maxRotation.y, &maxRotation.z};
    const char* names[3] = {"X", "Y", "Z"};
    const char* tooltips[3] = {"painteffect_tiles_rot_max_x", "painteffect_tiles_rot_max_y",
                               "painteffect_tiles_rot_max_z"};
    for (int i = 0; i < 3; ++i) {
        panel->addElement(SmartReference<Control>(new Text(names[i])));
        SmartReference<TextBox> text(new TextBox());
        text->trackValue(*components[i]);
        text->changeCallback = changed;
        text->setTooltip(tooltips[i], false);
        SmartReference<Spinner> spinner(new Spinner(""));
        spinner->trackValue(*components[i]);
        spinner->setIncrement(1.0f);
        spinner->changeCallback = changed;
        spinner->setTooltip(tooltips[i], false);
        panel->addElement(text);
        panel->addElement(spinner);
    }
    panel->addReturn();
}

} // namespace

void EffectTiles::onResetDefaults()
{
    // The values have to be in place before the change is announced, since the announcement names
    // the undo step and asks for a recomposite. The step has its own name, apart from ordinary
    // edits.
    resetDefaults();
    generatorPanelChanged(*this, "Reset Tiles Defaults");
}

AutoWindow* EffectTiles::placeTileColorsDrawer(AutoWindow* panel, uint32_t c, const ControlCallback& changed)
{
    // Tables are indexed by channel below, so a channel of 24 or more gets no drawer; the caller
    // sees null for that and for a missing panel.
    if (!panel || c >= kEffectChannels)
        return nullptr;
    // Held in a local so that the pointer from c_str stays valid through the call.
    const std::string name = getChannelName(int32_t(c));
    AutoWindow* row = panel->placeGUIDrawer(name.c_str(), nullptr, nullptr, nullptr);
    const int32_t channel = int32_t(c);
    placeTilesColorWell(row, tileColors[c], channel, "painteffect_tiles_tile_color", "Tiles", changed);
    placeTilesColorWell(row, groutColors[c], channel, "painteffect_tiles_grout_color", "Grout", changed);
    placeTilesColorWell(row, shadowColors[c], channel, "painteffect_tiles_shadow_color", "Shadow", changed);
    row->arrangeElements();
    return row;
}

void EffectTiles::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    ControlCallback changed;
    // The controls for single settings share this callback and thus one undo name. It holds a bare
    // this, so the controls must not fire after the effect is gone.
    changed = [this]() { generatorPanelChanged(*this, kTilesUndoName); };

    ProjectorDrawer* projectorDrawer =
        placeProjectorDrawer(panel, Projector::UV | Projector::TriPlanar, changed);
    if (projectorDrawer) {
        // The method decides which viewport tools the project shows.
        projectorDrawer->onModeChanged = [this]() {
            // The project is looked up when the mode changes, not when the panel is built, and may
            // be absent.
            if (LayerProject* project = getProject())
                project->setUIDirty();
        };
    }

    Drawer* materialDrawer = nullptr;
    AutoWindow* materials = panel->placeGUIDrawer("Material Properties", nullptr, nullptr, &materialDrawer);
    // With the lowest three bits of channels set, this places drawers for 0 and 2 and skips 1;
    // with no bits set the material drawer stays empty.
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // Normal has no tile colours; Displacement and Bump are shaped by their ramps.
        if (c == 1 || !(channels & (1u << c)))
            continue;
        if (c == 10 || c == 12) {
            gradients.placeSurfaceGradientDrawer(materials, c, changed);
            continue;
        }
        placeTileColorsDrawer(materials, c, changed);
    }

    Drawer* tilesDrawer = nullptr;
    AutoWindow* t = panel->placeGUIDrawer("Tiles", &tilesDrawerOpen, nullptr, &tilesDrawer);
    placeGeneratorIntensityRow(t, "painteffect_tiles_intensity", intensity, 0.0f, 16.0f, 4.0f, invert,
                               "painteffect_tiles_invert", changed);
    // The lower limit of 1, like the 0.001 of width and height, matches what derive enforces;
    // stored or scripted values can bypass the panel, so derive clamps again.
    placeInt(t, "Tile Count", "painteffect_tiles_tile_count", tileCount, 1, 64, changed);
    placeFloat(t, "Tile Width", "painteffect_tiles_tile_width", tileWidth, 0.001f, 2.0f, 1.0f, changed);
    placeFloat(t, "Tile Height", "painteffect_tiles_tile_height", tileHeight, 0.001f, 2.0f, 1.0f, changed);
    placeFloat(t, "Tile Offset", "painteffect_tiles_tile_offset", tileOffset, 0.0f, 1.0f, 1.0f, changed);
    placeFloat(t, "Tile Depth", "painteffect_tiles_tile_depth", tileDepth, 0.0f, 1.0f, 1.0f, changed);
    placeFloat(t, "Random Depth", "painteffect_tiles_random_depth", randomDepth, 0.0f, 1.0f, 1.0f, changed);
    placeFloat(t, "Bevel Width", "painteffect_tiles_bevel_width", bevelWidth, 0.0f, 1.0f, 1.0f, changed);
    placeFloat(t, "Bevel Depth", "painteffect_tiles_bevel_depth", bevelDepth, 0.0f, 1.0f, 1.0f, changed);
    placeFloat(t, "Bevel Roundness", "painteffect_tiles_bevel_roundness", bevelRoundness, 0.0f, 1.0f, 1.0f,
               changed);
    placeFloat(t, "Corner Roundness", "painteffect_tiles_corner_roundness", cornerRoundness, 0.0f, 1.0f, 1.0f,
               changed);
    placeFloat(t, "Random Rotation", "painteffect_tiles_random_rotation", randomRotation, 0.0f, 1.0f, 1.0f,
               changed);
    // shaderSeed multiplies by 100, so the panel's range reaches the shader as 0 to 10000 in steps
    // of 100.
    placeInt(t, "Random Seed", "painteffect_seed_value", seed, 0, 100, changed);
    placeTilesMaxRotationRow(t, maxRotation, changed);

    Drawer* groutDrawer = nullptr;
    AutoWindow* g = panel->placeGUIDrawer("Grout", &groutDrawerOpen, nullptr, &groutDrawer);
    placeFloat(g, "Grout Width", "painteffect_tiles_grout_width", groutWidth, 0.0f, 1.0f, 1.0f, changed);
    placeTilesBareSlider(g, "X", "painteffect_tiles_grout_scale_x", groutX, changed);
    placeTilesBareSlider(g, "Y", "painteffect_tiles_grout_scale_y", groutY, changed);
    // Ends the row that the two bare sliders share; without it Grout Depth would join them.
    g->addReturn();
    placeFloat(g, "Grout Depth", "painteffect_tiles_groutdepth", groutDepth, 0.0f, 1.0f, 1.0f, changed);
    placeFloat(g, "Shadow Depth", "painteffect_tiles_shadow_depth", shadowDepth, 0.0f, 1.0f, 1.0f, changed);
    placeFloat(g, "Shadow Width", "painteffect_tiles_shadow_width", shadowWidth, 0.0f, 1.0f, 1.0f, changed);

    ControlCallback reset;
    // Not the shared callback: the reset changes the settings itself and then reports under its
    // own undo name.
    reset = [this]() { onResetDefaults(); };
    placeGeneratorResetButton(panel, "painteffect_tiles_reset_defaults", reset);

    // The inner windows are arranged before the panel that contains them; the colour drawers
    // inside materials were already arranged when they were placed.
    for (AutoWindow* w : {materials, t, g})
        w->arrangeElements();
    panel->arrangeElements();
    // Without channels the panel is still built in full and then disabled, so the settings stay
    // visible but cannot be edited.
    const bool active = channels != 0;
    enableGeneratorPanel(panel, active);
}

} // namespace qorv
