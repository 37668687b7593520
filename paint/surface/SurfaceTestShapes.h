#pragma once
// Test support: small meshes for the surface tests.

#include "geometry/MeshTestShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv::test {

// A mesh from positions (3 per vertex), UVs (2 per vertex) and triangle indices.
inline SmartReference<Mesh> surfaceMesh(const std::vector<float>& positions, const std::vector<float>& uvs,
                                        const std::vector<uint32_t>& indices)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), (uint32_t)(positions.size() / 3), 0});
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * 4);
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs.data(), uvs.size() * 4);
    std::memcpy(mesh->indices, indices.data(), indices.size() * 4);
    return mesh;
}

// makeGrid with the full vertex record (normal +y, tangent +x, bitangent +z):
// point look-ups through the mesh need it.
inline SmartReference<Mesh> surfaceGrid(uint32_t n, float size)
{
    SmartReference<Mesh> mesh = makeGrid(n, size);
    const float frame[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const uint32_t slots[3] = {Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent};
    for (int s = 0; s < 3; ++s) {
        float* a = mesh->allocAttrib(slots[s], 3);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v)
            for (int c = 0; c < 3; ++c)
                a[3 * v + c] = frame[s][c];
    }
    return mesh;
}

// The triangle of surfaceGrid(n, size) under the point (x, z).
inline uint32_t surfaceGridTriangle(uint32_t n, float size, float x, float z)
{
    const float cell = size / (float)n;
    const uint32_t cx = std::min(n - 1, (uint32_t)(x / cell)), cz = std::min(n - 1, (uint32_t)(z / cell));
    const float fx = x / cell - (float)cx, fz = z / cell - (float)cz;
    return 2 * (cz * n + cx) + (fx + fz > 1.0f ? 1 : 0);
}

// The 3D distance between two points (w not counted).
inline float surfaceDistance(const vec4& a, const vec4& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace qorv::test
