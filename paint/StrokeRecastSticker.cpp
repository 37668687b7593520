/*
 * Moves a scattered sticker dab along its mesh and gives it the position, UV and frame found where
 * the walk ends. The walk runs in the sub-mesh's own space, and its end is taken back to the
 * world. When the walk gives no usable end the dab stays where it was and the result is still
 * true. The tracer is shared and holds the current mesh, so calls must come one at a time.
 */
#include "paint/StrokePoint.h"

#include "geometry/MeshEditor.h"
#include "paint/surface/SurfaceTracer.h"
#include "paint/surface/SurfaceTriangle.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>

namespace qorv {

namespace {

// One walker for every sticker dab: it keeps the connectivity data of the mesh it last
// walked, so consecutive dabs on one mesh do not rebuild it.
SurfaceTracer& stickerRecastTracer()
{
    static SmartReference<SurfaceTracer> sTracer(new SurfaceTracer());
    return *sTracer;
}

// Uses x, y and z only and returns w = 0. A zero vector comes back as zero instead of NaN, which
// the caller tests for.
vec4 stickerRecastUnit(const vec4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? vec4(v.x / l, v.y / l, v.z / l, 0.0f) : vec4(0, 0, 0, 0);
}

vec4 stickerRecastCross(const vec4& a, const vec4& b)
{
    return vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// The texture coordinate at `p` on the triangle, from its corners' barycentric weights.
bool stickerRecastUV(const Mesh* mesh, uint64_t triangle, const vec4& p, vec4& uv, vec3& weights)
{
    const float* positions[3];
    const float* texCoords[3];
    if (!mesh || triangle >= mesh->indexCount / 3 ||
        !MeshEditor::getTriangle(mesh, uint32_t(triangle), positions, texCoords) || !texCoords[0])
        return false;
    vec4 c[3];
    vec4 normal;
    if (!readSurfaceTriangle(mesh, triangle, c, normal))
        return false;
    const vec4 e0 = c[1] - c[0], e1 = c[2] - c[0], d = p - c[0];
    const float d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1), d20 = dot(d, e0), d21 = dot(d, e1);
    // Zero for a triangle without area; the negated test below refuses NaN as well.
    const float denominator = d00 * d11 - d01 * d01;
    if (!(std::fabs(denominator) > 0.0f))
        return false;
    // Least-squares weights of `p` along the two edges. Corners (0,0,0), (2,0,0), (0,2,0) and p
    // (0.5,1,0) give a denominator of 16, b1 = 4/16, b2 = 8/16 and weights (0.25, 0.25, 0.5).
    const float b1 = (d11 * d20 - d01 * d21) / denominator, b2 = (d00 * d21 - d01 * d20) / denominator;
    weights = vec3(1.0f - b1 - b2, b1, b2);
    const float w[3] = {weights.x, weights.y, weights.z};
    uv = vec4(0, 0, 0, 0);
    for (int k = 0; k < 3; ++k)
        uv = uv + vec4(texCoords[k][0], texCoords[k][1], 0.0f, 0.0f) * w[k];
    return true;
}

}  // namespace

bool StrokePoint::recastSticker(bool symmetry)
{
    const vec4 offset = scatterOffset;
    // Cleared before the first return, so no path can apply the same scatter twice.
    scatterOffset = vec4(0, 0, 0, 0);
    const Mesh* mesh = subMesh ? subMesh->getMesh() : nullptr;
    if (!mesh || triangle < 0)
        return false;
    const matrix& world = subMesh->getWorldTransform();
    matrix local = world;
    if (!local.invertAffine())
        return false;
    const vec4 start = local.mulPoint(vec4(position.x, position.y, position.z, 1.0f));
    const vec4 step = local.mulVector(offset);
    // Measured in mesh space: under a world scale of 2, an offset of length 1 walks 0.5.
    const float length = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return true;

    SurfaceTracer& tracer = stickerRecastTracer();
    // Set before each walk, since the shared tracer may still hold another dab's mesh.
    tracer.setMesh(SmartReference<Mesh>(const_cast<Mesh*>(mesh)));
    const SurfacePath path = tracer.tracePath(uint64_t(triangle), start, stickerRecastUnit(step), length);
    if (path.points.empty())
        return true;
    const SurfaceTracePoint& end = path.points.back();
    vec4 uv;
    vec3 weights;
    // Nothing but the offset has been written yet, so leaving here keeps position, UV and frame
    // consistent.
    if (end.tri == SurfaceTracePoint::kNoTriangle || !stickerRecastUV(mesh, end.tri, end.pos, uv, weights))
        return true;
    const vec4 at = world.mulPoint(vec4(end.pos.x, end.pos.y, end.pos.z, 1.0f));
    position = vec4(at.x, at.y, at.z, 1.0f);
    uvPosition = vec4(uv.x, uv.y, uvPosition.z, uvPosition.w);
    // The frame turns with the surface: rotated the way the walk took the normal.
    const vec4 n = stickerRecastUnit(world.mulVector(end.normal));
    const vec4 was = stickerRecastUnit(normal);
    if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) {
        // For unit normals the cross product's length is the sine and the dot product the cosine
        // of the turn. From (0,0,1) to (1,0,0) the axis is (0,1,0), taking U (1,0,0) to (0,0,-1)
        // and leaving V (0,1,0).
        const vec4 axis = stickerRecastCross(was, n);
        const float s = std::sqrt(dot(axis, axis)), c = dot(was, n);
        // A near-zero sine gives no axis to divide by, so U and V stay.
        if (s > 1e-6f) {
            const vec4 k = axis * (1.0f / s);
            const auto turn = [&](const vec4& v) {
                return v * c + stickerRecastCross(k, v) * s + k * (dot(k, v) * (1.0f - c));
            };
            axisU = turn(axisU);
            axisV = turn(axisV);
        }
        normal = n;
    }
    // The weights belong to the triangle, so both change together or not at all.
    if (!symmetry) {
        triangle = int32_t(end.tri);
        barycentric = weights;
    }
    return true;
}

}  // namespace qorv
