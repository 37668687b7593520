#pragma once
// Surface spline points for tests and benchmarks: a point of the unit sphere placed on
// the triangle of a sphere mesh under it.

#include "geometry/MeshEditor.h"
#include "spline/SplineRecords.h"

#include <cmath>

namespace qorv::test {

// The point at latitude `lat` and longitude `lon` (radians) on the triangle under it
// (left where it is, on no triangle, when none is found); its normal points outward.
inline SplinePoint geodesicSpherePoint(Mesh* mesh, float lat, float lon)
{
    SplinePoint p;
    p.position = vec4(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon), 1.0f);
    uint32_t triangle = 0;
    vec4 coordinates;
    const float* corners[3] = {};
    const float* texCoords[3] = {};
    if (MeshEditor::resolvePointToMesh(mesh, p.position, 0.1f, triangle, coordinates) &&
        MeshEditor::getTriangle(mesh, triangle, corners, texCoords)) {
        p.triangle = int32_t(triangle);
        p.position = vec4(0.0f, 0.0f, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) {
            p.position.x += coordinates[k] * corners[k][0];
            p.position.y += coordinates[k] * corners[k][1];
            p.position.z += coordinates[k] * corners[k][2];
        }
    }
    p.normal = vec4(p.position.x, p.position.y, p.position.z, 0.0f);
    return p;
}

} // namespace qorv::test
