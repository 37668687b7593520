#pragma once

// A transparent control that takes a whole area's pointer input and hands it to the
// owner's callables: press, release, drag, move, wheel, and the pointer entering and
// leaving it. It remembers the last pointer position in its own coordinates so that
// the owner can ask later where the pointer was (cursor shapes, context menus).
//
// Main thread only.

#include "gui/Control.h"

namespace qorv {

class InputSurface : public Control {
public:
    // (x, y) are world positions, as the GUI passes them.
    Function<void(MouseButton, float, float, const Input&)> onMouseDown;
    Function<void(MouseButton, float, float, const Input&)> onMouseUp;
    Function<void(MouseButton, float, float, float, float, const Input&)> onMouseDrag;
    Function<void(float, float, float, float, const Input&)> onMouseMove;
    Function<bool(float, const Input&)> onScrollWheel;
    Function<void()> onMouseEnter;
    Function<void()> onMouseLeave;

    // The last pointer position seen, in this control's local points.
    float getLastLocalX() const { return mLastX; }
    float getLastLocalY() const { return mLastY; }

    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool scrollWheel(float amount, const Input& input) override;
    void setMouseOver(bool over) override;

private:
    void remember(float x, float y);

    float mLastX = 0.0f, mLastY = 0.0f;
};

}  // namespace qorv
