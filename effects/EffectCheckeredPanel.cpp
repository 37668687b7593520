// The checkered effect's settings panel.
#include "effects/EffectCheckered.h"
#include "effects/GeneratorPanel.h"

#include "gui/AutoWindow.h"
#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/Text.h"
#include "texproject/ProjectorDrawer.h"

#include <string>

namespace qorv {

namespace {

// Shared by the colour wells, sliders, invert button and projector drawer; only the reset names
// its own step.
constexpr const char* kCheckeredUndoName = "Edit Checkered";

// The label after the well names it; a caption would repeat the channel's name in a row
// already titled with it.
void placeCheckeredColorWell(AutoWindow* row, vec4& color, const char* tooltip, const char* label,
                             const ControlCallback& changed)
{
    SmartReference<ColorPicker> well(new ColorPicker(""));
    // The well works on the colour through this address, so it must be given a member of the
    // effect, never a temporary.
    well->trackColor(&color.x);
    well->setTooltip(tooltip, false);
    well->onChange = changed;
    row->addElement(well);
    row->addElement(SmartReference<Control>(new Text(label)));
}

} // namespace

void EffectCheckered::onResetDefaults()
{
    // The fields are reset before the change is announced, so whatever reacts to it finds the
    // defaults in place.
    resetDefaults();
    generatorPanelChanged(*this, "Reset Checkered Defaults");
}

void EffectCheckered::placeGUI(AutoWindow* panel, uint32_t channels)
{
    if (!panel)
        return;
    ControlCallback changed;
    // The callback captures the bare effect pointer, so the effect has to outlive the controls
    // that hold it.
    changed = [this]() { generatorPanelChanged(*this, kCheckeredUndoName); };

    ProjectorDrawer* projectorDrawer = placeProjectorDrawer(
        panel, Projector::UV | Projector::TriPlanar | Projector::Positional, changed);

    // Filled in by placeGUIDrawer through the pointer; it may stay null, hence the test at the
    // end.
    Drawer* materialDrawer = nullptr;
    AutoWindow* materials = panel->placeGUIDrawer("Material Properties", nullptr, nullptr, &materialDrawer);
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // With bits 0, 1 and 5 set, rows appear for channels 0 and 5; channel 1 is Normal, which
        // this effect does not write.
        if (c == 1 || !(channels & (1u << c)))
            continue;
        const std::string channelName = getChannelName(int32_t(c));
        AutoWindow* row = materials->placeGUIDrawer(channelName.c_str(), nullptr, nullptr, nullptr);
        placeCheckeredColorWell(row, colorA[c], "painteffect_checkered_color_A", "A", changed);
        row->addStretchSpace();
        placeCheckeredColorWell(row, colorB[c], "painteffect_checkered_color_B", "B", changed);
        row->arrangeElements();
    }

    AutoWindow* settings = placeSettingsDrawer(panel);
    // The invert button shares this row with the intensity slider, so both report through the same
    // callback.
    placeGeneratorIntensityRow(settings, "painteffect_checkered_intensity", intensity, 0.0f, 1.0f, 0.0f, invert,
                               "painteffect_checkered_invert", changed);
    placeInt(settings, "Tile Count", "painteffect_checkered_tile_count", tileCount, kMinTileCount, kMaxTileCount,
             changed);
    placeFloat(settings, "Warp Amount", "painteffect_checkered_warp_amount", warpAmount, 0.0f, 1.0f, 1.0f, changed);
    placeFloat(settings, "Warp Detail", "painteffect_checkered_warp_detail", warpDetail, 0.0f, 1.0f, 1.0f, changed);
    ControlCallback reset;
    reset = [this]() { onResetDefaults(); };
    placeGeneratorResetButton(settings, "painteffect_checkered_reset_defaults", reset);

    // Layout goes from the inside out: the rows were arranged in the loop, then the drawers, and
    // the panel last.
    settings->arrangeElements();
    materials->arrangeElements();
    panel->arrangeElements();
    // An empty channel set still builds the settings with their sliders and disables them
    // afterwards, so the panel keeps its shape.
    const bool active = channels != 0;
    enableGeneratorPanel(settings, active);
    enableGeneratorPanel(projectorDrawer, active);
    enableGeneratorPanel(materials, active);
    if (materialDrawer)
        materialDrawer->setEnabled(active);
}

} // namespace qorv
