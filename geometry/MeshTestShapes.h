#pragma once
// Small meshes shared by the geometry tests.

#include "geometry/Mesh.h"

#include <cstring>

namespace qorv::test {

// A unit cube centred on the origin: 6 faces of 4 vertices (24 vertices, 12
// triangles, outward winding) with flat normals, tangent frames and UVs that
// differ between faces (face f uses u in [2f, 2f + 1]). Each face is one
// polygon group of 2 triangles.
inline SmartReference<Mesh> makeCube24()
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{36, 24, 48});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* t = mesh->allocAttrib(Mesh::AttribTangent, 3);
    float* b = mesh->allocAttrib(Mesh::AttribBitangent, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    // For each face: normal, tangent (u direction), bitangent (v direction).
    const float frames[6][9] = {
        {1, 0, 0, 0, 0, -1, 0, 1, 0},  {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},
        {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0},
    };
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int f = 0; f < 6; ++f) {
        const float* N = frames[f];
        const float* T = frames[f] + 3;
        const float* B = frames[f] + 6;
        for (int k = 0; k < 4; ++k) {
            const int v = 4 * f + k;
            for (int a = 0; a < 3; ++a) {
                p[3 * v + a] = 0.5f * (N[a] + corners[k][0] * T[a] + corners[k][1] * B[a]);
                n[3 * v + a] = N[a];
                t[3 * v + a] = T[a];
                b[3 * v + a] = B[a];
            }
            uv[2 * v] = 2.0f * (float)f + 0.5f * (corners[k][0] + 1.0f);
            uv[2 * v + 1] = 0.5f * (corners[k][1] + 1.0f);
        }
        const uint32_t base = 4 * f;
        const uint32_t tris[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        std::memcpy(mesh->indices + 6 * f, tris, sizeof tris);
        const uint32_t lines[8] = {base, base + 1, base + 1, base + 2, base + 2, base + 3, base + 3, base};
        std::memcpy(mesh->wireframeIndices + 8 * f, lines, sizeof lines);
        mesh->polyGroups.push_back(Mesh::PolyGroup{(uint32_t)(6 * f), 2});
    }
    return mesh;
}

// A regular grid of quads in the xz plane (y = 0), (n + 1)^2 vertices, 2 n^2
// triangles facing +y, UVs over [0, 1]^2.
inline SmartReference<Mesh> makeGrid(uint32_t n, float size)
{
    const uint32_t side = n + 1;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6 * n * n, side * side, 0});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t z = 0; z < side; ++z) {
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t v = z * side + x;
            p[3 * v] = size * (float)x / (float)n;
            p[3 * v + 1] = 0.0f;
            p[3 * v + 2] = size * (float)z / (float)n;
            uv[2 * v] = (float)x / (float)n;
            uv[2 * v + 1] = (float)z / (float)n;
        }
    }
    uint32_t* out = mesh->indices;
    for (uint32_t z = 0; z < n; ++z) {
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            const uint32_t tris[6] = {a, c, b, b, c, d};
            std::memcpy(out, tris, sizeof tris);
            out += 6;
        }
    }
    return mesh;
}

} // namespace qorv::test
