#include "spline/DiscretizedSpline.h"

#include "core/Hash.h"
#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"

namespace qorv {

DiscretizedSpline::DrawOptions DiscretizedSpline::drawOptions;

uint64_t DiscretizedSpline::DrawOptions::hash() const
{
    Hash h;
    h.mix(switch1).mix(switch2).mix(switch3).mix(switch4).mix(switch5).mix(switch6).mix(switch7);
    h.mix(filter).mix(switch8).mix(switch9).mix(switch11).mix(option).mix(switch12).mix(switch10);
    h.mix(valueB).mix(valueA);
    return h.get();
}

bool getSplineMeshTriangle(const Mesh* mesh, int32_t triangle, vec4 corners[3])
{
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    if (triangle < 0 || !MeshEditor::getTriangle(mesh, uint32_t(triangle), positions, texCoords))
        return false;
    for (int k = 0; k < 3; ++k)
        corners[k] = vec4(positions[k][0], positions[k][1], positions[k][2], 1.0f);
    return true;
}

bool verifyAndFixTriIndex(DSpline::Point& point, Mesh* mesh, const matrix& toObject)
{
    if (!mesh || point.triangle < 0)
        return true;
    const vec4 position = toObject.mulPoint(point.position);
    vec4 corners[3];
    if (getSplineMeshTriangle(mesh, point.triangle, corners) &&
        GeomUtil::pointIsInsideTri(position, corners[0], corners[1], corners[2]))
        return true;
    const vec4 normal = geom::normalize3(toObject.mulVector(point.normal));
    const uint32_t count = mesh->indexCount;
    MeshEditor::TriangleIntersection hit =
        MeshEditor::rayIntersectWithTree(mesh, position + normal * 1e-5f, -normal, true, 0, count);
    if (!hit.hit || hit.distance > 0.001f) {
        const MeshEditor::TriangleIntersection other =
            MeshEditor::rayIntersectWithTree(mesh, position - normal * 1e-5f, normal, true, 0, count);
        if (other.hit && (!hit.hit || other.distance < hit.distance))
            hit = other;
    }
    if (!hit.hit)
        return true;
    point.triangle = int32_t(hit.triangle);
    return false;
}

} // namespace qorv
