#pragma once
// A grid of n x n quads (2 n^2 triangles) on z = 0 with a small stepped relief, normals
// up and coordinates over one tile, for benchmarks that draw or cut many triangles.

#include "geometry/Mesh.h"

#include <algorithm>
#include <cstdint>

inline qorv::SmartReference<qorv::Mesh> benchMeshGrid(uint32_t n)
{
    using namespace qorv;

    const uint32_t side = n + 1;
    MeshDesc desc;
    desc.vertexCount = side * side;
    desc.indexCount = n * n * 6;
    desc.wireframeIndexCount = n * n * 4;
    SmartReference<Mesh> mesh(new Mesh(desc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* nrm = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t v = y * side + x;
            p[3 * v] = float(x), p[3 * v + 1] = float(y), p[3 * v + 2] = 0.1f * float((x * 7 + y * 3) % 5);
            nrm[3 * v] = 0, nrm[3 * v + 1] = 0, nrm[3 * v + 2] = 1;
            uv[2 * v] = float(x) / float(n), uv[2 * v + 1] = float(y) / float(n);
        }
    uint32_t* idx = mesh->indices;
    uint32_t* wf = mesh->wireframeIndices;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            const uint32_t tri[6] = {a, b, d, a, d, c};
            std::copy(tri, tri + 6, idx);
            idx += 6;
            const uint32_t lines[4] = {a, b, a, c};
            std::copy(lines, lines + 4, wf);
            wf += 4;
        }
    return mesh;
}
