// A new decal lands where the viewport looks: the first linked-mesh surface along the
// camera's view direction.
#include "effects/EffectDecal.h"

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/Viewport.h"

#include <cmath>

namespace qorv {

namespace {

// Returns vertex `index` of the mesh in world space. The caller must have checked that the
// position attribute exists with at least 3 components and that the index was read within the
// index buffer; nothing is checked here. The 64-bit product keeps a large index times the stride
// from wrapping.
vec3 decalPlacementPoint(const Mesh& mesh, uint32_t index, const matrix& world)
{
    const float* positions = mesh.attrib(Mesh::AttribPosition);
    const uint32_t stride = mesh.components(Mesh::AttribPosition);
    const float* p = positions + uint64_t(index) * stride;
    const vec4 w = world.mulPoint(vec4(p[0], p[1], p[2], 1.0f));
    return vec3{w.x, w.y, w.z};
}

}  // namespace

// Tests each linked sub-mesh in turn and keeps the closest hit in locals; the projector is written
// only after the loop, so every false return leaves the decal where it was.
bool EffectDecal::placeAlongRay(const vec4& origin, const vec4& direction)
{
    LayerProject* project = getProject();
    if (!project)
        return false;
    const vec3 d{direction.x, direction.y, direction.z};
    // Infinity doubles as the "nothing hit yet" mark that the finite test after the loop relies
    // on.
    float nearest = INFINITY;
    vec3 point{0.0f, 0.0f, 0.0f}, normal{0.0f, 0.0f, 0.0f};
    for (SubMeshSceneObject* submesh : project->linkedMeshes.meshes) {
        const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
        Mesh* mesh = parent ? parent->getMesh().get() : nullptr;
        if (!mesh || !mesh->indices || !mesh->attrib(Mesh::AttribPosition) ||
            mesh->components(Mesh::AttribPosition) < 3)
            continue;
        const matrix& world = parent->getRenderable().transform;
        matrix inverse = world;
        if (!inverse.invert())
            continue;
        const SubMeshIndexRange& range = submesh->getIndexRange();
        // The ray goes into the mesh's own space, so the vertices need no transforming for the
        // search. Back faces count only on meshes that do not cull them.
        const MeshEditor::TriangleIntersection hit =
            MeshEditor::rayIntersectWithTree(mesh, inverse.mulPoint(origin), inverse.mulVector(direction),
                                             !parent->getRenderable().cullBackFaces, range.firstIndex,
                                             range.indexCount);
        if (!hit.hit)
            continue;
        // The hit's triangle number counts from the sub-mesh's range, not from the start of the
        // mesh: with firstIndex 300 and triangle 5 the corners are indices 315, 316 and 317.
        const uint64_t first = uint64_t(range.firstIndex) + 3ull * hit.triangle;
        if (first + 2 >= mesh->indexCount)
            continue;
        vec3 corners[3];
        for (int k = 0; k < 3; ++k)
            corners[k] = decalPlacementPoint(*mesh, mesh->indices[first + uint64_t(k)], world);
        const vec3 at{corners[0].x * hit.weights[0] + corners[1].x * hit.weights[1] + corners[2].x * hit.weights[2],
                      corners[0].y * hit.weights[0] + corners[1].y * hit.weights[1] + corners[2].y * hit.weights[2],
                      corners[0].z * hit.weights[0] + corners[1].z * hit.weights[1] + corners[2].z * hit.weights[2]};
        // Meshes may be scaled differently: compare distances in the world.
        const vec3 off{at.x - origin.x, at.y - origin.y, at.z - origin.z};
        const float distance = off.x * off.x + off.y * off.y + off.z * off.z;
        if (distance >= nearest)
            continue;
        const vec3 e1{corners[1].x - corners[0].x, corners[1].y - corners[0].y, corners[1].z - corners[0].z};
        const vec3 e2{corners[2].x - corners[0].x, corners[2].y - corners[0].y, corners[2].z - corners[0].z};
        // Built from world-space edges, so it stays perpendicular under uneven mesh scaling. It is
        // not unit length: edges (2, 0, 0) and (0, 2, 0) give (0, 0, 4).
        vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        // The decal faces the camera whichever way the triangle winds.
        if (n.x * d.x + n.y * d.y + n.z * d.z > 0.0f)
            n = vec3{-n.x, -n.y, -n.z};
        nearest = distance;
        point = at;
        normal = n;
    }
    if (!std::isfinite(nearest))
        return false;
    matrix frame = computeTransformAtPoint(vec4(point.x, point.y, point.z, 1.0f),
                                           vec4(normal.x, normal.y, normal.z, 0.0f), false);
    const vec3& scale = surface.projector.scale;
    const float factors[3] = {scale.x, scale.y, scale.z};
    // Elements 0-2, 4-6 and 8-10 are the box's axes; stretching them by the old scale keeps the
    // decal's size when the whole transform is replaced. The origin in 12-14 is left alone.
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c)
            frame.m[4 * axis + c] *= factors[axis];
    surface.projector.setTransform(frame);
    return true;
}

void EffectDecal::hierarchyFinalize()
{
    Effect::hierarchyFinalize();
    if (placed)
        return;
    // Placed once, hit or miss: a decal the user has moved never jumps back.
    placed = true;
    const Viewport* viewport = Editor::Main ? Editor::Main->getCurrentViewport() : nullptr;
    if (!viewport)
        return;
    // Inverted, the view matrix takes camera space to world: the eye is the point (0, 0, 0) with w
    // 1, and the view direction is -Z with w 0, so translation does not affect it.
    matrix camera = viewport->getViewMatrix();
    if (!camera.invert())
        return;
    placeAlongRay(camera.mulPoint(vec4(0.0f, 0.0f, 0.0f, 1.0f)), camera.mulVector(vec4(0.0f, 0.0f, -1.0f, 0.0f)));
}

}  // namespace qorv
