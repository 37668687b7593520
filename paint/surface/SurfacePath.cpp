/*
 * Looks up, edits and measures a polyline whose points each carry a distance, a direction and a
 * triangle. Look-ups by fraction go through locate, which turns t into a segment and a local
 * parameter; the two ends of that segment are then blended. This relies on distances that start at
 * zero and do not fall, so after points are moved populateDistanceValues has to run before a
 * look-up by t. Culling recurses through cullSpan and then refreshes directions. The three
 * handedness methods feed their own choice of normals to one shared walk, pathTurning.
 */
#include "paint/surface/SurfacePath.h"

#include "paint/surface/SurfaceTriangle.h"

#include "geometry/GeomUtil.h"
#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qorv {

using geom::cross3;
using geom::dot3;
using geom::length3;
using geom::normalize3;

namespace {

// x, y, z normalised; w the plain difference.
vec4 pathUnitDiff(const vec4& from, const vec4& to)
{
    const vec4 d = to - from;
    const float l = length3(d);
    // Coincident points get a scale of 1, which leaves x, y and z at zero instead of dividing by
    // zero.
    const float s = l != 0.0f ? 1.0f / l : 1.0f;
    return {d.x * s, d.y * s, d.z * s, d.w};
}

vec4 pathNormalizeXYZ(const vec4& v)
{
    const float l = length3(v);
    return l != 0.0f ? vec4(v.x / l, v.y / l, v.z / l, v.w) : v;
}

// Falls back to a default vec4 when the triangle cannot be read; the caller gets no other sign of
// the failure.
vec4 pathFaceNormal(const Mesh* mesh, uint64_t triangle)
{
    vec4 corners[3], normal;
    return readSurfaceTriangle(mesh, triangle, corners, normal) ? normal : vec4();
}

} // namespace

SurfaceTracePoint SurfaceTracePoint::lerpWith(const SurfaceTracePoint& other, float t) const
{
    SurfaceTracePoint r;
    r.pos = pos * (1.0f - t) + other.pos * t;
    // Blending unit vectors shortens them: halfway between +x and +y is (0.5, 0.5, 0), about 0.71
    // long, so the length is restored. Opposite vectors cancel at t = 0.5, and the zero result
    // passes through unscaled.
    r.normal = pathNormalizeXYZ(normal * (1.0f - t) + other.normal * t);
    r.dir = pathNormalizeXYZ(dir * (1.0f - t) + other.dir * t);
    // A segment lies on the triangle named by its later end, so a point inside it takes that one.
    r.tri = other.tri;
    r.dist = dist * (1.0f - t) + other.dist * t;
    r.aux = aux * (1.0f - t) + other.aux * t;
    return r;
}

// True means i and f are set and point is untouched. False means point holds the whole answer and
// i and f are untouched, so callers must test the result before indexing points[i + 1].
bool SurfacePath::locate(float t, size_t& i, float& f, SurfaceTracePoint& point) const
{
    if (points.empty()) {
        point = SurfaceTracePoint();
        return false;
    }
    if (points.size() == 1 || t <= 0.0f) {
        point = points.front();
        return false;
    }
    if (t >= 1.0f) {
        point = points.back();
        return false;
    }
    // With distances 0, 1, 4 and t = 0.5, d is 2; the first segment end at or beyond it is 4, so i
    // = 1 and f = (2 - 1) / 3.
    const float d = t * points.back().dist;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        if (d <= points[k + 1].dist) {
            // A segment without length would make the division below 0 / 0, so its start point is
            // the answer. A path whose points all coincide ends here on its first segment.
            if (points[k].dist >= points[k + 1].dist) {
                point = points[k];
                return false;
            }
            i = k;
            f = (d - points[k].dist) / (points[k + 1].dist - points[k].dist);
            return true;
        }
    }
    // Reached when no segment end compares as at or beyond d, for example with a NaN t, which
    // fails each comparison above.
    point = points.back();
    return false;
}

vec4 SurfacePath::getPosAtT(float t) const
{
    size_t i = 0;
    float f = 0;
    SurfaceTracePoint end;
    if (!locate(t, i, f, end))
        return end.pos;
    return points[i].pos * (1.0f - f) + points[i + 1].pos * f;
}

SurfaceTracePoint SurfacePath::getDataAtT(float t, bool keepNormal) const
{
    size_t i = 0;
    float f = 0;
    SurfaceTracePoint end;
    if (!locate(t, i, f, end))
        return end;
    SurfaceTracePoint r = points[i].lerpWith(points[i + 1], f);
    // Swaps the blended normal for the later end's, matching the triangle that lerpWith reports.
    // The end points returned above keep their own normal whatever the flag says.
    if (!keepNormal)
        r.normal = points[i + 1].normal;
    return r;
}

SurfaceTracePoint SurfacePath::findClosestApproachToPoint(const vec4& point, float maxDist) const
{
    if (points.empty())
        return SurfaceTracePoint();
    if (points.size() == 1)
        return points.front();
    size_t bestSegment = 0;
    float bestT = 0.0f;
    const bool found = nearestSegment(
        maxDist,
        [&](size_t k, float& t) { return GeomUtil::pointSegmentDistance(point, points[k].pos, points[k + 1].pos, t); },
        bestSegment, bestT);
    // nearestSegment starts its best at 1e8, so a path with no segment nearer than that falls back
    // to its first point.
    if (!found)
        return points.front();
    return points[bestSegment].lerpWith(points[bestSegment + 1], bestT);
}

void SurfacePath::reverse(bool shiftTris)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    const float d0 = points.front().dist, dLast = points.back().dist;
    // Runs from the end down because each point needs the old direction of the point before it:
    // after the flip, point k travels back along the segment that left k - 1. Distances are
    // mirrored, so 0, 1, 2, 4 becomes 0, 2, 3, 4 once the order is reversed.
    for (size_t k = n - 1; k >= 1; --k) {
        points[k].dist = d0 + (dLast - points[k].dist);
        points[k].dir = -points[k - 1].dir;
    }
    // The old first point becomes the last one. It has no next point, so it takes the flipped
    // direction of the segment that now arrives at it.
    points[0].dist = dLast;
    points[0].dir = -points[0].dir;
    std::reverse(points.begin(), points.end());
    // Reversal leaves each point naming the triangle of the segment that leaves it, so the names
    // move one place along, again from the end so that none is overwritten before it is read.
    // Triangles 10, 11, 12, 13 reverse to 13, 12, 11, 10 and shift to 13, 13, 12, 11.
    if (shiftTris && n > 1)
        for (size_t k = n - 1; k >= 1; --k)
            points[k].tri = points[k - 1].tri;
}

bool SurfacePath::findIntersection(const SurfacePath& other, float& tThis, float& tOther) const
{
    const size_t n = points.size(), m = other.points.size();
    if (n < 2 || m < 2)
        return false;
    const float lengthThis = points.back().dist, lengthOther = other.points.back().dist;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < m; ++j) {
            if (other.points[j].tri != points[i].tri)
                continue;
            // A shared triangle only hints at a crossing nearby, so up to three segments around
            // each point are tried: i - 1 to i + 1, or 0 to 2 at the start. The cap at n - 2 keeps
            // a + 1 inside the path, and the early return for short paths keeps that subtraction
            // from wrapping.
            const size_t aFirst = i > 0 ? i - 1 : 0, bFirst = j > 0 ? j - 1 : 0;
            const size_t aLast = std::min(aFirst + 2, n - 2), bLast = std::min(bFirst + 2, m - 2);
            for (size_t a = aFirst; a <= aLast; ++a) {
                const SurfaceTracePoint& P = points[a];
                const SurfaceTracePoint& Q = points[a + 1];
                for (size_t b = bFirst; b <= bLast; ++b) {
                    const SurfaceTracePoint& R = other.points[b];
                    const SurfaceTracePoint& S = other.points[b + 1];
                    // Each test casts a ray along one segment against the other segment, so t1 is
                    // a fraction of P to Q and t2 a fraction of R to S. A ray runs on past its own
                    // segment's end, which is why both must hit.
                    const float t1 = GeomUtil::raySegmentIntersectionTime(R.pos, normalize3(S.pos - R.pos), P.pos, Q.pos);
                    const float t2 = GeomUtil::raySegmentIntersectionTime(P.pos, normalize3(Q.pos - P.pos), R.pos, S.pos);
                    if (t1 >= 0.0f && t2 >= 0.0f) {
                        tThis = ((1.0f - t1) * P.dist + t1 * Q.dist) / lengthThis;
                        tOther = ((1.0f - t2) * R.dist + t2 * S.dist) / lengthOther;
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

void SurfacePath::append(const SurfacePath& other, bool skipFirst)
{
    // Taken before the loop, since points.back() changes with each push. Other's distances are
    // shifted by this fixed amount, so they should start at zero for the join to be continuous.
    const float base = points.empty() ? 0.0f : points.back().dist;
    for (size_t k = skipFirst ? 1 : 0; k < other.points.size(); ++k) {
        points.push_back(other.points[k]);
        points.back().dist += base;
    }
    turnDegrees += other.turnDegrees;
}

float SurfacePath::populateDistanceValues(bool normalise)
{
    if (points.empty())
        return 0.0f;
    float total = 0.0f;
    points[0].dist = 0.0f;
    for (size_t k = 1; k < points.size(); ++k) {
        total += length3(points[k].pos - points[k - 1].pos);
        points[k].dist = total;
    }
    // A path without length keeps its zero distances, as dividing by the total would give NaN.
    if (normalise && total > 0.0f)
        for (SurfaceTracePoint& p : points)
            p.dist /= total;
    return total;
}

// Keeps the interior point farthest from the chord between first and last if it lies beyond
// spacing, then treats both halves the same way. Both indices must be valid and first must not
// exceed last; equal indices give the same point twice.
SurfacePath SurfacePath::cullSpan(float spacing, int64_t first, int64_t last) const
{
    SurfacePath result;
    if (last - first + 1 <= 2) {
        result.points.push_back(points[(size_t)first]);
        result.points.push_back(points[(size_t)last]);
        return result;
    }
    const vec4& A = points[(size_t)first].pos;
    const vec4 line = normalize3(points[(size_t)last].pos - A);
    float farthest = -1.0f;
    int64_t u = first + 1;
    for (int64_t k = first + 1; k < last; ++k) {
        const vec4 v = points[(size_t)k].pos - A;
        const float along = dot3(v, line);
        // Squared distance from the infinite line through the chord, by Pythagoras. Rounding can
        // push it slightly below zero, so farthest starts at -1 to let such a point still
        // register.
        const float d = dot3(v, v) - along * along;
        if (d > farthest) {
            farthest = d;
            u = k;
        }
    }
    if (farthest > spacing * spacing) {
        // The kept points keep their own distances: a plain join.
        result = cullSpan(spacing, first, u);
        // Both halves contain u, so the right one is joined without its first point. As u lies
        // strictly between first and last, each half is shorter and the recursion ends.
        const SurfacePath right = cullSpan(spacing, u, last);
        result.points.insert(result.points.end(), right.points.begin() + 1, right.points.end());
        return result;
    }
    result.points.push_back(points[(size_t)first]);
    result.points.push_back(points[(size_t)last]);
    const vec4 dir = pathUnitDiff(result.points[0].pos, result.points[1].pos);
    result.points[0].dir = result.points[1].dir = dir;
    return result;
}

SurfacePath SurfacePath::createCulledPath(float spacing, int64_t first, int64_t last) const
{
    if (points.size() < 2)
        return SurfacePath();
    const int64_t lastIndex = (int64_t)points.size() - 1;
    if (last == -1 || last > lastIndex)
        last = lastIndex;
    first = std::clamp<int64_t>(first, 0, last);
    SurfacePath result = cullSpan(spacing, first, last);
    // Spans joined in cullSpan leave a corner with the direction of the segment arriving at it, so
    // directions are rebuilt toward the next kept point. This happens for the whole path only; a
    // partial range keeps what cullSpan set.
    if (first == 0 && last == lastIndex && result.points.size() >= 2) {
        std::vector<SurfaceTracePoint>& r = result.points;
        for (size_t k = 0; k + 1 < r.size(); ++k)
            r[k].dir = pathUnitDiff(r[k].pos, r[k + 1].pos);
        r.back().dir = pathUnitDiff(r[r.size() - 2].pos, r.back().pos);
    }
    result.turnDegrees = 0.0f;
    result.flag = true;
    return result;
}

namespace {

// Turning of a path measured on the surface; `normalOf(k)` gives the normal of
// point k's triangle. With fold handling (the mesh and stored-normal forms) a
// change of plane between consecutive triangles is unfolded before the angle
// is measured; otherwise every turn is signed against `reference`.
template <class NormalOf>
float pathTurning(const std::vector<SurfaceTracePoint>& points, const NormalOf& normalOf, bool folds,
                  const vec4& reference)
{
    const size_t n = points.size();
    if (n < 3)
        return 0.0f;
    const vec4& finalPos = points.back().pos;
    // Finds the last point that is not at the final position, so trailing duplicates cannot spoil
    // the closing direction. The walk starts with that direction as incoming: on a closed loop the
    // first step repeats it and adds no turn, and the next step measures the corner at the seam.
    size_t s = n - 1;
    bool found = false;
    for (size_t k = n - 1; k-- > 0;) {
        if (!(points[k].pos == finalPos)) {
            s = k;
            found = true;
            break;
        }
    }
    if (!found)
        return 0.0f;
    vec4 previous = points[s].pos;
    vec4 n1 = normalOf(s), n0 = n1;
    vec4 incoming = normalize3(finalPos - previous);
    incoming.w = 0.0f;
    float result = 0.0f;
    for (size_t c = 0; c < n; ++c) {
        const vec4 delta = points[c].pos - previous;
        // Steps shorter than about 1e-6 have no dependable direction. Skipping them leaves
        // previous and the normals alone, so the next step is measured from the same place.
        if (dot3(delta, delta) < 1e-12f)
            continue;
        vec4 segment = normalize3(delta);
        segment.w = 0.0f;
        const vec4 n2 = normalOf(c);
        const vec4 before = incoming;
        vec4 newIncoming = incoming;
        vec4 signNormal = folds ? n2 : reference;
        // n0, n1 and n2 belong to the last two accepted points and the current one. The fold may
        // lie between either neighbouring pair, so the pair whose planes better contain incoming
        // and segment is chosen, by the smaller sum of out-of-plane parts.
        if (folds && (dot3(n1, n2) < 0.99999f || dot3(n1, n0) < 0.99999f)) {
            const bool laterPair = std::fabs(dot3(n2, segment)) + std::fabs(dot3(n1, incoming)) <=
                                   std::fabs(dot3(n1, segment)) + std::fabs(dot3(n0, incoming));
            const vec4 from = laterPair ? n1 : n0;
            const vec4 to = laterPair ? n2 : n1;
            vec4 d = normalize3(incoming - from * dot3(from, incoming));
            d.w = 0.0f;
            segment = normalize3(segment - to * dot3(to, segment));
            segment.w = 0.0f;
            if (std::fabs(dot3(from, to)) > 0.9999f) {
                newIncoming = d;
            } else {
                // Rotates the heading about the fold line A: the part along A stays, the part
                // across it moves from B1 to B2. With from = +y and to = +x, a heading of +x
                // becomes -y, so walking straight over a box edge and down its side counts as no
                // turn.
                const vec4 A = normalize3(cross3(from, to));
                const vec4 B1 = normalize3(cross3(from, A));
                const vec4 B2 = normalize3(cross3(to, A));
                newIncoming = normalize3(A * dot3(A, d) + B2 * dot3(B1, d));
            }
            signNormal = to;
        }
        // A full reversal has no left or right, so it adds nothing rather than half a circle of
        // arbitrary sign.
        if (dot3(before, segment) > -0.999999f) {
            // Rounding can carry the dot product of unit vectors just past 1, where acos returns
            // NaN.
            const float angle = std::acos(std::clamp(dot3(newIncoming, segment), -1.0f, 1.0f));
            const float side = dot3(cross3(newIncoming, segment), signNormal);
            const float sign = side > 0.0f ? 1.0f : side < 0.0f ? -1.0f : 0.0f;
            result += angle * sign * (folds ? dot3(newIncoming, newIncoming) : 1.0f);
        }
        previous = points[c].pos;
        n0 = n1;
        n1 = n2;
        incoming = segment;
    }
    return result;
}

} // namespace

float SurfacePath::calcHandednessFactor3(const Mesh* mesh, bool) const
{
    if (!mesh || points.size() < 3)
        return 0.0f;
    // Points often share a triangle and the walk asks for normals by point, so each triangle is
    // read from the mesh once per call.
    std::map<uint64_t, vec4> normals;
    auto normalOf = [&](size_t k) {
        const uint64_t t = points[k].tri;
        auto it = normals.find(t);
        if (it == normals.end())
            it = normals.emplace(t, pathFaceNormal(mesh, t)).first;
        return it->second;
    };
    return pathTurning(points, normalOf, true, vec4());
}

float SurfacePath::calcHandednessFactor2() const
{
    return pathTurning(points, [&](size_t k) { return points[k].normal; }, true, vec4());
}

float SurfacePath::calcHandednessFactor() const
{
    // Uses the mean normal as one fixed reference and unfolds nothing, so bends of the surface
    // itself also count as turning.
    vec4 sum;
    for (const SurfaceTracePoint& p : points)
        sum += p.normal;
    const vec4 reference = normalize3(sum);
    return pathTurning(points, [&](size_t) { return reference; }, false, reference);
}

SurfaceTracePoint SurfacePath::findEuclidianCenter() const
{
    if (points.empty())
        return SurfaceTracePoint();
    if (points.size() == 1)
        return points.front();
    const vec4 A = points.front().pos, B = points.back().pos;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const vec4& P = points[i + 1].pos;
        // The first point nearer to B than to A ends the segment that crosses the plane midway
        // between them. The result is equally far from both ends in a straight line, not halfway
        // along the path: for x = 0, 1, 4 the plane is x = 2 and f = 1/3. If both ends coincide no
        // point qualifies and the first is returned.
        if (dot3(P - A, P - A) > dot3(P - B, P - B)) {
            const vec4 step = P - points[i].pos;
            vec4 hit;
            float f = 0.5f;
            if (GeomUtil::rayPlaneIntersect(hit, points[i].pos, step, normalize3(A - B), (A + B) * 0.5f)) {
                const float l = length3(step);
                f = l > 0.0f ? length3(hit - points[i].pos) / l : 0.5f;
            }
            return points[i].lerpWith(points[i + 1], f);
        }
    }
    return points.front();
}

vec4 SurfacePath::getSnappedPosAtT(float t) const
{
    if (points.empty())
        return vec4();
    if (t <= 0.0f)
        return points.front().pos;
    if (t >= 1.0f)
        return points.back().pos;
    const float d = t * points.back().dist;
    size_t best = 0;
    for (size_t k = 1; k < points.size(); ++k)
        if (std::fabs(points[k].dist - d) <= std::fabs(points[best].dist - d))
            best = k;
    return points[best].pos;
}

void SurfacePath::clipToT(float t)
{
    if (t >= 1.0f)
        return;
    if (t <= 0.0f && points.size() >= 2)
        points.resize(1);
    // Sampled before points are removed, as the look-up needs the segment about to be cut. With
    // distances 0, 1, 4 and t = 0.5 the sample is at 2, the point at 4 goes and the path ends 0,
    // 1, 2. A point at exactly the sample's distance is replaced, not doubled.
    const SurfaceTracePoint p = getDataAtT(t, true);
    while (!points.empty() && points.back().dist >= p.dist)
        points.pop_back();
    points.push_back(p);
}

bool SurfacePath::hitsTri(uint64_t triangle) const
{
    for (const SurfaceTracePoint& p : points)
        if (p.tri == triangle)
            return true;
    return false;
}

} // namespace qorv
