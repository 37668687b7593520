// The processor's rows in an effect's panel: intensity with its invert button, contrast,
// contrast centre and sharpen, each captioned with the map's label.
#include "texproject/InputMapProcessor.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

#include <string>

namespace qorv {

namespace {

const char* processorInvertIcon(bool on) { return on ? "invert_on.tga" : "invert_off.tga"; }

// A slider and a text box on one value, both with the tooltip; no row break.
void placeProcessorValue(AutoWindow* window, const std::string& caption, const char* tooltip, float& value,
                         float minimum, float maximum, float logScale, const ControlCallback& changed)
{
    SmartReference<Slider> slider(new Slider(caption.c_str()));
    slider->trackValue(value);
    slider->setRange(minimum, maximum);
    if (logScale > 0.0f)
        slider->setLogScale(logScale);
    slider->changeCallback = changed;
    slider->setTooltip(tooltip, false);
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(value);
    text->changeCallback = changed;
    text->setTooltip(tooltip, false);
    window->addElement(slider);
    window->addElement(text);
}

}  // namespace

void InputMapProcessor::placeGUI(AutoWindow* window, const char* label, const Tooltips& tooltips,
                                 const ControlCallback& changed)
{
    if (!window)
        return;
    // Each caption is the label, a space and the row's own name.
    const char* name = label ? label : "";
    placeProcessorValue(window, std::string(name) + " Intensity", tooltips.intensity, intensity, 0.0f, 4.0f, 2.0f,
                        changed);
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(processorInvertIcon(invert)).get());
    button->setTooltip(tooltips.invert, false);
    Button* self = button.get();
    button->callback = [this, self, changed](Control* sender) {
        invert = !invert;
        self->setIcon(GUIDraw::createIcon(processorInvertIcon(invert)).get());
        changed(sender);
    };
    window->addElement(button);
    window->addReturn();
    placeProcessorValue(window, std::string(name) + " Contrast", tooltips.contrast, contrast, 0.0f, 4.0f, 0.0f,
                        changed);
    window->addReturn();
    placeProcessorValue(window, std::string(name) + " Contrast Center", tooltips.contrastCenter, contrastCenter, 0.0f,
                        1.0f, 0.0f, changed);
    window->addReturn();
    placeProcessorValue(window, std::string(name) + " Sharpen", tooltips.sharpen, sharpen, -1.0f, 1.0f, 0.0f, changed);
    window->addReturn();
}

}  // namespace qorv
