// Fitting chains of traced Bezier sections to runs of surface points: the classic
// least-squares cubic fit (generate, measure, reparameterise, split at the worst point),
// with each candidate's error measured against its curve traced over the surface rather
// than against the planar Bezier.

#include "geometry/BezierFit.h"
#include "paint/surface/SurfaceTracer.h"
#include "spline/GeodesicSpline.h"

#include <cmath>
#include <vector>

namespace qorv {

namespace {

float geoFitLength3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// x, y, z divided by their length; the fourth component kept.
vec4 geoFitUnit(const vec4& v)
{
    const float l = geoFitLength3(v);
    return l > 0.0f ? vec4(v.x / l, v.y / l, v.z / l, v.w) : v;
}

GeodesicSpline::SectionRef geoFitWorkingSection()
{
    GeodesicSpline::SectionRef s(new GeodesicSpline::CurveSection());
    s->dirty = true;
    s->inUse = true;
    s->tolerance = SplineBase::subdivisionTolerance;
    return s;
}

}  // namespace

float findMaxBezierError(const SurfacePath& path, int32_t first, int32_t last, const float* u, const vec4& startHandle,
                         const vec4& endHandle, SurfaceTracer* tracer, GeodesicSpline::CurveSection& out,
                         int32_t& splitIndex)
{
    const int32_t count = int32_t(path.points.size());
    if (count < 2 || first < 0 || last >= count || first > last || !u)
        return -1.0f;
    GeodesicSpline::CurveSection candidate;
    candidate.startPos = path.points[size_t(first)].pos;
    candidate.endPos = path.points[size_t(last)].pos;
    candidate.startHandle = startHandle;
    candidate.endHandle = endHandle;
    candidate.startTri = uint32_t(path.points[size_t(first)].tri);
    candidate.endTri = uint32_t(path.points[size_t(last)].tri);
    candidate.dirty = true;
    candidate.inUse = true;
    candidate.tolerance = SplineBase::subdivisionTolerance;
    if (!GeodesicSpline::subdivideSection(candidate, SplineBase::subdivisionTolerance, tracer))
        return -1.0f;
    out.shapeUID = candidate.shapeUID;
    out.startPos = candidate.startPos;
    out.endPos = candidate.endPos;
    out.startHandle = candidate.startHandle;
    out.endHandle = candidate.endHandle;
    out.startTri = candidate.startTri;
    out.endTri = candidate.endTri;
    out.startIndex = candidate.startIndex;
    out.endIndex = candidate.endIndex;
    out.path = candidate.path;
    out.culledPath = candidate.culledPath;
    out.dirty = candidate.dirty;
    out.failed = candidate.failed;
    out.tolerance = candidate.tolerance;
    out.inUse = candidate.inUse;
    splitIndex = count / 2;
    float worst = 0.0f;
    for (int32_t i = first; i <= last; ++i) {
        const vec4 on = candidate.path.getPosAtT(u[i - first]);
        const vec4 d = on - path.points[size_t(i)].pos;
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (squared > worst) {
            worst = squared;
            splitIndex = i;
        }
    }
    return std::sqrt(worst);
}

std::vector<GeodesicSpline::SectionRef> GeodesicSpline::fitGeodesicBezier(const SurfacePath& path, int32_t first,
                                                                         int32_t last, vec4 startTangent,
                                                                         vec4 endTangent, float error,
                                                                         SurfaceTracer* tracer)
{
    std::vector<SectionRef> result;
    const int32_t count = int32_t(path.points.size());
    if (count == 0 || first < 0 || last >= count || first >= last)
        return result;
    startTangent = geoFitUnit(startTangent);
    endTangent = geoFitUnit(endTangent);
    std::vector<vec4> V(path.points.size());
    for (size_t i = 0; i < V.size(); ++i)
        V[i] = path.points[i].pos;

    // Chord-length parameters over the run (coincident points spread evenly).
    const int32_t n = last - first;
    std::vector<float> u(size_t(n) + 1, 0.0f);
    for (int32_t k = 1; k <= n; ++k)
        u[size_t(k)] = u[size_t(k) - 1] + geoFitLength3(V[size_t(first + k)] - V[size_t(first + k - 1)]);
    if (u[size_t(n)] > 0.0f)
        for (float& value : u)
            value /= u[size_t(n)];
    else
        for (int32_t k = 0; k <= n; ++k)
            u[size_t(k)] = float(k) / float(n);

    GeomUtil::BezierCurve B = BezierFit::GenerateBezier(V.data(), first, last, u.data(), startTangent, endTangent);
    vec4 hA = B.p[1] - B.p[0], hB = B.p[2] - B.p[3];
    SectionRef out = geoFitWorkingSection();
    int32_t split = (first + last) / 2;
    float e = findMaxBezierError(path, first, last, u.data(), hA, hB, tracer, *out, split);
    // A candidate that cannot be traced fails the fit: its section would be a curve of
    // zero points and handles at the origin.
    if (e < 0.0f)
        return result;

    // A traced candidate much longer than its points' polyline has wandered off round the
    // surface: split the run at its middle whatever the measured error.
    if (!out->path.points.empty() && n >= 2) {
        float traced = 0.0f, run = 0.0f;
        for (size_t i = 1; i < out->path.points.size(); ++i)
            traced += geoFitLength3(out->path.points[i].pos - out->path.points[i - 1].pos);
        for (int32_t i = first + 1; i <= last; ++i)
            run += geoFitLength3(V[size_t(i)] - V[size_t(i) - 1]);
        if (traced > 2.0f * run) {
            split = (first + last) / 2;
            e = 99.0f * error;
        }
    }
    if (e < error || n == 1) {
        result.push_back(out);
        return result;
    }
    if (e < 4.0f * error) {
        for (int round = 0; round < 5; ++round) {
            BezierFit::Reparameterize(V.data(), first, last, u.data(), B);
            B = BezierFit::GenerateBezier(V.data(), first, last, u.data(), geoFitUnit(hA), geoFitUnit(hB));
            hA = B.p[1] - B.p[0];
            hB = B.p[2] - B.p[3];
            e = findMaxBezierError(path, first, last, u.data(), hA, hB, tracer, *out, split);
            if (e < 0.0f)
                return {};
            if (e < error) {
                result.push_back(out);
                return result;
            }
        }
    }
    if (split <= first || split >= last)
        return result;
    const vec4 before = V[size_t(split) - 1], after = V[size_t(split) + 1];
    vec4 c = geoFitUnit(before - after);
    c.w = before.w - after.w;
    std::vector<SectionRef> head = fitGeodesicBezier(path, first, split, startTangent, c, error, tracer);
    std::vector<SectionRef> tail =
        fitGeodesicBezier(path, split, last, vec4(-c.x, -c.y, -c.z, -c.w), endTangent, error, tracer);
    // Either half failing fails the whole run: a chain with a hole is no curve.
    if (head.empty() || tail.empty())
        return result;
    result.insert(result.end(), head.begin(), head.end());
    result.insert(result.end(), tail.begin(), tail.end());
    return result;
}

}  // namespace qorv
