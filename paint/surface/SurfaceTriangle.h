#pragma once
// The one reading of a mesh triangle shared by the surface code: its corner
// positions (w = 1) and its counter-clockwise face normal.

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"

namespace qorv {

// False for a missing mesh, a triangle past the end, a mesh without positions
// or a corner index past the vertices.
inline bool readSurfaceTriangle(const Mesh* mesh, uint64_t triangle, vec4* corners, vec4& normal)
{
    const float* p[3];
    if (!mesh || triangle >= mesh->indexCount / 3 || !mesh->attribs[Mesh::AttribPosition] ||
        !MeshEditor::getTriangle(mesh, (uint32_t)triangle, p, nullptr) || !p[0] || !p[1] || !p[2])
        return false;
    for (int k = 0; k < 3; ++k)
        corners[k] = vec4(p[k][0], p[k][1], p[k][2], 1.0f);
    normal = geom::normalize3(geom::cross3(corners[1] - corners[0], corners[2] - corners[1]));
    return true;
}

} // namespace qorv
