// The rows effects build their settings panels from.
#include "effects/Effect.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

namespace qorv {

namespace {

template <typename T>
Slider* placeEffectSliderRow(AutoWindow* panel, const char* label, const char* tooltip, T& value, float minimum,
                             float maximum, float logExponent, const ControlCallback& callback)
{
    if (!panel)
        return nullptr;
    SmartReference<Slider> slider(new Slider(label));
    slider->trackValue(value);
    slider->setRange(minimum, maximum);
    slider->setLogScale(logExponent);
    slider->changeCallback = callback;
    SmartReference<TextBox> text(new TextBox());
    text->trackValue(value);
    text->changeCallback = callback;
    if (tooltip) {
        slider->setTooltip(tooltip, false);
        text->setTooltip(tooltip, false);
    }
    panel->addElement(slider);
    panel->addElement(text);
    panel->addReturn();
    return slider.get();
}

} // namespace

Slider* Effect::placeFloat(AutoWindow* panel, const char* label, const char* tooltip, float& value, float minimum,
                           float maximum, float logExponent, const ControlCallback& callback)
{
    return placeEffectSliderRow(panel, label, tooltip, value, minimum, maximum, logExponent, callback);
}

Slider* Effect::placeInt(AutoWindow* panel, const char* label, const char* tooltip, int& value, int minimum,
                         int maximum, const ControlCallback& callback)
{
    return placeEffectSliderRow(panel, label, tooltip, value, float(minimum), float(maximum), 0.0f, callback);
}

CheckBox* Effect::placeBool(AutoWindow* panel, const char* label, const char* tooltip, bool& value,
                            const ControlCallback& callback)
{
    if (!panel)
        return nullptr;
    SmartReference<CheckBox> box(new CheckBox(label));
    box->trackValue(value);
    box->callback = callback;
    if (tooltip)
        box->setTooltip(tooltip, false);
    panel->addElement(box);
    panel->addReturn();
    return box.get();
}

AutoWindow* Effect::placeSettingsDrawer(AutoWindow* panel) const
{
    if (!panel)
        return nullptr;
    const std::string title = getLayerBaseName() + " Settings";
    SmartReference<AutoWindow> contents(new AutoWindow());
    contents->setVisibleFrame(false);
    SmartReference<Drawer> drawer(new Drawer(title.c_str()));
    drawer->setContainedWindow(contents, false);
    panel->addElement(drawer);
    panel->addReturn();
    return contents.get();
}

} // namespace qorv
