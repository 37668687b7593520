#include "effects/GeneratorPanel.h"

#include "effects/Effect3D.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/ProjectorDrawer.h"

#include <algorithm>

namespace qorv {

namespace {

const char* generatorInvertIcon(bool on) { return on ? "invert_on.tga" : "invert_off.tga"; }

} // namespace

void generatorPanelChanged(const Effect& effect, const char* undoName)
{
    History::setUndoHint(undoName);
    if (LayerProject* project = effect.getProject())
        project->recomposite(false, undoName);
}

Button* placeGeneratorInvertButton(AutoWindow* panel, bool& invert, const char* tooltip,
                                   const ControlCallback& changed)
{
    if (!panel)
        return nullptr;
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(generatorInvertIcon(invert)).get());
    button->setTooltip(tooltip, false);
    Button* self = button.get();
    bool* value = &invert;
    button->callback = [self, value, changed](Control* sender) {
        *value = !*value;
        self->setIcon(GUIDraw::createIcon(generatorInvertIcon(*value)).get());
        changed(sender);
    };
    panel->addElement(button);
    return self;
}

Slider* placeGeneratorIntensityRow(AutoWindow* panel, const char* tooltip, float& intensity, float minimum,
                                   float maximum, float logExponent, bool& invert, const char* invertTooltip,
                                   const ControlCallback& changed)
{
    if (!panel)
        return nullptr;
    SmartReference<Slider> slider(new Slider("Intensity"));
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

ProjectorDrawer* placeGeneratorProjectorDrawer(AutoWindow* panel, Effect3D& effect, uint32_t allowedModes,
                                               const ControlCallback& changed)
{
    if (!panel)
        return nullptr;
    return ProjectorDrawer::place(panel, effect.projector, allowedModes, MaterialTextureMode::UV, changed);
}

Spinner* placeGeneratorPassesRow(AutoWindow* panel, const char* tooltip, uint32_t& passes, uint32_t minimum,
                                 uint32_t maximum, const ControlCallback& changed)
{
    if (!panel)
        return nullptr;
    uint32_t* value = &passes;
    ControlCallback clampThenChanged;
    clampThenChanged = [value, minimum, maximum, changed](Control* sender) {
        *value = std::clamp(*value, minimum, maximum);
        changed(sender);
    };
    SmartReference<Spinner> spinner(new Spinner("Noise Passes"));
    spinner->trackValue(passes);
    spinner->setIncrement(1.0f);
    spinner->setDrag(0.1f, true);
    spinner->changeCallback = clampThenChanged;
    spinner->setTooltip(tooltip, false);
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(passes);
    text->changeCallback = clampThenChanged;
    text->setTooltip(tooltip, false);
    panel->addElement(spinner);
    panel->addElement(text);
    panel->addReturn();
    return spinner.get();
}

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
