// Rotating and scaling a surface shape: every point is found again from a pivot on the
// surface by the path it had from the pivot, laid out in a turned and stretched
// direction, so the shape stays on the mesh instead of turning through space.

#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"
#include "spline/GeodesicSpline.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The unit direction of v's x, y, z with w = 0 (a zero vector stays zero).
vec4 geoUnit3(const vec4& v)
{
    const float length = geom::length3(v);
    return length > 0.0f ? vec4(v.x / length, v.y / length, v.z / length, 0.0f) : vec4(0, 0, 0, 0);
}

// The unit axis along v, turned round when its w is negative (a w of 0 counts as +1).
vec4 geoSignedAxis(const vec4& v)
{
    return geoUnit3(v) * (v.w < 0.0f ? -1.0f : 1.0f);
}

// Moves `at` (position and triangle) to the end of a straight walk along v.
void geoWalk(SurfaceTracer& tracer, SplinePoint& at, const vec4& v, float length)
{
    if (!(length > 0.0f) || at.triangle < 0)
        return;
    const SurfacePath path = tracer.tracePath(uint64_t(at.triangle), at.position, geoUnit3(v), length);
    if (path.points.empty() || path.points.back().tri == SurfaceTracePoint::kNoTriangle)
        return;
    const SurfaceTracePoint& end = path.points.back();
    at.position = vec4(end.pos.x, end.pos.y, end.pos.z, 1.0f);
    at.triangle = int32_t(end.tri);
}

} // namespace

bool GeodesicSpline::getRelativeBoundingBoxPoint(SplinePoint& out, int32_t shape, const vec4& xAxis,
                                                 const vec4& yAxis, const vec2& anchor) const
{
    if (!shapeExists(shape) || getShape(shape).meshID == ~uint64_t(0))
        return false;
    SurfaceTracer* tracer = getTracer(shape);
    const SmartReference<Mesh> mesh = tracer ? tracer->getMesh() : SmartReference<Mesh>();
    if (!mesh)
        return false;
    const vec4 X = geoSignedAxis(xAxis), Y = geoSignedAxis(yAxis);
    const auto [lo, hi] = getShapeBounds(shape, SplineSpace::Stored, true, X, Y);
    vec4 centroid;
    uint32_t triangle = 0;
    vec4 coordinates;
    if (!getShapeCentroid(SplineSpace::Stored, shape, centroid, triangle) ||
        !MeshEditor::resolvePointToMesh(mesh.get(), centroid, 1e30f, triangle, coordinates))
        return true;
    const float* corners[3] = {};
    const float* texCoords[3] = {};
    if (!MeshEditor::getTriangle(mesh.get(), triangle, corners, texCoords))
        return true;
    out.position = vec4(0, 0, 0, 1);
    for (int k = 0; k < 3; ++k)
        out.position = out.position + vec4(corners[k][0], corners[k][1], corners[k][2], 0.0f) * coordinates[k];
    out.triangle = int32_t(triangle);
    if (!(geom::length3(xAxis) > 0.0f) || !(geom::length3(yAxis) > 0.0f))
        return true;
    // From the centroid to the middle of the bounds, then half the anchor's share of
    // their extent.
    const vec4 toCentre = X * ((lo.x + hi.x) * 0.5f - geom::dot3(out.position, X)) +
                          Y * ((lo.y + hi.y) * 0.5f - geom::dot3(out.position, Y));
    geoWalk(*tracer, out, toCentre, geom::length3(toCentre));
    const vec4 toAnchor = X * (anchor.x * (hi.x - lo.x)) + Y * (anchor.y * (hi.y - lo.y));
    geoWalk(*tracer, out, toAnchor, 0.5f * geom::length3(toAnchor));
    return true;
}

void GeodesicSpline::UITransformShape(int32_t shape, float angle, const vec4& xAxis, const vec4& yAxis,
                                      const vec2& anchor)
{
    if (!shapeExists(shape) || !getMesh(shape))
        return;
    const std::vector<SplineShape> before = shapes;
    UIBeginMovePoints();
    restoreBackupPoints();
    // The axes into the mesh's frame, keeping their lengths (the scales) and w.
    matrix R = getMeshMatrix(shape);
    R.m[12] = R.m[13] = R.m[14] = 0.0f;
    if (!R.invertAffine())
        R = matrix();
    const auto meshAxis = [&](const vec4& world) {
        vec4 v = R * world;
        const float length = geom::length3(v);
        if (length > 0.0f) {
            const float k = geom::length3(world) / length;
            v = vec4(v.x * k, v.y * k, v.z * k, v.w);
        }
        return v;
    };
    const vec4 X = meshAxis(xAxis), Y = meshAxis(yAxis);
    SplinePoint pivot;
    if (getRelativeBoundingBoxPoint(pivot, shape, X, Y, anchor) && pivot.triangle >= 0 &&
        transformShape(shape, pivot.position, uint32_t(pivot.triangle), angle, X, Y)) {
        syncShapeFromInstance(shape);
        shapesChanged();
        return;
    }
    shapes = before;
}

} // namespace qorv
