/*
 * Turns mouse events into writes to a tracked float. A press records the starting value and which
 * half was hit, a drag writes the starting value plus the travel so far, and a release applies the
 * click step if no drag cancelled it. These writes all go through setValue, while drawing only
 * reads the press and hover flags through arrowState.
 */
#include "gui/Spinner.h"

#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/PrintAt.h"

#include <cmath>

namespace qorv {

Spinner::Spinner(const char* label)
{
    const char* names[5] = {"spinner.tga", "spinnerup.tga", "spinnerdown.tga", "spinneroverup.tga",
                            "spinneroverdown.tga"};
    // The order of the names fixes the indices that arrowState returns.
    for (int i = 0; i < 5; ++i)
        arrowTextures[i] = GUIDraw::createIcon(names[i]);
    Control::setText(label);
}

void Spinner::setValue(float v)
{
    // Minus zero compares equal to zero, so this test catches it too.
    if (v == 0.0f)
        v = 0.0f;  // never write negative zero
    // The undo step is named before the write that it describes.
    applyUndoTag();
    getConverter().fromFloat(v);
    changeCallback(this);
}

// Without a label this is 0, so the arrow image starts at the left edge.
float Spinner::labelEnd() const { return getText()[0] ? getFont().getStringWidth(getText()) + 4.0f : 0.0f; }

void Spinner::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // Only the stretch flags survive from this call; width and height are overwritten below.
    Control::getDesiredSize(width, height, stretchX, stretchY);
    const GUITexture* normal = arrowTextures[0].get();
    width = normal ? normal->pointWidth() : 0.0f;
    height = normal ? normal->pointHeight() : 0.0f;
    width += labelEnd();
}

// A press wins over a hover. The hover states also need the control to be enabled.
int Spinner::arrowState() const
{
    if (upPressed)
        return 1;
    if (downPressed)
        return 2;
    if (getEnabled() && hoverUp)
        return 3;
    if (getEnabled() && hoverDown)
        return 4;
    return 0;
}

void Spinner::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (getText()[0]) {
        Font f = getFont();
        f.setColor(getEnabled() ? Theme::textColor : Theme::textDisabledColor);
        const float x = b.getX0(), y = b.getY0() + std::floor((b.getHeight() - f.getSize()) * 0.5f);
        printAt(f, getText(), x, y);
    }
    const GUITexture* normal = arrowTextures[0].get();
    if (!normal)
        return;
    // The copy is narrowed to the image and moved past the label, so a wider control does not
    // stretch the arrows.
    GUIRect r = b;
    r.setWidth(normal->pointWidth());
    r.shift(labelEnd(), 0.0f);
    if (!getEnabled())
        r.setColor(Theme::disabledBgColor);
    GUIDraw::begin(arrowTextures[arrowState()].get());
    GUIDraw::stretchedFrameRect(r, normal->pointWidth(), normal->pointHeight(), true);
    GUIDraw::end();
}

void Spinner::mouseDown(MouseButton button, float x, float y, const Input&)
{
    upPressed = downPressed = false;
    // Stays true until a left drag locks the pointer, which is how mouseUp knows whether there is
    // a lock to undo.
    awaitingDrag = true;
    if (button != Input::LMB || !getEnabled())
        return;
    makeParentSpace(x, y);
    const GUIRect& b = getBounds();
    if (!b.contains(x, y))
        return;
    // A press on the label sets neither flag but still runs pressCallback and can start a drag.
    if (x - b.getX0() > labelEnd()) {
        // Larger y is higher up. In bounds from 0 to 20, y 15 is up, and exactly 10 counts as
        // down.
        upPressed = y > b.getCenterY();
        downPressed = !upPressed;
    }
    pressValue = getConverter().toFloat();
    pressActive = true;
    dragOffset = y;
    pressCallback(this);
}

void Spinner::mouseDrag(MouseButton button, float, float y, float, float dy, const Input&)
{
    // The power is taken of the magnitude and the sign put back, so a fractional exponent never
    // sees a negative base. With exponent 2, a dy of -3 adds 9 to dragOffset.
    dragOffset -= std::copysign(std::pow(std::fabs(dy), dragExponent), dy);
    if (button != Input::LMB || !getEnabled())
        return;
    if (awaitingDrag) {
        WindowSystem::lockMouse(true);
        awaitingDrag = false;
    }
    upPressed = downPressed = false;
    float px = 0.0f;
    makeParentSpace(px, y);
    // dragOffset began at the press y and the locked pointer stays there, so the difference is the
    // accumulated travel. At factor 0.1, 14 points make 1.4 steps, which snap to 1.
    float steps = (dragOffset - y) * dragFactor;
    if (dragSnaps)
        steps = std::round(steps);
    lastIncrement = steps * increment;
    // Adding to the press value rather than the current one keeps rounding from building up over
    // many events.
    setValue(pressValue + lastIncrement);
}

void Spinner::mouseUp(MouseButton, float, float, const Input&)
{
    // Read before the click step below, so a plain click still equals the press value and runs no
    // releaseCallback.
    const float before = getConverter().toFloat();
    if (upPressed) {
        lastIncrement = increment;
        setValue(pressValue + increment);
        upPressed = false;
    }
    if (downPressed) {
        lastIncrement = -increment;
        setValue(pressValue - increment);
        downPressed = false;
    }
    // Only a release that ends a left press on the spinner compares against the press
    // value; any other release would compare against the reset 0.
    if (pressActive && pressValue != before)
        releaseCallback(this);
    pressActive = false;
    pressValue = dragOffset = 0.0f;
    if (!awaitingDrag)
        WindowSystem::lockMouse(false);
}

void Spinner::mouseMove(float, float y, float, float, const Input&)
{
    if (!getMouseOver())
        return;
    float px = 0.0f;
    makeParentSpace(px, y);
    hoverUp = y - getBounds().getY0() > getBounds().getHeight() * 0.5f;
    hoverDown = !hoverUp;
}

void Spinner::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    // mouseMove ignores calls once the pointer has left, so the hover flags have to be cleared
    // here.
    if (!over)
        hoverUp = hoverDown = false;
}

}  // namespace qorv
