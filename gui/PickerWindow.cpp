#include "gui/PickerWindow.h"

#include "gui/ColorPicker.h"

namespace qorv {

namespace {

struct PickerState {
    ColorPicker* active = nullptr;
    bool colorShown = false;
    bool grayShown = false;
};

PickerState& pickerState()
{
    static PickerState s;
    return s;
}

}  // namespace

void PickerWindow::pickerShow(ColorPicker* swatch)
{
    PickerState& s = pickerState();
    if (!swatch)
        return;
    const bool gray = swatch->getGrayscale();
    // The other kind's window goes first.
    if (gray)
        s.colorShown = false;
    else
        s.grayShown = false;
    s.active = swatch;
    (gray ? s.grayShown : s.colorShown) = true;
}

void PickerWindow::pickerHide()
{
    PickerState& s = pickerState();
    s.colorShown = s.grayShown = false;
    s.active = nullptr;
}

void PickerWindow::hidePicker(ColorPicker* swatch)
{
    if (swatch && pickerState().active == swatch)
        pickerHide();
}

ColorPicker* PickerWindow::getActiveSwatch() { return pickerState().active; }

const char* PickerWindow::getTargetDescription()
{
    const ColorPicker* swatch = pickerState().active;
    return swatch && !swatch->targetDescription.empty() ? swatch->targetDescription.c_str() : nullptr;
}
bool PickerWindow::isShown() { return pickerState().colorShown; }
bool PickerWindow::isGrayscaleShown() { return pickerState().grayShown; }

}  // namespace qorv
