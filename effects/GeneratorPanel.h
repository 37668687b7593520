#pragma once
// The rows the generators' settings panels share and the one way an edit in those
// panels reaches the project: the step is named for undo and the effect's project asks
// for a partial recomposite (the effect's hash then decides what is redrawn).
//
// The controls edit the effect through raw pointers and references: the owner rebuilds
// or removes its panel before the effect goes away. Main thread only.

#include "core/SmartReference.h"
#include "gui/Control.h"

#include <cstdint>
#include <functional>

namespace qorv {

class AutoWindow;
class Button;
class Effect;
class Effect3D;
class Slider;
class Spinner;
class TextureResource;

// Names the undo step and, when the effect belongs to a project, files a partial
// recomposite request with the same name as its reason.
void generatorPanelChanged(const Effect& effect, const char* undoName);

// The icon button that flips `invert` and shows "invert_on.tga" or "invert_off.tga"
// for the new state, then runs `changed`. No row break.
Button* placeGeneratorInvertButton(AutoWindow* panel, bool& invert, const char* tooltip,
                                   const ControlCallback& changed);

// The "Intensity" row (or `label`): a slider (minimum..maximum, log exponent as Effect::placeFloat)
// and a text box on `intensity`, then the invert button, then a row break.
Slider* placeGeneratorIntensityRow(AutoWindow* panel, const char* tooltip, float& intensity, float minimum,
                                   float maximum, float logExponent, bool& invert, const char* invertTooltip,
                                   const ControlCallback& changed, const char* label = "Intensity");

// A "Reset Defaults" button that runs `reset`, then a row break.
Button* placeGeneratorResetButton(AutoWindow* panel, const char* tooltip, const ControlCallback& reset);

// "Noise Passes": a spinner stepping by one and a text box on `passes`, then a row break.
// Both controls run `changed` after an edit (the effect's own handler clamps the count).
Spinner* placeGeneratorPassesRow(AutoWindow* panel, const char* tooltip, uint32_t& passes,
                                 const ControlCallback& changed);

// A texture slot for a generator's map. The slot control lives on a higher floor: the
// program fills the hook at start-up; without it no slot is placed.
struct GeneratorTextureSlot {
    const char* label = "";
    const char* tooltip = "";
    SmartReference<TextureResource>* texture = nullptr; // written by the slot
    bool enabled = true;
    // After the slot wrote a new texture (or none).
    std::function<void()> changed;
    // After the slot's on/off switch moved, with the new state.
    std::function<void(bool)> toggled;
};
using GeneratorTextureSlotHook = std::function<Control*(AutoWindow* panel, const GeneratorTextureSlot& slot)>;
void setGeneratorTextureSlotHook(GeneratorTextureSlotHook hook);

// One map's drawer of the dirt and scratch generators ("Grunge", "Scratch"): the texture
// slot and a "Tri-Planar" check box; the blend mode list (Standard, Add, Multiply,
// Overlay, Color Dodge, Color Burn); "<name> Intensity" with the invert button;
// "<name> Contrast", "<name> Scale" and "<name> Rotation". A stored mode outside the
// list selects no entry and is logged.
struct GeneratorMapRows {
    const char* name = "";           // "Grunge"
    const char* owner = "";          // for the log: "EffectDirtGenerator"
    const char* tooltipStem = "";    // "painteffect_dirt_grunge"
    GeneratorTextureSlot slot;
    bool* triPlanar = nullptr;
    const char* triPlanarTooltip = "";
    uint32_t* mode = nullptr;
    int32_t* listIndex = nullptr;
    const char* modeTooltip = "";
    // A position picked in the blend list (below the list's count).
    std::function<void(int32_t)> selectMode;
    float* intensity = nullptr;
    bool* invert = nullptr;
    float* contrast = nullptr;
    float* scale = nullptr;
    float* rotation = nullptr;
};
// Adds the drawer titled `rows.name` with a row break to `panel`; returns its contents.
AutoWindow* placeGeneratorMapDrawer(AutoWindow* panel, const GeneratorMapRows& rows, const ControlCallback& changed);

// Enables or disables the window and every control inside it.
void enableGeneratorPanel(Control* window, bool enabled);

} // namespace qorv
