/*
 * Reshapes one sharp corner of a sampled stroke into a mitre, in place in the caller's point
 * array. The constructor runs the whole job: it bounds the stretch around the corner, estimates
 * the turn, finds where the legs' inner edges meet, extends both legs past the corner over the
 * mesh and writes the result over the samples between startIndex and endIndex. The steps read
 * members set by earlier ones, so their order is fixed. Many indices are unwrapped and may be
 * negative or pass count until wrap brings them into range.
 */
#include "spline/SplineMiterer.h"

#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"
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

// The outer turning limits of a corner the mitre handles; below it a plain join looks
// right, above it the extensions would run nearly back along the stroke.
constexpr float kMitreMinDegrees = 110.0f;
constexpr float kMitreMaxDegrees = 172.5f;

// One point of a straight walk over the surface.
struct MitreTracePoint {
    vec4 position;
    vec4 normal;
    int32_t triangle = -1;
    float distance = 0.0f;
};

bool mitreTriangle(const Mesh* mesh, int32_t triangle, vec4 corners[3], vec4& normal)
{
    if (!getSplineMeshTriangle(mesh, triangle, corners))
        return false;
    normal = normalize3(cross3(corners[1] - corners[0], corners[2] - corners[0]));
    return true;
}

// Walks straight over the surface from start (on the triangle, object space) for the
// length, laying the direction into each triangle it enters; a point at every edge it
// crosses and at the end. Stops early at an open edge. Empty when the start triangle
// cannot be read.
std::vector<MitreTracePoint> mitreTracePath(Mesh* mesh, int32_t triangle, vec4 start, vec4 direction, float length)
{
    std::vector<MitreTracePoint> path;
    vec4 corners[3];
    vec4 normal;
    if (!mitreTriangle(mesh, triangle, corners, normal))
        return path;
    vec4 d = normalize3(direction - normal * dot3(direction, normal));
    vec4 p = start;
    float travelled = 0.0f;
    path.push_back({p, normal, triangle, 0.0f});
    if (dot3(d, d) == 0.0f || !(length > 0.0f))
        return path;
    int entered = -1;
    // Each step crosses one triangle; a walk longer than this is lost on a degenerate mesh.
    for (int step = 0; step < 65536; ++step) {
        // Lies in the triangle's plane, square to d. The sign of an edge end's product with it
        // tells on which side of the walking line that end lies, so opposite signs mean the line
        // crosses the edge.
        const vec4 across = cross3(d, normal);
        float bestT = INFINITY;
        int bestEdge = -1;
        vec4 bestHit;
        for (int e = 0; e < 3; ++e) {
            if (e == entered)
                continue;
            const vec4& a = corners[e];
            const vec4& b = corners[(e + 1) % 3];
            const float aw = dot3(a - p, across), bw = dot3(b - p, across);
            if ((aw > 0.0f && bw > 0.0f) || (aw < 0.0f && bw < 0.0f) || aw == bw)
                continue;
            // Ends at 3 and -1 give s = 0.75, three quarters along the edge. Equal products, which
            // would divide by zero, were skipped above.
            const float s = aw / (aw - bw);
            const vec4 hit = a + (b - a) * s;
            const float t = dot3(hit - p, d);
            if (t > 1e-9f && t < bestT) {
                bestT = t;
                bestEdge = e;
                bestHit = hit;
            }
        }
        const float remaining = length - travelled;
        // The length ends inside this triangle, or no edge leads out: the rest is walked straight
        // in this plane, so the last point's distance is exactly length.
        if (bestEdge < 0 || bestT >= remaining) {
            p = p + d * remaining;
            path.push_back({p, normal, triangle, length});
            return path;
        }
        p = bestHit;
        travelled += bestT;
        MeshEditor::TrianglePatch patch;
        const int32_t next = MeshEditor::getTrianglePatch(mesh, uint32_t(triangle), patch) ? patch.neighbours[bestEdge] : -1;
        vec4 nextCorners[3];
        vec4 nextNormal;
        if (next < 0 || !mitreTriangle(mesh, next, nextCorners, nextNormal)) {
            path.push_back({p, normal, triangle, travelled});
            return path;
        }
        // The edge we came in through: the one the crossing point lies on.
        float nearest = INFINITY;
        // The neighbour may list its corners from another start, so the edge number does not carry
        // over. If this edge were not skipped, rounding could let the walk leave by it again.
        for (int e = 0; e < 3; ++e) {
            float t = 0.0f;
            const float dist = GeomUtil::pointSegmentDistance(p, nextCorners[e], nextCorners[(e + 1) % 3], t);
            if (dist < nearest) {
                nearest = dist;
                entered = e;
            }
        }
        triangle = next;
        for (int k = 0; k < 3; ++k)
            corners[k] = nextCorners[k];
        normal = nextNormal;
        // Made unit again so that t keeps measuring length; zero when the new face stands square
        // to the walk, which ends it.
        const vec4 laid = normalize3(d - normal * dot3(d, normal));
        if (dot3(laid, laid) == 0.0f) {
            path.push_back({p, normal, triangle, travelled});
            return path;
        }
        d = laid;
        path.push_back({p, normal, triangle, travelled});
    }
    return path;
}

// The transpose of the upper 3x3 applied to a direction: normals through the inverse
// transpose when given the inverse.
vec4 mitreTransposeMul(const matrix& m, const vec4& v)
{
    return vec4(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                m[8] * v.x + m[9] * v.y + m[10] * v.z, 0.0f);
}

// x, y and z made unit, w dropped; a zero vector stays zero.
vec4 mitreUnit3(const vec4& v)
{
    return normalize3(vec4(v.x, v.y, v.z, 0.0f));
}

} // namespace

SplineMiterer::SplineMiterer(DSpline::Point* points_, uint32_t count_, uint32_t index, bool looped_,
                             float halfWidth_, bool rightHanded_, bool filled_, Mesh* mesh_,
                             const matrix& transform_)
{
    if (!points_)
        return;
    const bool inside = looped_ ? index < count_ : uint64_t(index) + 1 < count_;
    // A loop needs room for a corner with a neighbour on each side besides its closing copy.
    const uint32_t n = looped_ ? count_ - 1 : count_;
    if (!inside || n < 3) {
        declined = true;
        return;
    }
    if (points_[index].joinType != 5)
        return;
    cornerValid = true;
    points = points_;
    count = n;
    looped = looped_;
    halfWidth = halfWidth_;
    rightHanded = rightHanded_;
    filled = filled_;
    mesh = mesh_;
    transform = transform_;
    // On a loop the closing copy stands for sample 0: with count_ 9, n is 8 and index 8 becomes 0.
    cornerIndex = (index + n) % n;

    determineWorkingArea();
    estimateAngle();
    float start = float(workStart), end = float(workEnd);
    // The negated comparison also declines a NaN angle. findStartAndEndPoints stands last because
    // it can move samples, which must not happen for a corner outside the limits.
    if (!mesh || !(cornerAngleDegrees >= kMitreMinDegrees) || cornerAngleDegrees > kMitreMaxDegrees ||
        !findStartAndEndPoints(start, end)) {
        declined = true;
        return;
    }
    calcMiterAngle();
    if (miterAngleDegrees > kMitreMaxDegrees) {
        cornerAngleDegrees = miterAngleDegrees;
        cornerAngle = miterAngle;
        declined = true;
        return;
    }
    buildExtensionPaths();
    if (filled && !flipped) {
        for (std::vector<DSpline::Point>* path : {&extensionIn, &extensionOut}) {
            if (path->size() > 2)
                path->resize(2);
            for (DSpline::Point& p : *path)
                p.extension = 1;
        }
    }
    insertExtensionPaths();
    // Slot 0 may have been rewritten, and the closing copy past the last sample has to match it.
    if (looped)
        points[count] = points[0];
}

// % keeps the sign of its left side, hence the second step: with count 8, -1 gives 7 and 8 gives
// 0.
int32_t SplineMiterer::wrap(int64_t index) const
{
    const int64_t n = int64_t(count);
    return int32_t(((index % n) + n) % n);
}

// Signed distance along side to the inner edge of the turn, where the two legs' offsets cross.
// flipped already folds in the handedness, so this comes to -halfWidth when turnsPositive and
// +halfWidth otherwise. Valid only after estimateAngle; its negative leads to the outer edge.
float SplineMiterer::offsetSign() const
{
    return rightHanded == flipped ? halfWidth : -halfWidth;
}

vec4 SplineMiterer::offsetPoint(int64_t index) const
{
    const DSpline::Point& p = at(index);
    return p.position + p.side * offsetSign();
}

// Bounds the stretch the mitre may use, in unwrapped indices. Backward it stops at an open line's
// first sample, about three quarters of the way round a loop (n = 8 stops at k = 7), or short of a
// neighbouring join.
void SplineMiterer::determineWorkingArea()
{
    const int64_t c = cornerIndex, n = count;
    int64_t k = 1;
    for (;; ++k) {
        if (looped ? k > 3 * n / 4 : wrap(c - k) == 0)
            break;
        if (at(c - k - 1).joinType != 0)
            break;
    }
    int64_t start = c - k;
    // A bound of kind 0 or 1 is traded for a sample nearer the corner, but no nearer than two
    // samples; the far bound is treated alike below.
    if (at(start).kind <= 1 && start < c - 2) {
        while (start < c - 2 && at(start).kind <= 1)
            ++start;
    }
    int64_t end = c + 1;
    bool vertexAhead = false;
    for (int64_t guard = 0; guard <= n; ++guard) {
        if (!vertexAhead)
            vertexAhead = isVertex(end + 1);
        if (looped ? wrap(end + 1) == wrap(start) : end >= n - 1)
            break;
        if (vertexAhead && at(end + 1).joinType != 0)
            break;
        ++end;
    }
    if (at(end).kind <= 1 && end > c + 2) {
        while (end > c + 2 && at(end).kind <= 1)
            --end;
    }
    workStart = int32_t(start);
    workEnd = int32_t(end);
    startIndex = wrap(start);
    endIndex = wrap(end);
}

// Measures the turn from one sample on each leg. The ends it sets are provisional, but
// turnsPositive and flipped stay and decide the side of the later offsets.
void SplineMiterer::estimateAngle()
{
    const int64_t c = cornerIndex, n = count;
    const DSpline::Point& corner = at(c);
    const vec4 C = corner.position;
    int64_t a = c - 1, b = c + 1;
    while (a > c - n && at(a).kind == 0)
        --a;
    while (b < c + n && at(b).kind == 0)
        ++b;

    int64_t i = a - 1;
    vec4 u = mitreUnit3(at(i).position - C);
    float d = 0.0f;
    // Walks outward while successive directions from the corner agree at least as well as the pair
    // before. Products 0.95, 0.99, 0.97 stop at the third, and the sample before the fall is kept.
    while (i > workStart) {
        const vec4 v = mitreUnit3(at(i - 1).position - C);
        if (dot3(v, u) < d)
            break;
        d = dot3(v, u);
        u = v;
        --i;
    }
    const int64_t s = i;

    const int64_t j = b + 1;
    u = mitreUnit3(at(j).position - C);
    d = 0.0f;
    int64_t e = j;
    bool stopped = false, ran = false;
    for (int64_t k = j + 1; k < workEnd; ++k) {
        ran = true;
        const vec4 v = mitreUnit3(at(k).position - C);
        // The outgoing side may stop only at a vertex; a fall elsewhere just lowers the bar for
        // the next pair.
        if (dot3(v, u) < d && isVertex(k - 1)) {
            e = k - 1;
            stopped = true;
            break;
        }
        d = dot3(v, u);
        u = v;
    }
    if (ran && !stopped)
        e = workEnd - 1;

    startIndex = wrap(s);
    startRaw = int32_t(s);
    endIndex = endRaw = wrap(e);

    const vec4 vIn = mitreUnit3(C - at(s).position);
    const vec4 vOut = mitreUnit3(at(e).position - C);
    const vec4 turn = cross3(vIn, vOut);
    const float t = dot3(corner.normal, turn);
    turnsPositive = t > 0.0f;
    flipped = rightHanded ? t <= 0.0f : t > 0.0f;
    // 0 is straight on, 180 degrees a full reversal.
    cornerAngle = std::acos(std::clamp(dot3(vIn, vOut), -1.0f, 1.0f));
    cornerAngleDegrees = cornerAngle * 57.2958f;
    // Square to the corner's bisector, pointing back along the stroke: arriving along +x and
    // leaving along +y gives (-0.71, -0.71, 0). The fallback uses it as the mitre direction.
    cornerTangent = -normalize3(cross3(turn, normalize3(vIn - vOut)));
    cornerTangent.w = -0.0f;
}

namespace {

// A sample's unwrapped index and its point on the inner edge.
struct MitreListEntry {
    int64_t index;
    vec4 offset;
};

} // namespace

// Overwrites the sample at the whole part, moving it toward the next by the fraction: 6.25 takes
// sample 6 a quarter of the way to 7. Its triangle is checked last, since the old one may not hold
// the new position.
void SplineMiterer::interpolateSample(float fractional)
{
    const float whole = std::floor(fractional);
    const float f = fractional - whole;
    const int64_t i = int64_t(whole);
    DSpline::Point& p = at(i);
    const DSpline::Point& q = at(i + 1);
    p.position = p.position + (q.position - p.position) * f;
    p.normal = p.normal + (q.normal - p.normal) * f;
    vec4 side = p.side + (q.side - p.side) * f;
    const float w = side.w;
    side = normalize3(vec4(side.x, side.y, side.z, 0.0f));
    side.w = w;
    p.side = side;
    p.distance = p.distance + (q.distance - p.distance) * f;
    matrix toObject = transform;
    toObject.invertAffine();
    verifyAndFixTriIndex(p, mesh, toObject);
}

// Finds where the inner edges of both legs meet and carries that point back to the curves as the
// mitre's ends. On true the ends and miterDirection are set, by the search or the fallback; false
// makes the constructor decline.
bool SplineMiterer::findStartAndEndPoints(float& start, float& end)
{
    if (!DiscretizedSpline::drawOptions.switch9)
        return false;
    const int64_t c = cornerIndex, n = count;
    const float h = halfWidth;
    miterPoint = at(c).position;
    const vec4 M = miterPoint;
    int64_t p = c - 1, q = c + 1;
    while (p > c - n && !isVertex(p))
        --p;
    while (q < c + n && !isVertex(q))
        ++q;

    std::vector<MitreListEntry> incoming, outgoing;
    float lengthIn = 0.0f, lengthOut = 0.0f;
    int64_t in = p, out = q;
    float widest = -1.0f;
    // Each round takes at most one sample per side; the run bounds the rounds.
    for (int64_t round = 0; round <= 2 * n; ++round) {
        const bool outExhausted = out >= workEnd;
        const bool inExhausted = in <= workStart;
        bool advancedIn = false, advancedOut = false;
        const vec4 A = at(in).position;
        // The shorter list advances, both on a tie, so the two reach about equally far from the
        // corner; once one side runs out the other goes on alone.
        if (in > workStart && (lengthIn <= lengthOut || outExhausted)) {
            const vec4 off = offsetPoint(in);
            if (!incoming.empty())
                lengthIn += length3(off - incoming.back().offset);
            incoming.push_back({in, off});
            --in;
            advancedIn = true;
        }
        vec4 B = A;
        if (out < workEnd && (lengthOut <= lengthIn || inExhausted)) {
            const vec4 off = offsetPoint(out);
            if (!outgoing.empty())
                lengthOut += length3(off - outgoing.back().offset);
            outgoing.push_back({out, off});
            B = at(out).position;
            ++out;
            advancedOut = true;
        }
        const vec4 u = mitreUnit3((A + B) * 0.5f - M);
        const vec4 ab = vec4(B.x - A.x, B.y - A.y, B.z - A.z, 0.0f);
        // The legs' gap, square to the line from the corner through their middle. Inner edges lie
        // one half width in from each leg and so meet where the gap is near 2h; stopping past 3.5h
        // leaves a margin.
        const float spread = length3(ab - u * dot3(ab, u));
        widest = std::max(widest, spread);
        const bool bothLimits = in <= workStart && out >= workEnd;
        if (!(advancedIn || advancedOut) || spread > 3.5f * h || bothLimits)
            break;
    }

    // Both sides ran out before the legs opened far enough for the inner edges to meet clearly.
    // With h = 10, a widest gap of 12 takes the fallback, 5 declines and 16 still searches.
    if (in <= workStart && out >= workEnd && widest < 1.5f * h) {
        if (widest >= 0.75f * h) {
            findStartAndEndPointsFallback();
            return true;
        }
        declined = true;
        return false;
    }
    if (incoming.size() < 2 || outgoing.size() < 2) {
        declined = true;
        return false;
    }

    float best = 9999.0f;
    const float tolerance = 0.01f * h;
    bool found = false;
    vec4 bestOnIn;
    for (size_t k = 0; k + 1 < incoming.size() && best > tolerance; ++k) {
        const MitreListEntry& inNear = incoming[k];
        const MitreListEntry& inFar = incoming[k + 1];
        const vec4 inDir = mitreUnit3(inFar.offset - inNear.offset);
        if (!isVertex(inFar.index) || dot3(inDir, inDir) < 0.1f)
            continue;
        const float inLength = std::max(length3(inFar.offset - inNear.offset), 1e-8f);
        for (size_t m = 0; m + 1 < outgoing.size() && best > tolerance; ++m) {
            const MitreListEntry& outNear = outgoing[m];
            const MitreListEntry& outFar = outgoing[m + 1];
            if (!isVertex(outNear.index))
                continue;
            vec4 pa, pb;
            const float d = GeomUtil::closestSegmentApproach(inNear.offset, inFar.offset, outNear.offset, outFar.offset,
                                                             &pa, &pb);
            if (!(d < best))
                continue;
            const float outLength = std::max(length3(outFar.offset - outNear.offset), 1e-8f);
            const float tIn = length3(pa - inNear.offset) / inLength;
            const float tOut = length3(pb - outNear.offset) / outLength;
            const vec4 outCurve = at(outNear.index).position + (at(outFar.index).position - at(outNear.index).position) * tOut;
            // The incoming curve point at the same fraction from the near sample as pa.
            const vec4 inCurve = at(inNear.index).position + (at(inFar.index).position - at(inNear.index).position) * tIn;
            // The meeting point must lie about a half width from both curves (9.8 to 20 for h =
            // 10); this drops places where edges of other stretches merely come near each other.
            const float toOut = length3(outCurve - pa), toIn = length3(inCurve - pb);
            if (toOut < 0.98f * h || toOut > 2.0f * h || toIn < 0.98f * h || toIn > 2.0f * h)
                continue;
            // Incoming entries run to falling indices, hence the minus: near sample 12 with tIn
            // 0.3 gives 11.7.
            start = float(inNear.index) - tIn;
            end = float(outNear.index) + tOut;
            best = d;
            found = d <= 0.5f * h;
            bestOnIn = pa;
        }
    }
    if (!found || !(tolerance < 9999.0f)) {
        findStartAndEndPointsFallback();
        return true;
    }

    // Both samples are moved before S and E are read from them. Start 11.7 and end 14.4 move
    // samples 11 and 14, and leave 12 to 14 between the raw ends 11 and 15.
    interpolateSample(start);
    interpolateSample(end);
    startRaw = int32_t(std::floor(start));
    endRaw = int32_t(std::floor(end)) + 1;
    startIndex = wrap(startRaw);
    endIndex = wrap(endRaw);

    const vec4 S = at(int64_t(std::floor(start))).position;
    const vec4 E = at(int64_t(std::floor(end))).position;
    vec4 v = M - (bestOnIn * 0.5f + S * 0.25f + E * 0.25f);
    v.w = 0.0f;
    vec4 e = S - E;
    e.w = 0.0f;
    miterDirection = normalize3(cross3(v, normalize3(cross3(e, v))));
    miterDirection.w = 0.0f;
    return true;
}

// Takes ends without a meeting point: three samples beyond the first vertex at least two away on
// each side, so corner 20 with vertices at 18 and 22 gives 15 and 25. No sample is moved.
void SplineMiterer::findStartAndEndPointsFallback()
{
    const int64_t c = cornerIndex, n = count;
    int64_t f = c - 2;
    while (f > c - 2 - n && !isVertex(f))
        --f;
    int64_t g = c + 2;
    while (g < c + 2 + n && !isVertex(g))
        ++g;
    startRaw = int32_t(f - 3);
    endRaw = int32_t(g + 3);
    startIndex = wrap(startRaw);
    endIndex = wrap(endRaw);
    miterDirection = cornerTangent;
    usedFallback = true;
}

// The turn seen from the ends actually chosen, so those must be set first: legs 30 degrees apart
// at the corner give 150.
void SplineMiterer::calcMiterAngle()
{
    if (!cornerValid || declined)
        return;
    const vec4 a = mitreUnit3(points[startIndex].position - miterPoint);
    const vec4 b = mitreUnit3(points[endIndex].position - miterPoint);
    // Rounding can take the product of two unit vectors just past 1.
    miterAngle = 3.14159f - std::acos(std::clamp(dot3(a, b), -1.0f, 1.0f));
    miterAngleDegrees = miterAngle * 57.296f;
}

// Carries each leg straight on past the corner, the outgoing one backwards, so that their outer
// edges meet at the mitre's tip. The walk runs in object space and its points return through
// transform.
void SplineMiterer::buildExtensionPaths()
{
    if (!mesh)
        return;
    matrix toObject = transform;
    toObject.invertAffine();
    const vec4 M = miterPoint;
    const vec4 dIn = toObject.mulVector(M - points[startIndex].position);
    const vec4 dOut = toObject.mulVector(M - points[endIndex].position);
    const float lengthIn = length3(dIn), lengthOut = length3(dOut);
    // The inner edges meet as far back along the legs as the extensions must run ahead, so the
    // legs' mean length serves. The fallback has no such point and takes the distance to the outer
    // tip: legs 60 degrees apart give halfWidth / 0.5.
    const float traceLength =
        usedFallback ? halfWidth / std::sin((3.14159f - miterAngle) * 0.5f) : (lengthIn + lengthOut) * 0.5f;
    const DSpline::Point& corner = at(cornerIndex);
    const vec4 startObject = toObject.mulPoint(corner.position);
    const float sPrime = -offsetSign();
    const bool alignOuter = DiscretizedSpline::drawOptions.switch4 != 0;
    const vec4 D = miterDirection;

    auto makePath = [&](const vec4& direction, float sign, std::vector<DSpline::Point>& into) {
        const std::vector<MitreTracePoint> trace =
            mitreTracePath(mesh, corner.triangle, startObject, normalize3(direction), traceLength);
        into.clear();
        if (trace.size() < 2)
            return;
        const float last = trace.back().distance;
        for (size_t k = 0; k < trace.size(); ++k) {
            DSpline::Point p{};
            p.position = transform.mulPoint(trace[k].position);
            p.normal = normalize3(mitreTransposeMul(toObject, trace[k].normal));
            p.curveT = last > 0.0f ? trace[k].distance / last : 0.0f;
            p.weight = 1.0f;
            p.auxiliary = 1;
            p.kind = 2;
            p.sourceIndex = -1;
            p.triangle = trace[k].triangle;
            // The outgoing path is walked against the stroke, so sign turns its side to match the
            // incoming one's.
            if (k > 0)
                p.side = normalize3(cross3(p.normal, p.position - into.back().position)) * sign;
            into.push_back(p);
        }
        // The first point has no step before it to take a side from.
        into[0].side = into[1].side;
        into.back().joinType = 9;
        if (alignOuter) {
            for (DSpline::Point& p : into) {
                // Shifts the point along D until its outer edge, which widens from nothing at the
                // corner to full at the tip, lies in the plane through the corner square to D.
                const vec4 gap = M - (p.position + p.side * sPrime * p.curveT);
                p.position = p.position + D * dot3(D, gap);
            }
        }
    };
    makePath(dIn, -1.0f, extensionIn);
    makePath(dOut, 1.0f, extensionOut);

    // Brings the two outer tips together: the one nearer the corner moves onto the farther.
    if (alignOuter && !extensionIn.empty() && !extensionOut.empty()) {
        DSpline::Point& a = extensionIn.back();
        DSpline::Point& b = extensionOut.back();
        const vec4 outerA = a.position + a.side * sPrime;
        const vec4 outerB = b.position + b.side * sPrime;
        if (length3(outerA - M) <= length3(outerB - M))
            a.position = outerB - a.side * sPrime;
        else
            b.position = outerA - b.side * sPrime;
    }
}

// Rewrites the stretch between the ends: incoming leg, corner and extension to the tip, then the
// outgoing extension back from the tip, corner and leg. The samples are copied into lists first,
// since writing overwrites their slots.
void SplineMiterer::insertExtensionPaths()
{
    const int64_t c = cornerIndex, n = count;
    const DSpline::Point cornerCopy = at(c);
    const vec4 M = miterPoint;
    matrix toObject = transform;
    toObject.invertAffine();

    std::vector<DSpline::Point> inList, outList;
    for (int64_t k = int64_t(startRaw) + 1; k <= c - 1; ++k)
        if (isVertex(k))
            inList.push_back(at(k));
    // The corner itself closes each list, marked as the join's copy.
    auto cornerJoin = [&](uint8_t auxiliary) {
        DSpline::Point join = cornerCopy;
        join.kind = 3;
        join.joinType = 11;
        join.auxiliary = auxiliary;
        return join;
    };
    inList.push_back(cornerJoin(1));
    // Counts on past the loop's seam: n = 40, corner 38 and endIndex 3 give 43, so samples 42 down
    // to 39 are read.
    int64_t endUnwrapped = endIndex;
    while (endUnwrapped <= c)
        endUnwrapped += n;
    for (int64_t k = endUnwrapped - 1; k >= c + 1; --k)
        if (isVertex(k))
            outList.push_back(at(k));
    outList.push_back(cornerJoin(0));
    inList.front().kind = 3;
    outList.front().kind = 3;

    // Slots strictly between the ends; across the seam, 36 to 3 of 40 gives -34 + 40 = 6.
    int64_t span = int64_t(endIndex) - startIndex - 1;
    if (looped && span < 0)
        span += n;
    if (filled && !flipped)
        inList.back().extension = 1;

    // Keeps every step-th point and the last, the tip: 9 points with room 5 give step 2 and keep
    // 0, 2, 4, 6 and 8. room must be positive, as it divides.
    auto thin = [](const std::vector<DSpline::Point>& path, int64_t room) {
        std::vector<DSpline::Point> kept;
        const int64_t m = int64_t(path.size());
        if (m < 2)
            return path;
        const int64_t step = (m + 1 + room - 1) / room;
        for (int64_t k = 0; k < m - 1; k += step)
            kept.push_back(path[size_t(k)]);
        kept.push_back(path.back());
        return kept;
    };

    int64_t slot = int64_t(startIndex) + 1;
    int64_t written = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const bool incoming = pass == 0;
        int64_t limit = incoming ? c - startIndex : int64_t(endIndex) - c;
        if (looped && limit < 0)
            limit += n;
        std::vector<DSpline::Point>& list = incoming ? inList : outList;
        const int64_t room = limit - int64_t(list.size());
        if (room <= 0)
            continue;
        const std::vector<DSpline::Point> thinned = thin(incoming ? extensionIn : extensionOut, room);
        if (incoming) {
            if (thinned.size() >= 2)
                inList.insert(inList.end(), thinned.begin() + 1, thinned.end());
        } else {
            std::vector<DSpline::Point> rebuilt;
            // Reversed to follow the stroke: from the tip to just short of the corner, whose copy
            // comes from outList, then the leg outward.
            for (size_t k = thinned.size(); k-- > 1;)
                rebuilt.push_back(thinned[k]);
            rebuilt.insert(rebuilt.end(), outList.rbegin(), outList.rend());
            outList = std::move(rebuilt);
        }
        const float sign = incoming ? 1.0f : -1.0f;
        // With the fallback the mitre line is a guess: keep the samples' own join data on
        // the outer legs, up to (incoming) or from (outgoing) the corner copy.
        bool pastCorner = false;
        const int64_t firstSlot = slot;
        int64_t passWritten = 0;
        int64_t lastSlot = -1;
        for (DSpline::Point sample : list) {
            if (passWritten >= limit)
                break;
            if (sample.position == cornerCopy.position)
                pastCorner = true;
            if (sample.auxiliary)
                sample.kind = 3;
            const bool keepJoinData = usedFallback && (incoming ? !pastCorner : pastCorner);
            if (!keepJoinData) {
                sample.joinDataB = M;
                sample.joinDataA = miterDirection * sign;
            }
            // Corner copies keep 11. The tips get their 9 only after this loop, which would
            // otherwise overwrite it.
            if (sample.joinType != 11)
                sample.joinType = 10;
            if (filled)
                verifyAndFixTriIndex(sample, mesh, toObject);
            lastSlot = wrap(slot);
            points[lastSlot] = sample;
            ++slot;
            ++passWritten;
        }
        written += passWritten;
        // Distances along the rewritten stretch, from the sample before the pass.
        const int64_t to = std::min<int64_t>(int64_t(endIndex) + 1, n);
        int64_t previous = wrap(firstSlot - 1);
        for (int64_t k = startIndex; k < to; ++k) {
            points[k].distance = length3(points[k].position - points[previous].position);
            previous = k;
        }
        if (passWritten > 0) {
            if (incoming) {
                points[lastSlot].joinType = 9;
                points[lastSlot].extension = 1;
            } else {
                points[wrap(firstSlot)].joinType = 9;
            }
        }
    }
    // Slots left over are blanked, not removed, so count and the indices outside the stretch hold:
    // span 12 with 9 written clears three.
    for (int64_t k = written; k < span; ++k) {
        DSpline::Point& dropped = at(int64_t(startIndex) + 1 + k);
        dropped.joinType = 0;
        dropped.kind = 0;
        dropped.triangle = -1;
    }
    // Marks the samples that bound the rewritten stretch, with different values for its start and
    // its end.
    points[startIndex].joinType = 12;
    points[endIndex].joinType = 13;
}

} // namespace qorv
