#pragma once

// The stylus state a tick records for the painting tools, from what the tablet decoder
// last saw of the pen, or for a plain mouse. Kept apart from the view so the whole road
// from recorded tablet events to dabs can be run without a server.

#include "app/Input.h"
#include "platform/linux/XITablet.h"

namespace qorv::platform {

// A pen or eraser end: its kind, pressure and tilt. A pen hovering with no button
// down presses with 0; the core pointer's left button down counts as touching (the
// tip's own press can arrive a tick after the pointer's).
Input::StylusState tabletStylusState(const XITabletSample& pen, bool leftButtonDown);
// The mouse, or a pen seen only as the core pointer: no stylus kind, full pressure
// while the left button is held, held upright.
Input::StylusState mouseStylusState(bool leftButtonDown);

}  // namespace qorv::platform
