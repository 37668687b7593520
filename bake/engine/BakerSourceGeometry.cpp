/*
 * Flattens the sources of a bake into one array of 32-bit words. The build walks groups, sources
 * and parts in order, appends a mesh's data when it first meets that mesh, and writes the
 * resulting word offsets into the head of each part. The part counter also indexes
 * state.renderables, so that list has to be filled beforehand in this same walking order.
 */
#include "bake/engine/BakerSourceGeometry.h"

#include "bake/engine/BakerState.h"
#include "geometry/Mesh.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceableMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace qorv {

namespace {

uint32_t bakerSourceFloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Appends the mesh's vertices and indices once; (first vertex word, first index word).
std::pair<uint32_t, uint32_t> bakerSourceAppendMesh(const Mesh& mesh, const matrix& world,
                                                    std::vector<uint32_t>& table) {
    const float* positions = mesh.attrib(Mesh::AttribPosition);
    const uint32_t positionStride = mesh.components(Mesh::AttribPosition);
    const float* normals = mesh.attrib(Mesh::AttribNormal);
    const uint32_t normalStride = mesh.components(Mesh::AttribNormal);
    matrix inverse = world;
    // A transform without an inverse, such as one with a zero scale, leaves the normals as they
    // are in the mesh.
    if (!inverse.invert())
        inverse = matrix();
    const float* colors = mesh.attrib(Mesh::AttribColor);
    const uint32_t colorStride = mesh.components(Mesh::AttribColor);
    const float* uvs[2] = {mesh.attrib(Mesh::AttribTexCoord), mesh.attrib(Mesh::AttribTexCoordSecondary)};
    const uint32_t uvStrides[2] = {mesh.components(Mesh::AttribTexCoord),
                                   mesh.components(Mesh::AttribTexCoordSecondary)};
    // Offsets count words, not vertices: vertex v starts at vertexBase + v * 14.
    const uint32_t vertexBase = (uint32_t)table.size();
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        if (positions && positionStride >= 3)
            world.mulPoint3fv(p, positions + (size_t)v * positionStride);
        if (normals && normalStride >= 3) {
            // Normals go by the inverse transpose.
            const float* d = normals + (size_t)v * normalStride;
            // The length is not restored here: under a uniform scale of 2 a unit normal comes out
            // 0.5 long.
            for (int j = 0; j < 3; ++j)
                n[j] = inverse[j * 4] * d[0] + inverse[j * 4 + 1] * d[1] + inverse[j * 4 + 2] * d[2];
        }
        // Meshes without colours read white; three-component colours are opaque.
        float c[4] = {1, 1, 1, 1};
        if (colors && colorStride >= 3)
            std::copy_n(colors + (size_t)v * colorStride, std::min(colorStride, 4u), c);
        // A missing second UV set repeats the first; a mesh without UVs reads (0, 0).
        float uv[4] = {0, 0, 0, 0};
        for (int set = 0; set < 2; ++set) {
            const int from = uvs[set] && uvStrides[set] >= 2 ? set : 0;
            if (uvs[from] && uvStrides[from] >= 2)
                std::copy_n(uvs[from] + (size_t)v * uvStrides[from], 2, uv + set * 2);
        }
        for (float f : {p[0], p[1], p[2], n[0], n[1], n[2], c[0], c[1], c[2], c[3], uv[0], uv[1], uv[2], uv[3]})
            table.push_back(bakerSourceFloatBits(f));
    }
    const uint32_t indexBase = (uint32_t)table.size();
    // A bad index becomes 0 instead of being dropped, so triangle t still starts at indexBase + t
    // * 3. Stored values count from the mesh's own first vertex.
    for (uint32_t i = 0; i < mesh.indexCount; ++i)
        table.push_back(mesh.indices && mesh.indices[i] < mesh.vertexCount ? mesh.indices[i] : 0u);
    return {vertexBase, indexBase};
}

}  // namespace

std::vector<uint32_t> BakerSourceGeometry::build(const BakerState& state) {
    // The heads are reserved first, so mesh data starts behind them: with 4 parts the first mesh
    // begins at word 16.
    std::vector<uint32_t> table(state.renderables.size() * 4, 0u);
    std::map<const Material*, uint32_t> materials;
    std::map<const Mesh*, std::pair<uint32_t, uint32_t>> meshes;
    uint32_t part = 0;
    uint32_t object = 0;
    for (const BakerGroup& group : state.groups)
        for (const TraceableMesh* source : group.sources) {
            if (!source)
                continue;
            std::vector<const SubMeshRenderable*> parts;
            source->getSubmeshRenderables(parts, false);
            const Mesh* mesh = source->getMesh();
            std::pair<uint32_t, uint32_t> bases{0, 0};
            if (mesh) {
                auto found = meshes.find(mesh);
                if (found == meshes.end()) {
                    const MeshRenderable* renderable = source->getRenderable();
                    const matrix world = state.desc.useTransforms && renderable ? renderable->transform : matrix();
                    found = meshes.emplace(mesh, bakerSourceAppendMesh(*mesh, world, table)).first;
                }
                bases = found->second;
            }
            for (const SubMeshRenderable* sub : parts) {
                // Keeps the head write inside the reserved words if the sources report more parts
                // than there are renderables.
                if (part >= state.renderables.size())
                    break;
                const Material* material = sub ? state.materialOf(part) : nullptr;
                // size() is read before the insertion, so new materials number upward from 0 and
                // repeats keep theirs: A, B, A gives 0, 1, 0. Null counts as a material of its
                // own.
                const uint32_t materialIndex = materials.emplace(material, (uint32_t)materials.size()).first->second;
                // Taken only after the mesh is appended, since growing the table may move its
                // storage.
                uint32_t* head = &table[(size_t)part * 4];
                head[0] = bases.first;
                head[1] = bases.second;
                head[2] = materialIndex;
                head[3] = object;
                ++part;
            }
            // Counts each non-null source, even one without parts.
            ++object;
        }
    return table;
}

}  // namespace qorv
