// The surface data of a ray hit on a sub-mesh: its mesh, index range and world
// transform, as the sub-mesh adapter in the header hands them over.
#include "image/texture/LayerPaintSupport.h"

#include "core/Log.h"
#include "geometry/Mesh.h"

namespace qorv {

LayerPaintSupport::SurfaceData LayerPaintSupport::getSurfaceData(const MeshEditor::TriangleIntersection& hit,
                                                                 const Mesh& whole,
                                                                 const SubMeshIndexRange& range, const matrix& world)
{
    SurfaceData out;
    const Mesh* mesh = &whole;
    if (!hit.hit)
        return out;
    // Sample records outlive edits (a kept pick image): the triangle is checked against
    // the sub-mesh's range and the mesh's indices before anything is read.
    const uint64_t first = uint64_t(range.firstIndex) + uint64_t(hit.triangle) * 3;
    if (uint64_t(hit.triangle) * 3 + 3 > range.indexCount || first + 3 > mesh->indexCount) {
        Log::warn("Bad face index in getSurfaceData().  (%llu of %u, startIndex = %u)", (unsigned long long)first,
                  mesh->indexCount, range.firstIndex);
        return out;
    }
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    if (!MeshEditor::getTriangle(mesh, uint32_t(first / 3), positions, texCoords) || !positions[0] || !positions[1] ||
        !positions[2])
        return out;
    const float* w = hit.weights;
    vec4 local(0, 0, 0, 1);
    for (int i = 0; i < 3; ++i)
        local = local + vec4(positions[i][0], positions[i][1], positions[i][2], 0.0f) * w[i];
    if (texCoords[0] && texCoords[1] && texCoords[2])
        out.uv = vec4(w[0] * texCoords[0][0] + w[1] * texCoords[1][0] + w[2] * texCoords[2][0],
                      w[0] * texCoords[0][1] + w[1] * texCoords[1][1] + w[2] * texCoords[2][1], 0.0f, 0.0f);
    out.valid = true;
    out.triangle = int32_t(hit.triangle);
    out.weights = vec4(w[0], w[1], w[2], 0.0f);
    out.localPosition = local;
    out.position = world.mulPoint(local);
    out.position.w = 1.0f;
    return out;
}

}  // namespace qorv
