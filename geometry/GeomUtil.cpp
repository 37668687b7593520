/*
 * Answers distance, intersection, clipping and barycentric queries on points, segments, rays,
 * planes, boxes, triangles and circles. The functions keep no state between calls; results come
 * back as return values or through reference parameters. Simple queries serve as steps of larger
 * ones: the triangle distance uses the inside test, the segment distance and the barycentric
 * conversion, and triangle clipping uses the ray-segment distance. Failure is reported as false or
 * as a negative number, depending on the function, and degenerate input is mostly caught by small
 * thresholds before a division.
 */
#include "geometry/GeomUtil.h"
#include "geometry/Vec4Math.h"

#include <algorithm>
#include <cmath>

namespace qorv::GeomUtil {

namespace {

using namespace geom;

vec3 xyz(const vec4& v) { return {v.x, v.y, v.z}; }
vec3 xyz(const float* p) { return {p[0], p[1], p[2]}; }
// The z component of the 3D cross product: positive when b lies counterclockwise from a, and twice
// the signed area of the triangle they span.
float cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

} // namespace

// Both this and min3 set w to 0, so the w of the inputs is lost.
vec4 max3(const vec4& a, const vec4& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0}; }
vec4 min3(const vec4& a, const vec4& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0}; }

// Projects p onto the line through a and b, then clamps to the segment. On return t is the clamped
// position, 0 at a and 1 at b, so a + (b - a) * t is the nearest point.
float pointSegmentDistance(const vec4& p, const vec4& a, const vec4& b, float& t)
{
    const vec4 ab = b - a;
    const float lengthSquared = dot3(ab, ab);
    // A segment this short has no usable direction and would make the division below blow up. The
    // midpoint parameter is reported, with the distance to a.
    if (lengthSquared < 1e-9f) {
        t = 0.5f;
        return length3(a - p);
    }
    if (dot3(a - p, a - p) < 1e-9f) {
        t = 0.0f;
        return length3(a - p);
    }
    const float s = dot3(p - a, ab) / lengthSquared;
    if (s >= 1.0f) {
        t = 1.0f;
        return length3(b - p);
    }
    if (s <= 0.0f) {
        t = 0.0f;
        return length3(a - p);
    }
    t = s;
    return length3(a + ab * s - p);
}

// Minimises the distance between the two infinite lines, then clamps each parameter to 0..1.
// Numerators and denominators stay separate (sN/sD on the first segment, tN/tD on the second) so
// that range checks need no division. Either output pointer may be null.
float closestSegmentApproach(const vec4& p0, const vec4& p1, const vec4& q0, const vec4& q1, vec4* onFirst,
                             vec4* onSecond)
{
    const vec4 u = p1 - p0, v = q1 - q0, w = p0 - q0;
    const float a = dot3(u, u), b = dot3(u, v), c = dot3(v, v), d = dot3(u, w), e = dot3(v, w);
    const float D = a * c - b * b;
    float sN, sD, tN, tD;
    // D is the squared sine of the angle between the segments times both squared lengths, so it
    // vanishes for parallel ones. Any start on the first segment is then equally good; s = 0 is
    // taken and t follows from it.
    if (D < 1e-12f) {
        sN = 0.0f;
        sD = 1.0f;
        tN = e;
        tD = c;
    } else {
        sD = tD = D;
        sN = b * e - c * d;
        tN = a * e - b * d;
        // Once s is clamped to an end, the old t is no longer the best one, so it is solved again
        // for that end: e / c for s = 0, (e + b) / c for s = 1.
        if (sN < 0.0f) {
            sN = 0.0f;
            tN = e;
            tD = c;
        } else if (sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }
    // Clamping t likewise invalidates s. With t = 0 the best s is -d / a, and with t = 1 it is (b
    // - d) / a, each limited to 0..1 by comparing the numerator with 0 and a.
    if (tN < 0.0f) {
        tN = 0.0f;
        if (-d < 0.0f)
            sN = 0.0f;
        else if (-d > a)
            sN = sD;
        else {
            sN = -d;
            sD = a;
        }
    } else if (tN > tD) {
        tN = tD;
        const float k = b - d;
        if (k < 0.0f)
            sN = 0.0f;
        else if (k > a)
            sN = sD;
        else {
            sN = k;
            sD = a;
        }
    }
    // Zero-length segments leave a zero denominator: their parameter is 0.
    const float sc = std::fabs(sN) < 1e-12f || sD == 0.0f ? 0.0f : sN / sD;
    const float tc = std::fabs(tN) < 1e-12f || tD == 0.0f ? 0.0f : tN / tD;
    if (onFirst)
        *onFirst = p0 + u * sc;
    if (onSecond)
        *onSecond = q0 + v * tc;
    return length3(w + u * sc - v * tc);
}

bool segmentIntersect2D(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& x,
                        float& y)
{
    // Disjoint bounding boxes rule out a crossing cheaply. The parallel case below also relies on
    // this test, since it compares only x ranges itself.
    if (std::max(x1, x2) < std::min(x3, x4) || std::max(x3, x4) < std::min(x1, x2) ||
        std::max(y1, y2) < std::min(y3, y4) || std::max(y3, y4) < std::min(y1, y2))
        return false;
    const float D = (x2 - x1) * (y4 - y3) - (x4 - x3) * (y2 - y1);
    if (std::fabs(D) >= 1e-9f) {
        // t runs along the first segment and u along the second; both must lie in 0..1, ends
        // included. For (0,0)-(2,2) and (0,2)-(2,0), D is -8 and both come to 0.5, giving (1,1).
        const float t = ((x3 - x1) * (y4 - y3) - (x4 - x3) * (y3 - y1)) / D;
        const float u = ((x3 - x1) * (y2 - y1) - (x2 - x1) * (y3 - y1)) / D;
        if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f)
            return false;
        x = x1 + t * (x2 - x1);
        y = y1 + t * (y2 - y1);
        return true;
    }
    // The segments are parallel here. A nonzero cross product between the first direction and the
    // offset to the second segment means they lie on different lines.
    if (std::fabs((x3 - x1) * (y2 - y1) - (x2 - x1) * (y3 - y1)) >= 1e-9f)
        return false;
    auto between = [](float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); };
    if (between(x1, x3, x4)) {
        x = x1;
        y = y1;
    } else if (between(x3, x1, x2)) {
        x = x3;
        y = y3;
    } else if (between(x2, x3, x4)) {
        x = x2;
        y = y2;
    } else {
        return false;
    }
    return true;
}

bool segmentIntersect2D(const vec4& a0, const vec4& a1, const vec4& b0, const vec4& b1, vec4& out)
{
    return segmentIntersect2D(a0.x, a0.y, a1.x, a1.y, b0.x, b0.y, b1.x, b1.y, out.x, out.y);
}

bool trianglesIntersect2D(const vec2& a0, const vec2& a1, const vec2& a2, const vec2& b0, const vec2& b1,
                          const vec2& b2)
{
    const vec2 A[3] = {a0, a1, a2};
    const vec2 B[3] = {b0, b1, b2};
    auto side = [](const vec2& p, const vec2& q, const vec2& r) {
        return cross2(q.x - p.x, q.y - p.y, r.x - p.x, r.y - p.y);
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const vec2 &p = A[i], &q = A[(i + 1) % 3], &r = B[j], &s = B[(j + 1) % 3];
            // Strict signs demand a proper crossing: each edge must have the other's ends on
            // opposite sides. Edges that merely touch give a zero product and do not count.
            if (side(p, q, r) * side(p, q, s) < 0.0f && side(r, s, p) * side(r, s, q) < 0.0f)
                return true;
        }
    }
    // Accepts either winding by requiring three equal strict signs. Without a crossing edge, one
    // triangle can still contain the other, so one corner of each is tested against the other
    // triangle.
    auto inside = [&](const vec2& p, const vec2* T) {
        const float c0 = side(T[0], T[1], p), c1 = side(T[1], T[2], p), c2 = side(T[2], T[0], p);
        return (c0 > 0 && c1 > 0 && c2 > 0) || (c0 < 0 && c1 < 0 && c2 < 0);
    };
    return inside(a0, B) || inside(b0, A);
}

// Returns the hit's fraction along a-b, not the ray parameter. With a = (0,0,0), b = (4,0,0),
// origin (1,2,0) and direction (0,-1,0), the ray meets the line at (1,0,0) and the result is 0.25.
float raySegmentIntersectionTime(vec4 origin, vec4 direction, vec4 a, vec4 b)
{
    const vec4 e = b - a;
    // The double cross product leaves the part of origin - a perpendicular to the segment, so n
    // points from the segment's line towards the origin. A ray must therefore run against n, which
    // makes den positive.
    const vec4 n = normalize3(cross3(cross3(e, origin - a), e));
    const float den = -dot3(n, direction);
    if (den < 0.001f)
        return -1.0f;
    const float t = dot3(n, origin - a) / den;
    const vec4 P = origin + direction * t;
    const float lengthSquared = dot3(e, e);
    if (dot3(P - a, P - a) > lengthSquared || lengthSquared == 0.0f)
        return -1.0f;
    return dot3(P - a, e) / lengthSquared;
}

// Finds where a-b crosses the plane that holds the ray and is perpendicular to the plane of origin
// and segment. The result is measured by projection on direction, so it is a length only if
// direction has unit length, and it is negative for crossings behind the origin.
float raySegmentIntersectionDistance(const vec4& origin, const vec4& direction, const vec4& a, const vec4& b)
{
    const vec4 e = b - a;
    const vec4 m = normalize3(cross3(cross3(e, origin - a), direction));
    const float sA = dot3(m, origin - a), sB = dot3(m, origin - b);
    if (sA * sB > 0.0f)
        return -1.0f;
    const float sum = std::fabs(sA) + std::fabs(sB);
    // The end distances split the segment in proportion. With ends 1 and 3 away on opposite sides,
    // f is 0.25, a quarter of the way from a to b.
    const float f = sum != 0.0f ? std::fabs(sA) / sum : 0.0f;
    const vec4 Q = a + e * f;
    return dot3(Q - origin, direction);
}

float raySegmentIntersectionDistanceAlongRay(vec4 origin, vec4 direction, vec4 a, vec4 b)
{
    return raySegmentIntersectionDistance(origin, direction, a, b);
}

// Both faces of the plane count, as only the size of den is tested. On a miss, whether parallel or
// behind the origin, t is left at 0.
bool rayPlaneIntersect(const vec4& origin, const vec4& direction, const vec4& normal, const vec4& point, float& t)
{
    t = 0.0f;
    const float den = dot3(normal, direction);
    if (std::fabs(den) <= 1e-6f)
        return false;
    const float s = dot3(normal, point - origin) / den;
    if (s < 0.0f)
        return false;
    t = s;
    return true;
}

bool rayPlaneIntersect(vec4& hit, const vec4& origin, const vec4& direction, const vec4& normal, const vec4& point)
{
    float t;
    if (!rayPlaneIntersect(origin, direction, normal, point, t))
        return false;
    hit = origin + direction * t;
    hit.w = 1.0f;
    return true;
}

// On each axis where the origin lies outside, the box face nearest to it is a candidate. The ray
// can enter only through the candidate it reaches last, so only that one needs checking against
// the other two axes.
bool rayAABBIntersect(const float* minimum, const float* maximum, const vec4& origin, const vec4& direction,
                      vec4& hit)
{
    bool inside = true;
    float candidate[3];
    bool outside[3];
    for (int a = 0; a < 3; ++a) {
        outside[a] = true;
        if (origin[a] < minimum[a])
            candidate[a] = minimum[a];
        else if (origin[a] > maximum[a])
            candidate[a] = maximum[a];
        else {
            candidate[a] = 0.0f;
            outside[a] = false;
        }
        inside = inside && !outside[a];
    }
    if (inside) {
        hit = origin;
        return true;
    }
    double distance[3];
    // -1 marks axes that offer no entry face: the origin is already between the faces, or the ray
    // runs parallel to them. In the parallel case the range check further down rejects the ray if
    // another axis was chosen.
    for (int a = 0; a < 3; ++a)
        distance[a] = outside[a] && direction[a] != 0.0f
                          ? ((double)candidate[a] - (double)origin[a]) / (double)direction[a]
                          : -1.0;
    int plane = 0;
    for (int a = 1; a < 3; ++a)
        if (distance[a] > distance[plane])
            plane = a;
    if (distance[plane] < 0.0)
        return false;
    float coordinates[3];
    for (int a = 0; a < 3; ++a) {
        if (a == plane) {
            // The face value is copied rather than computed, so rounding cannot move the hit off
            // the face.
            coordinates[a] = candidate[a];
            continue;
        }
        coordinates[a] = (float)((double)origin[a] + distance[plane] * (double)direction[a]);
        if (coordinates[a] < minimum[a] || coordinates[a] > maximum[a])
            return false;
    }
    hit.x = coordinates[0];
    hit.y = coordinates[1];
    hit.z = coordinates[2];
    return true;
}

// Treats both inputs as infinite lines: s and t are not clamped, so a nearest point may lie behind
// its origin. The directions need not have unit length.
void rayRayNearestPoints(const vec4& o1, const vec4& d1, const vec4& o2, const vec4& d2, vec4& onFirst,
                         vec4& onSecond)
{
    const vec4 w = o2 - o1;
    const float a = dot3(d1, d1), b = dot3(d1, d2), c = dot3(d2, d2), d = dot3(d1, w), e = dot3(d2, w);
    const float den = a * c - b * b;
    float s, t;
    // Parallel lines have no unique nearest pair, so the first origin is kept and projected onto
    // the second line. The self-comparison also sends NaN here.
    if (den == 0.0f || den != den) {
        s = 0.0f;
        t = c != 0.0f ? -e / c : 0.0f;
    } else {
        s = (c * d - b * e) / den;
        t = (b * d - a * e) / den;
    }
    onFirst = o1 + d1 * s;
    onSecond = o2 + d2 * t;
}

// The plane meets the box when corners lie on both sides of it or one lies exactly on it, so mere
// contact counts.
bool planeAABBIntersect(const float* minimum, const float* maximum, const vec4& planePoint, const vec4& normal)
{
    if (!minimum || !maximum)
        return false;
    bool positive = false, negative = false;
    for (int ix = 0; ix < 2; ++ix) {
        for (int iy = 0; iy < 2; ++iy) {
            for (int iz = 0; iz < 2; ++iz) {
                const vec4 corner(ix ? maximum[0] : minimum[0], iy ? maximum[1] : minimum[1],
                                  iz ? maximum[2] : minimum[2], 0.0f);
                const float D = dot3(normal, corner - planePoint);
                if (D == 0.0f)
                    return true;
                (D > 0.0f ? positive : negative) = true;
                if (positive && negative)
                    return true;
            }
        }
    }
    return false;
}

bool planeSegmentIntersection(const vec4& a, const vec4& b, const vec4& planePoint, const vec4& normal, vec4& hit)
{
    const float Da = dot3(normal, a - planePoint);
    // An end within the threshold is returned as it stands. This also guarantees that the division
    // below never sees two zero distances.
    if (std::fabs(Da) < 1e-6f) {
        hit = a;
        return true;
    }
    const float Db = dot3(normal, b - planePoint);
    if (std::fabs(Db) < 1e-6f) {
        hit = b;
        return true;
    }
    if (Da * Db > 0.0f)
        return false;
    // Each end is weighted by the other's distance: with Da = 1 and Db = -3 the hit is (b + 3a) /
    // 4, a quarter of the way from a.
    hit = (b * std::fabs(Da) + a * std::fabs(Db)) / (std::fabs(Da) + std::fabs(Db));
    return true;
}

bool trianglePlaneIntersection(const vec4& a, const vec4& b, const vec4& c, const vec4& planePoint,
                               const vec4& normal, vec4& end0, vec4& end1)
{
    const float da = dot3(normal, a - planePoint), db = dot3(normal, b - planePoint),
                dc = dot3(normal, c - planePoint);
    // Zero counts as the positive side, so a triangle touching the plane from above is no
    // intersection. One touching it with a corner from below passes, and both ends then fall on
    // that corner.
    if ((da < 0 && db < 0 && dc < 0) || (da >= 0 && db >= 0 && dc >= 0))
        return false;
    vec4 i1, i2, i3;
    const bool h1 = planeSegmentIntersection(a, b, planePoint, normal, i1);
    const bool h2 = planeSegmentIntersection(b, c, planePoint, normal, i2);
    const bool h3 = planeSegmentIntersection(c, a, planePoint, normal, i3);
    const int hits = h1 + h2 + h3;
    if (hits < 2)
        return false;
    if (hits == 2) {
        end0 = h1 ? i1 : i2;
        end1 = h3 ? i3 : i2;
        return true;
    }
    // Three hits arise when the plane passes through or very near a corner, which is then reported
    // by both of its edges. Taking the pair farthest apart drops the duplicate.
    const float d12 = length3(i1 - i2), d23 = length3(i2 - i3), d31 = length3(i3 - i1);
    if (d12 >= d23 && d12 >= d31) {
        end0 = i1;
        end1 = i2;
    } else if (d23 < d31) {
        end0 = i1;
        end1 = i3;
    } else {
        end0 = i2;
        end1 = i3;
    }
    return true;
}

void posToBarycentric(const vec4& p, const float* a, const float* b, const float* c, vec4& out)
{
    const vec3 A = xyz(a), e1 = xyz(b) - A, e2 = xyz(c) - A, n = cross(e1, e2), r = xyz(p) - A;
    // n2 is perpendicular to both e2 and the triangle normal, so dotting with it removes the e2
    // share and any height above the plane; n1 does the same for e1. A point off the plane thus
    // gets the weights of its projection.
    const vec3 n2 = cross(n, e2), n1 = cross(n, e1);
    const float du = dot(e1, n2), dv = dot(e2, n1);
    // A triangle without area, or NaN input, yields full weight on the first corner. out.w is not
    // written on any path.
    if (du == 0.0f || dv == 0.0f || du != du || dv != dv) {
        out.x = 1.0f;
        out.y = out.z = 0.0f;
        return;
    }
    const float u = dot(r, n2) / du, v = dot(r, n1) / dv;
    out.x = 1.0f - u - v;
    out.y = u;
    out.z = v;
}

void posToBarycentric(const vec4& p, const vec4& a, const vec4& b, const vec4& c, vec4& out)
{
    posToBarycentric(p, &a.x, &b.x, &c.x, out);
}

vec4 posToBarycentric(const vec4& p, const vec4& a, const vec4& b, const vec4& c)
{
    vec4 out;
    posToBarycentric(p, &a.x, &b.x, &c.x, out);
    return out;
}

vec4 posToBarycentric(const vec4& p, const float* a, const float* b, const float* c)
{
    vec4 out;
    posToBarycentric(p, a, b, c, out);
    return out;
}

bool checkBarycentric(const vec4&, float) { return true; }

vec4 barycentricToPos(const vec4& k, const vec4& a, const vec4& b, const vec4& c)
{
    return a * k.x + b * k.y + c * k.z;
}

vec4 uvToBarycentric(const vec4& uv, const vec4& a, const vec4& b, const vec4& c)
{
    // Each weight is the signed area opposite a corner over the whole, so winding cancels out and
    // points outside get a negative weight. For (0,0), (4,0), (0,4) and uv (1,1) the areas 8, 4, 4
    // over 16 give 0.5, 0.25, 0.25.
    const float area = cross2(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
    if (area == 0.0f || area != area)
        return {1, 0, 0, 0};
    return {cross2(b.x - uv.x, b.y - uv.y, c.x - uv.x, c.y - uv.y) / area,
            cross2(c.x - uv.x, c.y - uv.y, a.x - uv.x, a.y - uv.y) / area,
            cross2(a.x - uv.x, a.y - uv.y, b.x - uv.x, b.y - uv.y) / area, 0};
}

bool pointInsideTri(const vec4& p, const vec4& a, const vec4& b, const vec4& c, const vec4& normal)
{
    const float sAB = dot3(normal, cross3(b - a, p - a));
    const float sBC = dot3(normal, cross3(c - b, p - b));
    const float sCA = dot3(normal, cross3(a - c, p - c));
    // Zero counts as not negative, so a point on an edge is inside only when normal agrees with
    // the winding a, b, c. Height along the normal has no effect on the signs.
    const bool nAB = sAB < 0, nBC = sBC < 0, nCA = sCA < 0;
    return nAB == nBC && nBC == nCA;
}

bool pointIsInsideTri(const vec4& p, const vec4& a, const vec4& b, const vec4& c)
{
    return pointInsideTri(p, a, b, c, normalize3(cross3(b - a, c - b)));
}

// Measures to the plane if the projection falls inside the triangle, otherwise to the nearest
// edge. When the result exceeds maximumDistance, barycentric has not been written, so callers must
// compare the two before using it.
float getPointTriDistance(const vec4& p, const vec4& a, const vec4& b, const vec4& c, vec4& barycentric,
                          float maximumDistance)
{
    const vec4 n = normalize3(cross3(b - a, c - b));
    const float d = dot3(n, p - b);
    // The plane distance never exceeds the true distance, so this exit is sound, but the value
    // returned is then only a lower bound.
    if (std::fabs(d) > maximumDistance)
        return std::fabs(d);
    const vec4 q = p - n * d;
    if (pointInsideTri(q, a, b, c, n)) {
        vec4 k = posToBarycentric(q, a, b, c);
        barycentric.x = k.x;
        barycentric.y = k.y;
        barycentric.z = k.z;
        return std::fabs(d);
    }
    float t0, t1, t2;
    const float d0 = pointSegmentDistance(p, a, b, t0);
    const float d1 = pointSegmentDistance(p, b, c, t1);
    const float d2 = pointSegmentDistance(p, c, a, t2);
    vec4 nearest;
    if (d0 <= d1 && d0 <= d2)
        nearest = a + (b - a) * t0;
    else if (d1 <= d2)
        nearest = b + (c - b) * t1;
    else
        nearest = c + (a - c) * t2;
    const float distance = length3(nearest - p);
    if (distance > maximumDistance)
        return distance;
    const vec4 k = posToBarycentric(nearest, a, b, c);
    barycentric.x = k.x;
    barycentric.y = k.y;
    barycentric.z = k.z;
    return distance;
}

bool clipToTri(vec4& p0, vec4& p1, vec4 normal, const vec4* t)
{
    // Both ends are first projected onto the triangle's plane, which needs a unit normal. They
    // stay projected even when the function returns false.
    p0 = p0 + normal * dot3(normal, t[0] - p0);
    p1 = p1 + normal * dot3(normal, t[0] - p1);
    const float L = length3(p1 - p0);
    const vec4 dir = (p1 - p0) / std::max(L, 1e-6f);
    float d[3] = {raySegmentIntersectionDistance(p0, dir, t[0], t[1]),
                  raySegmentIntersectionDistance(p0, dir, t[1], t[2]),
                  raySegmentIntersectionDistance(p0, dir, t[2], t[0])};
    bool counts[3];
    int counted = 0;
    for (int i = 0; i < 3; ++i) {
        counts[i] = d[i] > 0.0f && d[i] < L;
        counted += counts[i];
    }
    const vec4 start = p0;
    // The segment passes right through. Crossings at 3 and 7 with a miss of -1 and L = 10 sort to
    // -1, 3, 7, so the upper two bound the kept part.
    if (counted >= 2) {
        float s[3] = {d[0], d[1], d[2]};
        std::sort(s, s + 3);
        float entry, exit;
        if (s[2] < L) {
            entry = s[1];
            exit = s[2];
        } else {
            entry = s[0];
            exit = s[1];
        }
        p1 = start + dir * exit;
        p0 = start + dir * entry;
        return true;
    }
    if (counted == 1) {
        const float s = counts[1] ? d[1] : counts[2] ? d[2] : d[0];
        // With a single crossing one end is inside. The outside end is the one moved to the
        // crossing.
        if (!pointInsideTri(p0, t[0], t[1], t[2], normal))
            p0 = start + dir * s;
        else
            p1 = start + dir * s;
        return true;
    }
    // No edge is crossed, so the ends lie on the same side of the outline and testing one is
    // enough.
    return pointInsideTri(p0, t[0], t[1], t[2], normal);
}

bool clipToTri(vec4& p0, vec4& p1, const vec4* t)
{
    return clipToTri(p0, p1, normalize3(cross3(t[1] - t[0], t[2] - t[1])), t);
}

bool clipToRect2D(vec4& p0, vec4& p1, const vec4& rectangle)
{
    // NaN differs from itself, and any NaN component rejects the segment. The casts give all the
    // list entries one pointer type, as type deduction requires.
    for (const vec4* v : {(const vec4*)&p0, (const vec4*)&p1, &rectangle})
        for (int i = 0; i < 4; ++i)
            if ((*v)[i] != (*v)[i])
                return false;
    const float minX = std::min(rectangle.x, rectangle.z), maxX = std::max(rectangle.x, rectangle.z);
    const float minY = std::min(rectangle.y, rectangle.w), maxY = std::max(rectangle.y, rectangle.w);
    auto inside = [&](const vec4& p) { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; };
    const bool in0 = inside(p0), in1 = inside(p1);
    if (in0 && in1)
        return true;
    const float L = length3(p1 - p0);
    if (L < 1e-8f)
        return in0 || in1;
    const float dx = (p1.x - p0.x) / L, dy = (p1.y - p0.y) / L;
    const float width = maxX - minX, height = maxY - minY;
    float hits[4];
    int count = 0;
    auto tryX = [&](float x) {
        if (dx == 0.0f)
            return;
        const float s = (x - p0.x) / dx;
        const float y = p0.y + s * dy;
        // The hit must also lie within the edge's extent. A rectangle of zero height would divide
        // by zero, so there only an exact match in y passes.
        const float f = height > 0.0f ? (y - minY) / height : (y == minY ? 0.0f : -1.0f);
        if (s >= 0.0f && s <= L && f >= 0.0f && f <= 1.0f)
            hits[count++] = s;
    };
    auto tryY = [&](float y) {
        if (dy == 0.0f)
            return;
        const float s = (y - p0.y) / dy;
        const float x = p0.x + s * dx;
        const float f = width > 0.0f ? (x - minX) / width : (x == minX ? 0.0f : -1.0f);
        if (s >= 0.0f && s <= L && f >= 0.0f && f <= 1.0f)
            hits[count++] = s;
    };
    tryX(minX);
    tryX(maxX);
    tryY(minY);
    tryY(maxY);
    if (count == 0)
        return false;
    // A line through a corner hits two edges at the same place, so the hits may repeat; the
    // smallest and largest still mark entry and exit.
    float first = hits[0], last = hits[0];
    for (int i = 1; i < count; ++i) {
        first = std::min(first, hits[i]);
        last = std::max(last, hits[i]);
    }
    // Copies are needed because p0 is overwritten before p1 is computed. z and w are interpolated
    // too: clipping (-5,5)-(15,5) to 0..10 gives s = 5 and 15 of 20, hence fractions 0.25 and
    // 0.75.
    const vec4 a = p0, b = p1;
    auto at = [&](float s) {
        const float f = s / L;
        return vec4(a.x + dx * s, a.y + dy * s, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f);
    };
    if (in0) {
        p1 = at(last); // the inside end stays; the outside end moves to where the segment leaves
        return true;
    }
    if (in1) {
        p0 = at(first);
        return true;
    }
    p0 = at(first);
    p1 = at(last);
    return true;
}

float circleFrom3Points(const vec4& a, const vec4& b, const vec4& c, vec4& centre)
{
    const float ab = length3(b - a), bc = length3(c - b), ca = length3(a - c);
    if (ab < 1e-6f || bc < 1e-6f || ca < 1e-6f)
        return -1.0f;
    const vec4 d1 = (b - a) / ab, d2 = (a - c) / ca;
    // Nearly collinear points would put the centre extremely far away. Every -1 return leaves
    // centre untouched.
    if (std::fabs(dot3(d1, d2)) > 0.9999f)
        return -1.0f;
    const vec4 n = normalize3(cross3(d2, d1));
    const vec4 q = normalize3(cross3(n, d2));
    const vec4 m1 = (a + b) / 2.0f, m2 = (a + c) / 2.0f;
    // Starts at the midpoint of a-c and moves along its bisector q until the bisector of a-b is
    // met. For (0,0), (2,0), (0,2) the step is 1 from (0,1), giving centre (1,1).
    vec4 result = m2 + q * (dot3(m1 - m2, d1) / dot3(d1, q));
    result.w = (a.w + c.w) / 2.0f;
    // Written before the radius is measured from a, so centre must not refer to the same object as
    // a.
    centre = result;
    return length3(result - a);
}

// Splits the offset into height h along the unit normal and in-plane distance r. A point 5 from
// the axis and 4 above a circle of radius 2 gives 3 * 3 + 4 * 4 = 25.
float pointCircleDistanceSquared(const vec4& point, const vec4& centre, const vec4& normal, float radius)
{
    const vec4 d = centre - point;
    const float h = dot3(normal, d);
    const float r = length3(d - normal * h);
    return (r - radius) * (r - radius) + h * h;
}

} // namespace qorv::GeomUtil
