// Rounded corners of surface shapes. A corner is cut back along its two traced curves,
// not along their straight-space Beziers: a circle of the corner's radius is fitted
// between the two traced paths on the surface, both segments are split along their
// traced curves where it touches them, and the two cuts are joined by a geodesic arc.
// Fits are kept by corner (radius, mesh, both curves), so a redraw of an unchanged shape
// fits nothing and an edit only fits the corners whose curves it moved.

#include "core/Hash.h"
#include "geometry/GeomUtil.h"
#include "spline/GeodesicSpline.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qorv {

namespace {

// The x, y, z of v scaled to `length` (a zero vector stays zero).
void geoRoundingSetLength(vec4& v, float length)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(l > 0.0f))
        return;
    v.x *= length / l;
    v.y *= length / l;
    v.z *= length / l;
}

vec4 geoRoundingUnit(const vec4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? vec4(v.x / l, v.y / l, v.z / l, 0.0f) : vec4(0.0f, 0.0f, 0.0f, 0.0f);
}

// The curve parameter of the traced section's point nearest to where the fit touches
// its culled path (the culled path keeps fewer points; `path` carries the parameters).
float geoRoundingParameter(const GeodesicSpline::CurveSection& section, float along)
{
    return section.path.findClosestApproachToPoint(section.culledPath.getPosAtT(along), 0.0f).aux;
}

uint64_t geoRoundingMeshToken(const SurfaceTracer& tracer) { return tracer.getMesh() ? tracer.getMesh()->token : 0; }

// A corner's key: its radius, the mesh and both curves.
Hash geoRoundingKey(float radius, uint64_t token, const GeodesicSpline::CurveSection& first,
                    const GeodesicSpline::CurveSection& second)
{
    Hash key;
    key.mix(radius).mix(token).mix(first.hash()).mix(second.hash());
    return key;
}

} // namespace

GeodesicSpline::CornerRoundingSolution GeodesicSpline::getCornerRoundingSolution(CurveSection* first,
                                                                                 CurveSection* second,
                                                                                 SurfaceTracer* tracer, float radius,
                                                                                 bool) const
{
    if (!first || !second || !tracer || first->culledPath.points.empty() || second->culledPath.points.empty())
        return CornerRoundingSolution();
    const uint64_t token = geoRoundingMeshToken(*tracer);
    CornerRoundingSolution& entry = cornerSolutions[geoRoundingKey(radius, token, *first, *second).get()];
    if (entry.radius == radius)
        return entry;
    entry.radius = radius;
    entry.meshToken = token;
    // Only where the circle touches is kept: the fit is asked for no centre.
    float t1 = -1.0f, t2 = -1.0f;
    if (!SurfaceTracer::fitCircleToPaths(first->culledPath, second->culledPath, radius, t1, t2))
        t1 = t2 = -1.0f;
    entry.tFirst = t1;
    entry.tSecond = t2;
    return entry;
}

SplineShape GeodesicSpline::getModifiedShape(const SplineShape& shape, int32_t onlyIndex, int32_t* failedIndex) const
{
    if (failedIndex)
        *failedIndex = -1;
    const int32_t h = findShapeFromUID(shape.uid);
    if (h < 0 || getShape(h).meshID == ~uint64_t(0))
        return SplineShape();
    SplineShape r = shape;
    int32_t stored = 0;
    SurfaceTracer* tracer = nullptr;
    bool justInserted = false;
    for (int32_t t = 0; t < r.size(); ++t) {
        const int32_t before = r.wrapIndex(t - 1), after = r.wrapIndex(t + 1);
        if (!justInserted)
            r.points[size_t(t)].sourceIndex = stored++;
        justInserted = false;
        SplinePoint& cur = r.points[size_t(t)];
        if (!(cur.radius > 0.0f) || (onlyIndex != -1 && t != onlyIndex))
            continue;
        // The neighbours are tagged before every attempt, successful or not.
        r.points[size_t(before)].roundingTag = h;
        cur.roundingTag = h;
        r.points[size_t(after)].roundingTag = h;
        const SplinePoint prev = r.points[size_t(before)];
        const SplinePoint corner = cur;
        const SplinePoint next = r.points[size_t(after)];

        const CornerCuts* cuts = nullptr;
        CurveSection* a = findMatchingSection(prev, corner, before, t, shape.uid);
        CurveSection* b = findMatchingSection(corner, next, t, after, shape.uid);
        if (!tracer) {
            tracer = getTracer(findShapeFromUID(a->shapeUID));
            if (!tracer)
                return SplineShape();
        }
        // A coarser trace than the drawn curve's serves the fit. The finer traces of the
        // splits below read the pieces it split.
        const std::shared_ptr<SplitMemo> splits = makeSplitMemo();
        struct SplitsInUse {
            SplitMemo*& slot;
            ~SplitsInUse() { slot = nullptr; }
        } splitsInUse{cornerSplits};
        cornerSplits = splits.get();
        const bool traced = (!a->dirty || subdivideSection(*a, 0.02f, tracer, splits.get())) &&
                            (!b->dirty || subdivideSection(*b, 0.02f, tracer, splits.get()));
        if (traced) {
            const CornerRoundingSolution fit = getCornerRoundingSolution(a, b, tracer, corner.radius, false);
            if (fit.tFirst != -1.0f && fit.tSecond != -1.0f) {
                const uint64_t token = geoRoundingMeshToken(*tracer);
                Hash key = geoRoundingKey(corner.radius, token, *a, *b);
                key.mix(fit.tFirst).mix(fit.tSecond);
                const auto [slot, fresh] = cornerCuts.try_emplace(key.get());
                CornerCuts& made = slot->second;
                if (fresh) {
                    SplinePoint p1, q1, p2, q2;
                    made.meshToken = token;
                    made.made = subdivide(prev, corner, geoRoundingParameter(*a, fit.tFirst), p1, made.first, q1,
                                          uint32_t(h)) &&
                                subdivide(corner, next, geoRoundingParameter(*b, fit.tSecond), p2, made.second, q2,
                                          uint32_t(h));
                    made.prevOutHandle = p1.outHandle;
                    made.nextInHandle = q2.inHandle;
                }
                cuts = made.made ? &made : nullptr;
            }
        }
        if (!cuts) {
            if (failedIndex) {
                *failedIndex = corner.sourceIndex;
                return SplineShape();
            }
            continue;
        }
        // The arc's handles: a circular arc through the corner's turn has legs of
        // 4/3 tan(turn / 4) times its radius.
        SplinePoint m1 = cuts->first, m2 = cuts->second;
        const vec4 u1 = geoRoundingUnit(m1.outHandle), u2 = geoRoundingUnit(m2.inHandle);
        const float theta = std::acos(std::clamp(-(u1.x * u2.x + u1.y * u2.y + u1.z * u2.z), -1.0f, 1.0f));
        const float k = 1.3333334f * std::tan(0.25f * theta) * corner.radius;
        geoRoundingSetLength(m1.outHandle, k);
        geoRoundingSetLength(m2.inHandle, k);
        m1.radius = 0.0f;
        m1.sourceIndex = stored - 1;
        m2.radius = 0.0f;
        m2.sourceIndex = -1;
        // The neighbours as they stand, with the split's shortened handles.
        r.points[size_t(before)].outHandle = cuts->prevOutHandle;
        r.points[size_t(after)].inHandle = cuts->nextInHandle;
        r.points[size_t(t)] = m1;
        r.points.insert(r.points.begin() + (t + 1), m2);
        justInserted = true;
    }
    return r;
}

std::vector<vec4> GeodesicSpline::getRoundingCircle(SplineIndex index, SplineSpace space) const
{
    const SplineSubPoint at{index.point, index.shape, 0, 0.0f, SplinePointElement::Point};
    if (!indexExists(at))
        return {};
    const float radius = getShape(index.shape).points[size_t(index.point)].radius;
    if (!(radius > 0.0f))
        return {};
    // The corner's first arc point in the rounded copy: the last point of the corner that
    // an arc point follows. A corner left sharp has none and shows no circle.
    const SplineShape rounded = getModifiedShape(index.shape);
    int32_t first = -1;
    for (int32_t i = 0; i < rounded.size(); ++i)
        if (rounded.points[size_t(i)].sourceIndex == index.point && rounded.getLoopedPoint(i + 1).sourceIndex == -1)
            first = i;
    if (first < 0)
        return {};
    const uint64_t uid = getShapeUID(index.shape);
    for (const SectionRef& section : sections) {
        if (!section || section->shapeUID != uid || section->startIndex != first || section->path.points.empty())
            continue;
        const SurfaceTracePoint middle = section->path.getDataAtT(0.5f, true);
        vec4 S = section->path.points.front().pos, E = section->path.points.back().pos, Mid = middle.pos;
        vec4 O;
        if (space == SplineSpace::UV) {
            // Fitted in texture space: the three points through the middle's texture frame.
            if (!(GeomUtil::circleFrom3Points(S, Mid, E, O) > 0.0f))
                return {};
            SplinePoint p, uv;
            p.position = Mid;
            p.triangle = middle.tri == SurfaceTracePoint::kNoTriangle ? -1 : int32_t(middle.tri);
            p.inHandle = S - Mid;
            p.outHandle = E - Mid;
            if (!getPointUV(p, uv, getMesh(index.shape).get()))
                return {};
            S = uv.position + uv.inHandle;
            E = uv.position + uv.outHandle;
            Mid = uv.position;
        }
        const float rho = GeomUtil::circleFrom3Points(S, Mid, E, O);
        if (!(rho > 0.0f && rho < 2.0f * radius))
            continue;
        const vec4 toS = S - O, toMid = Mid - O;
        const vec4 N(toS.y * toMid.z - toS.z * toMid.y, toS.z * toMid.x - toS.x * toMid.z,
                     toS.x * toMid.y - toS.y * toMid.x, 0.0f);
        vec4 U = geoRoundingUnit(toS);
        vec4 W = geoRoundingUnit(vec4(U.y * N.z - U.z * N.y, U.z * N.x - U.x * N.z, U.x * N.y - U.y * N.x, 0.0f));
        const vec4 toE = geoRoundingUnit(E - O);
        const float angle =
            std::atan2(toE.x * W.x + toE.y * W.y + toE.z * W.z, toE.x * U.x + toE.y * U.y + toE.z * U.z);
        if (space != SplineSpace::UV) {
            // Shown in the world, where the mesh object stands.
            const matrix world = getMeshMatrix(index.shape);
            O = world * O;
            U = world * U;
            W = world * W;
        }
        std::vector<vec4> out;
        out.reserve(34);
        for (int i = 0; i <= 32; ++i) {
            const float a = float(i) * 0.03125f * angle;
            out.push_back(O + (U * std::cos(a) + W * std::sin(a)) * rho);
        }
        out.push_back(O);
        return out;
    }
    return {};
}

} // namespace qorv
