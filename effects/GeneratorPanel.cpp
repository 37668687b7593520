/*
 * Builds the rows of controls that several generator panels share and binds them straight to the
 * effect's own members. A row helper returns null for a null panel; otherwise it creates its
 * controls, points them at the caller's values, hands them to the panel and returns a plain
 * pointer that holds no reference. After an edit the control runs the caller's `changed`, which is
 * expected to end in generatorPanelChanged so that undo and the project hear of it. The map drawer
 * is composed from the smaller rows plus a texture slot supplied through a hook, which has to be
 * set before the panel is built.
 */
#include "effects/GeneratorPanel.h"

#include "effects/Effect3D.h"
#include "effects/EffectDirtGenerator.h"
#include "core/Log.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/ListBox.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/ProjectorDrawer.h"

#include <algorithm>
#include <string>

namespace qorv {

namespace {

const char* generatorInvertIcon(bool on) { return on ? "invert_on.tga" : "invert_off.tga"; }

// The hook is a function-local static, so it is constructed on first use and can be set from
// start-up code without depending on the initialization order of other globals.
GeneratorTextureSlotHook& generatorTextureSlotHook()
{
    static GeneratorTextureSlotHook hook;
    return hook;
}

// Parallel to EffectDirtGenerator::kBlendModes: the name at position i labels the mode stored at
// position i, so "Overlay" at 3 stands for mode 6. Reorder both arrays together.
constexpr const char* kGeneratorBlendModeNames[] = {"Standard", "Add", "Multiply", "Overlay", "Color Dodge",
                                                    "Color Burn"};
// Compares the lengths only; two arrays of equal length in different orders still compile.
static_assert(std::size(kGeneratorBlendModeNames) == EffectDirtGenerator::kBlendModes.size());

// A check box on one member, then a row break.
void placeGeneratorMapCheckBox(AutoWindow* panel, const char* label, const char* tooltip, bool& value,
                         const ControlCallback& changed)
{
    SmartReference<CheckBox> box(new CheckBox(label));
    box->trackValue(value);
    box->callback = changed;
    box->setTooltip(tooltip, false);
    panel->addElement(box);
    panel->addReturn();
}

} // namespace

void generatorPanelChanged(const Effect& effect, const char* undoName)
{
    // Set before the project check, so an effect without a project still names its undo step.
    History::setUndoHint(undoName);
    if (LayerProject* project = effect.getProject())
        project->layerChanged(effect.getOwner(), undoName);
}

Button* placeGeneratorInvertButton(AutoWindow* panel, bool& invert, const char* tooltip,
                                   const ControlCallback& changed)
{
    if (!panel)
        return nullptr;
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(generatorInvertIcon(invert)).get());
    button->setTooltip(tooltip, false);
    // The callback captures a plain pointer because a counted reference to the button inside its
    // own callback would keep the button alive forever.
    Button* self = button.get();
    bool* value = &invert;
    // `changed` is copied into the callback, but the flag is reached by address and must outlive
    // the button. The flip comes first, so `changed` already sees the new value.
    button->callback = [self, value, changed](Control* sender) {
        *value = !*value;
        self->setIcon(GUIDraw::createIcon(generatorInvertIcon(*value)).get());
        changed(sender);
    };
    panel->addElement(button);
    return self;
}

// Slider and text box are bound to the same float and share one callback. The range and the log
// scale are given to the slider alone.
Slider* placeGeneratorIntensityRow(AutoWindow* panel, const char* tooltip, float& intensity, float minimum,
                                   float maximum, float logExponent, bool& invert, const char* invertTooltip,
                                   const ControlCallback& changed, const char* label)
{
    if (!panel)
        return nullptr;
    SmartReference<Slider> slider(new Slider(label));
    slider->trackValue(intensity);
    slider->setRange(minimum, maximum);
    slider->setLogScale(logExponent);
    slider->changeCallback = changed;
    slider->setTooltip(tooltip, false);
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(intensity);
    text->changeCallback = changed;
    text->setTooltip(tooltip, false);
    panel->addElement(slider);
    panel->addElement(text);
    // The invert button adds no row break of its own, which keeps it on this row until the break
    // below.
    placeGeneratorInvertButton(panel, invert, invertTooltip, changed);
    panel->addReturn();
    return slider.get();
}

Button* placeGeneratorResetButton(AutoWindow* panel, const char* tooltip, const ControlCallback& reset)
{
    if (!panel)
        return nullptr;
    SmartReference<Button> button(new Button("Reset Defaults"));
    button->setTooltip(tooltip, false);
    button->callback = reset;
    panel->addElement(button);
    panel->addReturn();
    return button.get();
}

ProjectorDrawer* Effect3D::placeProjectorDrawer(AutoWindow* window, uint32_t allowedModes,
                                                const ControlCallback& changed)
{
    if (!window)
        return nullptr;
    // The drawer works on the effect's own projector, so the effect has to outlive it.
    return ProjectorDrawer::place(window, projector, allowedModes, MaterialTextureMode::UV, changed);
}

// Neither control gets a range here, so a typed 0 or 1000 reaches `passes` as it is and `changed`
// has to bring it back into bounds.
Spinner* placeGeneratorPassesRow(AutoWindow* panel, const char* tooltip, uint32_t& passes,
                                 const ControlCallback& changed)
{
    if (!panel)
        return nullptr;
    SmartReference<Spinner> spinner(new Spinner("Noise Passes"));
    spinner->trackValue(passes);
    spinner->setIncrement(1.0f);
    spinner->setDrag(0.1f, true);
    spinner->changeCallback = changed;
    spinner->setTooltip(tooltip, false);
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(passes);
    text->changeCallback = changed;
    text->setTooltip(tooltip, false);
    panel->addElement(spinner);
    panel->addElement(text);
    panel->addReturn();
    return spinner.get();
}

// Replaces the previous hook; passing nullptr empties it and later drawers get no slot.
void setGeneratorTextureSlotHook(GeneratorTextureSlotHook hook) { generatorTextureSlotHook() = std::move(hook); }

AutoWindow* placeGeneratorMapDrawer(AutoWindow* panel, const GeneratorMapRows& rows, const ControlCallback& changed)
{
    if (!panel)
        return nullptr;
    AutoWindow* g = panel->placeGUIDrawer(rows.name, nullptr, nullptr, nullptr);
    if (const GeneratorTextureSlotHook& hook = generatorTextureSlotHook(); hook && rows.slot.texture)
        hook(g, rows.slot);
    g->addStretchSpace();
    placeGeneratorMapCheckBox(g, "Tri-Planar", rows.triPlanarTooltip, *rows.triPlanar, changed);

    const std::string name = rows.name;
    g->addElement(SmartReference<Control>(new Text((name + " Blend Mode").c_str())));
    SmartReference<ListBox> modes(new ListBox(""));
    modes->setTooltip(rows.modeTooltip, false);
    modes->setStretchable(true, false);
    const auto& blendModes = EffectDirtGenerator::kBlendModes;
    // An item's id is its list position, not the stored mode value.
    for (size_t i = 0; i < blendModes.size(); ++i)
        modes->addItem(kGeneratorBlendModeNames[i], uint64_t(i));
    // The stored mode wins over the remembered position: mode 10 with position 2 gives 4, so a
    // warning is logged and the position becomes 4.
    const int32_t stored = EffectDirtGenerator::blendListIndex(*rows.mode);
    if (stored >= 0 && stored != *rows.listIndex) {
        Log::warning("%s::placeGUI - m%sModeSelection not matching selectedmode", rows.owner, rows.name);
        *rows.listIndex = stored;
    }
    if (*rows.listIndex >= 0 && size_t(*rows.listIndex) < blendModes.size())
        modes->selectItemByID(uint64_t(*rows.listIndex), false);
    // Copied out because the callback runs long after `rows` may be gone.
    const std::function<void(int32_t)> selectMode = rows.selectMode;
    modes->selectCallback = [selectMode, changed](Control* sender) {
        uint64_t id = 0;
        auto* list = dynamic_cast<ListBox*>(sender);
        if (!list || !list->getSelectedItemID(id) || id >= EffectDirtGenerator::kBlendModes.size())
            return;
        // The mode is stored before `changed` runs, so the recomposite it asks for already sees
        // the new mode.
        if (selectMode)
            selectMode(int32_t(id));
        changed(sender);
    };
    g->addElement(modes);
    g->addReturn();

    // Tooltip keys are the stem plus a suffix: "painteffect_dirt_grunge" gives
    // "painteffect_dirt_grunge_intensity".
    const std::string stem = rows.tooltipStem;
    placeGeneratorIntensityRow(g, (stem + "_intensity").c_str(), *rows.intensity, 0.0f, 4.0f, 2.0f, *rows.invert,
                               (stem + "_invert").c_str(), changed, (name + " Intensity").c_str());
    Effect::placeFloat(g, (name + " Contrast").c_str(), (stem + "_contrast").c_str(), *rows.contrast, 0.0f, 4.0f, 2.0f,
                       changed);
    Effect::placeFloat(g, (name + " Scale").c_str(), (stem + "_scale").c_str(), *rows.scale, 0.0f, 8.0f, 1.0f,
                       changed);
    Effect::placeFloat(g, (name + " Rotation").c_str(), (stem + "_rotation").c_str(), *rows.rotation, -360.0f,
                       360.0f, 1.0f, changed);
    g->arrangeElements();
    return g;
}

// Recurses through elements, closed drawers and children. A control reached twice just gets the
// same value again, but controls that were disabled individually are switched on too when
// `enabled` is true.
void enableGeneratorPanel(Control* window, bool enabled)
{
    if (!window)
        return;
    window->setEnabled(enabled);
    if (auto* autoWindow = dynamic_cast<AutoWindow*>(window))
        for (size_t i = 0; i < autoWindow->getElementCount(); ++i)
            if (const SmartReference<Control> element = autoWindow->getElement(i))
                enableGeneratorPanel(element.get(), enabled);
    // A closed drawer holds its contents outside its children.
    if (auto* drawer = dynamic_cast<Drawer*>(window); drawer && !drawer->getOpen())
        enableGeneratorPanel(drawer->getContainedWindow(), enabled);
    for (const SmartReference<Control>& child : window->getChildren())
        enableGeneratorPanel(child.get(), enabled);
}

} // namespace qorv
