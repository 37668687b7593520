// The mesh objects of a surface spline's shapes (found through the services the scene's
// library installs), their world matrices and surface tracers, and adding a point at a
// surface hit.
#include "spline/GeodesicSpline.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshConnectivityData.h"
#include "paint/surface/SurfacePath.h"
#include "paint/surface/SurfaceTracer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace qorv {

namespace {

// Has to equal kMapNoMesh in the mapping code, which writes that value into the meshID tested
// here.
constexpr uint64_t kGeoNoMesh = ~uint64_t(0);

// The triangle's counter-clockwise face normal, turned to the side of its first
// vertex's stored normal; zero for a triangle the mesh does not have.
vec4 geoPointNormal(const Mesh* mesh, int32_t triangle)
{
    if (!mesh || triangle < 0 || uint64_t(triangle) * 3 + 2 >= mesh->indexCount)
        return vec4(0, 0, 0, 0);
    const float* p = mesh->attrib(Mesh::AttribPosition);
    if (!p)
        return vec4(0, 0, 0, 0);
    const uint32_t* idx = mesh->indices + size_t(triangle) * 3;
    for (int k = 0; k < 3; ++k)
        if (idx[k] >= mesh->vertexCount)
            return vec4(0, 0, 0, 0);
    auto at = [&](uint32_t v) { return vec4(p[3 * v], p[3 * v + 1], p[3 * v + 2], 0.0f); };
    const vec4 a = at(idx[0]), e1 = at(idx[1]) - a, e2 = at(idx[2]) - a;
    vec4 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x, 0.0f);
    const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle without area keeps the zero normal instead of dividing by zero.
    if (l > 0.0f)
        n = n * (1.0f / l);
    // Without stored normals the winding alone decides the side.
    if (const float* vn = mesh->attrib(Mesh::AttribNormal)) {
        const float* s = vn + 3 * size_t(idx[0]);
        if (n.x * s[0] + n.y * s[1] + n.z * s[2] < 0.0f)
            n = n * -1.0f;
    }
    return n;
}

}  // namespace

// One set of services for all splines, created on first use. Its functions may be unset, which is
// why callers test each one before calling it.
GeodesicSpline::MeshServices& GeodesicSpline::meshServices()
{
    static MeshServices services;
    return services;
}

// Caches the matrix per object although the method is const; meshesFinalized empties that cache. A
// failed lookup returns a default matrix and is not cached, so the next call asks again.
matrix GeodesicSpline::getMeshMatrix(int32_t shape) const
{
    if (!shapeExists(shape))
        return matrix();
    const uint64_t id = getShape(shape).meshID;
    if (auto found = meshMatrices.find(id); found != meshMatrices.end())
        return found->second;
    MeshObjectInfo info;
    if (id == kGeoNoMesh || !meshServices().findMeshObject || !meshServices().findMeshObject(id, info))
        return matrix();
    meshMatrices[id] = info.world;
    return info.world;
}

// Asks the services each time. The counted reference keeps the mesh alive, so hold it for as long
// as a raw pointer to the mesh is in use.
SmartReference<Mesh> GeodesicSpline::getMesh(int32_t shape) const
{
    MeshObjectInfo info;
    if (!shapeExists(shape) || getShape(shape).meshID == kGeoNoMesh || !meshServices().findMeshObject ||
        !meshServices().findMeshObject(getShape(shape).meshID, info))
        return SmartReference<Mesh>();
    return info.mesh;
}

SurfaceTracer* GeodesicSpline::getTracer(int32_t shape) const
{
    return shapeExists(shape) ? getObjectTracer(getShape(shape).meshID) : nullptr;
}

// Builds a tracer on first request and keeps it per mesh token, so objects sharing a mesh share
// the tracer. The map owns it: do not keep the pointer across meshesFinalized, which drops tracers
// of meshes no shape lies on.
SurfaceTracer* GeodesicSpline::getObjectTracer(uint64_t meshID) const
{
    MeshObjectInfo info;
    if (meshID == kGeoNoMesh || !meshServices().findMeshObject || !meshServices().findMeshObject(meshID, info))
        return nullptr;
    const SmartReference<Mesh>& mesh = info.mesh;
    if (!mesh)
        return nullptr;
    // Creates an empty entry if there is none. Without a project it stays empty, the result is
    // null, and a later call tries again.
    SmartReference<SurfaceTracer>& entry = tracers[mesh->token];
    if (!entry && project) {
        entry = SmartReference<SurfaceTracer>(new SurfaceTracer());
        entry->setMesh(mesh);
        if (meshServices().connectivity)
            if (SmartReference<MeshConnectivityData> data = meshServices().connectivity(project, mesh))
                entry->setConnectivityData(data);
    }
    return entry.get();
}

// Previews an edit only when the pick lies on the shape's own object. The value is moved into that
// mesh's frame, where the points are stored, before the base class takes over.
DSpline::Path GeodesicSpline::UIAuditionPoint(const SplinePointParams& params, float autoHandles, bool close,
                                              SplineSpace space)
{
    if (space == SplineSpace::Stored || !params.submesh ||
        !indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return {};
    const uint64_t hitObject = meshServices().parentMeshID ? meshServices().parentMeshID(params.submesh) : 0;
    if (hitObject != getShape(params.shape).meshID)
        return {};
    matrix toMesh = getMeshMatrix(params.shape);
    if (!toMesh.invertAffine())
        return {};
    SplinePointParams inMesh = params;
    inMesh.value = toMesh * params.value;
    return SplineBase::UIAuditionPoint(inMesh, autoHandles, close, space);
}

// Inserts a point next to the given one, or starts a new shape when there is no such point or the
// click lies on another connected piece. A click on another object while a point is given adds
// nothing and returns the index -1.
SplineSubPoint GeodesicSpline::UIAddPoint(const SplinePointParams& params)
{
    const SplineSubPoint none{-1, -1, 0, 0.0f, SplinePointElement::Point};
    if (!params.submesh || params.triangle < 0)
        return none;
    const uint64_t hitObject = meshServices().parentMeshID ? meshServices().parentMeshID(params.submesh) : 0;

    int32_t shape = params.shape;
    int32_t after = params.point;
    if (indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point})) {
        if (hitObject != getShape(shape).meshID)
            return none;
        SurfaceTracer* tracer = getTracer(shape);
        if (!tracer)
            return none;
        const int32_t pointTri = getShape(shape).points[size_t(params.point)].triangle;
        // A shape never spans two unconnected pieces of its mesh: the click starts another.
        if (tracer->getIslandID(uint64_t(params.triangle)) != tracer->getIslandID(uint64_t(pointTri)))
            shape = -1;
    } else {
        shape = -1;
    }
    if (shape < 0) {
        SplineShape& made = addShape();
        if (hitObject != 0)
            made.meshID = hitObject;
        // addShape returns the shape, not its place in the list, so the index is found through the
        // uid.
        shape = findShapeFromUID(made.uid);
        after = -1;
    }

    matrix toMesh = getMeshMatrix(shape);
    toMesh.invertAffine();
    SplinePoint point;
    point.position = toMesh * params.value;
    point.triangle = params.triangle;
    point.normal = geoPointNormal(getMesh(shape).get(), params.triangle);

    SplineShape& s = shapes[size_t(shape)];
    int32_t previous = -1;
    const int32_t at = s.getCreatePointNextIndex(after, previous, params.prepend);
    // Later points of the shape move up by one index, so indexes held from before the insertion
    // are out of date.
    s.points.insert(s.points.begin() + at, point);
    // The new point has only position, triangle and normal so far; its texture coordinate is
    // filled in before the sections are updated.
    updatePointUVs(shape);
    syncShapeFromInstance(shape);
    updateSections();
    return {at, shape, 0, 0.0f, SplinePointElement::Point};
}

// Makes a new shape on the given shape's object from that shape's points, converting them from
// world space to the mesh frame. The preset is only checked for being empty. Each failure after
// the shape was made deletes it again and returns -1.
int32_t GeodesicSpline::UIProjectPackedShape(const PackedShape& preset, const SplineShape& shape)
{
    if (preset.points.empty() || shape.points.empty())
        return -1;
    restoreBackupPoints();
    SplineShape& made = addShape();
    made.meshID = shape.meshID;
    made.looped = shape.looped;
    const uint64_t uid = made.uid;
    int32_t index = findShapeFromUID(uid);
    SurfaceTracer* tracer = getTracer(index);
    if (!tracer) {
        Log::error("No mesh tracer found for object ID %" PRIu64, shape.meshID);
        deleteShape(index, false);
        return -1;
    }
    // A shape never spans two unconnected pieces of its mesh.
    const int32_t island = tracer->getIslandID(uint64_t(std::max(shape.points[0].triangle, 0)));
    // Covers the first point too: a negative triangle there was looked up as 0 above and is
    // rejected here.
    for (const SplinePoint& p : shape.points)
        if (p.triangle < 0 || tracer->getIslandID(uint64_t(p.triangle)) != island) {
            deleteShape(index, false);
            return -1;
        }
    const matrix world = getMeshMatrix(index);
    matrix toMesh = world;
    toMesh.invertAffine();
    // World normals into the mesh frame: the world matrix's upper part transposed.
    const auto normalToMesh = [&](const vec4& n) {
        // Normals need the inverse transpose of the point transform; as points go through the
        // inverse of world, that is world transposed. If world doubles x, the world normal (1,1,0)
        // becomes (2,1,0), about (0.894,0.447,0) at unit length. Transforming it like a point
        // would tilt it off the surface.
        vec4 r(world[0] * n.x + world[1] * n.y + world[2] * n.z, world[4] * n.x + world[5] * n.y + world[6] * n.z,
               world[8] * n.x + world[9] * n.y + world[10] * n.z, n.w);
        const float l = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        if (l > 0.0f)
            r = vec4(r.x / l, r.y / l, r.z / l, r.w);
        return r;
    };
    SplineShape& s = shapes[size_t(index)];
    s.points = shape.points;
    for (SplinePoint& p : s.points) {
        p.position = toMesh * p.position;
        // Handles are offsets from their point, so they are transformed as vectors and the
        // position is not.
        p.inHandle = toMesh.mulVector(p.inHandle);
        p.outHandle = toMesh.mulVector(p.outHandle);
        p.normal = normalToMesh(p.normal);
        // Handles lie in the tangent plane of their point.
        for (vec4* h : {&p.inHandle, &p.outHandle}) {
            // The length of the handle along the normal, which must already be unit length. For
            // (1,0,0.2) and the normal (0,0,1) it is 0.2, leaving (1,0,0).
            const float along = h->x * p.normal.x + h->y * p.normal.y + h->z * p.normal.z;
            *h = *h - p.normal * along;
        }
    }
    updatePointUVs(index);
    populateSymmetryInstances(-1);
    updateSections();
    // Looked up again because filling in symmetry instances may have changed the shape list.
    return findShapeFromUID(uid);
}

// With shape -1 any mesh object will do, as for starting a new shape; otherwise the pick must be
// on the shape's own object. A parent of 0 counts as no object.
bool GeodesicSpline::UICheckSubmeshIsValid(const SubMeshSceneObject* submesh, int32_t shape) const
{
    if (!submesh || !meshServices().parentMeshID)
        return false;
    const uint64_t parent = meshServices().parentMeshID(submesh);
    if (shape == -1)
        return parent != 0;
    return parent != 0 && shapeExists(shape) && getShape(shape).meshID == parent;
}

// Judges one edit and converts it to the mesh frame without moving anything. UISetPoint and
// UISetPoints both go through it; local may already be written when the result is false.
bool GeodesicSpline::localPointEdit(const SplinePointParams& params, SplinePointParams& local) const
{
    if (!indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return false;
    // The pick is a world position; the point is stored in its mesh's frame, as UIAddPoint
    // stores it, so a drag on a moved mesh object lands where the pointer is.
    const SplineShape& shape = getShape(params.shape);
    // A pick on another mesh object moves no point of a shape that already spans its own.
    if (params.submesh && meshServices().parentMeshID && shape.size() >= 2 &&
        meshServices().parentMeshID(params.submesh) != shape.meshID)
        return false;
    matrix toMesh = getMeshMatrix(params.shape);
    if (!toMesh.invertAffine())
        return false;
    local = params;
    local.value = toMesh * params.value;
    // Prefers the point as backed up over its current state, so that during a drag the island and
    // the tangent plane are those of the starting point.
    const SplinePoint& before = backupShapes.empty() || size_t(params.shape) >= backupShapes.size() ||
                                        size_t(params.point) >= backupShapes[size_t(params.shape)].points.size()
                                    ? shape.points[size_t(params.point)]
                                    : backupShapes[size_t(params.shape)].points[size_t(params.point)];
    if (params.element == SplinePointElement::Point) {
        // A point never leaves its connected piece of surface.
        SurfaceTracer* tracer = getTracer(params.shape);
        // Skipped when there is no tracer or either triangle is unknown.
        if (tracer && params.triangle >= 0 && before.triangle >= 0 &&
            tracer->getIslandID(uint64_t(params.triangle)) != tracer->getIslandID(uint64_t(before.triangle)))
            return false;
    } else if (params.element == SplinePointElement::InHandle || params.element == SplinePointElement::OutHandle) {
        // The handle's tip is where the camera ray meets the point's tangent plane.
        vec4 direction = toMesh.mulVector(params.rayDirection);
        // Measured after the transform, because a scaled object changes the length. With a unit
        // direction and normal, d below is the cosine between them.
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        const vec4& n = before.normal;
        const bool hasNormal = n.x != 0.0f || n.y != 0.0f || n.z != 0.0f;
        if (length > 0.0f && hasNormal) {
            direction = vec4(direction.x / length, direction.y / length, direction.z / length, direction.w);
            const vec4 origin = toMesh * params.rayOrigin;
            const float d = direction.x * n.x + direction.y * n.y + direction.z * n.z;
            // A ray running along the tangent plane has no usable crossing, so the edit is
            // refused.
            if (std::fabs(d) < 1e-7f)
                return false;
            const vec4 gap = before.position - origin;
            // From origin (0,0,5) along (0,0,-1), with the point at (0,0,1) and the normal
            // (0,0,1), gap gives -4 and d is -1, so the tip lies 4 along the ray, at (0,0,1).
            local.value = origin + direction * ((gap.x * n.x + gap.y * n.y + gap.z * n.z) / d);
        }
    }
    return true;
}

// Run after the base class has accepted the move, to bring triangle and normal in line with it.
// Handle edits and picks without a triangle leave both as they were.
void GeodesicSpline::pointEditPlaced(const SplinePointParams& params)
{
    if (params.element != SplinePointElement::Point || params.triangle < 0 ||
        !indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return;
    // The point moves onto the picked triangle; its sections are traced from there.
    SplinePoint& p = shapes[size_t(params.shape)].points[size_t(params.point)];
    p.triangle = params.triangle;
    p.normal = geoPointNormal(getMesh(params.shape).get(), params.triangle);
}

bool GeodesicSpline::UISetPoint(const SplinePointParams& params)
{
    SplinePointParams local;
    // The base class gets the mesh-frame copy, since stored positions are in that frame.
    if (!localPointEdit(params, local) || !SplineBase::UISetPoint(local))
        return false;
    pointEditPlaced(params);
    updateSections();
    return true;
}

// Refused edits are dropped and the rest still applied; the result is false only if none takes
// effect.
bool GeodesicSpline::UISetPoints(const std::vector<SplinePointParams>& edits)
{
    // Each edit is judged against the drag's copy, before anything moves.
    std::vector<std::pair<SplinePointParams, SplinePointParams>> accepted;
    for (const SplinePointParams& params : edits) {
        SplinePointParams local;
        if (localPointEdit(params, local))
            accepted.emplace_back(params, local);
    }
    if (accepted.empty())
        return false;
    // The points go back to their backup before the edits are applied, so repeated calls in one
    // drag do not add up.
    UIBeginMovePoints();
    restoreBackupPoints();
    // A set, so a shape with several moved points is synchronised and has its corners checked
    // once.
    std::set<int32_t> touched;
    for (const auto& [params, local] : accepted)
        if (applyPointEdit(local)) {
            pointEditPlaced(params);
            touched.insert(params.shape);
        }
    for (int32_t shape : touched) {
        syncShapeFromInstance(shape);
        checkShapeCorners(shape, -1);
    }
    updateSections();
    return !touched.empty();
}

}  // namespace qorv
