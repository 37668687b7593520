// The spline tool's two drag-made shapes: a packed shape stamped between the press and the
// pointer (rectangle, ellipse, polygon) and a straight two-point line. The press starts a
// move on the spline, so every drag step replaces the shape it made before; a press that
// has not moved yet makes nothing.

#include "spline/tools/VPToolSpline.h"

#include "geometry/Mesh.h"
#include "scene/History.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegate.h"
#include "texproject/LayerUtil.h"
#include "viewport/Viewport.h"

#include <cmath>
#include <vector>

namespace qorv {

namespace {

bool sameValue(const vec4& a, const vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// A triangle's counter-clockwise face normal in the world (zero for a triangle the mesh does
// not have): normals go by the inverse transpose of the sub-mesh's world transform.
vec4 worldFaceNormal(const SubMeshSceneObject& submesh, int32_t triangle)
{
    const Mesh* mesh = submesh.getMesh();
    // The test runs in 64 bits, where the product cannot overflow, and asks for the triangle's
    // last index: triangle 3 needs index 11, so at least 12 indices.
    if (!mesh || triangle < 0 || uint64_t(triangle) * 3 + 2 >= mesh->indexCount)
        return vec4(0, 0, 0, 0);
    const float* p = mesh->attrib(Mesh::AttribPosition);
    const uint32_t* idx = mesh->indices + size_t(triangle) * 3;
    if (!p || idx[0] >= mesh->vertexCount || idx[1] >= mesh->vertexCount || idx[2] >= mesh->vertexCount)
        return vec4(0, 0, 0, 0);
    const auto at = [&](uint32_t v) { return vec4(p[3 * v], p[3 * v + 1], p[3 * v + 2], 0.0f); };
    const vec4 a = at(idx[0]), e1 = at(idx[1]) - a, e2 = at(idx[2]) - a;
    const vec4 local(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x, 0.0f);
    // The inverse transpose keeps the normal square to the face under uneven scale: with x
    // doubled, normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular to the edge (1, -1, 0),
    // now (2, -1, 0). A transform that cannot be inverted yields the zero normal.
    matrix inverse = submesh.getWorldTransform();
    if (!inverse.invertAffine())
        return vec4(0, 0, 0, 0);
    // The inverse's transpose applied to the normal.
    vec4 n(inverse[0] * local.x + inverse[1] * local.y + inverse[2] * local.z,
           inverse[4] * local.x + inverse[5] * local.y + inverse[6] * local.z,
           inverse[8] * local.x + inverse[9] * local.y + inverse[10] * local.z, 0.0f);
    const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return l > 0.0f ? vec4(n.x / l, n.y / l, n.z / l, 0.0f) : vec4(0, 0, 0, 0);
}

}  // namespace

// Makes the stamp from the press and the current parameters. With commit a fresh move is opened on
// the spline; steps without it work inside the move already open. A press that has not moved also
// returns true, so the result does not prove that a shape exists.
bool VPToolSpline::unpackShape(Viewport* viewport, const PackedShape& shape, bool commit)
{
    // Off the plane a shape is laid onto the mesh.
    if (stampSettings && stampSettings->projectMode != 0 && !editOnPlane)
        return projectShape(viewport, shape, commit);
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (action() != SplineToolAction::StampShape || !spline || (!currentParams.submesh && !editOnPlane))
        return false;
    // The old move is closed before the new one begins. This comes ahead of the test for an
    // unmoved pointer, so a plain press still leaves a move open for the drag.
    if (commit) {
        spline->UIFinalizeMovePoints();
        spline->UIBeginMovePoints();
    }
    const int32_t modifiers = (isCtrlDown() ? 1 : 0) | (isShiftDown() ? 2 : 0);
    vec4 up(0.0f, 1.0f, 0.0f, 0.0f), right(1.0f, 0.0f, 0.0f, 0.0f);
    if (viewport && !viewport->isCanvas() && !editOnPlane && eventViewValid) {
        const matrix& t = eventView.transform;
        right = vec4(t[0], t[1], t[2], 0.0f);
        up = vec4(t[4], t[5], t[6], 0.0f);
    }
    if (sameValue(currentParams.value, pressParams.value))
        return true;
    // Zero vectors replace the axes chosen above when the settings turn view alignment off;
    // without settings the alignment stays on.
    if (stampSettings && !stampSettings->alignToView)
        up = right = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    const int32_t method = stampSettings ? stampSettings->unpackMethod : int32_t(PackedShape::UnpackMethod::Fit);
    createdShape = spline->UIUnpackShape(shape, pressParams, currentParams, PackedShape::UnpackMethod(method), modifiers,
                                         up, right);
    // A committing call that made nothing closes the move it opened above. Without commit the move
    // stays open for the next step.
    if (createdShape < 0 && commit) {
        spline->UIFinalizeMovePoints();
    } else if (createdShape >= 0) {
        autonameShape(viewport, createdShape);
        delegate->selectShape(createdShape, false, false);
    }
    return createdShape != -1;
}

// Stretches the shape in pixels, samples the viewport under each point, then turns the hits into
// world positions, normals and handles. It is all or nothing: one point that misses drops the
// whole shape.
bool VPToolSpline::projectShape(Viewport* viewport, const PackedShape& shape, bool commit)
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if ((!eventViewValid && !eventCanvas) || action() != SplineToolAction::StampShape || !spline)
        return false;
    if (commit) {
        spline->UIFinalizeMovePoints();
        spline->UIBeginMovePoints();
    }
    // As on the plane, a press that has not moved yet lays nothing.
    if (pointer.x == pressPointer.x && pointer.y == pressPointer.y)
        return true;
    // stretchShape works in place, so the caller's shape is copied. The stretched positions are
    // pixel offsets from the press: with the press at (100, 100), a point at (80, 40) is sampled
    // at pixel (180, 140).
    PackedShape stretched = shape;
    const int32_t modifiers = (isCtrlDown() ? 1 : 0) | (isShiftDown() ? 2 : 0);
    const int32_t method = stampSettings ? stampSettings->unpackMethod : int32_t(PackedShape::UnpackMethod::Fit);
    SplineBase::stretchShape(stretched, pointer.x - pressPointer.x, pointer.y - pressPointer.y,
                             PackedShape::UnpackMethod(method), modifiers);
    // Every point must land on a paintable mesh, a surface spline's all on one mesh object.
    const bool surface = spline->getSplineType() == SplineType::Geodesic;
    const auto& parentOf = GeodesicSpline::meshServices().parentMeshID;
    std::vector<PixelSample> samples;
    std::vector<SubMeshSceneObject*> meshes;
    uint64_t meshID = 0;
    // A shape without points counts as not landed. The loop stops at the first miss, so samples
    // and meshes cover all the points just when landed stays true.
    bool landed = !stretched.points.empty();
    for (size_t i = 0; landed && i < stretched.points.size(); ++i) {
        const vec4& p = stretched.points[i].position;
        const PixelSample sample = sampleViewport(viewport, pressPointer + vec4(p.x, p.y, 0.0f, 0.0f));
        auto* submesh = dynamic_cast<SubMeshSceneObject*>(sample.hitObject);
        landed = submesh && sample.triangle >= 0 && submeshIsPaintable(submesh);
        if (landed && surface) {
            const uint64_t id = parentOf ? parentOf(submesh) : 0;
            // Comparing with the previous point is enough, since a mismatch ends the loop: ids 7,
            // 7, 9 fail at the third point. Without a parent lookup the ids are all 0 and agree.
            landed = i == 0 || id == meshID;
            meshID = id;
        }
        samples.push_back(sample);
        meshes.push_back(submesh);
    }
    int32_t made = -1;
    if (landed) {
        SplineShape laid;
        laid.looped = stretched.looped;
        laid.meshID = meshID;
        laid.points = stretched.points;
        for (size_t i = 0; i < laid.points.size(); ++i) {
            SplinePoint& q = laid.points[i];
            // q.position still holds the pixel offset here. It may be overwritten with the world
            // position only after this pixel is computed, as both handles start from it.
            const vec4 pixel = pressPointer + vec4(q.position.x, q.position.y, 0.0f, 0.0f);
            const vec4 position(samples[i].position.x, samples[i].position.y, samples[i].position.z, 1.0f);
            const vec4 normal = worldFaceNormal(*meshes[i], samples[i].triangle);
            // Each handle is where the camera ray through its end meets the point's tangent plane
            // (on a canvas: where the triangle's texture mapping puts its end).
            for (vec4* h : {&q.inHandle, &q.outHandle}) {
                if (eventCanvas) {
                    vec4 handle;
                    const bool shown = (h->x != 0.0f || h->y != 0.0f) &&
                                       canvasSurfaceHandle(samples[i], pixel + vec4(h->x, h->y, 0.0f, 0.0f), handle);
                    *h = shown ? handle : vec4(0, 0, 0, 0);
                    continue;
                }
                // The ray meets the plane at t = (gap . normal) / facing. From origin (0, 0, 10)
                // along (0.1, 0, -1) to a point at (0, 0, 0) with normal (0, 0, 1), that is -10 /
                // -1 = 10, and the handle becomes (1, 0, 0).
                vec4 origin, direction;
                rayThroughPixel(pixel + vec4(h->x, h->y, 0.0f, 0.0f), origin, direction);
                const float facing = direction.x * normal.x + direction.y * normal.y + direction.z * normal.z;
                const vec4 gap = position - origin;
                const float t = facing != 0.0f ? (gap.x * normal.x + gap.y * normal.y + gap.z * normal.z) / facing : -1.0f;
                // The handle becomes zero if it was zero before, if the ray runs parallel to the
                // plane (t is then -1, which also covers a zero normal), or if the plane lies
                // behind the ray's origin.
                const bool hit = (h->x != 0.0f || h->y != 0.0f) && t > 0.0f && std::isfinite(t);
                const vec4 end = origin + direction * t;
                *h = hit ? vec4(end.x - position.x, end.y - position.y, end.z - position.z, 0.0f) : vec4(0, 0, 0, 0);
            }
            q.position = position;
            q.triangle = samples[i].triangle;
            q.normal = normal;
        }
        made = spline->UIProjectPackedShape(stretched, laid);
    } else {
        // What an earlier step of this drag laid goes: the stamp no longer fits the mesh.
        spline->restoreBackupPoints();
    }
    if (made < 0 && commit) {
        spline->UIFinalizeMovePoints();
    } else if (made >= 0) {
        autonameShape(viewport, made);
        delegate->selectShape(made, false, false);
    }
    // Stored on failure too, so an index from an earlier drag step does not outlive the shape that
    // was taken back.
    createdShape = made;
    if (made < 0)
        return false;
    History::setUndoHint("Add Spline Shape");
    return true;
}

// Sends a two-point path from (0, 0) to (0, 1) through the same unpacking as the stamps. Unlike
// them, the new line is named here but not selected.
bool VPToolSpline::makeLine(Viewport* viewport, bool commit)
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (action() != SplineToolAction::DrawLine || !spline || (!currentParams.submesh && !editOnPlane))
        return false;
    if (commit) {
        spline->UIFinalizeMovePoints();
        spline->UIBeginMovePoints();
    }
    PackedShape line;
    line.looped = false;
    SplinePoint first, second;
    first.position = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    second.position = vec4(0.0f, 1.0f, 0.0f, 1.0f);
    line.points = {first, second};
    // Shift constrains a copy of the end point, so currentParams keeps the unconstrained one.
    SplinePointParams end = currentParams;
    if (isShiftDown())
        spline->UIConstrainPoint(pressParams, end);
    // Shift has already acted through the constraint, so just the Ctrl bit is passed on.
    createdShape = spline->UIUnpackShape(line, pressParams, end, PackedShape::UnpackMethod::AlongDrag,
                                         isCtrlDown() ? 1 : 0, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0));
    if (createdShape < 0 && commit)
        spline->UIFinalizeMovePoints();
    else if (createdShape >= 0)
        autonameShape(viewport, createdShape);
    return createdShape != -1;
}

}  // namespace qorv
