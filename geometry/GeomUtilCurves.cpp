// Cubic Bezier evaluation, bounds and crossings; shape distances, ray-shape
// tests and polyline simplification.

#include "geometry/GeomUtil.h"
#include "geometry/Vec4Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv::GeomUtil {

namespace {

using namespace geom;

// Sets w to 1 whatever the inputs hold, so split points are positions.
vec4 lerp3(const vec4& a, const vec4& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1.0f};
}
// Exact and including w; it recognises ends that were copied, not ends that are merely close.
bool curvesSame4(const vec4& a, const vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// A Bezier curve stays within the hull of its control points, so this box contains the curve,
// though it may be larger than needed.
void polygonBox(const vec4* p, float& x0, float& y0, float& x1, float& y1)
{
    x0 = x1 = p[0].x;
    y0 = y1 = p[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i].x);
        x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y);
        y1 = std::max(y1, p[i].y);
    }
}

} // namespace

vec4 bezier(float t, const vec4* p)
{
    const float s = 1.0f - t;
    const float a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y,
            a * p[0].z + b * p[1].z + c * p[2].z + d * p[3].z, 1.0f};
}

// Not normalised: at t = 0 it is 3 * (p[1] - p[0]), which is zero when the first handle sits on
// its end.
vec4 bezierDerivative(float t, const vec4* p)
{
    return (p[0] * -1.0f + p[1] * 3.0f - p[2] * 3.0f + p[3]) * (3.0f * t * t) +
           (p[0] * 3.0f - p[1] * 6.0f + p[2] * 3.0f) * (2.0f * t) + (p[1] - p[0]) * 3.0f;
}

// out must not overlap p, because p[3] is read after out[3] has been written. The split point is
// stored twice, so both halves share exactly the same joint.
void subdivideBezier(float t, const vec4* p, vec4* out)
{
    const vec4 p01 = lerp3(p[0], p[1], t), p12 = lerp3(p[1], p[2], t), p23 = lerp3(p[2], p[3], t);
    const vec4 a = lerp3(p01, p12, t), b = lerp3(p12, p23, t);
    const vec4 m = lerp3(a, b, t);
    out[0] = p[0];
    out[1] = p01;
    out[2] = a;
    out[3] = m;
    out[4] = m;
    out[5] = b;
    out[6] = p23;
    out[7] = p[3];
}

BezierCurve clipCurveToTValues(float t0, float t1, const vec4* p)
{
    t0 = std::clamp(t0, 0.0f, 1.0f);
    t1 = std::clamp(t1, 0.0f, 1.0f);
    BezierCurve result;
    vec4 split[8];
    if (t0 == 0.0f && t1 == 1.0f) {
        std::memcpy(result.p, p, sizeof result.p);
    } else if (t0 == 0.0f) {
        subdivideBezier(t1, p, split);
        std::memcpy(result.p, split, sizeof result.p);
    } else {
        subdivideBezier(t0, p, split);
        std::memcpy(result.p, split + 4, sizeof result.p);
        if (t1 != 1.0f) {
            vec4 again[8];
            // After the first split the piece covers t0..1, so t1 has to be rescaled: for 0.25 and
            // 0.75 the second split is at 0.5 / 0.75 = 2/3. Skipping this for t1 = 1 also avoids 0
            // / 0 when both are 1.
            subdivideBezier((t1 - t0) / (1.0f - t0), result.p, again);
            std::memcpy(result.p, again, sizeof result.p);
        }
    }
    return result;
}

// The result is in the frame of the axes: x, y and z are dot products with axis1, axis2 and their
// cross product. They are true lengths only for unit axes at right angles.
void getBezierBoundingBox(const vec4* p, vec4& minimum, vec4& maximum, const vec4& axis1, const vec4& axis2)
{
    const vec4 axis3 = cross3(axis1, axis2);
    vec4 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = vec4(dot3(p[i], axis1), dot3(p[i], axis2), dot3(p[i], axis3), 0.0f);
    // The ends start the box; beyond them, a coordinate can only peak where its derivative is zero
    // inside 0..1.
    minimum = vec4(std::min(c[0].x, c[3].x), std::min(c[0].y, c[3].y), std::min(c[0].z, c[3].z), 0.0f);
    maximum = vec4(std::max(c[0].x, c[3].x), std::max(c[0].y, c[3].y), std::max(c[0].z, c[3].z), 0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        const float c0 = c[0][axis], c1 = c[1][axis], c2 = c[2][axis], c3 = c[3][axis];
        // The derivative is a * t^2 + b * t + k. Coordinates 0, 1, 1, 0 give a = 0, b = -6, k = 3,
        // so the linear case finds t = 0.5 and the peak 0.75, below the handles' 1.
        const float a = -3 * c0 + 9 * c1 - 9 * c2 + 3 * c3, b = 6 * c0 - 12 * c1 + 6 * c2, k = 3 * (c1 - c0);
        float roots[2];
        int count = 0;
        const float discriminant = b * b - 4 * a * k;
        if (std::fabs(a) >= 1e-8f) {
            if (discriminant >= 0.0f) {
                roots[count++] = (std::sqrt(discriminant) - b) / (2 * a);
                roots[count++] = (-b - std::sqrt(discriminant)) / (2 * a);
            }
        } else if (b != 0.0f) {
            roots[count++] = -k / b;
        }
        for (int r = 0; r < count; ++r) {
            if (!(roots[r] > 0.0f && roots[r] < 1.0f))
                continue;
            const vec4 q = bezier(roots[r], c);
            for (int i = 0; i < 3; ++i) {
                minimum[i] = std::min(minimum[i], q[i]);
                maximum[i] = std::max(maximum[i], q[i]);
            }
        }
    }
}

void getBezierBoundingBox(const vec4* p, vec4& minimum, vec4& maximum)
{
    getBezierBoundingBox(p, minimum, maximum, {1, 0, 0, 0}, {0, 1, 0, 0});
}

namespace {

// Samples the curve evenly, then halves the spacing around the nearest sample. The refinement
// looks only near that sample, so `step` must be fine enough to find the right stretch of curve.
float bezierSearch(const vec4& point, const vec4* p, float& t, float step, int passes, float stop)
{
    const float stopSquared = stop * stop;
    float best = 1e9f;
    t = -1.0f;
    // Returns true only for a new nearest sample closer than `stop`, which ends the search. Ties
    // keep the earlier parameter.
    auto consider = [&](float s) {
        const vec4 d = bezier(s, p) - point;
        const float distance = dot3(d, d);
        if (distance < best) {
            best = distance;
            t = s;
            return distance < stopSquared;
        }
        return false;
    };
    for (float s = 0.0f; s <= 1.0f; s += step)
        if (consider(s))
            return std::sqrt(best);
    // No sample had a squared distance under 1e9: t stays -1 and the result is about 31623.
    if (t < 0.0f)
        return std::sqrt(best);
    float h = step;
    for (int pass = 0; pass < passes; ++pass) {
        const float centre = t;
        // The window's ends were sampled before or lie outside 0..1, so only the points between
        // them are tried.
        const float end = std::min(centre + h, 1.0f) - h / 2;
        for (float s = std::max(0.0f, centre - h) + h / 2; s <= end; s += h / 2) {
            if (std::fabs(s - centre) < 1e-8f)
                continue;
            if (consider(s))
                return std::sqrt(best);
        }
        h /= 2;
    }
    return std::sqrt(best);
}

} // namespace

float pointBezierDistance(const vec4& point, const vec4* p, float& t)
{
    // A stop distance of 0 is never undercut, so the full search runs. The finest spacing is 0.01
    // / 2^10, about 1e-5.
    return bezierSearch(point, p, t, 0.01f, 10, 0.0f);
}

float pointBezierDistance(const vec4& point, const vec4* p, float& t, float stopDistance)
{
    // Starts four times coarser but refines two passes more, reaching the same spacing. When it
    // stops early, t and the distance belong to the sample that stopped it, not to the nearest
    // point.
    return bezierSearch(point, p, t, 0.04f, 12, stopDistance);
}

// A quick rejection test in x and y: false proves the curves apart, while true does not prove that
// they meet. Touching boxes count as overlapping.
bool beziersOverlap(const vec4* a, const vec4* b)
{
    float ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    polygonBox(a, ax0, ay0, ax1, ay1);
    polygonBox(b, bx0, by0, bx1, by1);
    return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}

vec2 BezierCurve::canonicalRepresentation() const
{
    if (p[1].y == p[0].y)
        return {0.0f, 1.0f};
    const float y2 = (p[2].y - p[0].y) / (p[1].y - p[0].y);
    const float y3 = (p[3].y - p[0].y) / (p[1].y - p[0].y);
    const float denominator = (p[2].x - p[0].x) - (p[1].x - p[0].x) * y2;
    if (denominator == 0.0f)
        return {0.0f, 1.0f}; // P0, P1, P2 collinear: no canonical frame, and no loop
    // Shears and scales x so that P1 lands on 0 and P2 on 1; the returned y then adds the shear
    // that brings P2 to height 1.
    const float x = ((p[3].x - p[0].x) - (p[1].x - p[0].x) * y3) / denominator;
    return {x, (1.0f - y2) * x + y3};
}

// In the canonical frame P3's position alone decides. A loop needs it strictly between two
// boundary curves: at x = -1 they are -4/3 and 0, so y = -0.5 loops and y = 0.5 does not. The
// fallback (0, 1) lies above the cusp value 0.75 and reports no loop.
bool BezierCurve::hasSelfIntersect() const
{
    const vec2 c = canonicalRepresentation();
    const float x = c.x, y = c.y;
    if ((x > 0.0f && y < 0.0f) || x > 1.0f || y > 1.0f)
        return false;
    const float cusp = (-x * x + 2 * x + 3) / 4;
    // x is at most 1 here, so the root's argument is positive in the first branch.
    const float lower = x > 0.0f ? (std::sqrt(3.0f * (4 * x - x * x)) - x) / 2 : (-x * x + 3 * x) / 3;
    return y > lower && y < cusp;
}

namespace {

// Facts about the whole curves, passed down unchanged so that small pieces can tell a shared end
// from a crossing.
struct SearchState {
    bool sameEnds;
    bool adjacent;
    std::vector<BezierIntersect>* out;
};

// Splits both curves and follows the pairs whose boxes overlap. uA and uB are the middles of the
// pieces' parameter ranges, which reach 2 * w to either side; the halves therefore lie at u - w
// and u + w with w / 2.
void findIntersects(const vec4* P, const vec4* Q, float uA, float uB, int depth, float w, SearchState& state)
{
    // Stops at 13 entries, which bounds the work for curves that run on top of each other; the
    // caller then discards the list.
    if (state.out->size() > 12 || !beziersOverlap(P, Q))
        return;
    // Once pieces are small, contacts at equal parameters of curves with the same ends, or at the
    // joint of adjacent curves, are dropped instead of being reported as crossings.
    if (w < 0.01f) {
        if (state.sameEnds && std::fabs(uA - uB) < 0.01f)
            return;
        if (state.adjacent && ((std::fabs(uA) < 0.01f && std::fabs(uB) > 0.99f) ||
                               (std::fabs(uA) > 0.99f && std::fabs(uB) < 0.01f)))
            return;
    }
    if (depth > 0) {
        vec4 a[8], b[8];
        subdivideBezier(0.5f, P, a);
        subdivideBezier(0.5f, Q, b);
        findIntersects(a, b, uA - w, uB - w, depth - 1, w / 2, state);
        findIntersects(a + 4, b, uA + w, uB - w, depth - 1, w / 2, state);
        findIntersects(a, b + 4, uA - w, uB + w, depth - 1, w / 2, state);
        findIntersects(a + 4, b + 4, uA + w, uB + w, depth - 1, w / 2, state);
        return;
    }
    if (curvesSame4(P[3], Q[0]))
        return;
    vec4 crossing;
    // At full depth the pieces are treated as straight chords. The reported parameters are the
    // middles of the pieces, while the point comes from the chords.
    if (segmentIntersect2D(P[0], P[3], Q[0], Q[3], crossing))
        state.out->push_back(BezierIntersect{uA, uB, vec4(crossing.x, crossing.y, 0.0f, 1.0f)});
}

} // namespace

std::vector<BezierIntersect> find2DBezierIntersections(const BezierCurve& a, const BezierCurve& b, float tolerance)
{
    std::vector<BezierIntersect> result;
    tolerance = std::max(tolerance, 1e-9f);
    // Halvings needed for a piece no longer than the tolerance in parameter: 0.01 gives ceil(6.64)
    // = 7 and pieces of 1/128. The floor of 1e-9 limits the depth to 30.
    const int depth = tolerance < 1.0f ? (int)std::ceil(std::log2(1.0f / tolerance)) : 0;
    // Identical curves without a loop would match along their whole length. With a loop the search
    // goes on, and the equal-ends rule drops the matches at the same parameter.
    if ((std::memcmp(&a, &b, sizeof a) == 0 && !a.hasSelfIntersect()) || !beziersOverlap(a.p, b.p))
        return result;
    SearchState state;
    state.sameEnds = curvesSame4(a.p[0], b.p[0]) && curvesSame4(a.p[3], b.p[3]);
    state.adjacent = curvesSame4(a.p[0], b.p[3]) || curvesSame4(b.p[0], a.p[3]);
    state.out = &result;
    findIntersects(a.p, b.p, 0.5f, 0.5f, depth, 0.25f, state);
    if (result.size() >= 13)
        result.clear();
    return result;
}

// Reports the first pair of small pieces whose boxes overlap, without testing for an actual
// crossing. uA and uB are left alone on false.
bool check2DBezierIntersection(const BezierCurve& a, const BezierCurve& b, float& uA, float& uB, float tolerance,
                               float halfStep)
{
    if (!beziersOverlap(a.p, b.p))
        return false;
    tolerance = std::clamp(tolerance, 1e-9f, 1.0f);
    // Doubling the tolerance at each level counts the halvings: 0.01 exceeds 1 after seven. The
    // middle of the last piece is 0.5 in its own range, and the callers up the recursion shift it.
    if (tolerance >= 1.0f) {
        uA = uB = 0.5f;
        return true;
    }
    vec4 sa[8], sb[8];
    subdivideBezier(0.5f, a.p, sa);
    subdivideBezier(0.5f, b.p, sb);
    // With halfStep = 0.5 at the top the shifts are 0.25, 0.125 and so on, which yields parameters
    // in the 0..1 range of the whole curves.
    const float half = halfStep / 2;
    const int order[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& pair : order) {
        BezierCurve pa, pb;
        std::memcpy(pa.p, sa + 4 * pair[0], sizeof pa.p);
        std::memcpy(pb.p, sb + 4 * pair[1], sizeof pb.p);
        if (check2DBezierIntersection(pa, pb, uA, uB, tolerance * 2, half)) {
            uA += pair[0] ? half : -half;
            uB += pair[1] ? half : -half;
            return true;
        }
    }
    return false;
}

// ---- shape distances ----

namespace sdf {

float sphere(const vec4& p, float radius) { return length3(p) - radius; }

float box(const vec4& p, const vec3& h)
{
    const vec3 q(std::fabs(p.x) - h.x, std::fabs(p.y) - h.y, std::fabs(p.z) - h.z);
    const vec3 outside(std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f));
    // The first term is the distance outside the box, the second the negative depth inside; one of
    // them is zero. For half extents of 1, (2, 0, 0) gives 1 and (0.5, 0, 0) gives -0.5.
    return length(outside) + std::min(std::max({q.x, q.y, q.z}), 0.0f);
}

// The ring lies in the x/y plane around the z axis, unlike the cylinder below, whose axis is y.
float torus(const vec4& p, float majorRadius, float minorRadius)
{
    const float ring = std::sqrt(p.x * p.x + p.y * p.y) - majorRadius;
    return std::sqrt(ring * ring + p.z * p.z) - minorRadius;
}

float capsule(const vec4& p, const vec4& a, const vec4& b, float radius)
{
    const vec4 pa = p - a, ba = b - a;
    const float lengthSquared = dot3(ba, ba);
    // A capsule of zero length is a sphere around a.
    const float h = lengthSquared > 0.0f ? std::clamp(dot3(pa, ba) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    return length3(pa - ba * h) - radius;
}

float cylinder(const vec4& p, float halfHeight, float radius)
{
    // Reduces the solid to a rectangle in radius and height, then combines the two excesses as box
    // does.
    const float dx = std::sqrt(p.x * p.x + p.z * p.z) - radius, dy = std::fabs(p.y) - halfHeight;
    const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
    return std::min(std::max(dx, dy), 0.0f) + std::sqrt(ox * ox + oy * oy);
}

} // namespace sdf

// ---- ray-shape tests ----

RayHit raySphereIntersection(const vec4& origin, const vec4& direction, const vec4& centre, float radius)
{
    const vec4 oc = origin - centre;
    const float a = dot3(direction, direction), b = 2 * dot3(direction, oc), c = dot3(oc, oc) - radius * radius;
    const float discriminant = b * b - 4 * a * c;
    if (discriminant < 0.0f || a == 0.0f)
        return {};
    const float t0 = (-b - std::sqrt(discriminant)) / (2 * a);
    if (t0 >= 0.0f)
        return {true, t0};
    // The entry is behind the origin; an exit ahead means the origin is inside, otherwise the
    // whole sphere lies behind.
    if ((std::sqrt(discriminant) - b) / (2 * a) >= 0.0f)
        return {true, 0.0f};
    return {};
}

// Intersects the parameter ranges in which the ray is between the cube's opposite faces. From x =
// -3 along +x, an edge of 2 around the origin gives 2..4 and the entry 2.
RayHit rayCubeIntersection(const vec4& origin, const vec4& direction, const vec4& centre, float edgeLength)
{
    const float h = edgeLength / 2;
    float tmin = -INFINITY, tmax = INFINITY;
    for (int a = 0; a < 3; ++a) {
        const float lo = centre[a] - h, hi = centre[a] + h;
        float t0, t1;
        // Handled apart because dividing by zero could give NaN for an origin on a face.
        if (direction[a] == 0.0f) {
            if (origin[a] < lo || origin[a] > hi)
                return {};
            t0 = -INFINITY;
            t1 = INFINITY;
        } else {
            t0 = (lo - origin[a]) / direction[a];
            t1 = (hi - origin[a]) / direction[a];
            if (t0 > t1)
                std::swap(t0, t1);
        }
        if (tmin > t1 || t0 > tmax)
            return {};
        tmin = std::max(tmin, t0);
        tmax = std::min(tmax, t1);
    }
    if (tmin < 0.0f) {
        if (tmax < 0.0f)
            return {};
        return {true, 0.0f};
    }
    return {true, tmin};
}

// Finds the closest approach of the ray to the segment a-b and compares it with the radius. The
// returned t is that of the closest approach, not of the entry into the surface, and the ends
// behave like round caps.
RayHit rayCylinderIntersect(const vec4& origin, const vec4& direction, const vec4& a, const vec4& b, float radius)
{
    const vec4 w = origin - a, e = b - a;
    const float A = dot3(direction, direction), B = dot3(direction, e), C = dot3(e, e), D = dot3(direction, w),
                E = dot3(e, w);
    if (A == 0.0f)
        return {};
    // Zero for parallel lines; rounding could push it slightly below, hence the floor.
    const float den = std::max(A * C - B * B, 0.0f);
    auto clampU = [&]() { return C > 0.0f ? std::clamp(E / C, 0.0f, 1.0f) : 0.0f; };
    float s, u;
    if (den > 0.0f) {
        const float sN = B * E - C * D, uN = A * E - B * D;
        // The unbounded solution lies behind the origin. A ray that still approaches the nearer
        // end of the axis uses that end; otherwise its own origin is the closest point.
        if (sN < 0.0f) {
            if (uN <= 0.0f && D < 0.0f) {
                u = 0.0f;
                s = -D / A;
            } else if (uN > den && D - B < 0.0f) {
                u = 1.0f;
                s = (B - D) / A;
            } else {
                s = 0.0f;
                u = clampU();
            }
        } else if (uN < 0.0f) {
            u = 0.0f;
            s = -D / A;
        } else if (uN <= den) {
            u = uN / den;
            s = sN / den;
        } else {
            u = 1.0f;
            s = (B - D) / A;
        }
    } else if (B < 0.0f) {
        u = 0.0f;
        s = -D / A;
    } else {
        u = 1.0f;
        s = (B - D) / A;
    }
    // The ray has no points before its origin, so s is held at 0 and the axis point is chosen
    // again for the origin.
    if (s < 0.0f) {
        s = 0.0f;
        u = clampU();
    }
    const vec4 gap = (origin + direction * s) - (a + e * u);
    if (dot3(gap, gap) <= radius * radius)
        return {true, s};
    return {};
}

// Steps forward by the distance to the surface, which cannot jump past it while the direction is
// no longer than one unit. maximumDistance is compared with the sum of those steps, so it is a
// length for unit directions. A start inside the torus hits at 0.
RayHit rayTorusIntersection(vec4 origin, const vec4& direction, const vec4& centre, float maximumDistance,
                            float majorRadius, float minorRadius, float hitThreshold)
{
    if (!(maximumDistance > 0.0f))
        return {};
    const vec4 start = origin - centre;
    vec4 p = start;
    float travelled = 0.0f;
    const float directionLength = length3(direction);
    // Bounded: a step that does not move (zero direction) ends the trace.
    for (int step = 0; step < 100000 && travelled < maximumDistance; ++step) {
        const float d = sdf::torus(p, majorRadius, minorRadius);
        if (d < hitThreshold)
            return {true, directionLength > 0.0f ? length3(p - start) / directionLength : 0.0f};
        // Also ends the trace on NaN, or when a threshold of zero or less leaves a point on or
        // inside the surface without a hit.
        if (!(d > 0.0f) || directionLength == 0.0f)
            break;
        p = p + direction * d;
        travelled += d;
    }
    return {};
}

std::vector<vec4> cullPoints(const vec4* points, uint32_t count, float tolerance)
{
    std::vector<vec4> result;
    // Also keeps count - 1 below from wrapping for an empty input; a null pointer gives an empty
    // result.
    if (count <= 2 || !points) {
        result.assign(points, points + (points ? count : 0));
        return result;
    }
    // Ranges [first, last] still to simplify, processed left to right so the
    // kept points come out in order; each range emits its first point, and the
    // very last point is added at the end.
    struct Range {
        uint32_t first, last;
    };
    std::vector<Range> stack{{0, count - 1}};
    const float toleranceSquared = tolerance * tolerance;
    while (!stack.empty()) {
        const Range r = stack.back();
        stack.pop_back();
        const vec4 first = points[r.first];
        // Zero when both ends coincide, as in a closed stroke; the distances below are then
        // measured from that point.
        const vec4 direction = normalize3(points[r.last] - first);
        float farthest = -1.0f;
        uint32_t k = r.first;
        for (uint32_t i = r.first + 1; i < r.last; ++i) {
            const vec4 v = points[i] - first;
            const vec4 off = v - direction * dot3(v, direction);
            const float d = dot3(off, off);
            // Starting from -1 lets a point on the line count too, so k lies strictly inside the
            // range and both halves are shorter than the whole.
            if (d > farthest) {
                farthest = d;
                k = i;
            }
        }
        if (r.last - r.first >= 2 && farthest > toleranceSquared) {
            // The right part goes on first so that the left part is taken next. For (0, 0), (1,
            // 1), (2, 0) and tolerance 0.5, the squared distance 1 exceeds 0.25 and all three
            // points stay; a point exactly at the tolerance is dropped.
            stack.push_back({k, r.last});
            stack.push_back({r.first, k});
        } else {
            result.push_back(first);
        }
    }
    result.push_back(points[count - 1]);
    return result;
}

} // namespace qorv::GeomUtil
