#pragma once
// Where a 2D canvas shows a spline: whether it shows the spline's plane (its surface's
// spline-plane view on, and a spline that lies in a plane), the matrix from plane
// coordinates to the canvas's UV, and the canvas's UV against its local points. Shared
// by every tool that draws or picks splines on a canvas.

#include "core/Matrix.h"
#include "core/Vector.h"

namespace qorv {

class SplineBase;
class Viewport;
class ViewportCanvas;

bool splineCanvasShowsPlane(Viewport* viewport, const SplineBase* spline);
// Identity unless the canvas shows the plane: then the plane rectangle (a projected
// spline's, else (-1, -1)-(1, 1)) fitted into the canvas.
matrix splineCanvasPlaneToUV(Viewport* viewport, const SplineBase* spline);
vec2 splineCanvasUVToLocal(const ViewportCanvas* canvas, float u, float v);
// The inverse of splineCanvasUVToLocal; false for a canvas of no extent.
bool splineCanvasLocalToUV(const ViewportCanvas* canvas, float x, float y, vec2& uv);

}  // namespace qorv
