#pragma once

// Placing a symmetry plane or radial axis on what lies under the cursor: on an object's
// pivot frame, on the surface averaged over a patch of pixels round the cursor, or
// snapped to a corner, edge middle or centre of the polygon under it. The viewport's
// sampling comes in through a callback, so the choice itself needs no viewport.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "paint/BrushSymmetrySettings.h"

#include <functional>
#include <vector>

namespace qorv {

// A surface point in world space (directions not renormalised).
struct SymmetrySurfacePoint {
    vec3 position{0, 0, 0};
    vec3 normal{0, 0, 0};
    vec3 tangent{0, 0, 0};
};

// What the viewport shows at one pixel: whether a mesh the symmetry may follow is there,
// the surface point interpolated at the hit, and the outline of the hit polygon in
// order (world space; empty when the polygon is not known).
struct SymmetryPixelSample {
    bool hit = false;
    SymmetrySurfacePoint point;
    std::vector<SymmetrySurfacePoint> outline;
};

// Which candidate a polygon snap chose: the outline corner i, the centre, or the middle
// of the edge from corner i to the next.
struct SymmetryPolygonSnap {
    enum Kind { None, Corner, Centre, EdgeMiddle };
    Kind kind = None;
    int index = 0;
    SymmetrySurfacePoint point;
};

// The normal's largest components as unit steps: each component whose magnitude is at
// least the others' becomes +1 or -1 by its sign (a tie keeps more than one).
vec3 symmetryAxisSnap(const vec3& normal);

// The corner, centre or edge middle of `outline` nearest to `hit` (the first of equally
// near ones); an edge middle's tangent runs across the edge:
// normalise((corner i - corner i+1) x its normal). None for an empty outline.
SymmetryPolygonSnap symmetryPolygonSnap(const std::vector<SymmetrySurfacePoint>& outline, const vec3& hit);

// Gives the sample at viewport pixel (x, y).
using SymmetrySampler = std::function<SymmetryPixelSample(int x, int y)>;

// The surface alignment at pixel (x, y) of a viewport of the given size: in polygon mode
// (`polygonSnap` xor Shift) the polygon under the centre pixel decides, its normal
// snapped to the axes; otherwise the hits of the 9 x 9 pixels round it that lie inside
// the viewport are averaged. False when nothing was hit (in polygon mode: the centre
// pixel missed). `snap` gets the polygon snap when one was made.
bool symmetrySurfaceAlignment(int x, int y, int width, int height, bool polygonMode, const SymmetrySampler& sample,
                              SymmetrySurfacePoint& result, SymmetryPolygonSnap* snap = nullptr);

// Places the active attachment of `settings` at world position `position`, its mirror
// normal along `tangent` (mirror) or its radial axis along `normal` (radial), all taken
// into the tracked frame first; bounds are checked after. Nearly parallel normal and
// tangent (|normal x tangent| <= 0.1 once normalised) change nothing: false.
bool symmetryAlignToPosition(BrushSymmetrySettings& settings, const vec3& position, const vec3& normal,
                             const vec3& tangent);

// Aligns to an object's pivot frame: its origin, Y axis as the normal, X axis as the
// tangent (a mirror plane gets the X axis as its normal, a radial axis the Y axis).
bool symmetryAlignToObject(BrushSymmetrySettings& settings, const matrix& pivot);

}  // namespace qorv
