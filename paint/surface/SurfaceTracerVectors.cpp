/*
 * Aims, measures and carries directions across a triangle mesh, with traced surface paths as the
 * shared data. findSurfaceVector works by shooting: it traces many headings from the start and
 * refines the one that passes closest to the end. The other path methods take a finished path,
 * whose positions, normals, headings, triangles and running distances must agree, and derive
 * crossings, a nearest point, a compact guide or a carried vector from it. getTriCluster stands
 * apart as a flood fill over triangle neighbours; it uses the member mClusterTable as scratch
 * space, so two calls on one tracer must not overlap.
 */
#include "paint/surface/SurfaceTracer.h"

#include "paint/surface/SurfaceTriangle.h"

#include "core/AxisBounds.h"
#include "geometry/BBOctree.h"
#include "geometry/GeomUtil.h"
#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"

#include <algorithm>
#include <cmath>

namespace qorv {

using geom::cross3;
using geom::dot3;
using geom::length3;
using geom::normalize3;

namespace {

// One traced heading and how well it hit. The angle is in degrees from the chord's heading,
// signedMiss is the gap to the end point signed by side, and ratio is that gap over the distance
// walked. The initial ratio of 0.2 doubles as an entry limit: a fresh best or second gives way
// only to a trial below it.
struct VectorTrial {
    vec4 direction;
    float angle = 0.0f;
    float signedMiss = 999999.0f;
    float length = 0.0f;
    float ratio = 0.2f;
    float side = 1.0f;
};

} // namespace

// Fans traces out around the straight chord, then narrows the heading by interpolating on the
// signed miss. The result is the unit heading times the distance walked to the closest approach.
// On failure it is vec4() and outPath keeps its content.
vec4 SurfaceTracer::findSurfaceVector(uint64_t startTri, const vec4& startPos, uint64_t, const vec4& endPos,
                                      SurfacePath* outPath)
{
    vec4 v[3], n, endNormal;
    if (!readSurfaceTriangle(mMesh.get(), startTri, v, n))
        return vec4();
    // The way over the surface can be longer than the chord, so a trace gets three chord lengths
    // to reach the end.
    const float L = 3.0f * length3(endPos - startPos);
    // b1 is the chord laid into the start triangle's plane and b2 the in-plane direction square to
    // it, so the cosine and sine of an angle mix them into a unit heading.
    const vec4 b2 = normalize3(cross3(n, normalize3(endPos - startPos)));
    const vec4 b1 = normalize3(cross3(b2, n));
    // The end triangle's normal: the triangle is found again from the position.
    SurfaceTracePoint endPoint;
    endPoint.pos = endPos;
    uint32_t endTriangle = 0;
    vec4 bary;
    // If the end cannot be resolved within 1e-4, the normal test in the trials is skipped. v is
    // overwritten here, as the start corners are no longer needed.
    const bool endKnown = mMesh && MeshEditor::resolvePointToMesh(mMesh.get(), endPos, 1e-4f, endTriangle, bary) &&
                          readSurfaceTriangle(mMesh.get(), endTriangle, v, endNormal);
    std::vector<VectorTrial> trials;
    VectorTrial best, second;
    int useful = 0;
    bool newBest = false;
    // newBest is cleared first, so an empty or rejected trace counts as no progress in the fan
    // loop.
    auto trial = [&](float theta) {
        newBest = false;
        const float r = 0.01745f * theta;
        const vec4 direction = b1 * std::cos(r) + b2 * std::sin(r);
        const SurfacePath path = tracePath(startTri, startPos, direction, L);
        if (path.points.empty())
            return;
        const SurfaceTracePoint c = path.findClosestApproachToPoint(endPos, 0.0f);
        // An approach on a surface that faces away from the end, such as the far side of a thin
        // wall, can be near in space yet far along the surface, so it is dropped.
        if (endKnown && dot3(c.normal, endNormal) < 0.0f)
            return;
        const float side = dot3(c.normal, cross3(c.dir, endPos - c.pos)) < 0.0f ? -1.0f : 1.0f;
        const float miss = length3(endPos - c.pos);
        const float ratio = miss / std::max(c.dist, 1e-5f);
        if (ratio < 0.05f)
            ++useful;
        const VectorTrial t{direction, theta, miss * side, c.dist, ratio, side};
        trials.push_back(t);
        // The old best moves down to second. One trial can raise useful twice: once for a ratio
        // below 0.05 and once for taking second place.
        if (ratio < best.ratio) {
            second = best;
            best = t;
            newBest = true;
        } else if (ratio < second.ratio) {
            second = t;
            ++useful;
        }
    };
    int K = 0;
    // The fan opens to both sides in steps of 0.35 degrees: 0, 0.35, -0.35, 0.7 and so on up to
    // 22.05. It ends early on a near exact hit, or after four rounds in a row without a new best
    // once enough trials were useful.
    for (int i = 0; i <= 63; ++i) {
        if ((K > 3 && i > 2 && useful > 2) || best.ratio <= 1e-4f)
            break;
        trial(0.35f * (float)i);
        K = newBest ? 0 : K + 1;
        if (i > 0) {
            trial(-0.35f * (float)i);
            if (newBest)
                K = 0;
        }
    }
    if (useful > 1 && !trials.empty()) {
        size_t bi = 0;
        for (size_t k = 0; k < trials.size(); ++k)
            if (trials[k].angle == best.angle && trials[k].ratio == best.ratio)
                bi = k;
        size_t partner;
        // The sides alternate, so neighbours in angle lie two entries apart: with nothing
        // rejected, entry 3 is 0.7 degrees, entry 1 is 0.35 and entry 5 is 1.05. The neighbour
        // with the lower ratio becomes the partner.
        if (bi + 2 < trials.size() && (bi < 3 || trials[bi - 2].ratio > trials[bi + 2].ratio))
            partner = bi + 2;
        else
            partner = bi >= 2 ? bi - 2 : 0;
        second = trials[partner];
        for (int step = 0; step < 6 && best.ratio > 1e-4f; ++step) {
            float theta;
            const float db = best.signedMiss, ds = second.signedMiss;
            if (best.side != second.side) {
                // Opposite misses bracket the angle, so each angle is weighted by the other's
                // miss. With 0.35 degrees missing by 0.01 and 0.7 by -0.03, theta is 0.0175 / 0.04
                // = 0.4375, nearer the better one.
                theta = (best.angle * std::fabs(ds) + second.angle * std::fabs(db)) / (std::fabs(db) + std::fabs(ds));
            } else {
                // On one side the line through both misses is extended to zero: 0.01 at 0.35
                // degrees and 0.03 at 0.7 give P = 0.5 and theta = 0.175. The cut at 10 keeps
                // nearly equal misses from throwing the heading far off.
                float P = (db - ds) != 0.0f ? -db / (db - ds) : 0.0f;
                if (std::fabs(P) > 10.0f)
                    P = P / std::fabs(P) * 10.0f;
                theta = best.angle + (best.angle - second.angle) * P;
            }
            const float before = second.angle;
            trial(theta);
            // An unchanged second means the trial beat neither of the pair, so one try at the
            // midpoint ends the refinement.
            if (second.angle == before) {
                trial(0.5f * (best.angle + second.angle));
                break;
            }
        }
    }
    if (best.ratio >= 0.05f)
        return vec4();
    // This trace stops at the closest approach instead of running on to L. The remaining gap is
    // closed by a last point at endPos, which keeps the triangle and normal of the point before
    // it. The returned length leaves that gap out.
    SurfacePath path = tracePath(startTri, startPos, best.direction, best.length);
    if (path.points.empty())
        return vec4();
    SurfaceTracePoint last = path.points.back();
    last.dist += length3(endPos - last.pos);
    last.pos = endPos;
    path.points.push_back(last);
    if (outPath)
        *outPath = path;
    return best.direction * best.length;
}

// Puts each segment's box into an octree under the segment's index, then queries it with the same
// boxes. A crossing is therefore reported twice, as (V, W) and as (W, V).
std::vector<SurfaceTracer::Intersect> SurfaceTracer::checkSelfIntersects(const SurfacePath& path) const
{
    std::vector<Intersect> result;
    const std::vector<SurfaceTracePoint>& pts = path.points;
    if (pts.size() < 3)
        return result;
    AxisBounds all;
    for (const SurfaceTracePoint& p : pts)
        all.grow(vec3(p.pos.x, p.pos.y, p.pos.z));
    SmartReference<BBOctree> tree = new BBOctree(all, 8, true);
    auto boxOf = [&](size_t i) {
        AxisBounds b;
        b.grow(vec3(pts[i].pos.x, pts[i].pos.y, pts[i].pos.z));
        b.grow(vec3(pts[i + 1].pos.x, pts[i + 1].pos.y, pts[i + 1].pos.z));
        return b;
    };
    const int64_t segments = (int64_t)pts.size() - 1;
    for (int64_t i = 0; i < segments; ++i)
        tree->insertBounds(BBOctree::NodeData{boxOf((size_t)i), i});
    auto sideOf = [](const vec4& a0, const vec4& a1, const vec4& n, const vec4& p) {
        // The sign tells on which side of the line a0 to a1 the point p lies, seen along n. For a
        // line from (1, 1) to (5, 5) in x and z with n = +y, the points (5, 1) and (1, 5) give 16
        // and -16.
        return dot3(cross3(a1 - a0, p - a0), n);
    };
    for (int64_t V = 0; V < segments; ++V) {
        Array<BBOctree::NodeData> hits;
        tree->findIntersections(boxOf((size_t)V), hits);
        for (const BBOctree::NodeData& hit : hits) {
            const int64_t W = hit.id;
            // Consecutive segments share a point by construction, and the first and last do so on
            // a closed path, so these pairs are no crossings. The first test also drops a
            // segment's hit on itself.
            if (std::llabs(V - W) <= 1 || (std::min(V, W) == 0 && std::max(V, W) == segments - 1))
                continue;
            const SurfaceTracePoint &V0 = pts[(size_t)V], &V1 = pts[(size_t)V + 1];
            const SurfaceTracePoint &W0 = pts[(size_t)W], &W1 = pts[(size_t)W + 1];
            // Ordering the pair by index makes both reports of a crossing run the same computation
            // and arrive at the same point.
            const bool lowerIsV = V < W;
            const SurfaceTracePoint &L0 = lowerIsV ? V0 : W0, &L1 = lowerIsV ? V1 : W1;
            const SurfaceTracePoint &H0 = lowerIsV ? W0 : V0, &H1 = lowerIsV ? W1 : V1;
            vec4 onLower, onHigher;
            GeomUtil::closestSegmentApproach(L0.pos, L1.pos, H0.pos, H1.pos, &onLower, &onHigher);
            // A shared end point makes a side value zero, which the strict straddle test rejects,
            // so exact touches are accepted separately.
            const bool shared = V0.pos == W0.pos || V0.pos == W1.pos || V1.pos == W0.pos || V1.pos == W1.pos;
            const vec4 nV = (V0.normal + V1.normal) * 0.5f, nW = (W0.normal + W1.normal) * 0.5f;
            const bool straddle = sideOf(W0.pos, W1.pos, nW, V0.pos) * sideOf(W0.pos, W1.pos, nW, V1.pos) < 0.0f &&
                                  sideOf(V0.pos, V1.pos, nV, W0.pos) * sideOf(V0.pos, V1.pos, nV, W1.pos) < 0.0f;
            if (!shared && !straddle)
                continue;
            float tHigh = 0;
            GeomUtil::pointSegmentDistance(onLower, H0.pos, H1.pos, tHigh);
            Intersect record;
            record.segA = (int32_t)V;
            record.segB = (int32_t)W;
            record.point = H0.lerpWith(H1, tHigh);
            validateTri(record.point, 4.0f * std::max(length3(V0.pos - W0.pos), length3(V1.pos - W1.pos)), true);
            GeomUtil::pointSegmentDistance(record.point.pos, V0.pos, V1.pos, record.paramA);
            GeomUtil::pointSegmentDistance(record.point.pos, W0.pos, W1.pos, record.paramB);
            result.push_back(record);
        }
    }
    return result;
}

SurfaceTracePoint SurfaceTracer::findClosestApproachToPointOnTri(const SurfacePath& path, const vec4& point,
                                                                 int64_t triangle, float maxDist) const
{
    const std::vector<SurfaceTracePoint>& pts = path.points;
    if (pts.size() < 2)
        return SurfaceTracePoint();
    // Gives the distance to segment k and the fraction t along it; -1 marks a segment with no
    // usable part on the triangle. A triangle of -1 lifts the restriction.
    auto measure = [&](size_t k, float& t) -> float {
        const SurfaceTracePoint &a = pts[k], &b = pts[k + 1];
        if (triangle == -1)
            return GeomUtil::pointSegmentDistance(point, a.pos, b.pos, t);
        if (a.tri != (uint64_t)triangle && b.tri != (uint64_t)triangle)
            return -1.0f;
        const float d = GeomUtil::pointSegmentDistance(point, a.pos, b.pos, t);
        SurfaceTracePoint probe = a.lerpWith(b, t);
        validateTri(probe, 1e-5f, true);
        if (probe.tri == (uint64_t)triangle)
            return d;
        // Only the piece of the segment on the triangle counts.
        vec4 v[3], n;
        if (a.tri == b.tri || a.pos == b.pos || getNeighborIndex(a.tri, b.tri) < 0 ||
            !readSurfaceTriangle(mMesh.get(), (uint64_t)triangle, v, n))
            return -1.0f;
        vec4 c0 = a.pos, c1 = b.pos;
        if (!GeomUtil::clipToTri(c0, c1, n, v))
            return -1.0f;
        float tc = 0;
        const float clipped = GeomUtil::pointSegmentDistance(point, c0, c1, tc);
        const vec4 on = c0 + (c1 - c0) * tc;
        // tc runs along the clipped piece, but the result is interpolated over the whole segment,
        // so t is rebuilt from a: 0.5 along a segment of length 2 gives 0.25.
        t = length3(on - a.pos) / std::max(length3(b.pos - a.pos), 1e-6f);
        return clipped;
    };
    size_t bestSegment = 0;
    float bestT = 0.0f;
    if (!path.nearestSegment(maxDist, measure, bestSegment, bestT))
        return SurfaceTracePoint();
    SurfaceTracePoint r = pts[bestSegment].lerpWith(pts[bestSegment + 1], bestT);
    if (triangle != -1)
        r.tri = (uint64_t)triangle;
    return r;
}

// Carries the heading over each fold before comparing it, so that turns within the surface become
// bends and the folds do not. A bend is the cosine and sine of the turn times the length of the
// run after it. The flat path (1, 1), (3, 1), (3, 2) gives firstLength 2 and one bend of length 1
// with a zero cosine.
SurfaceGuide SurfaceTracer::makeGuide(const SurfacePath& path) const
{
    SurfaceGuide guide;
    const std::vector<SurfaceTracePoint>& pts = path.points;
    if (pts.size() < 2)
        return guide;
    const vec4 d = pts[1].pos - pts[0].pos;
    const float l = length3(d);
    guide.startDir = l != 0.0f ? vec4(d.x / l, d.y / l, d.z / l, d.w) : d;
    guide.startNormal = normalize3(pts[0].normal);
    guide.startNormal.w = pts[0].normal.w;
    guide.endDir = pts.back().dir;
    guide.endNormal = pts.back().normal;
    const vec4 N0 = normalize3(pts[0].normal);
    vec4 T = guide.startDir - N0 * dot3(guide.startDir, N0);
    vec4 P = N0;
    uint64_t prevTri = pts[0].tri;
    vec4 prevPos = pts[0].pos;
    float K = 0.0f, J = 0.0f;
    for (size_t i = 1; i < pts.size(); ++i) {
        const vec4 D = pts[i].dir, N = pts[i].normal;
        vec4 A;
        TriNeighborData nb;
        int slot = -1;
        if (pts[i].tri != prevTri && getNeighbors(pts[i].tri, nb))
            for (int s = 0; s < 3; ++s)
                if (nb.neighbors[s] == prevTri)
                    slot = s;
        // A is the line the surface folds about between the two points. The real shared edge is
        // used when the normals differ by more than about 2.6 degrees; otherwise the line comes
        // from the normals.
        vec4 v[3], n;
        // Coplanar triangles (and one triangle) hinge about T x N: N x P would
        // vanish there and carry no heading at all, losing every turn on flat
        // parts of a mesh.
        if (pts[i].tri == prevTri || length3(cross3(N, P)) < 1e-6f)
            A = normalize3(cross3(T, N));
        else if (dot3(P, N) < 0.999f && slot >= 0 && readSurfaceTriangle(mMesh.get(), pts[i].tri, v, n))
            A = normalize3(v[(slot + 1) % 3] - v[slot]);
        else
            A = normalize3(cross3(N, P));
        // B1 and B2 are square to the hinge in the old and the new plane. Keeping T's part along A
        // and moving its B1 part onto B2 turns the heading with the fold, as if both planes were
        // laid flat.
        const vec4 B1 = normalize3(cross3(P, A)), B2 = normalize3(cross3(N, A));
        const vec4 Tc = normalize3(A * dot3(A, T) + B2 * dot3(B1, T));
        K += std::fabs(dot3(cross3(Tc, D), P));
        J += length3(pts[i].pos - prevPos);
        // A bend closes the run before it: J goes to firstLength or scales the previous bend. This
        // must come before the push, since the new bend is stored at unit length and gets its own
        // run at the next bend or after the loop.
        if (K >= 1e-4f) {
            if (guide.bends.empty())
                guide.firstLength = J;
            else
                guide.bends.back() *= J;
            const float x = dot3(D, Tc), y = dot3(D, normalize3(cross3(P, Tc)));
            const float len = std::sqrt(x * x + y * y);
            guide.bends.push_back(len != 0.0f ? vec4(x / len, y / len, 0, 0) : vec4(x, y, 0, 0));
            K = 0.0f;
            J = 0.0f;
        }
        T = D;
        P = N;
        prevTri = pts[i].tri;
        prevPos = pts[i].pos;
    }
    if (guide.bends.empty())
        guide.firstLength = pts.back().dist;
    else
        guide.bends.back() *= J;
    return guide;
}

// Flood fill from seed, stopped by the triangles in tris and mask. In mClusterTable 0 is free and
// 1 is blocked. tris is input and output: its entries block the fill, and the cluster is appended
// behind them in ascending order.
void SurfaceTracer::getTriCluster(std::vector<uint32_t>* tris, uint32_t seed, uint8_t* mask, uint64_t maskLen,
                                  float* area, bool writeMask)
{
    if (seed >= mTriCount)
        return;
    if (mClusterTable.size() < mTriCount)
        mClusterTable.resize(mTriCount);
    std::fill(mClusterTable.begin(), mClusterTable.end(), 0);
    if (tris)
        for (uint32_t t : *tris)
            if (t < mClusterTable.size())
                mClusterTable[t] = 1;
    if (mask)
        for (uint64_t t = 0; t < std::min<uint64_t>(maskLen, mClusterTable.size()); ++t)
            if (mask[t])
                mClusterTable[t] = 1;
    // Visited triangles are marked 2; the pending list reads depth first by
    // placing each find just before the next entry to read when it can.
    std::vector<int32_t> pending;
    pending.reserve(1024);
    pending.push_back((int32_t)seed);
    std::vector<uint32_t> visited;
    // This overrides a block set by tris or mask, so the cluster holds at least the seed.
    mClusterTable[seed] = 2;
    size_t read = 0;
    while (read < pending.size()) {
        const uint32_t t = (uint32_t)pending[read++];
        visited.push_back(t);
        TriNeighborData nb;
        if (!getNeighbors(t, nb))
            continue;
        for (uint32_t n : nb.neighbors) {
            if (n >= mTriCount || mClusterTable[n])
                continue;
            // Marking on discovery keeps a triangle from entering pending twice. After the seed is
            // read, read is 1: the first neighbour reuses slot 0, and the next finds read at 0 and
            // goes to the back.
            mClusterTable[n] = 2;
            if (read > 0)
                pending[--read] = (int32_t)n;
            else
                pending.push_back((int32_t)n);
        }
    }
    std::sort(visited.begin(), visited.end());
    // The mask is written only inside its length.
    if (writeMask && mask)
        for (uint32_t t : visited)
            if (t < maskLen)
                mask[t] = 1;
    if (tris) {
        float doubled = 0.0f;
        for (uint32_t t : visited) {
            tris->push_back(t);
            vec4 v[3], n;
            // The cross product's length is twice the triangle's area, hence the halving after the
            // loop. An unreadable triangle stays in the cluster but adds no area.
            if (area && readSurfaceTriangle(mMesh.get(), t, v, n))
                doubled += length3(cross3(v[1] - v[0], v[2] - v[0]));
        }
        if (area)
            *area = (*area + doubled) * 0.5f;
    }
}

// Projects the vector into the first point's tangent plane and turns it over each edge the path
// crosses. The result has the input's full length, not the projected one. A vector along the
// normal has no heading to carry and comes back unchanged.
vec4 SurfaceTracer::propagateVectorAlongPath(const vec4& vector, const SurfacePath& path) const
{
    const std::vector<SurfaceTracePoint>& pts = path.points;
    if (pts.empty())
        return vector;
    const float inputLength = length3(vector);
    vec4 n = normalize3(pts[0].normal);
    vec4 carried = vector - n * dot3(n, vector);
    if (length3(carried) < 1e-6f)
        return vector;
    carried = normalize3(carried);
    uint64_t tri = pts[0].tri;
    for (size_t i = 1; i < pts.size(); ++i) {
        if (pts[i].tri == tri)
            continue;
        vec4 a[3], an, b[3], bn;
        const int slot = getNeighborIndex(tri, pts[i].tri);
        // Without a shared edge there is nothing to unfold about, so the walk ends and the heading
        // reached so far is returned.
        if (slot < 0 || !readSurfaceTriangle(mMesh.get(), tri, a, an) || !readSurfaceTriangle(mMesh.get(), pts[i].tri, b, bn))
            break;
        const vec4 E = normalize3(a[(slot + 1) % 3] - a[slot]);
        const vec4 pa = cross3(an, E), pb = cross3(bn, E);
        if (length3(E) < 1e-4f || length3(pa) < 1e-4f || length3(pb) < 1e-4f)
            break;
        // The part along the edge stays, and the part square to it moves from the old triangle's
        // plane into the new one's, so the angle with the edge is kept.
        carried = normalize3(E * dot3(carried, E) + normalize3(pb) * dot3(carried, normalize3(pa)));
        tri = pts[i].tri;
    }
    return carried * inputLength;
}

} // namespace qorv
