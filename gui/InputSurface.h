#pragma once

// A transparent control that takes a whole area's pointer input and hands it to the
// owner's callables: press, release, drag, move, wheel, and the pointer entering and
// leaving it. Every event is first stored in one input record (getParams) that the
// owner and the surfaces deriving from it read; it also remembers the last pointer
// position in its own coordinates (cursor shapes, context menus).
//
// Main thread only.

#include "gui/Control.h"

namespace qorv {

// One pointer event as the surface stored it. (The 2D canvas viewport hands its tools
// a record of its own, CanvasInputParams, built from this one.)
struct InputSurfaceRecord {
    Input input;  // the frame input at the last event
    MouseButton button = MouseButton::None;
    // The stylus before the event (the input's previous record on drag and move, the
    // current one on down and up) and now.
    Input::StylusState previousStylus;
    Input::StylusState stylus;
    // GUI-root points in the stored record; normalised to a canvas rectangle in the
    // records a canvas hands to tools.
    float x = 0.0f, y = 0.0f;
    float dx = 0.0f, dy = 0.0f;  // 0 on down and up
    float scroll = 0.0f;         // the last wheel amount
    // Bit 0 Shift, bit 1 Control, bit 2 Alt, bit 3 Meta, while held.
    uint32_t modifiers = 0;
};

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
    // The record of the last event (the input at most one tick old: global input
    // refreshes it every tick).
    const InputSurfaceRecord& getParams() const { return mParams; }

    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool scrollWheel(float amount, const Input& input) override;
    void setMouseOver(bool over) override;
    // Copies the input and recomputes the modifier bits.
    void globalInputKey(const Input& input) override;

protected:
    // Store an event's fields into the record; deriving surfaces that take the
    // events themselves call these in place of the handlers above.
    void storeButtonEvent(MouseButton button, float x, float y, const Input& input);
    void storeMotionEvent(float x, float y, float dx, float dy, const Input& input);
    static uint32_t modifierBits(const Input& input);

    InputSurfaceRecord mParams;

private:
    void remember(float x, float y);

    float mLastX = 0.0f, mLastY = 0.0f;
};

}  // namespace qorv
