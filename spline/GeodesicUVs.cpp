// Texture coordinates of surface spline points: each point remembers the UV it had on
// its triangle, so that a shape can find its place again by UV when its mesh is
// replaced, and the UV form of a point and its handles for the copies drawn in UV space.
#include "spline/GeodesicSpline.h"

#include "geometry/Mesh.h"

#include <cmath>

namespace qorv {

namespace {

// Corners of a triangle: positions and texture coordinates; false when the mesh lacks
// them or the triangle or one of its vertices is out of range.
struct GeoCorners {
    vec4 p[3];
    float u[3], v[3];
};

bool geoReadCorners(const Mesh* mesh, uint32_t triangle, GeoCorners& out)
{
    if (!mesh || uint64_t(triangle) * 3 + 2 >= mesh->indexCount || !mesh->indices)
        return false;
    const float* pos = mesh->attrib(Mesh::AttribPosition);
    const float* uv = mesh->attrib(Mesh::AttribTexCoord);
    if (!pos || !uv || mesh->components(Mesh::AttribPosition) < 3 || mesh->components(Mesh::AttribTexCoord) < 2)
        return false;
    const uint32_t pc = mesh->components(Mesh::AttribPosition);
    const uint32_t tc = mesh->components(Mesh::AttribTexCoord);
    for (int k = 0; k < 3; ++k) {
        const uint32_t i = mesh->indices[size_t(triangle) * 3 + size_t(k)];
        if (i >= mesh->vertexCount)
            return false;
        out.p[k] = vec4(pos[size_t(i) * pc], pos[size_t(i) * pc + 1], pos[size_t(i) * pc + 2], 1.0f);
        out.u[k] = uv[size_t(i) * tc];
        out.v[k] = uv[size_t(i) * tc + 1];
    }
    return true;
}

// Barycentric coordinates of x (projected into the triangle's plane); a degenerate
// triangle gives its first corner.
void geoBarycentric(const GeoCorners& c, const vec4& x, float& b0, float& b1, float& b2)
{
    const auto dot = [](const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const vec4 e1 = c.p[1] - c.p[0], e2 = c.p[2] - c.p[0], d = x - c.p[0];
    const float d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2);
    const float d1 = dot(d, e1), d2 = dot(d, e2);
    const float den = d11 * d22 - d12 * d12;
    if (!(std::fabs(den) > 0.0f)) {
        b0 = 1.0f;
        b1 = b2 = 0.0f;
        return;
    }
    b1 = (d22 * d1 - d12 * d2) / den;
    b2 = (d11 * d2 - d12 * d1) / den;
    b0 = 1.0f - b1 - b2;
}

}  // namespace

vec4 GeodesicSpline::posToUV(const vec4& position, uint32_t triangle, const Mesh* mesh) const
{
    GeoCorners c;
    if (!geoReadCorners(mesh, triangle, c))
        return vec4(-1.0f, -1.0f, 0.0f, 0.0f);
    float b0, b1, b2;
    geoBarycentric(c, position, b0, b1, b2);
    return vec4(b0 * c.u[0] + b1 * c.u[1] + b2 * c.u[2], b0 * c.v[0] + b1 * c.v[1] + b2 * c.v[2], 0.0f, 0.0f);
}

bool GeodesicSpline::getPointUV(const SplinePoint& point, SplinePoint& out, const Mesh* mesh) const
{
    GeoCorners c;
    if (!mesh || point.triangle < 0 || !geoReadCorners(mesh, uint32_t(point.triangle), c))
        return false;
    const vec4 at = posToUV(vec4(point.position.x, point.position.y, point.position.z, 1.0f),
                            uint32_t(point.triangle), mesh);
    const vec4 handles[2] = {point.inHandle, point.outHandle};
    vec4 converted[2];
    for (int k = 0; k < 2; ++k) {
        // Outside the triangle the plane's linear map is used as it stands.
        const vec4 tip = posToUV(vec4(point.position.x + handles[k].x, point.position.y + handles[k].y,
                                      point.position.z + handles[k].z, 1.0f),
                                 uint32_t(point.triangle), mesh);
        converted[k] = vec4(tip.x - at.x, tip.y - at.y, 0.0f, 0.0f);
    }
    out.position = vec4(at.x, at.y, 0.0f, 1.0f);
    out.inHandle = converted[0];
    out.outHandle = converted[1];
    return true;
}

void GeodesicSpline::updatePointUVs(int32_t shape)
{
    constexpr uint64_t kNoMesh = ~uint64_t(0);
    const int32_t first = shape < 0 ? 0 : shape;
    const int32_t last = shape < 0 ? int32_t(shapes.size()) - 1 : shape;
    for (int32_t s = first; s <= last; ++s) {
        if (!shapeExists(s) || shapes[size_t(s)].meshID == kNoMesh)
            continue;
        const SmartReference<Mesh> mesh = getMesh(s);
        for (SplinePoint& p : shapes[size_t(s)].points)
            p.uv = posToUV(p.position, uint32_t(p.triangle), mesh.get());
    }
}

void GeodesicSpline::checkShapeCorners(int32_t shape, int32_t point)
{
    if (!shapeExists(shape) || shapes[size_t(shape)].points.empty() || shapes[size_t(shape)].meshID == ~uint64_t(0))
        return;
    SplineBase::checkShapeCorners(shape, point);
    updatePointUVs(-1);
}

std::vector<vec4> GeodesicSpline::getShapeRepresentation(int32_t shape, SplineSpace space, bool asRendered) const
{
    if (space != SplineSpace::UV)
        return SplineBase::getShapeRepresentation(shape, space, asRendered);
    std::vector<vec4> out;
    const SmartReference<Mesh> mesh = getMesh(shape);
    if (!mesh)
        return out;
    for (const CurveSection* section : getSectionsForShape(shape, false, asRendered)) {
        if (!section || section->failed || section->dirty)
            continue;
        for (const SurfaceTracePoint& p : section->path.points) {
            if (p.tri == SurfaceTracePoint::kNoTriangle || p.tri > 0xffffffffull)
                continue;
            const vec4 uv = posToUV(p.pos, uint32_t(p.tri), mesh.get());
            if (uv.x == -1.0f && uv.y == -1.0f)
                continue;
            // Sections meet at their shared end point: keep one of the pair.
            if (!out.empty() && out.back().x == uv.x && out.back().y == uv.y)
                continue;
            out.push_back(vec4(uv.x, uv.y, 0.0f, 1.0f));
        }
    }
    return out;
}

}  // namespace qorv
