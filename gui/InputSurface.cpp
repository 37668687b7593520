/*
 * Turns the control's virtual input events into calls on the owner's functions. The pointer
 * handlers share one order: the base class first, then the record in mParams, then the local
 * position, and the owner's function last, so that it reads a record already holding its own
 * event. An unset function is skipped.
 */
#include "gui/InputSurface.h"

namespace qorv {

void InputSurface::remember(float x, float y)
{
    // x and y are this method's own copies, so converting them leaves the caller's world position
    // intact for the owner's function.
    makeLocalSpace(x, y);
    mLastX = x;
    mLastY = y;
}

uint32_t InputSurface::modifierBits(const Input& input)
{
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (input.isModifierDown(i, true))
            bits |= 1u << i;
    return bits;
}

void InputSurface::storeButtonEvent(MouseButton button, float x, float y, const Input& input)
{
    mParams.x = x;
    mParams.y = y;
    // Clears the motion left by an earlier drag or move, which would otherwise show up in a press
    // or release.
    mParams.dx = mParams.dy = 0.0f;
    mParams.previousStylus = input.stylus;
    mParams.stylus = input.stylus;
    mParams.button = button;
}

void InputSurface::storeMotionEvent(float x, float y, float dx, float dy, const Input& input)
{
    // The button and the input are not stored here: mouseDrag sets both itself, and mouseMove
    // leaves the button of the last event in place.
    mParams.x = x;
    mParams.y = y;
    mParams.dx = dx;
    mParams.dy = dy;
    mParams.previousStylus = input.previousStylus;
    mParams.stylus = input.stylus;
}

void InputSurface::globalInputKey(const Input& input)
{
    Control::globalInputKey(input);
    mParams.input = input;
    // The pointer handlers do not touch the modifier bits, so during an event the record holds
    // those computed by the latest call here.
    mParams.modifiers = modifierBits(input);
}

void InputSurface::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    mParams.input = input;
    storeButtonEvent(button, x, y, input);
    remember(x, y);
    if (onMouseDown)
        onMouseDown(button, x, y, input);
}

void InputSurface::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    mParams.input = input;
    storeButtonEvent(button, x, y, input);
    remember(x, y);
    if (onMouseUp)
        onMouseUp(button, x, y, input);
}

void InputSurface::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    mParams.input = input;
    storeMotionEvent(x, y, dx, dy, input);
    mParams.button = button;
    remember(x, y);
    if (onMouseDrag)
        onMouseDrag(button, x, y, dx, dy, input);
}

void InputSurface::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseMove(x, y, dx, dy, input);
    mParams.input = input;
    storeMotionEvent(x, y, dx, dy, input);
    remember(x, y);
    if (onMouseMove)
        onMouseMove(x, y, dx, dy, input);
}

bool InputSurface::scrollWheel(float amount, const Input& input)
{
    Control::scrollWheel(amount, input);
    mParams.input = input;
    mParams.scroll = amount;
    // The owner's answer decides the result; the base class's return value is not used.
    return onScrollWheel ? onScrollWheel(amount, input) : false;
}

void InputSurface::setMouseOver(bool over)
{
    const bool was = getMouseOver();
    if (was && !over) {
        // The owner still sees the surface as hovered while it handles the leave.
        if (onMouseLeave)
            onMouseLeave();
        Control::setMouseOver(false);
        return;
    }
    // Entering sets the state first, so onMouseEnter already sees the surface hovered. Repeating
    // the current state calls neither function.
    Control::setMouseOver(over);
    if (over && !was && onMouseEnter)
        onMouseEnter();
}

}  // namespace qorv
