/*
 * Finds where a circle of given radius touches two paths that meet at a corner, for rounding that
 * corner. Candidate touches P are scanned along the second path, and each is scored against
 * samples of the reversed first path, so fractions on both sides grow away from the corner. The
 * best candidate is then refined by halving steps, and its fraction on the first path is turned
 * back with 1 - tOut. One public fit stops at the two fractions; the other also places the centre,
 * in space without a mesh or by a walk over the surface with one.
 */
#include "paint/surface/SurfaceTracer.h"

#include "geometry/GeomUtil.h"
#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {

using geom::cross3;
using geom::dot3;
using geom::length3;
using geom::normalize3;

float SurfaceTracer::p1Test = 0.2f;
float SurfaceTracer::p2Test = 0.2f;

namespace {

// Larger than the 9999 from which the search over path2 starts, so a candidate without a fit can
// never become its best.
constexpr float kNoFit = 9999999.0f;

// The part of v across the unit axis, normalised.
vec4 circleAcross(const vec4& v, const vec4& axis)
{
    // The axis must have unit length, or a part along it would remain. For v = (3, 4, 0) and axis
    // (1, 0, 0) the result is (0, 1, 0).
    return normalize3(v - axis * dot3(v, axis));
}

float circleDistance(const vec4& q, const vec4& centre, const vec4& axis, float radius)
{
    return std::sqrt(std::max(0.0f, GeomUtil::pointCircleDistanceSquared(q, centre, axis, radius)));
}

// The points at which a fit samples the path (squared fractions, denser near its
// start at the corner): every circle tried against the path reads the same ones.
struct CircleSamples {
    std::vector<float> s;
    std::vector<vec4> q, dir;
};

CircleSamples circleSamples(const SurfacePath& path)
{
    CircleSamples r;
    if (path.points.size() < 2)
        return r;
    // The bound lies just above 1.001, the 86th value of a, so rounding in the sum does not lose
    // the last sample, which is clamped to the path's end. Squaring turns a = 0.5 into s = 0.25.
    for (float a = 0.001f; a <= 1.0011765f; a += 1.0f / 85.0f) {
        const float s = std::min(a, 1.0f) * std::min(a, 1.0f);
        r.s.push_back(s);
        r.dir.push_back(path.getDataAtT(s, true).dir);
        r.q.push_back(path.getPosAtT(s));
    }
    return r;
}

// Scores how well a circle through P with tangent T also touches the path. The possible centres
// form a circle of radius R around P, across T; a path point q can be a touch when its distance dq
// to that ring is R and the radius to it stands across the path's direction tq. The result is 0
// for a perfect touch.
float circleFitness(const SurfacePath& path, const CircleSamples& samples, float R, const vec4& P, const vec4& T,
                    float stepTol, float& tOut)
{
    if (path.points.empty())
        return kNoFit;
    // tOut keeps the caller's value here; with the -1 that circleTouchParameters passes, t1
    // becomes 2, which circleTouchesInside refuses.
    if (path.points.size() == 1)
        return length3(P - path.points[0].pos);
    float bestScore = 99999.0f, F = kNoFit;
    bool sideTested = false;
    vec4 qPrev;
    float sPrev = 0.0f;
    bool havePrev = false;
    for (size_t i = 0; i < samples.s.size(); ++i) {
        const float s = samples.s[i];
        const vec4& q = samples.q[i];
        const vec4& tq = samples.dir[i];
        const float dq = circleDistance(q, P, T, R);
        const float step = havePrev ? length3(q - qPrev) : 0.0f;
        const float sBefore = sPrev;
        const bool hadPrev = havePrev;
        qPrev = q;
        sPrev = s;
        havePrev = true;
        // Misses up to stepTol are free, since the true touch may lie between two candidates P.
        // With R = 1, stepTol = 0.05 and dq = 1.08, e is 0.03.
        const float e = std::max(0.0f, std::fabs(dq - R) - stepTol) / R;
        // Written as a negation so that a NaN error is skipped too.
        if (!(e < 1.1f * bestScore))
            continue;
        // Touches whose directions away from the corner enclose an angle w lie 2R cos(w / 2)
        // apart. At a right angle with R = 1 that is 1.414, so points closer to P than 1.273 are
        // passed over. The clamp keeps rounding from taking acos out of its domain.
        const float chord = 0.9f * 2.0f * R * std::cos(0.5f * std::acos(std::clamp(dot3(tq, T), -1.0f, 1.0f)));
        if (length3(P - q) < chord)
            continue;
        const vec4 c = P - circleAcross(P - q, T) * R;
        // Signed distance along the path from q to the foot of the centre; it is zero at a true
        // touch.
        const float k = dot3(c - q, tq);
        float ds = 0.0f;
        // Converts k into a path fraction through the local speed: a step of 0.02 over 0.01 of s
        // makes k = 0.01 into ds = 0.005. Requiring |k| < step also rules out a zero step in the
        // division.
        if (hadPrev && sBefore != 0.0f && std::fabs(k) < step && s != sBefore)
            ds = k / (step / (s - sBefore));
        const vec4 qShift = q + tq * std::clamp(k, -step, step);
        const float m = std::fabs(dot3(normalize3(c - qShift), tq));
        const float score = 2.0f * m + e;
        // m is the cosine between radius and path, so 0.25 allows about 14.5 degrees off
        // perpendicular.
        if (score > bestScore || m > 0.25f)
            continue;
        if (!sideTested && dq * dq < R * R) {
            sideTested = true;
            const SurfaceTracePoint p = path.getDataAtT(tOut, true);
            const vec4 cSide = P + circleAcross(p.pos - P, T) * R;
            if (dot3(cross3(p.dir, cSide - q), cross3(T, p.pos - P)) >= 0.0f)
                return kNoFit;
        }
        F = 2.0f * std::fabs(dot3(normalize3(c - q), tq)) + std::fabs(dq - R) / R;
        tOut = s + ds;
        bestScore = score;
    }
    // Also catches the case where no sample was accepted and bestScore still has its starting
    // value.
    if (bestScore > 0.4f)
        return kNoFit;
    const float limit = 1.1f * F;
    const float total = path.points.back().dist;
    (void)total;
    // Moves tOut alone: F keeps the coarse scan's value and is what gets returned. Ten halvings
    // bring the step to about 0.0000115.
    float h = 1.0f / 85.0f;
    for (int pass = 0; pass < 10; ++pass) {
        h *= 0.5f;
        const float lo = std::max(0.0f, tOut - h), hi = std::min(1.0f, tOut + h);
        for (float x = lo; x < hi; x += h) {
            if (std::fabs(x - tOut) < 1e-8f)
                continue;
            const vec4 q = path.getPosAtT(x);
            const float e = std::max(0.0f, std::fabs(circleDistance(q, P, T, R) - R) - stepTol) / R;
            if (e >= limit)
                continue;
            const SurfaceTracePoint p = path.getDataAtT(x, true);
            const vec4 c = P - circleAcross(P - p.pos, T) * R;
            const float m = std::fabs(dot3(normalize3(c - p.pos), p.dir));
            if (2.0f * m + e <= F)
                tOut = x;
        }
    }
    return F > 1.0f ? kNoFit : F;
}

} // namespace

// tOut must be set on entry, because the side test may read it before a sample has written it.
float SurfaceTracer::pathCircleFitness(const SurfacePath& path, float R, const vec4& P, const vec4& T, float stepTol,
                                       float& tOut, bool)
{
    return circleFitness(path, circleSamples(path), R, P, T, stepTol, tOut);
}

namespace {

// Where a circle of radius R touches both paths (path1 toward the corner, path2 away
// from it): false, t1 and t2 untouched, when no circle fits.
bool circleTouchParameters(const SurfacePath& path1, const SurfacePath& path2, float R, float& t1, float& t2)
{
    if (path1.points.empty() || path2.points.empty() || R <= 0.0f || !(path1.points.back().pos == path2.points.front().pos))
        return false;
    SurfacePath rev = path1;
    rev.reverse(true);
    const CircleSamples samples = circleSamples(rev);
    float best = 9999.0f, bestFraction = 0.0f, bestT1 = 0.0f;
    bool found = false;
    vec4 previous = path2.points.front().pos;
    // Squared like the samples, so candidates crowd near the corner, from 0.000016 to about 0.992
    // of path2.
    for (float u = 0.004f; u <= 0.996f; u += 0.004f) {
        const float fraction = u * u;
        const SurfaceTracePoint p = path2.getDataAtT(fraction, true);
        const vec4 T = normalize3(p.dir);
        const float stepTol = length3(p.pos - previous);
        previous = p.pos;
        float tOut = -1.0f;
        const float f = circleFitness(rev, samples, R, p.pos, T, stepTol, tOut);
        if (f < best) {
            best = f;
            bestT1 = 1.0f - tOut;
            bestFraction = fraction;
            found = true;
            if (f < 0.01f)
                break;
        }
        // Once a good fit lies 0.05 behind, the scan ends and keeps the touch nearer the corner; a
        // best above 0.025 keeps it going.
        if (found && fraction > bestFraction + 0.05f && best <= 0.025f)
            break;
    }
    if (!found)
        return false;
    float h = 0.004f;
    vec4 last = path2.getPosAtT(bestFraction);
    for (int pass = 0; pass < 10; ++pass, h *= 0.5f) {
        // Held fixed so that both trials straddle the same point even when the first one moves
        // bestFraction.
        const float centreFraction = bestFraction;
        for (float x : {centreFraction - h * 0.5f, centreFraction + h * 0.5f}) {
            const SurfaceTracePoint p = path2.getDataAtT(x, true);
            const float stepTol = length3(p.pos - last);
            last = p.pos;
            float tOut = -1.0f;
            const float f = circleFitness(rev, samples, R, p.pos, normalize3(p.dir), stepTol, tOut);
            if (f < best) {
                best = f;
                bestFraction = x;
                bestT1 = 1.0f - tOut;
            }
        }
    }
    if (best > 0.2f)
        return false;
    t1 = bestT1;
    t2 = bestFraction;
    return true;
}

bool circleTouchesInside(float t1, float t2) { return t1 > 0.0f && t1 < 1.0f && t2 > 0.0f && t2 < 1.0f; }

} // namespace

// On false, t1 and t2 may still have been written: a circle can fit yet touch at or beyond a
// path's end.
bool SurfaceTracer::fitCircleToPaths(const SurfacePath& path1, const SurfacePath& path2, float R, float& t1, float& t2)
{
    return circleTouchParameters(path1, path2, R, t1, t2) && circleTouchesInside(t1, t2);
}

// The centre is set whenever a circle fits, even if the touches fail the final range test and the
// result is false.
bool SurfaceTracer::fitCircleToPaths(const SurfacePath& path1, const SurfacePath& path2, float R,
                                     SurfaceTracePoint& centre, float& t1, float& t2, bool)
{
    if (!circleTouchParameters(path1, path2, R, t1, t2))
        return false;
    const SurfaceTracePoint A = path1.getDataAtT(t1, true);
    SurfaceTracePoint B = path2.getDataAtT(t2, true);
    if (!mMesh) {
        // R from B, across B's direction, on A's side of it.
        centre = B;
        centre.pos = B.pos + circleAcross(A.pos - B.pos, normalize3(B.dir)) * R;
        centre.pos.w = B.pos.w;
    } else {
        // A walk of 2R from B across its direction toward A's side; the centre is
        // its midpoint, R from B over the surface. (A crossing with a walk from
        // A along the chord would fall at B itself.)
        validateTri(B, 1e-4f, true); // a blended point names its segment's end triangle
        // Take path1 along +x into the origin, path2 along +y out of it, and R = 1: A is (-1, 0,
        // 0), B is (0, 1, 0), the double cross product gives (-1, 0, 0), and the midpoint of the
        // walk is (-1, 1, 0).
        const SurfacePath across = tracePath(B.tri, B.pos, cross3(cross3(A.dir, B.pos - A.pos), B.dir), 2.0f * R);
        if (!across.points.empty())
            centre = across.getDataAtT(0.5f, true);
    }
    return circleTouchesInside(t1, t2);
}

} // namespace qorv
