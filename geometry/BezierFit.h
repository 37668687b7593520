#pragma once
// Fits a chain of cubic Bezier segments to an ordered list of points within
// an error bound (Schneider's method for digitised curves, in 3D). The error
// bound compares squared distances. Splitting runs on an explicit work list,
// so long freehand strokes cannot exhaust the call stack.

#include "geometry/GeomUtil.h"

#include <vector>

namespace qorv {

class BezierFit {
public:
    // Segments for points first..last (inclusive) with the given unit end
    // tangents (left: from the first point into the curve; right: from the last
    // point back into it). Coincident consecutive points are tolerated: their
    // parameters are spread evenly instead of dividing by a zero length.
    static std::vector<GeomUtil::BezierCurve> FitCubic(const vec4* points, int first, int last,
                                                       const vec4& leftTangent, const vec4& rightTangent,
                                                       float error);
    // Newly allocated (new[]) parameters, 0 at first to 1 at last; the caller deletes them.
    static float* ChordLengthParameterize(const vec4* points, int first, int last);
    static GeomUtil::BezierCurve GenerateBezier(const vec4* points, int first, int last, const float* parameters,
                                                const vec4& leftTangent, const vec4& rightTangent);
    static float ComputeMaxError(const vec4* points, int first, int last, const GeomUtil::BezierCurve& curve,
                                 const float* parameters, int& splitPoint);
    static void Reparameterize(const vec4* points, int first, int last, float* parameters,
                               const GeomUtil::BezierCurve& curve);
    static float NewtonRaphsonRootFind(GeomUtil::BezierCurve curve, const vec4& point, float u);
    static vec4 BezierII(int degree, const vec4* controlPoints, float t);
    static vec4 ComputeCenterTangent(const vec4* points, int index);
};

namespace GeomUtil {
// End tangents from the ends (a closed list, last point equal to the first,
// gets one smooth tangent at the joint), error bound tolerance^2. Empty for 3
// points or fewer.
std::vector<BezierCurve> fitBezierToCurve(const vec4* points, int count, float tolerance, bool closed);
} // namespace GeomUtil

} // namespace qorv
