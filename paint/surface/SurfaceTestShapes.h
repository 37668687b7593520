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

// Gives a mesh the full vertex record (normal +y, tangent +x, bitangent +z):
// point look-ups through the mesh need it.
inline void surfaceAddFrame(Mesh& mesh)
{
    const float frame[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const uint32_t slots[3] = {Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent};
    for (int s = 0; s < 3; ++s) {
        float* a = mesh.allocAttrib(slots[s], 3);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            for (int c = 0; c < 3; ++c)
                a[3 * v + c] = frame[s][c];
    }
}

inline SmartReference<Mesh> surfaceGrid(uint32_t n, float size)
{
    SmartReference<Mesh> mesh = makeGrid(n, size);
    surfaceAddFrame(*mesh);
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

// A unit sphere of `rings` latitude bands and `segments` longitudes, shared
// vertices (poles one vertex each), outward counter-clockwise winding.
inline SmartReference<Mesh> surfaceSphere(uint32_t rings, uint32_t segments)
{
    std::vector<float> p, uv;
    std::vector<uint32_t> idx;
    p.insert(p.end(), {0, 1, 0});
    uv.insert(uv.end(), {0.5f, 0});
    for (uint32_t r = 1; r < rings; ++r) {
        const float theta = 3.14159265f * (float)r / (float)rings;
        for (uint32_t s = 0; s < segments; ++s) {
            const float phi = 2.0f * 3.14159265f * (float)s / (float)segments;
            p.insert(p.end(), {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
            uv.insert(uv.end(), {(float)s / (float)segments, (float)r / (float)rings});
        }
    }
    p.insert(p.end(), {0, -1, 0});
    uv.insert(uv.end(), {0.5f, 1});
    const uint32_t south = (uint32_t)(p.size() / 3 - 1);
    auto at = [&](uint32_t r, uint32_t s) { return 1 + (r - 1) * segments + s % segments; };
    for (uint32_t s = 0; s < segments; ++s)
        idx.insert(idx.end(), {0, at(1, s + 1), at(1, s)});
    for (uint32_t r = 1; r + 1 < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            idx.insert(idx.end(), {at(r, s), at(r, s + 1), at(r + 1, s)});
            idx.insert(idx.end(), {at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
        }
    for (uint32_t s = 0; s < segments; ++s)
        idx.insert(idx.end(), {south, at(rings - 1, s), at(rings - 1, s + 1)});
    SmartReference<Mesh> mesh = surfaceMesh(p, uv, idx);
    surfaceAddFrame(*mesh);
    return mesh;
}

// The 3D distance between two points (w not counted).
inline float surfaceDistance(const vec4& a, const vec4& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace qorv::test
