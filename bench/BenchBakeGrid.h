/*
 * Builds a square test mesh directly in code and installs it in a scene as an object with one
 * child sub-mesh. The height function shapes only the positions, so the normals stay straight up
 * whatever the bump. The result is a plain pointer that owns nothing: the caller relies on the
 * scene keeping the object.
 */
#pragma once

// The bake benchmarks' meshes.

#include "core/SmartReference.h"
#include "geometry/Mesh.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qorv::bench {

inline float bakeBenchBump(float u, float v, float bump) {
    const float twoPi = 6.2831853f;
    return bump * std::sin(4.0f * twoPi * u) * std::sin(4.0f * twoPi * v);
}

// An n x n grid over [0, 1]^2 at height z with UVs = xy and upward normals, its surface
// bakeBenchBump(u, v, bump) (4 x 4 bumps) above z; one sub-mesh.
inline MeshSceneObject* bakeBenchGrid(Scene& scene, const char* name, uint32_t n, float z, float bump) {
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = name;
    scene.addObject(object);
    // n must be at least 1, since the UVs divide by it. For n = 2 there are 3 points a side, 9
    // vertices and 24 indices.
    const uint32_t side = n + 1, vertices = side * side, indices = n * n * 6;
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{indices, vertices, 2, false}));
    float* positions = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* normals = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uvs = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t v = y * side + x;
            const float u = float(x) / float(n), w = float(y) / float(n);
            positions[3 * v] = u;
            positions[3 * v + 1] = w;
            positions[3 * v + 2] = z + bakeBenchBump(u, w, bump);
            normals[3 * v] = normals[3 * v + 1] = 0.0f;
            normals[3 * v + 2] = 1.0f;
            uvs[2 * v] = u;
            uvs[2 * v + 1] = w;
        }
    uint32_t* triangles = mesh->allocIndices(indices);
    for (uint32_t y = 0, i = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x, i += 6) {
            // For n = 2 the first cell is a = 0, b = 1, c = 4, d = 3, giving triangles 0 1 4 and 0
            // 4 3, counter-clockwise seen from +z, the side the normals face.
            const uint32_t a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
            const uint32_t quad[6] = {a, b, c, a, c, d};
            std::memcpy(triangles + i, quad, sizeof quad);
        }
    // One token edge, matching the 2 in the MeshDesc and in the sub-mesh's range.
    uint32_t* wire = mesh->allocWireframeIndices(2);
    wire[0] = 0;
    wire[1] = 1;
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(&scene));
    object->addChild(part.get(), false);
    part->setSubMesh(nullptr, 0, indices, 0, 2);
    return object.get();
}

}  // namespace qorv::bench
