#pragma once
// A polyline lying on a triangle mesh. Every point knows its triangle, the
// face normal there, the direction of travel and the distance walked from the
// path's first point. Plain value types: copied and moved freely; every
// operation is a pure function of the points (calcHandednessFactor3 also reads
// the mesh's face normals). Main thread only.

#include "core/Vector.h"
#include "geometry/Mesh.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct SurfaceTracePoint {
    static constexpr uint64_t kNoTriangle = ~0ull;

    vec4 pos;    // w is carried along; walked points have w = 1
    vec4 normal; // unit face normal of `tri` (counter-clockwise winding)
    vec4 dir;    // unit direction toward the next point (last point: of the final segment)
    uint64_t tri = kNoTriangle;
    float dist = 0.0f; // cumulative distance from the first point (or 0..1 once normalised)
    float aux = -1.0f;

    // pos blended (all four components); normal and dir blended then
    // renormalised in x, y, z (w blended); tri from `other`; dist, aux blended.
    SurfaceTracePoint lerpWith(const SurfaceTracePoint& other, float t) const;
};
static_assert(sizeof(SurfaceTracePoint) == 64, "surface points are 64-byte records");

struct SurfacePath {
    std::vector<SurfaceTracePoint> points;
    float turnDegrees = 0.0f; // steering applied by the trace that built it
    bool flag = true;         // carried along; nothing here reads it

    // t is a fraction of the last point's dist; t <= 0 gives the first point,
    // t >= 1 the last. Empty: zero / the default point.
    vec4 getPosAtT(float t) const;
    // keepNormal false: the result takes the next point's normal.
    SurfaceTracePoint getDataAtT(float t, bool keepNormal) const;
    // The nearest point along the path; the walk stops at the first segment
    // that improved the best and lies within maxDist.
    SurfaceTracePoint findClosestApproachToPoint(const vec4& point, float maxDist) const;
    // Reverses the order, distances and directions; with shiftTris each point
    // keeps naming the triangle of the segment arriving at it.
    void reverse(bool shiftTris);
    // The first crossing of segments on a common triangle; fractions of each
    // path's length. False (outputs untouched) when none.
    bool findIntersection(const SurfacePath& other, float& tThis, float& tOther) const;
    // Appends other's points (from the second with skipFirst), distances
    // continued from this path's end.
    void append(const SurfacePath& other, bool skipFirst);
    // Rewrites dist as the running 3D length; returns the total (raw even when normalised).
    float populateDistanceValues(bool normalise);
    // Recursive point reduction of first..last (last -1: the final point) at tolerance `spacing`.
    SurfacePath createCulledPath(float spacing, int64_t first, int64_t last) const;
    // Signed total turning over the surface in radians (+-2 pi for a simple
    // loop, positive counter-clockwise about the face normals); 0 without a
    // mesh or for fewer than three points. The flag is not read.
    float calcHandednessFactor3(const Mesh* mesh, bool flag) const;

    // The walk of findClosestApproachToPoint over any per-segment measure:
    // measure(k, t) gives segment k's distance and nearest parameter, or a
    // negative distance for a segment that does not count. False when no
    // segment counted.
    template <class Measure>
    bool nearestSegment(float maxDist, const Measure& measure, size_t& segment, float& t) const
    {
        float best = 1e8f;
        bool found = false;
        for (size_t k = 0; k + 1 < points.size(); ++k) {
            float tk = 0.0f;
            const float d = measure(k, tk);
            if (d < 0.0f || !(d < best))
                continue;
            best = d;
            t = tk;
            segment = k;
            found = true;
            if (d <= maxDist)
                break;
        }
        return found;
    }

    // Kept for completeness; nothing calls them.
    SurfaceTracePoint findEuclidianCenter() const;
    vec4 getSnappedPosAtT(float t) const;
    void clipToT(float t);
    float calcHandednessFactor() const;
    float calcHandednessFactor2() const;
    bool hitsTri(uint64_t triangle) const;

private:
    SurfacePath cullSpan(float spacing, int64_t first, int64_t last) const;
    // Segment search shared by the t look-ups: false when the answer is an end
    // point (written to `point`).
    bool locate(float t, size_t& i, float& f, SurfaceTracePoint& point) const;
};

} // namespace qorv
