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

// The shape and, recursively, its children (without symmetry instances).
void geoShapeTree(const SplineBase& spline, int32_t shape, std::vector<int32_t>& out)
{
    if (std::find(out.begin(), out.end(), shape) != out.end())
        return;
    out.push_back(shape);
    for (int32_t child : spline.getShapeChildrenByIndex(shape, false))
        geoShapeTree(spline, child, out);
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
    if (!shapeExists(shape) || getShape(shape).meshID == ~uint64_t(0))
        return;
    SurfaceTracer* tracer = getTracer(shape);
    if (!tracer || !tracer->getMesh())
        return;
    const std::vector<SplineShape> before = shapes;
    UIBeginMovePoints();
    restoreBackupPoints();
    const auto refuse = [&] { shapes = before; };

    // The axes into the mesh's frame, keeping their lengths (the scales) and w.
    matrix R = getMeshMatrix(shape);
    R.m[12] = R.m[13] = R.m[14] = 0.0f;
    if (!R.invertAffine())
        R = matrix();
    const auto meshAxis = [&](const vec4& world, const vec4& fallback) {
        const float length = geom::length3(world);
        if (!(length > 0.0f))
            return fallback;
        const vec4 v = geoUnit3(R.mulVector(world)) * length;
        return vec4(v.x, v.y, v.z, world.w);
    };
    const vec4 X = meshAxis(xAxis, vec4(1, 0, 0, 1)), Y = meshAxis(yAxis, vec4(0, 1, 0, 1));
    SplinePoint pivot;
    if (!getRelativeBoundingBoxPoint(pivot, shape, X, Y, anchor) || pivot.triangle < 0)
        return refuse();

    const float c = std::cos(angle * 3.14159f / 180.0f), s = std::sin(angle * 3.14159f / 180.0f);
    const vec4 Xs = geoSignedAxis(X), Ys = geoSignedAxis(Y), Z = geoUnit3(geom::cross3(Xs, Ys));
    const vec4 Xl = geoUnit3(X) * geom::length3(X), Yl = geoUnit3(Y) * geom::length3(Y);
    const float k = geom::length3(X);

    std::vector<int32_t> tree;
    geoShapeTree(*this, shape, tree);
    std::sort(tree.begin(), tree.end());
    // Uniform when both axes keep one length and neither mirrors: the handles then ride
    // along; otherwise each handle's tip is laid out again like a point.
    const float signedX = geom::length3(X) * (X.w < 0.0f ? -1.0f : 1.0f);
    const float signedY = geom::length3(Y) * (Y.w < 0.0f ? -1.0f : 1.0f);
    const bool uniform = std::fabs(double(signedX) - double(signedY)) < 1e-4;

    // The place a surface point is laid out at: its path from the pivot, its start
    // direction turned about the pivot's surface normal (a positive angle
    // counter-clockwise), then through the axes. A point at the pivot stays there.
    struct Laid {
        SurfaceTracePoint end;
        SurfaceGuide guide;
    };
    const auto relay = [&](const vec4& position, int32_t triangle, Laid& out) {
        if (triangle < 0)
            return false;
        const SurfacePath path =
            tracer->findPath(uint64_t(pivot.triangle), pivot.position, uint64_t(triangle), position, 0.01f, false);
        if (path.points.empty())
            return false;
        out.guide = tracer->makeGuide(path);
        out.end = path.points.back();
        if (path.points.size() < 2 || !(geom::length3(out.guide.startDir) > 0.0f))
            return true;
        const vec4 N = geoUnit3(path.points.front().normal);
        const vec4 g = out.guide.startDir;
        const vec4 flat = geoUnit3(g - N * geom::dot3(g, N)) * geom::length3(g);
        const vec4 turned = flat * c + geom::cross3(N, flat) * s;
        const float px = geom::dot3(turned, Xs), qy = geom::dot3(turned, Ys), rz = geom::dot3(turned, Z);
        const vec4 mapped = Xl * px + Yl * qy + Z * rz;
        const float scale = std::sqrt(geom::dot3(turned, Xl) * geom::dot3(turned, Xl) +
                                      geom::dot3(turned, Yl) * geom::dot3(turned, Yl) + rz * rz);
        const SurfacePath laid =
            tracer->unpackGuide(out.guide, uint64_t(pivot.triangle), pivot.position, geoUnit3(mapped), scale);
        if (laid.points.empty() || laid.points.back().tri == SurfaceTracePoint::kNoTriangle)
            return false;
        out.end = laid.points.back();
        return true;
    };

    for (int32_t i : tree) {
        for (SplinePoint& p : shapes[size_t(i)].points) {
            Laid laid;
            if (!relay(p.position, p.triangle, laid))
                return refuse();
            const SurfaceTracePoint& end = laid.end;
            const vec4 dA = geoUnit3(laid.guide.endDir), nA = geoUnit3(laid.guide.endNormal);
            const vec4 sA = geoUnit3(geom::cross3(nA, dA));
            const vec4 dB = geoUnit3(end.dir), nB = geoUnit3(end.normal);
            const vec4 sB = geoUnit3(geom::cross3(nB, dB));
            for (vec4* h : {&p.inHandle, &p.outHandle}) {
                const float length = geom::length3(*h);
                if (uniform) {
                    // In the frame at the path's end (the part along the normal
                    // dropped), scaled by the first axis.
                    const float along = geom::dot3(*h, dA), side = geom::dot3(*h, sA);
                    *h = (sB * side + dB * along) * k;
                    continue;
                }
                // The tip over the surface, laid out as a point; a handle whose tip
                // cannot be placed stays as it was.
                if (!(length > 1e-6f))
                    continue;
                const SurfacePath tip = tracer->tracePath(uint64_t(p.triangle), p.position, geoUnit3(*h), length);
                Laid tipLaid;
                if (tip.points.empty() || tip.points.back().tri == SurfaceTracePoint::kNoTriangle ||
                    !relay(tip.points.back().pos, int32_t(tip.points.back().tri), tipLaid))
                    continue;
                const vec4 v = tracer->findSurfaceVector(end.tri, end.pos, tipLaid.end.tri, tipLaid.end.pos, nullptr);
                if (geom::length3(v) > 0.0f)
                    *h = vec4(v.x, v.y, v.z, 0.0f);
            }
            p.position = vec4(end.pos.x, end.pos.y, end.pos.z, p.position.w);
            p.triangle = int32_t(end.tri);
            p.normal = vec4(nB.x, nB.y, nB.z, 0.0f);
        }
    }
    for (int32_t i : tree)
        checkShapeCorners(i, -1);
    syncShapeFromInstance(shape);
    shapesChanged();
}

} // namespace qorv
