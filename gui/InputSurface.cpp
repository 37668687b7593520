#include "gui/InputSurface.h"

namespace qorv {

void InputSurface::remember(float x, float y)
{
    makeLocalSpace(x, y);
    mLastX = x;
    mLastY = y;
}

void InputSurface::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    remember(x, y);
    if (onMouseDown)
        onMouseDown(button, x, y, input);
}

void InputSurface::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    remember(x, y);
    if (onMouseUp)
        onMouseUp(button, x, y, input);
}

void InputSurface::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    remember(x, y);
    if (onMouseDrag)
        onMouseDrag(button, x, y, dx, dy, input);
}

void InputSurface::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    remember(x, y);
    if (onMouseMove)
        onMouseMove(x, y, dx, dy, input);
}

bool InputSurface::scrollWheel(float amount, const Input& input)
{
    return onScrollWheel ? onScrollWheel(amount, input) : false;
}

void InputSurface::setMouseOver(bool over)
{
    const bool was = getMouseOver();
    Control::setMouseOver(over);
    if (over && !was && onMouseEnter)
        onMouseEnter();
    else if (!over && was && onMouseLeave)
        onMouseLeave();
}

}  // namespace qorv
