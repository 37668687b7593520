/*
 * Builds a fresh stylus state on every call, from a decoded pen sample or from the mouse button
 * alone, and keeps nothing between calls.
 */
#include "platform/linux/frames/TabletStylus.h"

namespace qorv::platform {

Input::StylusState tabletStylusState(const XITabletSample& pen, bool leftButtonDown)
{
    Input::StylusState s;
    s.type = pen.kind;
    s.pressure = pen.down || leftButtonDown ? pen.pressure : 0.0f;
    s.tiltX = pen.tiltX;
    s.tiltY = pen.tiltY;
    return s;
}

Input::StylusState mouseStylusState(bool leftButtonDown)
{
    Input::StylusState s;
    s.pressure = leftButtonDown ? 1.0f : 0.0f;
    return s;
}

}  // namespace qorv::platform
