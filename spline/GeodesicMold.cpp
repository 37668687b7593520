// Molding a segment of a surface shape: the curve's point at the dragged parameter is
// carried to the cursor over the surface and new handles are solved so that the traced
// curve passes through it, first by the three-point construction (the curve through the
// cursor between the segment's ends), else by moving the second-level de Casteljau points
// along with the curve point and inverting the construction about an anchor.

#include "core/Log.h"
#include "geometry/GeomUtil.h"
#include "paint/surface/SurfaceTracer.h"
#include "spline/GeodesicSpline.h"

#include <cmath>

namespace qorv {

namespace {

float geoMoldLength3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

vec4 geoMoldUnit(const vec4& v)
{
    const float l = geoMoldLength3(v);
    return l > 0.0f ? vec4(v.x / l, v.y / l, v.z / l, v.w) : v;
}

vec4 geoMoldCross(const vec4& a, const vec4& b)
{
    return vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// The handles for a at the start and c at the end of a surface curve through b: b's
// tangent from the circle through the three points, the second-level de Casteljau points
// laid out over the surface from b, and the anchor of the three-point construction.
bool geodesicBezierFrom3Points(const SplinePoint& a, const SplinePoint& b, const SplinePoint& c, vec4& handleA,
                               vec4& handleC, SurfaceTracer& tracer, SurfaceTracePoint& tipA, SurfaceTracePoint& tipC)
{
    if (a.triangle < 0 || b.triangle < 0 || c.triangle < 0 || geoMoldLength3(c.position - a.position) < 1e-7f)
        return false;
    const float ab = geoMoldLength3(b.position - a.position), bc = geoMoldLength3(c.position - b.position);
    const float t = ab / (ab + bc);
    if (!(t >= 0.001f && t <= 0.999f))
        return false;
    const float L = 0.33333f * geoMoldLength3(c.position - a.position);
    vec4 centre;
    vec4 T;
    if (GeomUtil::circleFrom3Points(a.position, b.position, c.position, centre) > 0.0f) {
        const vec4 N = geoMoldUnit(geoMoldCross(b.position - a.position, c.position - b.position));
        T = geoMoldUnit(geoMoldCross(centre - b.position, N));
    } else {
        T = geoMoldUnit(c.position - a.position);
        T.w = c.position.w - a.position.w;
    }
    const SurfacePath back = tracer.tracePath(uint64_t(b.triangle), b.position, vec4(-T.x, -T.y, -T.z, -T.w), t * L);
    const SurfacePath ahead = tracer.tracePath(uint64_t(b.triangle), b.position, T, (1.0f - t) * L);
    if (back.points.empty() || ahead.points.empty())
        return false;
    tipA = back.points.back();
    tipC = ahead.points.back();
    const float t3 = t * t * t, s3 = (1.0f - t) * (1.0f - t) * (1.0f - t);
    const float W = t3 + s3, s = t3 / W, u = 1.0f - s;
    const vec4 C = a.position * u + c.position * s;
    const vec4 toward = b.position - C;
    const SurfacePath anchorPath =
        tracer.tracePath(uint64_t(b.triangle), b.position, toward, geoMoldLength3(toward) * std::fabs(W / (W - 1.0f)));
    if (anchorPath.points.empty())
        return false;
    const vec4 A = anchorPath.points.back().pos;
    const vec4 e1 = tipA.pos, e2 = tipC.pos;
    const vec4 D1 = (e1 - A * t) * (1.0f / (1.0f - t));
    const vec4 C1 = (D1 - a.position * (1.0f - t)) * (1.0f / t);
    const vec4 D2 = (e2 - A * (1.0f - t)) * (1.0f / t);
    const vec4 C2 = (D2 - c.position * t) * (1.0f / (1.0f - t));
    handleA = C1 - a.position;
    handleC = C2 - c.position;
    return true;
}

}  // namespace

bool GeodesicSpline::UIMoldSpline(const SplinePointParams& params)
{
    UIBeginMovePoints();
    restoreBackupPoints();
    SplineSubPoint index{params.point, params.shape, params.kind, params.t, params.element};
    if (index.kind == 2) {
        SplineSubPoint stored = index;
        if (!convertSubPoint(index, stored)) {
            Log::info("Spline mold:  Convert point failed (Shape %i, point %i:%.2f)", params.shape, params.point,
                      double(params.t));
            return false;
        }
        index = stored;
        index.kind = 0;
    } else if (index.kind == 1) {
        const int32_t r = bakeRoundedCorner({index.shape, index.point});
        if (r < 0)
            return false;
        index.point = r - 1;
        index.kind = 0;
    }
    if (!indexExists(index))
        return false;
    const int32_t shape = index.shape;
    SplineShape& s = shapes[size_t(shape)];
    const int32_t i = index.point;
    if (!shapeIsLooped(shape) && i + 1 >= s.size())
        return false;

    // From here every failure puts the backup back, so no partial change stays.
    const auto fail = [this]() {
        restoreBackupPoints();
        return false;
    };
    SurfaceTracer* tracer = getTracer(shape);
    if (!tracer)
        return fail();
    SplinePoint& P0 = s.points[size_t(i)];
    SplinePoint& P3 = s.getLoopedPoint(i + 1);
    float t = index.t;
    matrix toMesh = getMeshMatrix(shape);
    if (!toMesh.invertAffine())
        return fail();
    const vec4 target = toMesh * vec4(params.value.x, params.value.y, params.value.z, 1.0f);
    if (P0.triangle < 0 || P3.triangle < 0 || params.triangle < 0)
        return fail();

    SurfacePath pathA = tracer->tracePath(uint64_t(P0.triangle), P0.position, geoMoldUnit(P0.outHandle),
                                          geoMoldLength3(P0.outHandle));
    SurfacePath pathB = tracer->tracePath(uint64_t(P3.triangle), P3.position, geoMoldUnit(P3.inHandle),
                                          geoMoldLength3(P3.inHandle));
    if (pathA.points.empty() || pathB.points.empty())
        return fail();
    pathB.reverse(true);
    const SurfaceTracePoint A1 = pathA.points.back(), B2 = pathB.points.front();
    const SurfaceTracePoint a = tracer->getTracedPathDataAtT(pathA, t);
    const SurfaceTracePoint c = tracer->getTracedPathDataAtT(pathB, t);
    const SurfacePath pathM = tracer->findPath(A1, B2, 0.01f, false);
    if (pathM.points.empty())
        return fail();
    const SurfaceTracePoint b = tracer->getTracedPathDataAtT(pathM, t);
    const SurfacePath pathAB = tracer->findPath(a, b, 0.01f, false);
    const SurfacePath pathBC = tracer->findPath(b, c, 0.01f, false);
    if (pathAB.points.empty() || pathBC.points.empty())
        return fail();
    const SurfaceTracePoint d = tracer->getTracedPathDataAtT(pathAB, t);
    const SurfaceTracePoint e = tracer->getTracedPathDataAtT(pathBC, t);
    const SurfacePath pathDE = tracer->findPath(d, e, 0.01f, false);
    if (pathDE.points.empty())
        return fail();
    const SurfaceTracePoint f = tracer->getTracedPathDataAtT(pathDE, t);
    const SurfacePath pathF =
        tracer->findPath(f.tri, f.pos, uint64_t(params.triangle), target, 0.01f, false);
    if (pathF.points.empty())
        return fail();
    // The second-level points move with the curve point, by the same surface offset.
    const SurfaceGuide guide = tracer->makeGuide(pathF);
    const SurfacePath movedD = tracer->unpackGuide(guide, d.tri, d.pos, guide.startDir, 1.0f);
    const SurfacePath movedE = tracer->unpackGuide(guide, e.tri, e.pos, guide.startDir, 1.0f);
    if (movedD.points.empty() || movedE.points.empty())
        return fail();
    vec4 dMoved = movedD.points.back().pos, eMoved = movedE.points.back().pos;

    // The curve through the cursor between the segment's ends, when it can be solved,
    // takes over whole.
    SplinePoint through;
    through.position = target;
    through.triangle = params.triangle;
    vec4 handleA, handleC;
    SurfaceTracePoint tipA, tipC;
    bool molded = geodesicBezierFrom3Points(P0, through, P3, handleA, handleC, *tracer, tipA, tipC);
    if (molded) {
        P0.outHandle = handleA;
        P3.inHandle = handleC;
    } else {
        // The anchor construction with the carried second-level points.
        const float st = 1.0f - t;
        const float t3 = t * t * t, s3 = st * st * st;
        const float k = t3 / (t3 + s3);
        const vec4 C = P0.position * (1.0f - k) + P3.position * k;
        const float r = std::fabs((t3 + s3) / (t3 + s3 - 1.0f));
        const vec4 toward = target - C;
        const SurfacePath anchorPath =
            tracer->tracePath(uint64_t(params.triangle), target, geoMoldUnit(toward), geoMoldLength3(toward) * r);
        if (anchorPath.points.empty())
            return fail();
        const vec4 anchor = anchorPath.points.back().pos;
        const vec4 e1 = (dMoved - anchor * t) * (1.0f / st);
        const vec4 a1 = (e1 - P0.position * st) * (1.0f / t);
        const vec4 e2 = (eMoved - anchor * st) * (1.0f / t);
        const vec4 b2 = (e2 - P3.position * t) * (1.0f / st);
        P0.outHandle = a1 - P0.position;
        P3.inHandle = b2 - P3.position;
        molded = true;
    }
    P0.applyHandleMirroring(true, params.invertMirroring);
    P3.applyHandleMirroring(false, params.invertMirroring);
    checkShapeCorners(shape, -1);
    syncShapeFromInstance(shape);
    shapesChanged();
    return molded;
}

}  // namespace qorv
