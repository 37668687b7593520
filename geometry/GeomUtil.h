#pragma once
// Small geometric questions shared by tools, painting, splines, the mesh
// editor and the trees: distances between points, segments and triangles, ray
// and plane hits, barycentric coordinates, clipping and circles.
//
// Points and directions are vec4; only x, y and z take part unless a function
// says otherwise (2D functions use x and y). Normalising a zero vector leaves
// it zero. Degenerate input (zero-area triangles, parallel lines) gives a
// defined, finite answer as each function states; nothing returns NaN for
// finite input. No state: any thread may call.

#include "core/Vector.h"

#include <cstdint>
#include <vector>

namespace qorv::GeomUtil {

// One cubic Bezier segment: four control points P0 to P3.
struct BezierCurve {
    vec4 p[4];

    // Position of P3 when P0, P1, P2 are mapped to (0, 0), (0, 1), (1, 1);
    // (0, 1) when P1.y = P0.y or the mapping is degenerate.
    vec2 canonicalRepresentation() const;
    // Whether the segment forms a loop.
    bool hasSelfIntersect() const;
};
static_assert(sizeof(BezierCurve) == 4 * sizeof(vec4), "passed where four control points are expected");

// One crossing of two 2D segments.
struct BezierIntersect {
    float uA = 0;
    float uB = 0;
    vec4 point; // x, y, 0, 1
};

// Component-wise extremes of x, y, z; w = 0.
vec4 max3(const vec4& a, const vec4& b);
vec4 min3(const vec4& a, const vec4& b);

// ---- segments ----
// Distance from p to segment ab; t receives the nearest point's parameter
// (0.5 for a segment whose ends coincide).
float pointSegmentDistance(const vec4& p, const vec4& a, const vec4& b, float& t);
// Distance between the closest points of two segments; the points are written
// through the pointers that are not null.
float closestSegmentApproach(const vec4& p0, const vec4& p1, const vec4& q0, const vec4& q1,
                             vec4* onFirst = nullptr, vec4* onSecond = nullptr);
bool segmentIntersect2D(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& x,
                        float& y);
bool segmentIntersect2D(const vec4& a0, const vec4& a1, const vec4& b0, const vec4& b1, vec4& out);
// Overlap of two 2D triangles; touching edges and shared corners do not count.
bool trianglesIntersect2D(const vec2& a0, const vec2& a1, const vec2& a2, const vec2& b0, const vec2& b1,
                          const vec2& b2);

// ---- rays (origin + t direction) ----
float raySegmentIntersectionTime(vec4 origin, vec4 direction, vec4 a, vec4 b);
float raySegmentIntersectionDistanceAlongRay(vec4 origin, vec4 direction, vec4 a, vec4 b);
float raySegmentIntersectionDistance(const vec4& origin, const vec4& direction, const vec4& a, const vec4& b);
bool rayPlaneIntersect(vec4& hit, const vec4& origin, const vec4& direction, const vec4& normal, const vec4& point);
bool rayPlaneIntersect(const vec4& origin, const vec4& direction, const vec4& normal, const vec4& point, float& t);
// Entry point of the ray into the box, or the origin when it lies inside.
bool rayAABBIntersect(const float* minimum, const float* maximum, const vec4& origin, const vec4& direction,
                      vec4& hit);
// Nearest points of two unbounded lines, first on line 1. Parallel lines
// (zero denominator): the origin of line 1 and its projection onto line 2.
void rayRayNearestPoints(const vec4& o1, const vec4& d1, const vec4& o2, const vec4& d2, vec4& onFirst,
                         vec4& onSecond);

// ---- planes ----
bool planeAABBIntersect(const float* minimum, const float* maximum, const vec4& planePoint, const vec4& normal);
bool planeSegmentIntersection(const vec4& a, const vec4& b, const vec4& planePoint, const vec4& normal, vec4& hit);
bool trianglePlaneIntersection(const vec4& a, const vec4& b, const vec4& c, const vec4& planePoint,
                               const vec4& normal, vec4& end0, vec4& end1);

// ---- triangles and barycentric coordinates (x, y, z weigh a, b, c) ----
// Coordinates of p's projection onto the triangle's plane; a degenerate
// triangle gives (1, 0, 0).
void posToBarycentric(const vec4& p, const float* a, const float* b, const float* c, vec4& out);
void posToBarycentric(const vec4& p, const vec4& a, const vec4& b, const vec4& c, vec4& out);
vec4 posToBarycentric(const vec4& p, const vec4& a, const vec4& b, const vec4& c);
vec4 posToBarycentric(const vec4& p, const float* a, const float* b, const float* c);
// Always true: callers accept coordinates outside the triangle.
bool checkBarycentric(const vec4& coordinates, float tolerance);
vec4 barycentricToPos(const vec4& coordinates, const vec4& a, const vec4& b, const vec4& c);
// 2D coordinates; a triangle of zero area gives (1, 0, 0).
vec4 uvToBarycentric(const vec4& uv, const vec4& a, const vec4& b, const vec4& c);
bool pointInsideTri(const vec4& p, const vec4& a, const vec4& b, const vec4& c, const vec4& normal);
bool pointIsInsideTri(const vec4& p, const vec4& a, const vec4& b, const vec4& c);
// Distance from p to the triangle; the nearest point's coordinates are
// written only when the distance is within the maximum.
float getPointTriDistance(const vec4& p, const vec4& a, const vec4& b, const vec4& c, vec4& barycentric,
                          float maximumDistance);

// ---- clipping ----
bool clipToTri(vec4& p0, vec4& p1, vec4 normal, const vec4* corners);
bool clipToTri(vec4& p0, vec4& p1, const vec4* corners);
// Clips a 2D segment to the rectangle (x0, y0, x1, y1). True when both ends
// are inside (unchanged), or when the segment crosses the rectangle: both
// ends outside are moved to the crossings; with one end inside, the outside
// end moves to its crossing.
bool clipToRect2D(vec4& p0, vec4& p1, const vec4& rectangle);

// ---- circles ----
// Radius of the circle through three points, or -1 (centre untouched) for
// coincident or collinear points.
float circleFrom3Points(const vec4& a, const vec4& b, const vec4& c, vec4& centre);
float pointCircleDistanceSquared(const vec4& point, const vec4& centre, const vec4& normal, float radius);

// ---- cubic Bezier segments (control points: four consecutive vec4) ----
vec4 bezier(float t, const vec4* p);
vec4 bezierDerivative(float t, const vec4* p);
// De Casteljau split at t: out[0..3] covers 0..t, out[4..7] covers t..1.
void subdivideBezier(float t, const vec4* p, vec4* out);
BezierCurve clipCurveToTValues(float t0, float t1, const vec4* p);
void getBezierBoundingBox(const vec4* p, vec4& minimum, vec4& maximum);
void getBezierBoundingBox(const vec4* p, vec4& minimum, vec4& maximum, const vec4& axis1, const vec4& axis2);
float pointBezierDistance(const vec4& point, const vec4* p, float& t);
float pointBezierDistance(const vec4& point, const vec4* p, float& t, float stopDistance);
bool beziersOverlap(const vec4* a, const vec4* b);
// Crossings of two segments in x/y; empty when 13 or more are found.
std::vector<BezierIntersect> find2DBezierIntersections(const BezierCurve& a, const BezierCurve& b, float tolerance);
bool check2DBezierIntersection(const BezierCurve& a, const BezierCurve& b, float& uA, float& uB, float tolerance,
                               float halfStep);

// ---- Bezier construction, moulding and corner rounding ----
// A segment from a to c through b; false (output untouched) when a and c
// coincide or b lies too near an end.
bool bezierFrom3Points(const vec4& a, const vec4& b, const vec4& c, vec4* out);
// Bends the segment so its point near t moves to the target. Always true.
bool moldBezier(vec4* p, float t, const vec4& target);
// The least-squares cubic through four points at their chord-length parameters. Always true.
bool fitBezierToPoints(vec4* out, const vec4* points);
// A circle of the radius touching A (ending where B starts) and B near their joint.
bool fitCircleToSplines(const vec4* a, const vec4* b, float radius, vec4& centre, float& uA, float& uB);
// Replaces the corner between A and B by a circular arc (A cut back to uA, B starting at uB).
bool generateRoundedCorner(vec4* a, vec4* b, vec4* arc, float radius, vec4& centre, float& uA, float& uB);
// The same, then with both segments reversed when the first try fails.
bool generateRoundedCorner(vec4* a, vec4* b, vec4* arc, float radius);
// The largest radius (16 halvings) that fitCircleToSplines accepts, or 0.
float getMaxRoundingRadius(const vec4* a, const vec4* b);

// ---- shape distance functions, in the shape's own frame (negative inside) ----
namespace sdf {
float sphere(const vec4& p, float radius);
float box(const vec4& p, const vec3& halfExtents);
float torus(const vec4& p, float majorRadius, float minorRadius);
float capsule(const vec4& p, const vec4& a, const vec4& b, float radius);
float cylinder(const vec4& p, float halfHeight, float radius);
} // namespace sdf

// ---- ray-shape tests: whether the ray hits and its parameter (0 on a miss) ----
struct RayHit {
    bool hit = false;
    float t = 0.0f;
};
RayHit raySphereIntersection(const vec4& origin, const vec4& direction, const vec4& centre, float radius);
// A zero direction component never hits a slab it does not start inside.
RayHit rayCubeIntersection(const vec4& origin, const vec4& direction, const vec4& centre, float edgeLength);
RayHit rayCylinderIntersect(const vec4& origin, const vec4& direction, const vec4& a, const vec4& b, float radius);
RayHit rayTorusIntersection(vec4 origin, const vec4& direction, const vec4& centre, float maximumDistance,
                            float majorRadius, float minorRadius, float hitThreshold);

// Ramer-Douglas-Peucker simplification of a polyline, on an explicit stack so
// long strokes cannot exhaust the call stack.
std::vector<vec4> cullPoints(const vec4* points, uint32_t count, float tolerance);

} // namespace qorv::GeomUtil
