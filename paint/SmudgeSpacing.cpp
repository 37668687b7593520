#include "paint/SmudgeSpacing.h"

#include "geometry/Mesh.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qorv {

namespace {

// UV length per world length over a triangle of the dab's mesh placed by `world`: the
// square root of its UV area over its world area; 0 when it has no area or lacks
// positions or UVs.
float triangleTexelRatio(const Mesh& mesh, const matrix& world, int64_t triangle)
{
    const float* p = mesh.attrib(Mesh::AttribPosition);
    const float* t = mesh.attrib(Mesh::AttribTexCoord);
    const uint32_t ps = mesh.components(Mesh::AttribPosition), ts = mesh.components(Mesh::AttribTexCoord);
    if (!p || !t || ps < 3 || ts < 2 || !mesh.indices || triangle < 0 || 3 * uint64_t(triangle) + 3 > mesh.indexCount)
        return 0.0f;
    vec3 w[3];
    vec2 uv[3];
    for (int k = 0; k < 3; ++k) {
        const uint64_t v = mesh.indices[3 * uint64_t(triangle) + uint64_t(k)];
        if (v >= mesh.vertexCount)
            return 0.0f;
        const vec4 at = world.mulPoint(vec4(p[v * ps], p[v * ps + 1], p[v * ps + 2], 1.0f));
        w[k] = vec3(at.x, at.y, at.z);
        uv[k] = vec2(t[v * ts], t[v * ts + 1]);
    }
    const float worldArea = length(cross(w[1] - w[0], w[2] - w[0]));
    const vec2 a = uv[1] - uv[0], b = uv[2] - uv[0];
    const float uvArea = std::fabs(a.x * b.y - a.y * b.x);
    if (!(worldArea > 0.0f) || !(uvArea > 0.0f))
        return 0.0f;
    return std::sqrt(uvArea / worldArea);
}

}  // namespace

float smudgeDabSpacing(const StrokePoint& dab, int tileSide)
{
    if (tileSide <= 0 || !dab.subMesh || !dab.subMesh->getMesh())
        return 0.0f;
    // Dab sizes are in the world: the mesh's triangle is measured where its object puts it.
    const MeshSceneObject* parent = dab.subMesh->getParentMesh();
    const matrix world = parent ? parent->getWorldTransform() : matrix();
    const float ratio = triangleTexelRatio(*dab.subMesh->getMesh(), world, dab.triangle);
    const float texels = 2.0f * dab.radius * ratio * float(tileSide);  // the dab's width in texels
    if (!(texels > 0.0f) || !std::isfinite(texels))
        return 0.0f;
    return std::clamp(1.0f / texels, 1.0f / float(tileSide), 1.0f);
}

PaintStroke::SpacingHook smudgeSpacingHook(std::function<int()> tileSide)
{
    return [tileSide = std::move(tileSide)](PaintStroke& stroke, float& spacing, float& multiplier) {
        if (stroke.newPoints.empty())
            return;
        StrokePoint& dab = stroke.newPoints.back();
        const float own = smudgeDabSpacing(dab, tileSide ? tileSide() : 0);
        if (own > 0.0f)
            spacing = own;
        multiplier = 1.0f;
        stroke.spacingScale = 1.0f;
        countTransferDab(stroke, spacing);
    };
}

void countTransferDab(PaintStroke& stroke, float spacing)
{
    stroke.transferCountdown -= spacing;
    if (stroke.transferCountdown <= 0.0f) {
        stroke.transferCountdown = std::max(spacing, 0.01f);
        if (!stroke.newPoints.empty()) {
            StrokePoint& dab = stroke.newPoints.back();
            dab.transferMark = 1;
            dab.transferSpacing = stroke.transferCountdown;
        }
    }
}

}  // namespace qorv
