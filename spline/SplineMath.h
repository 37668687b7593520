#pragma once
// Evaluation of one spline segment from its two end points (handles relative).

#include "core/Vector.h"
#include "spline/SplineRecords.h"

namespace qorv {

struct SplineMath {
    // The four absolute control points of the segment from a to b.
    static void controlPoints(const SplinePoint& a, const SplinePoint& b, vec4* out);
    // The cubic Bezier at t on x, y, z; w is 1.
    static vec4 bezier(float t, const SplinePoint& a, const SplinePoint& b);
    // Its derivative in t (w 0).
    static vec4 bezierDerivative(float t, const SplinePoint& a, const SplinePoint& b);
    // Point sets position to value; handles are set to value - position; Radius and
    // other values do nothing.
    // Crossings of the ray from q toward +x with the cubic p[0..3], in x and y only.
    static int countRayCrossings(const vec4& q, const vec4* p);
    static void setPointElement(SplinePointElement element, SplinePoint& point, const vec4& value);
};

} // namespace qorv
