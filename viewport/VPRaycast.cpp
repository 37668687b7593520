/*
 * Turns rays into surface contacts on sub-meshes for painting and picking. A ray is tested against
 * each candidate in that candidate's own space, the nearest hit is kept, and its triangle and
 * weights are expanded into world position, normals and UV. raycast searches the paintable meshes
 * or one given sub-mesh and adapts the result to the brush and project, while whichOne asks the
 * current viewport first and searches its own list only when that finds nothing.
 * getRayFromLocalPixel supplies rays from viewport pixels.
 */
#include "viewport/VPRaycast.h"

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/Brush.h"
#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"
#include "scene/Editor.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

float vpRaycastWrap(float value) { return std::fmod(value + 1000.0f, 1.0f); }

// The contact of a hit on the sub-mesh (its triangle relative to the first index): UV,
// world position and frame origin, barycentric weights, whole-mesh triangle, the face
// normal and the interpolated surface normal (the face's where the mesh has none).
// False when the hit does not lie on the sub-mesh's mesh.
bool vpRaycastContact(SubMeshSceneObject& sub, const MeshEditor::TriangleIntersection& hit, SurfaceContact& contact)
{
    const LayerPaintSupport::SurfaceData data = LayerPaintSupport::getSurfaceData(hit, &sub);
    const Mesh* mesh = sub.getMesh();
    if (!data.valid || !mesh)
        return false;
    // Written only after the checks, so a false return leaves the caller's contact as it was.
    contact = SurfaceContact();
    contact.subMesh = &sub;
    contact.cSMID = sub.id;
    contact.uv = data.uv;
    contact.hitPos = vec4(data.position.x, data.position.y, data.position.z, 1.0f);
    contact.setFrameRow(3, contact.hitPos);
    contact.hitBary = vec4(hit.weights[0], hit.weights[1], hit.weights[2], 0.0f);
    // With a first index of 300 and triangle 5 this gives index 315, hence whole-mesh triangle
    // 105. Widening before the multiplication keeps large meshes from overflowing 32 bits.
    const uint64_t first = uint64_t(sub.getIndexRange().firstIndex) + uint64_t(data.triangle) * 3;
    contact.triIndex = int64_t(first / 3);
    const matrix& world = sub.getWorldTransform();
    const float* positions = mesh->attrib(Mesh::AttribPosition);
    const float* normals = mesh->attrib(Mesh::AttribNormal);
    const uint32_t positionStride = mesh->components(Mesh::AttribPosition);
    const uint32_t normalStride = mesh->components(Mesh::AttribNormal);
    vec4 corner[3], normal(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const uint32_t e = mesh->indices[first + uint64_t(i)];
        const float* p = positions + size_t(e) * positionStride;
        corner[i] = world.mulPoint(vec4(p[0], p[1], p[2], 1.0f));
        // Without usable normals the sum stays zero, which selects the face normal further down.
        if (normals && normalStride >= 3) {
            const float* n = normals + size_t(e) * normalStride;
            normal = normal + vec4(n[0], n[1], n[2], 0.0f) * hit.weights[i];
        }
    }
    // The second edge starts at corner 1, which gives the same product as two edges from corner 0.
    // The winding sets the side: (0,0,0), (1,0,0), (0,1,0) yields (0,0,1).
    const vec4 face = geom::normalize3(geom::cross3(corner[1] - corner[0], corner[2] - corner[1]));
    contact.faceN = vec4(face.x, face.y, face.z, 0.0f);
    normal = geom::normalize3(world.mulVector(normal));
    // A normal of zero length, whether missing or cancelled out between the corners, fails this
    // test and gives way to the face normal.
    contact.normal = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z > 0.0f ? normal : contact.faceN;
    contact.normal.w = 0.0f;
    contact.setFrameRow(2, contact.normal);
    contact.refNorm = contact.normal;
    return true;
}

// The nearest hit of the ray on the candidates, cast in each one's own space.
bool vpRaycastNearest(const std::vector<SubMeshSceneObject*>& candidates, const vec4& origin, const vec4& direction,
                      bool normalise, bool twoSided, MeshEditor::TriangleIntersection& nearest,
                      SubMeshSceneObject*& hitSub)
{
    nearest = MeshEditor::TriangleIntersection();
    hitSub = nullptr;
    for (SubMeshSceneObject* sub : candidates) {
        Mesh* mesh = sub ? sub->getMesh() : nullptr;
        // A copy, because the inversion works in place. A transform that cannot be inverted, such
        // as one with a zero scale, leaves its object out of the search.
        matrix inverse = sub ? sub->getWorldTransform() : matrix();
        if (!mesh || !inverse.invertAffine())
            continue;
        const vec4 localOrigin = inverse.mulPoint(vec4(origin.x, origin.y, origin.z, 1.0f));
        vec4 localDirection = inverse.mulVector(vec4(direction.x, direction.y, direction.z, 0.0f));
        // Under an object scale of 2 a unit direction arrives 0.5 long, and this stretches it back
        // to 1. raycast asks for it; whichOne casts the direction at its transformed length.
        if (normalise)
            localDirection = geom::normalize3(localDirection);
        localDirection.w = 0.0f;
        // Limits the search to the sub-mesh's own part of the mesh's index list.
        const SubMeshIndexRange& range = sub->getIndexRange();
        const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersectWithTree(
            mesh, localOrigin, localDirection, twoSided, range.firstIndex, range.indexCount);
        // The strict comparison keeps the earlier candidate when two hits are equally far.
        if (hit.hit && hit.distance < nearest.distance) {
            nearest = hit;
            hitSub = sub;
        }
    }
    return hitSub != nullptr;
}

}  // namespace

// On failure only contact.subMesh is changed, to null; the other fields keep their earlier values,
// so the result or subMesh must be checked before they are read.
bool raycast(const vec4& origin, const vec4& direction, SurfaceContact& contact, const Brush* brush,
             SubMeshSceneObject* only)
{
    contact.subMesh = nullptr;
    const std::vector<SubMeshSceneObject*> candidates =
        only ? std::vector<SubMeshSceneObject*>{only} : VPToolPaintBase::painter().paintableMeshes().subMeshes();
    MeshEditor::TriangleIntersection hit;
    SubMeshSceneObject* sub = nullptr;
    // Back faces are not painted through: no renderable is marked two-sided.
    if (!vpRaycastNearest(candidates, origin, direction, true, false, hit, sub))
        return false;
    SurfaceContact made;
    if (!vpRaycastContact(*sub, hit, made))
        return false;
    contact = made;
    // Points from the ray's origin to the hit, with its world length: origin (0, 0, 10) and hit
    // (0, 0, 2) give (0, 0, -8). The w is 0 when the origin's w is 1.
    contact.hitRay = contact.hitPos - origin;
    contact.hitRay.w = contact.hitPos.w - origin.w;
    if (brush && brush->projection.referenceNormalMode() == BrushNormalMode::Face)
        contact.refNorm = contact.faceN;
    const LayerProject* project = VPToolPaintBase::painter().targetProject();
    // Under UDIM the whole part of a UV selects the tile, so u = 1.25 must stay as it is; in the
    // other modes it becomes 0.25. Without a target project the UV is left unwrapped.
    if (project && project->options.tmode != LayerProject::kTileModeUDIM)
        contact.uv = vec4(vpRaycastWrap(contact.uv.x), vpRaycastWrap(contact.uv.y), 0.0f, 0.0f);
    return true;
}

// A null viewport leaves origin and direction untouched, so the caller's initial values stand.
void getRayFromLocalPixel(ViewportScene* viewport, float x, float y, vec4& origin, vec4& direction)
{
    if (!viewport)
        return;
    // Has to come before both ray queries, which take x and y as this call leaves them.
    viewport->makeWorldSpace(x, y);
    origin = viewport->screenCoordsToRayOrigin(x, y);
    const vec4 d = viewport->screenCoordsToRayDirection(x, y, true);
    const vec4 unit = geom::normalize3(d);
    // Only x, y and z are normalised; w is passed on as the viewport gave it.
    direction = vec4(unit.x, unit.y, unit.z, d.w);
}

// A viewport hit is final: if it lies on an object outside the list, the result is an empty
// contact even when a listed mesh lies behind it. Unlike raycast, this neither fills hitRay nor
// wraps the UV.
SurfaceContact whichOne(std::vector<SubMeshSceneObject*> subMeshes, const vec4& origin, const vec4& direction)
{
    auto* viewport = Editor::Main ? dynamic_cast<ViewportScene*>(Editor::Main->getCurrentViewport()) : nullptr;
    SurfaceContact contact;
    if (viewport) {
        Viewport::MouseOverSample sample;
        if (viewport->tryRaycast(origin, direction, sample, true)) {
            auto* sub = dynamic_cast<SubMeshSceneObject*>(sample.hitObject);
            // The negative check must precede the unsigned cast below, where -1 would turn into
            // 4294967295.
            if (!sub || std::find(subMeshes.begin(), subMeshes.end(), sub) == subMeshes.end() || sample.triangle < 0)
                return SurfaceContact();
            MeshEditor::TriangleIntersection hit;
            hit.hit = true;
            hit.triangle = uint32_t(sample.triangle);
            hit.weights[0] = sample.barycentric.x;
            hit.weights[1] = sample.barycentric.y;
            hit.weights[2] = sample.barycentric.z;
            if (!vpRaycastContact(*sub, hit, contact))
                return SurfaceContact();
            return contact;
        }
    }
    MeshEditor::TriangleIntersection hit;
    SubMeshSceneObject* sub = nullptr;
    // Reached without a scene viewport or after its ray missed.
    if (vpRaycastNearest(subMeshes, origin, direction, false, false, hit, sub) && vpRaycastContact(*sub, hit, contact))
        return contact;
    return SurfaceContact();
}

}  // namespace qorv
