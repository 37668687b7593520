// Rounded corners of surface shapes: the base class cuts each corner back along its two
// curves and inserts the arc's far end; on a surface those points must lie on the mesh,
// with the triangles the curve tracer starts from, or the corner's sections never trace.

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "spline/GeodesicSpline.h"

namespace qorv {

SplineShape GeodesicSpline::getModifiedShape(const SplineShape& shape, int32_t onlyIndex, int32_t* failedIndex) const
{
    SplineShape rounded = SplineBase::getModifiedShape(shape, onlyIndex, failedIndex);
    MeshObjectInfo info;
    if (rounded.points.empty() || !meshServices().findMeshObject || !meshServices().findMeshObject(shape.meshID, info) ||
        !info.mesh)
        return rounded;
    Mesh* mesh = info.mesh.get();
    const float* positions = mesh->attrib(Mesh::AttribPosition);
    const float reach = 0.25f * getMeshRadius(mesh);
    if (!positions || !(reach > 0.0f))
        return rounded;
    for (size_t i = 0; i < rounded.points.size(); ++i) {
        SplinePoint& p = rounded.points[i];
        // Points the rounding left where they were keep their own triangle.
        const int32_t source = p.sourceIndex;
        if (source >= 0 && size_t(source) < shape.points.size() && p.position == shape.points[size_t(source)].position &&
            p.triangle >= 0)
            continue;
        uint32_t triangle = 0;
        vec4 coordinates;
        if (!MeshEditor::resolvePointToMesh(mesh, p.position, reach, triangle, coordinates)) {
            if (failedIndex) {
                *failedIndex = source;
                return SplineShape();
            }
            continue;
        }
        const uint32_t* idx = mesh->indices + size_t(triangle) * 3;
        vec4 on(0.0f, 0.0f, 0.0f, p.position.w);
        for (int k = 0; k < 3; ++k) {
            const float* v = positions + 3 * size_t(idx[k]);
            on.x += coordinates[k] * v[0];
            on.y += coordinates[k] * v[1];
            on.z += coordinates[k] * v[2];
        }
        p.position = on;
        p.triangle = int32_t(triangle);
    }
    return rounded;
}

}  // namespace qorv
