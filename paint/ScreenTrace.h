#pragma once
// The frame a brush in Screen projection gives the contact a viewport cast found: with
// the brush sized on the screen, the identity turn with its origin at the pointer in view
// units, (x / w * 2 - 1) * w / h across (the view's aspect taken out when h > 0) and
// y / h * 2 - 1 up; sized on the object, the frame faces the viewer: normal
// n = -d / |d| (d the picking ray's direction), v = n x r, u = v x n, each made unit
// (r the camera's right axis; a zero vector stays zero), the normal row carrying -d.w,
// and the origin the cast's.
//
// Plain function; any thread.

#include "core/Vector.h"

namespace qorv {

struct SurfaceContact;

void screenTraceFrame(SurfaceContact& contact, float x, float y, float width, float height, const vec4& rayDirection,
                      const vec4& cameraRight, bool screenSized);

}  // namespace qorv
