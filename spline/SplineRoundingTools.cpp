// What the corner-rounding tools ask: per-corner radius limits, the rounding arc and
// the direction of its handle, and handle offsets from UV positions.

#include "geometry/GeomUtil.h"
#include "spline/SplineBase.h"
#include "spline/SplineMath.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

vec4 splineToolUnit3(const vec4& v, float w = 0.0f)
{
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0.0f)
        len = 1.0f;
    return vec4(v.x / len, v.y / len, v.z / len, w);
}

vec4 splineToolCross(const vec4& a, const vec4& b)
{
    return vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

float splineToolDot3(const vec4& a, const vec4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Finds one radius per corner such that all hold together. In solved, -1 marks a corner still
// open. Each pass tries the open corners at a common radius, then fixes the one that fails, a
// neighbour competing with it, or both.
std::vector<float> SplineBase::getIndividualMaxCornerRadii(int32_t shape) const
{
    const int32_t source = getShapeOriginal(shape);
    if (!shapeExists(shape) || source < 0)
        return {};
    SplineShape v = getVirtualShape(source, false);
    const int32_t n = v.size();
    std::vector<float> solved(size_t(n), 0.0f);
    std::vector<bool> roundable(size_t(n), false);
    for (int32_t k = 0; k < n; ++k) {
        roundable[size_t(k)] = pointCanBeRounded({source, k});
        solved[size_t(k)] = roundable[size_t(k)] ? -1.0f : 0.0f;
        v.points[size_t(k)].radius = 0.0f;
    }
    float longest = 0.0f;
    const int32_t segments = n < 1 ? 0 : n - 1 + (shapeIsLooped(source) ? 1 : 0);
    for (int32_t s = 0; s < segments; ++s) {
        const vec4 d = v.getLoopedPoint(s + 1).position - v.points[size_t(s)].position;
        longest = std::max(longest, std::sqrt(splineToolDot3(d, d)));
    }
    const float half = longest * 0.5f;
    SplineShape best = v, lastGood = v, lastBad = v;
    float bestScore = 0.0f, lastSolved = 0.0f;
    auto unsolvedLeft = [&] { return std::find(solved.begin(), solved.end(), -1.0f) != solved.end(); };
    auto settle = [&] {
        for (int32_t k = 0; k < n; ++k)
            solved[size_t(k)] = best.points[size_t(k)].radius;
    };
    while (unsolvedLeft()) {
        int32_t failed = -1;
        float bestR = 0.0f, step = half, r = half;
        // The step is halved before use, so r stays between 0 and the longest chord: with half =
        // 0.5 the steps are 0.25, 0.125 and so on, down to about 0.002.
        for (int trial = 0; trial < 8; ++trial) {
            step *= 0.5f;
            for (int32_t k = 0; k < n; ++k) {
                const float m = solved[size_t(k)];
                v.points[size_t(k)].radius = !roundable[size_t(k)] ? 0.0f : (m >= 0.0f ? m : r);
            }
            // Open corners are taken to allow at least as much as the last solved one, so a
            // smaller r is raised without a trial.
            if (lastSolved > r) {
                r += step;
                continue;
            }
            int32_t failedHere = -1;
            getModifiedShape(v, -1, &failedHere);
            if (failedHere != -1) {
                failed = failedHere;
                lastBad = v;
                r -= step;
            } else {
                lastGood = v;
                bestR = std::max(bestR, r);
                r += step;
                float score = 0.0f;
                for (const SplinePoint& p : v.points)
                    score += p.radius * p.radius;
                // Of the sets that round, the one with the largest sum of squares is kept for
                // settle.
                if (score > bestScore) {
                    best = v;
                    bestScore = score;
                }
            }
        }
        if (failed < 0 || failed >= n) {
            settle();
            break;
        }
        bool neighbourSolved = false;
        // Gives one neighbour its last good radius within the last failing set. If that alone
        // cures the failure, the neighbour was in the way and is fixed at that value.
        for (int32_t j : {(failed + n - 1) % n, (failed + 1) % n}) {
            if (solved[size_t(j)] != -1.0f)
                continue;
            SplineShape trial = lastBad;
            trial.points[size_t(j)].radius = lastGood.points[size_t(j)].radius;
            int32_t failedHere = -1;
            getModifiedShape(trial, -1, &failedHere);
            if (failedHere == -1) {
                solved[size_t(j)] = lastGood.points[size_t(j)].radius;
                neighbourSolved = true;
            }
        }
        // Each pass must fix at least one corner or stop, otherwise the loop would not end.
        if (solved[size_t(failed)] == -1.0f) {
            solved[size_t(failed)] = bestR;
            lastSolved = bestR;
        } else if (!neighbourSolved) {
            settle();
            break;
        }
    }
    const SplineShape& requested = shapes[size_t(shape)];
    std::vector<float> result(requested.points.size(), 0.0f);
    // The search ran on the virtual shape of the original, so results are handed over by position
    // rather than index. A point without a match gets 0.
    for (size_t i = 0; i < requested.points.size(); ++i)
        for (int32_t k = 0; k < n; ++k) {
            const vec4 d = v.points[size_t(k)].position - requested.points[i].position;
            if (std::sqrt(splineToolDot3(d, d)) <= 1e-8f) {
                result[i] = solved[size_t(k)];
                break;
            }
        }
    return result;
}

// Returns 33 points along the arc from start to end, then the centre. A corner that could not be
// rounded has no inserted point after it, so it is not found and the result is empty.
std::vector<vec4> SplineBase::getRoundingCircle(SplineIndex index, SplineSpace space) const
{
    if (!shapeExists(index.shape))
        return {};
    const SplineShape v = getVirtualShape(index.shape, false);
    if (index.point < 0 || index.point >= v.size() || !(v.points[size_t(index.point)].radius > 0.0f))
        return {};
    const SplineShape r = getModifiedShape(v, -1, nullptr);
    int32_t found = -1;
    for (int32_t i = 0; i < r.size(); ++i)
        if (r.points[size_t(i)].sourceIndex == index.point && r.getLoopedPoint(i + 1).sourceIndex == -1)
            found = i;
    if (found < 0)
        return {};
    const SplinePoint& a = r.points[size_t(found)];
    const SplinePoint& b = r.getLoopedPoint(found + 1);
    vec4 t1 = a.position, t2 = b.position, m = SplineMath::bezier(0.5f, a, b);
    m.w = t1.w;
    vec4 centre;
    if (space == SplineSpace::UV) {
        if (!(GeomUtil::circleFrom3Points(t1, m, t2, centre) > 0.0f))
            return {};
        // Packs the three arc points as one point with two handles, so a single conversion carries
        // them all into UV. If it fails, the stored positions are used.
        SplinePoint at, uv;
        at.position = m;
        at.inHandle = t1 - m;
        at.outHandle = t2 - m;
        if (getPointUV(at, uv)) {
            t1 = uv.position + uv.inHandle;
            m = uv.position;
            t2 = uv.position + uv.outHandle;
        }
    }
    const float rc = GeomUtil::circleFrom3Points(t1, m, t2, centre);
    // A nearly straight arc fits a huge circle, so one of twice the corner's radius or more is
    // refused.
    if (!(rc > 0.0f && rc < 2.0f * v.points[size_t(index.point)].radius))
        return {};
    // e1 points at the arc's start, e2 at right angles towards its midpoint, so angles grow along
    // the arc. For a square's corner (1, 0) with radius 0.2 the centre is (0.8, 0.2), e1 = (0,
    // -1), e2 = (1, 0), and the end (1, 0.2) lies at 90 degrees.
    const vec4 e1 = splineToolUnit3(t1 - centre);
    const vec4 e2 = splineToolUnit3(splineToolCross(splineToolCross(t1 - centre, m - centre), t1 - centre));
    const vec4 toEnd = splineToolUnit3(t2 - centre);
    const float phi = std::atan2(splineToolDot3(toEnd, e2), splineToolDot3(toEnd, e1));
    std::vector<vec4> out;
    out.reserve(34);
    for (int j = 0; j <= 32; ++j) {
        const float angle = phi * float(j) / 32.0f;
        vec4 p = centre + (e1 * std::cos(angle) + e2 * std::sin(angle)) * rc;
        p.w = centre.w;
        out.push_back(p);
    }
    out.push_back(centre);
    return out;
}

// Adds the unit directions from the corner to a spot on each adjoining curve, which gives their
// bisector. The spots lie 0.3 away in t, so bent sides count as they are near the corner. Exactly
// opposite directions cancel to zero.
vec4 SplineBase::UIGetRoundWidgetDirection(SplineIndex index, SplineSpace space) const
{
    if (!shapeExists(index.shape))
        return vec4();
    const SplineShape v = getVirtualShape(index.shape, false);
    if (index.point < 0 || index.point >= v.size())
        return vec4();
    const SplinePoint& prev = v.getLoopedPoint(index.point - 1);
    const SplinePoint& cur = v.points[size_t(index.point)];
    const SplinePoint& next = v.getLoopedPoint(index.point + 1);
    const vec4 a = SplineMath::bezier(0.7f, prev, cur), b = SplineMath::bezier(0.3f, cur, next);
    const vec4 u = splineToolUnit3(a - cur.position), w = splineToolUnit3(b - cur.position);
    vec4 result = splineToolUnit3(u + w, (a.w - cur.position.w) + (b.w - cur.position.w));
    if (space == SplineSpace::UV) {
        SplinePoint handle = cur, uv;
        handle.outHandle = result;
        if (getPointUV(handle, uv))
            result = splineToolUnit3(uv.outHandle, uv.outHandle.w);
    }
    return result;
}

// Finds the handle offset that lands on uv. Three probes with unit handles show how UV changes per
// axis; these columns form a matrix, and its inverse turns the UV difference back into an offset.
bool SplineBase::getHandleOffsetFromUV(SplineIndex index, const vec4& uv, vec4& offset) const
{
    if (!indexExists({index.point, index.shape, 0, 0.0f, SplinePointElement::Point}))
        return false;
    const SplinePoint& point = shapes[size_t(index.shape)].points[size_t(index.point)];
    vec4 columns[3];
    vec4 origin;
    const vec4 axes[3] = {vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0)};
    for (int k = 0; k < 3; ++k) {
        SplinePoint probe = point, converted;
        probe.outHandle = axes[k];
        if (!getPointUV(probe, converted))
            return false;
        if (k == 0)
            origin = converted.position;
        columns[k] = converted.outHandle;
    }
    // A third axis without effect in UV would leave the matrix without an inverse, so a vector
    // perpendicular to the other two columns replaces it.
    if (splineToolDot3(columns[2], columns[2]) < 1e-6f)
        columns[2] = splineToolCross(columns[0], columns[1]);
    // UV without depth leaves the matrix's third row zero. It becomes a vector perpendicular to
    // the first two rows, as long as the second. As the target's z is 0, the offset gets no part
    // along that vector, which would not move the UV anyway.
    if (columns[0].z == 0.0f && columns[1].z == 0.0f && columns[2].z == 0.0f) {
        vec4 c(splineToolCross(columns[1], columns[2]).z, splineToolCross(columns[2], columns[0]).z,
               splineToolCross(columns[0], columns[1]).z, 0.0f);
        const float cLength = std::sqrt(splineToolDot3(c, c));
        if (cLength > 0.0f) {
            const float want = std::sqrt(columns[0].y * columns[0].y + columns[1].y * columns[1].y +
                                         columns[2].y * columns[2].y);
            c = c * (want / cLength);
        }
        columns[0].z = c.x;
        columns[1].z = c.y;
        columns[2].z = c.z;
    }
    matrix m(columns[0].x, columns[0].y, columns[0].z, 0, columns[1].x, columns[1].y, columns[1].z, 0, columns[2].x,
             columns[2].y, columns[2].z, 0, 0, 0, 0, 1);
    if (!m.invertAffine())
        m.invert();
    offset = m * vec4(uv.x - origin.x, uv.y - origin.y, 0.0f, 0.0f);
    return true;
}

} // namespace qorv
