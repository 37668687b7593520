/*
 * Copies a range of mesh triangles into its own vertex and index lists, then makes GPU buffers
 * from them. Vertices are not shared, because the corner weights and triangle number differ
 * between triangles that meet at a corner. The buffers come last, so the caller gets either a
 * complete object or null.
 */
#include "bake/engine/BakerRasterSource.h"

#include "bake/engine/BakerMeshBuffers.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/SubMeshIndexRange.h"

#include <algorithm>

namespace qorv {

std::unique_ptr<BakerRasterSource> BakerRasterSource::build(const Mesh& mesh, const SubMeshIndexRange& range,
                                                            int32_t renderable, const char* name) {
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    const uint32_t uvStride = mesh.components(Mesh::AttribTexCoord);
    if (!mesh.indices || !uv || uvStride < 2)
        return nullptr;
    auto result = std::make_unique<BakerRasterSource>();
    result->renderable = renderable;
    const uint32_t first = std::min(range.firstIndex, mesh.indexCount);
    // first is clamped before the subtraction, so it cannot wrap below zero: with 300 indices, a
    // range of 30 from 290 ends at 300.
    const uint32_t end = first + std::min(range.indexCount, mesh.indexCount - first);
    // The record's triangle counts from the mesh's first index (ranges hold whole triangles).
    for (uint32_t i = first; i + 3 <= end; i += 3) {
        const uint32_t* c = mesh.indices + i;
        if (c[0] >= mesh.vertexCount || c[1] >= mesh.vertexCount || c[2] >= mesh.vertexCount)
            continue;
        // Taken from i, so a skipped triangle leaves a gap and later numbers still match the mesh:
        // i = 12 gives 4.
        const float triangle = (float)(i / 3);
        const float weights[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        for (int k = 0; k < 3; ++k) {
            const float* t = uv + (size_t)c[k] * uvStride;
            for (float f : {t[0], t[1], weights[k][0], weights[k][1], triangle})
                result->vertexData.push_back(f);
            result->indices.push_back(result->vertexCount++);
        }
    }
    if (result->indices.empty())
        return nullptr;
    // Same order as the floats pushed above: 2 + 2 + 1 = kFloatsPerVertex.
    rux::VertexLayoutDesc attributes;
    attributes.add(0, rux::VERTEX_FORMAT_FLOAT2, 0);
    attributes.add(1, rux::VERTEX_FORMAT_FLOAT2, 0);
    attributes.add(2, rux::VERTEX_FORMAT_FLOAT, 0);
    if (!bakerCreateMeshBuffers(result->vertexData, result->indices, attributes, result->vertexBuffer,
                                result->indexBuffer, result->layout)) {
        Log::error("bake: the UV layout of \"%s\" could not be made", name);
        return nullptr;
    }
    return result;
}

}  // namespace qorv
