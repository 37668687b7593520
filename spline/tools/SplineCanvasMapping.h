#pragma once
// Where a 2D canvas shows a spline: whether it shows the spline's plane (its surface's
// spline-plane view on, and a spline that lies in a plane), the matrix from plane
// coordinates to the canvas's UV, and the canvas's UV against its local points. Shared
// by every tool that draws or picks splines on a canvas.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "viewport/QuickDraw.h"

#include <vector>

namespace qorv {

class SplineBase;
class Viewport;
class ViewportCanvas;

// A canvas and a spline that lies in a plane (not a surface spline).
bool splineCanvasCanShowPlane(Viewport* viewport, const SplineBase* spline);
bool splineCanvasShowsPlane(Viewport* viewport, const SplineBase* spline);
// Identity unless the canvas shows the plane: then the plane rectangle (a projected
// spline's, else (-1, -1)-(1, 1)) fitted into the canvas.
matrix splineCanvasPlaneToUV(Viewport* viewport, const SplineBase* spline);
vec2 splineCanvasUVToLocal(const ViewportCanvas* canvas, float u, float v);
// The inverse of splineCanvasUVToLocal; false for a canvas of no extent.
bool splineCanvasLocalToUV(const ViewportCanvas* canvas, float x, float y, vec2& uv);

// The plane grid's passes (outer faded pass first), each mapping plane coordinates by
// planeToLocal: to a canvas's points, or to the world in a 3D view. A projected spline's
// rectangle with its divisions and subdivisions, any other plane (-1, -1)-(1, 1) in steps
// of 0.5; opacities from the two grid-opacity preferences.
std::vector<QuickDraw::PlaneGridParams> splineCanvasPlaneGrids(const SplineBase& spline, const matrix& planeToLocal,
                                                               float gridOpacity, float gridOpacitySecondary);
// The matrix from plane coordinates to the canvas's points (the plane fit, then the
// canvas's UV mapping).
matrix splineCanvasPlaneToLocal(ViewportCanvas* canvas, const SplineBase* spline);

}  // namespace qorv
