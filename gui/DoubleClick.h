#pragma once

// Whether a press makes a double click with the one before it.
//
// A loaded machine may handle a press seconds after it was made, so two presses are
// compared by their events' own times (Input::MouseState::pressSeconds) when both have
// one; a press without one (synthetic input, a platform that gives none) falls back to
// the times the presses were handled.

#include "app/Input.h"

#include <cstdint>

namespace qorv {

struct DoubleClickPress {
    double eventSeconds = 0.0;  // the press event's own time; 0: not known
    double handledSeconds = 0.0;  // the control's clock when it handled the press
};

inline bool isDoubleClick(const DoubleClickPress& previous, const DoubleClickPress& press,
                          double intervalSeconds)
{
    if (previous.eventSeconds > 0.0 && press.eventSeconds > 0.0)
        return press.eventSeconds - previous.eventSeconds < intervalSeconds;
    return press.handledSeconds - previous.handledSeconds < intervalSeconds;
}

// The same for a control that counts its interval down by ticks: `timerLeft` is what is
// left of it since the previous press (above 0: within it by the handling).
inline bool isDoubleClickByTimer(double previousEventSeconds, double eventSeconds, double timerLeft,
                                 double intervalSeconds)
{
    if (previousEventSeconds > 0.0 && eventSeconds > 0.0)
        return eventSeconds - previousEventSeconds < intervalSeconds;
    return timerLeft > 0.0;
}

// The event time of the button's last press in this input, 0 when not known.
inline double pressEventSeconds(const Input& input, uint32_t button)
{
    return button < 4 ? input.mouse.pressSeconds[button] : 0.0;
}

}  // namespace qorv
