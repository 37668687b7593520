// Snapping a pressed point onto the layer's symmetry: the mirror plane (or the radial
// axis) on a decal spline's plane, or where it crosses the pressed piece of mesh.

#include "app/Preferences.h"
#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"
#include "geometry/MeshConnectivityData.h"
#include "geometry/MeshEditor.h"
#include "geometry/MeshTree.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineDelegate.h"
#include "spline/tools/VPToolSpline.h"
#include "texproject/LayerProject.h"
#include "viewport/Viewport.h"

#include <cmath>

namespace qorv {

namespace {

// A strict limit on the result of snapDistance: 8.9 snaps, 9.0 does not.
constexpr float kSymmetrySnapPoints = 9.0f;

// Leaves w out, so a difference of two points and a direction give the same kind of result.
float dot3(const vec4& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Pixel distance over x, y and the tested point's third component (the target's counts as 0).
float snapDistance(const vec4& shown, const vec4& pixel)
{
    // With offsets of 3 and 4 and a pixel.z of 0 the distance is 5; a pixel.z of 12 makes it 13,
    // too far to snap even though the place on screen is the same.
    const float dx = shown.x - pixel.x, dy = shown.y - pixel.y;
    return std::sqrt(dx * dx + dy * dy + pixel.z * pixel.z);
}

// The place on the mesh nearest the local sample where the mirror plane (or the radial
// axis) meets the surface; false when it meets none.
bool surfaceSymmetryCandidate(Mesh* mesh, const SplineSymmetry& sym, const vec4& origin, const vec4& axis,
                              float radius, const vec4& sample, vec4& candidate)
{
    // Everything passed in is in the mesh's own frame, with the axis at unit length. The candidate
    // is written only when a place is found, so callers must check the return value before using
    // it.
    MeshTree* tree = MeshEditor::getMeshTree(mesh);
    const float* positions = mesh->attrib(Mesh::AttribPosition);
    if (!tree || !positions)
        return false;
    const auto corner = [&](uint32_t triangle, int k) {
        const float* v = positions + 3 * size_t(mesh->indices[size_t(triangle) * 3 + size_t(k)]);
        return vec4(v[0], v[1], v[2], 1.0f);
    };
    MeshTree::TriangleSet triangles;
    bool found = false;
    if (sym.type == SplineSymmetry::Mirror) {
        tree->checkPlane(origin, axis, triangles);
        float best = 9999999.0f;
        for (uint32_t t : triangles) {
            // Skips a triangle whose corners would lie past the index buffer: with 12 indices,
            // triangle 3 ends at index 11 and passes, triangle 4 would end at 14. The 64-bit
            // product cannot wrap for a large triangle number.
            if (uint64_t(t) * 3 + 2 >= mesh->indexCount)
                continue;
            vec4 a, b;
            if (!GeomUtil::trianglePlaneIntersection(corner(t, 0), corner(t, 1), corner(t, 2), origin, axis, a, b))
                continue;
            float along = 0.0f;
            // Measured to the cut segment, not to the endless line, so the candidate stays inside
            // the triangle. The call also sets along, the fraction of the way from a to b.
            const float d = GeomUtil::pointSegmentDistance(sample, a, b, along);
            if (d < best) {
                best = d;
                candidate = a + (b - a) * along;
                found = true;
            }
        }
        return found;
    }
    // A ray runs forward only, so it starts one radius behind the origin to reach surface on that
    // side as well. With a radius of 0 it starts at the origin itself.
    const vec4 start = origin - axis * radius;
    tree->checkRay(start, axis, triangles);
    float best = 1e8f;
    for (uint32_t t : triangles) {
        if (uint64_t(t) * 3 + 2 >= mesh->indexCount)
            continue;
        // Tests one triangle at a time, by first index and count, because the hit wanted is the
        // one nearest the sample, not the first along the ray.
        const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersect(mesh, start, axis, true, t * 3, 3);
        if (!hit.hit)
            continue;
        vec4 at(0, 0, 0, 1);
        // The weights blend the three corners into the hit position: 0.5, 0.5, 0 is the middle of
        // the first edge.
        for (int k = 0; k < 3; ++k) {
            const vec4 c = corner(t, k);
            at.x += hit.weights[k] * c.x;
            at.y += hit.weights[k] * c.y;
            at.z += hit.weights[k] * c.z;
        }
        const vec4 d = at - sample;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (distance < best) {
            best = distance;
            candidate = at;
            found = true;
        }
    }
    return found;
}

}  // namespace

// Finds the nearest place on the symmetry, then accepts it only if it shows close enough to the
// pointer. Each early return hands back the untouched result, so callers must look at snapped
// first. Splines of other types are solved in their own plane, geodesic ones on the pressed mesh.
VPToolSpline::SnapResult VPToolSpline::snapToSymmetryPlane(const vec4& pixel, Viewport* viewport)
{
    SnapResult result;
    const Preferences& prefs = Preferences::Global;
    SplineBase* spline = getSpline(viewport);
    if (!prefs.vectorSnapSymPlane || !prefs.vectorSnapEnabled || !spline || !getDelegate(viewport) ||
        spline->symmetrySettings.getCount() < 2)
        return result;
    const SplineSymmetry& sym = spline->symmetrySettings;
    const PixelSample sample = sampleViewport(viewport, pixel);

    if (spline->getSplineType() != SplineType::Geodesic) {
        vec4 p;
        if (!castToSplinePlane(viewport, pixel, p))
            return result;
        // A radial axis meets the plane in one point, its origin, so that is the target unless the
        // type is Mirror.
        vec4 target = sym.origin;
        if (sym.type == SplineSymmetry::Mirror) {
            // Signed distance from the point to the mirror plane, which holds for a unit axis.
            // With origin (0.5, 0), axis (1, 0) and p at (0.3, 0.7), along is 0.2 and the target
            // becomes (0.5, 0.7).
            const float along = dot3(sym.origin - p, sym.axis);
            target = vec4(p.x + sym.axis.x * along, p.y + sym.axis.y * along, 0.0f, 1.0f);
        }
        // Closeness is judged on screen, not in spline units, so the reach stays the same at any
        // zoom.
        const vec4 shown = toPixelSpace(viewport, vec4(target.x, target.y, 0.0f, 1.0f), true);
        const float distance = snapDistance(shown, pixel);
        // Written as a negated "less than" so that a NaN distance is refused too.
        if (!(distance < kSymmetrySnapPoints))
            return result;
        result.snapped = true;
        result.position = vec4(target.x, target.y, 0.0f, 1.0f);
        result.pixel = vec2(shown.x, shown.y);
        result.distance = distance;
        return result;
    }

    // A surface spline: on the piece of mesh the press took, in that mesh's own frame.
    const auto* pressed = pressParams.submesh;
    const auto* hit = dynamic_cast<const SubMeshSceneObject*>(sample.hitObject);
    MeshSceneObject* object = pressed ? pressed->getParentMesh() : nullptr;
    if (!object || !hit || sample.triangle < 0 || !viewport || viewport->isCanvas() || useVPForSplinePlane(viewport))
        return result;
    SmartReference<Mesh> mesh = object->getMesh();
    if (!mesh)
        return result;
    // Both directions are needed: the inverse takes the symmetry and the sample into the mesh's
    // frame, and world brings the candidate back.
    const matrix world = object->getWorldTransform();
    matrix toMesh = world;
    toMesh.invertAffine();
    const vec4 origin = toMesh.mulPoint(vec4(sym.origin.x, sym.origin.y, sym.origin.z, 1.0f));
    // Directions of the world into the mesh's frame: the world's upper part transposed.
    vec4 axis(world[0] * sym.axis.x + world[1] * sym.axis.y + world[2] * sym.axis.z,
              world[4] * sym.axis.x + world[5] * sym.axis.y + world[6] * sym.axis.z,
              world[8] * sym.axis.x + world[9] * sym.axis.y + world[10] * sym.axis.z, 0.0f);
    // The transposed matrix carries the object's scale: at a uniform scale of 2 a unit axis comes
    // out with length 2. The ray's start relies on unit length, so it is normalised, and a zero
    // axis is left as it is instead of being divided by zero.
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = axis * (length > 0.0f ? 1.0f / length : 1.0f);
    const vec4 local = toMesh.mulPoint(sample.position);
    const auto* geodesic = dynamic_cast<const GeodesicSpline*>(spline);
    const float radius = geodesic ? geodesic->getMeshRadius(mesh.get()) : 0.0f;
    vec4 candidate;
    if (!surfaceSymmetryCandidate(mesh.get(), sym, origin, axis, radius, local, candidate))
        return result;
    uint32_t triangle = 0;
    vec4 coordinates;
    // The tolerance grows with the mesh: a radius of 5 gives 0.0005, and a radius of 0 falls back
    // to 1e-6.
    if (!MeshEditor::resolvePointToMesh(mesh.get(), candidate, std::max(radius * 0.0001f, 1e-6f), triangle, coordinates))
        return result;
    // Only a place on the piece the pointer is over.
    LayerProject* project = LayerProject::selected;
    SmartReference<MeshConnectivityData> connectivity =
        project ? project->getMeshConnectivityData(mesh) : SmartReference<MeshConnectivityData>();
    // The island test applies only when there is connectivity data; with no selected project the
    // candidate goes on to the distance check.
    if (connectivity && connectivity->getIslandID(triangle) != connectivity->getIslandID(uint32_t(sample.triangle)))
        return result;
    const vec4 placed = world.mulPoint(candidate);
    const vec4 shown = toPixelSpace(viewport, placed, false);
    const float distance = snapDistance(shown, pixel);
    if (!(distance < kSymmetrySnapPoints))
        return result;
    result.snapped = true;
    result.position = vec4(placed.x, placed.y, placed.z, 1.0f);
    result.pixel = vec2(shown.x, shown.y);
    result.distance = distance;
    // Set on this path alone; a snap in the spline's plane leaves the triangle at its default.
    result.triangle = int32_t(triangle);
    return result;
}

}  // namespace qorv
