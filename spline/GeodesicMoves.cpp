// Moving points of a surface spline over their mesh during a drag: every moved point
// keeps the surface path it had from the press (made once a drag, as a guide) and is laid
// out along it again from the pointer, turned and stretched for a transform, so a
// selection rides over curved surfaces as one piece instead of sliding through space.

#include "core/Hash.h"
#include "core/Log.h"
#include "geometry/Vec4Math.h"
#include "spline/GeodesicSpline.h"

#include <cmath>

namespace qorv {

namespace {

// Re-lays spline points over meshes from a press to a pointer, for interactive drags and for
// turning or scaling a shape about a pivot. UIMovePoints and transformShape both go through
// tryMove, which brings the two picks into object space and has transformSplinePoint lay out each
// point. That method looks up the point's guide in moveGuides, or makes it, then unpacks it from
// the pointer in a turned and stretched direction. tryMove writes no stored point itself: the
// callers store its results and compare their number with the selection to detect a failure.
// UIFinalizeMovePoints ends a drag by clearing the guides.
constexpr uint64_t kGeoMoveNoMesh = ~uint64_t(0);

// The unit direction of v's x, y, z with w = 0 (a zero vector stays zero).
vec4 geoMoveUnit(const vec4& v)
{
    // Only x, y and z count, and w comes back as 0, so a caller that keeps a sign in w has to read
    // it first or put it back afterwards.
    const float length = geom::length3(v);
    return length > 0.0f ? vec4(v.x / length, v.y / length, v.z / length, 0.0f) : vec4(0, 0, 0, 0);
}

float geoMoveSign(float w) { return w > 0.0f ? 1.0f : (w < 0.0f ? -1.0f : 0.0f); }

// A frame's tangent across the y axis, or across the z axis where the normal runs
// near y; normalised (a zero vector stays zero).
vec4 geoFrameTangent(const vec4& n)
{
    // This is the y axis crossed with n. Its length falls below 0.1 when n is within about 6
    // degrees of y, and the cross of n with the z axis takes over: n = (0, 1, 0) gives the tangent
    // (1, 0, 0).
    vec4 t(n.z, 0.0f, -n.x, 0.0f);
    if (geom::length3(t) < 0.1f)
        t = vec4(n.y, -n.x, 0.0f, 0.0f);
    return geoMoveUnit(t);
}

// The normal's side follows the order of the corners. The range test comes before the cast, so an
// index such as ~0u cannot turn into a negative one. A triangle without area still returns true,
// with a zero normal.
bool geoFaceNormal(const Mesh* mesh, uint32_t triangle, vec4& normal)
{
    vec4 corners[3];
    if (!mesh || triangle > uint32_t(INT32_MAX) || !getSplineMeshTriangle(mesh, int32_t(triangle), corners))
        return false;
    const vec4 n = geom::cross3(corners[1] - corners[0], corners[2] - corners[0]);
    const float length = geom::length3(n);
    normal = length > 0.0f ? vec4(n.x / length, n.y / length, n.z / length, 0.0f) : vec4(n.x, n.y, n.z, 0.0f);
    return true;
}

// The guide of a point dragged from a press: the point's content and the press's place.
uint64_t geoGuideKey(const SplinePoint& point, const vec4& press)
{
    // Both tryMove and transformSplinePoint build this key, so they must pass the same point
    // content and the same object-space press to reach the same guide.
    Hash key(point.getHash());
    for (int k = 0; k < 4; ++k)
        key.mix(press[k]);
    return key.get();
}

// True for an entry that moveGuides has just created, and also for the guide of a point lying
// right on the press, which has no length and no bends.
bool geoGuideIsEmpty(const SurfaceGuide& guide) { return guide.firstLength == 0.0f && guide.bends.empty(); }

} // namespace

// Gives a unit frame on a triangle, with the bitangent as normal cross tangent. With an align
// triangle, the frame continues that triangle's frame instead of being chosen from the normal
// alone, so a direction carried between the two does not spin. On failure the three outputs are
// left as they were.
bool GeodesicSpline::getLocalCoordinates(const Mesh* mesh, const vec4&, uint32_t triangle, vec4& tangent,
                                         vec4& bitangent, vec4& normal, const Mesh* alignMesh, const vec4&,
                                         uint32_t alignTriangle) const
{
    vec4 n;
    if (!geoFaceNormal(mesh, triangle, n))
        return false;
    vec4 t = geoFrameTangent(n);
    vec4 b = geoMoveUnit(geom::cross3(n, t));
    if (alignMesh && alignTriangle != ~0u) {
        vec4 t2, b2, n2;
        // Called without an align mesh, so the recursion stops after one level.
        if (!getLocalCoordinates(alignMesh, vec4(), alignTriangle, t2, b2, n2))
            return false;
        // The axis that leans less out of this plane is the one carried over. Aligning to a flat
        // triangle with t2 = (1, 0, 0) and b2 = (0, 0, -1), a normal n = (0.5, 0.866, 0) gives dot
        // products 0.5 and 0, so b2 leads: t becomes (0.866, -0.5, 0) and b stays (0, 0, -1).
        if (std::fabs(geom::dot3(t2, n)) > std::fabs(geom::dot3(b2, n))) {
            // The other triangle's bitangent lies nearer this one's plane: it leads.
            t = geom::cross3(b2, n);
            if (geom::length3(t) < 0.1f)
                t = geom::cross3(vec4(0, 0, -1, 0), n);
            t = geoMoveUnit(t);
            b = geoMoveUnit(geom::cross3(n, t));
        } else {
            b = geoMoveUnit(geom::cross3(n, t2));
            // An align triangle without area has a zero frame, which leaves b zero here; the
            // triangle's own unaligned frame is used then.
            if (geom::length3(b) == 0.0f)
                b = geoMoveUnit(geom::cross3(n, geoFrameTangent(n)));
            t = geoMoveUnit(geom::cross3(b, n));
        }
    }
    tangent = t;
    bitangent = b;
    normal = n;
    return true;
}

MeshSceneObject* GeodesicSpline::getMeshObjectFromSceneObjectID(uint64_t id) const
{
    return meshServices().meshObjectOf ? meshServices().meshObjectOf(id) : nullptr;
}

MeshSceneObject* GeodesicSpline::getMeshObject(int32_t shape) const
{
    // The existence test must come first, since getShape is called with the same index. An unbound
    // shape gives null without asking the service.
    if (!shapeExists(shape) || getShape(shape).meshID == kGeoMoveNoMesh)
        return nullptr;
    return getMeshObjectFromSceneObjectID(getShape(shape).meshID);
}

std::set<MeshSceneObject*> GeodesicSpline::getUsedMeshObects() const
{
    // The set keeps one entry for several shapes on the same object, and shapes whose object is
    // not found add nothing.
    std::set<MeshSceneObject*> used;
    for (int32_t i = 0; i < getShapeCount(); ++i)
        if (MeshSceneObject* object = getMeshObject(i))
            used.insert(object);
    return used;
}

void GeodesicSpline::UIFinalizeMovePoints()
{
    SplineBase::UIFinalizeMovePoints();
    // A guide's key covers the point and the press but not the geometry of the mesh, so guides are
    // not kept beyond the drag.
    moveGuides.clear();
}

// Lays one point out from the pointer and returns the path to its new place; an empty path means
// failure. The point's roundingTag must hold its shape index, and both picks must already be in
// their own object's space.
SurfacePath GeodesicSpline::transformSplinePoint(const SplinePoint& point, const SplinePointParams& from,
                                                 const SplinePointParams& to, float angle, const vec4& xAxis,
                                                 const vec4& yAxis)
{
    const MeshServices& services = meshServices();
    const int32_t shape = point.roundingTag;
    SurfaceGuide& guide = moveGuides[geoGuideKey(point, from.value)];
    const uint64_t toObject = to.submesh && services.parentMeshID ? services.parentMeshID(to.submesh) : 0;
    const uint64_t fromObject = from.submesh && services.parentMeshID ? services.parentMeshID(from.submesh) : 0;
    SurfaceTracer* toTracer = to.submesh ? getObjectTracer(toObject) : nullptr;
    if (!toTracer || from.triangle < 0 || to.triangle < 0)
        return {};
    // Only the first step of a drag searches for the path; later steps find the guide filled. The
    // search runs over the shape's own mesh, from the press to the point.
    if (geoGuideIsEmpty(guide)) {
        SurfaceTracer* tracer = getTracer(shape);
        if (!tracer || point.triangle < 0)
            return {};
        guide = tracer->makeGuide(tracer->findPath(uint64_t(from.triangle), from.value, uint64_t(point.triangle),
                                                   point.position, 0.01f, false));
    }
    SurfaceTracer* fromTracer = getObjectTracer(fromObject);
    const SmartReference<Mesh> shapeMesh = getMesh(shape);
    const SmartReference<Mesh> fromMesh = fromTracer ? fromTracer->getMesh() : SmartReference<Mesh>();
    vec4 T0, B0, N0, T1, B1, N1;
    // The pointer's frame is aligned to the press triangle's, so with a zero angle the guide
    // leaves the pointer in the direction it left the press, bent with the surface.
    if (!getLocalCoordinates(shapeMesh ? shapeMesh.get() : fromMesh.get(), from.value, uint32_t(from.triangle), T0,
                             B0, N0) ||
        !getLocalCoordinates(toTracer->getMesh().get(), to.value, uint32_t(to.triangle), T1, B1, N1, fromMesh.get(),
                             from.value, uint32_t(from.triangle)))
        return {};
    const float c = std::cos(angle * 3.14159f / 180.0f), s = std::sin(angle * 3.14159f / 180.0f);
    // Turns the pointer's frame about its normal by the angle in degrees: at 90, Tr is close to B1
    // and Br to -T1.
    const vec4 Tr = T1 * c + B1 * s, Br = B1 * c - T1 * s;
    const vec4 g = guide.startDir;
    // Written as a negated comparison so that a NaN length also ends up here. A guide that has
    // length but no start direction cannot be laid out and is refused.
    if (!(geom::length3(g) > 0.0f)) {
        // The point lies where the drag started (a press right on it): it goes where the
        // pointer is.
        if (!geoGuideIsEmpty(guide))
            return {};
        SurfacePath at;
        SurfaceTracePoint p;
        p.pos = to.value;
        p.normal = N1;
        p.tri = uint64_t(to.triangle);
        at.points.push_back(p);
        return at;
    }
    // The start direction is split along the press's axes and put together again with the
    // pointer's turned axes; a part along the press's normal is dropped.
    const vec4 d = Tr * geom::dot3(g, T0) + Br * geom::dot3(g, B0);
    // An axis holds its stretch in its length and a mirror in the sign of w. With xAxis = (2, 0,
    // 0, -1) and d = (1, 0, 0), X is (-1, 0, 0), p is -1 and mapped is (-2, 0, 0): flipped and
    // twice as long.
    const vec4 X = geoMoveUnit(xAxis) * (xAxis.w < 0.0f ? -1.0f : 1.0f);
    const vec4 Y = geoMoveUnit(yAxis) * (yAxis.w < 0.0f ? -1.0f : 1.0f);
    const vec4 Z = geoMoveUnit(geom::cross3(X, Y));
    const float p = geom::dot3(d, X), q = geom::dot3(d, Y), r = geom::dot3(d, Z);
    const vec4 mapped = xAxis * p + yAxis * q + Z * r;
    // The stretch depends on direction, and the part along Z keeps its length. For d = (0.6, 0,
    // 0.8) with axes (2, 0, 0) and (0, 1, 0) it is sqrt(1.44 + 0.64), about 1.44.
    const float scale = std::sqrt(geom::dot3(d, xAxis) * geom::dot3(d, xAxis) +
                                  geom::dot3(d, yAxis) * geom::dot3(d, yAxis) + r * r);
    return toTracer->unpackGuide(guide, uint64_t(to.triangle), to.value, geoMoveUnit(mapped), scale);
}

// Computes where the selected points would go, from picks in world space. Missing points are
// skipped and the first one that cannot be laid out ends the loop, so the result may be shorter
// than the selection; only an equal count means that everything was placed.
std::vector<GeodesicSpline::PointMoveResult> GeodesicSpline::tryMove(const std::set<SplineIndex>& selection,
                                                                     const SplinePointParams& from,
                                                                     const SplinePointParams& to, float angle,
                                                                     const vec4& xAxis, const vec4& yAxis)
{
    if (!from.submesh || !to.submesh) {
        Log::error("Unable to move spline points:  submesh not supplied");
        return {};
    }
    const MeshServices& services = meshServices();
    const uint64_t fromObject = services.parentMeshID ? services.parentMeshID(from.submesh) : 0;
    const uint64_t toObject = services.parentMeshID ? services.parentMeshID(to.submesh) : 0;
    // Counts per shape, so that a selection covering two of a shape's three points can be told
    // from the whole shape when the pointer is on another object.
    std::map<int32_t, int32_t> selectedPerShape;
    for (const SplineIndex& index : selection)
        if (shapeExists(index.shape))
            ++selectedPerShape[index.shape];
    for (const auto& [shape, count] : selectedPerShape) {
        if (getShape(shape).meshID != fromObject)
            return {};
        // A shape goes to another object only as a whole.
        if (count < getPointsInShape(shape) && fromObject != toObject)
            return {};
    }
    MeshObjectInfo fromInfo;
    // The empty selection has to be refused here because its first element is read below.
    if (selection.empty() || !services.findMeshObject || !services.findMeshObject(fromObject, fromInfo) ||
        !fromInfo.mesh)
        return {};
    // Each pick into its own object's frame: a pointer on another object than the press
    // lies in that object's space.
    MeshObjectInfo toInfo;
    matrix fromLocal = fromInfo.world, toLocal;
    // The short-circuit order matters: toInfo is filled before its world matrix is copied and
    // inverted. A matrix that cannot be inverted refuses the move.
    if (!fromLocal.invertAffine() || !services.findMeshObject(toObject, toInfo) ||
        !(toLocal = toInfo.world).invertAffine())
        return {};
    SplinePointParams localFrom = from, localTo = to;
    localFrom.value = fromLocal * from.value;
    // For an object shifted by 10 along x, a world pick at (13, 0, 3) becomes (3, 0, 3).
    localTo.value = toLocal * to.value;
    vec4 T, B, N;
    if (!getTracer(selection.begin()->shape) || localFrom.triangle < 0 ||
        !getLocalCoordinates(fromInfo.mesh.get(), localFrom.value, uint32_t(localFrom.triangle), T, B, N))
        return {};

    // The axes as the re-lay reads them: their directions times their signed lengths.
    vec4 X(1, 0, 0, 0), Y(0, 1, 0, 0);
    float lengthX = 1.0f, lengthY = 1.0f;
    bool uniform = true;
    // A zero xAxis means no transform, and yAxis is then ignored as well. Otherwise w must be
    // nonzero, because its sign multiplies the axis and a zero would collapse it.
    if (geom::length3(xAxis) > 0.0f) {
        const float sx = geoMoveSign(xAxis.w), sy = geoMoveSign(yAxis.w);
        X = xAxis * sx;
        Y = yAxis * sy;
        lengthX = sx * geom::length3(xAxis);
        lengthY = sy * geom::length3(yAxis);
        // The signed lengths are compared, so mirroring a single axis (1 against -1) counts as
        // uneven and takes the slower handle route below.
        uniform = std::fabs(double(lengthX) - double(lengthY)) < 1e-4;
    }
    // The sign went into both the direction and the length, so it cancels and Xr points the way
    // xAxis did. geoMoveUnit clears w, which is why it is set again for the mirror test in
    // transformSplinePoint.
    vec4 Xr = geoMoveUnit(X) * lengthX, Yr = geoMoveUnit(Y) * lengthY;
    Xr.w = X.w * lengthX;
    Yr.w = Y.w * lengthY;
    const float k = geom::length3(X);

    std::vector<PointMoveResult> results;
    for (const SplineIndex& index : selection) {
        if (!indexExists({index.point, index.shape, 0, 0.0f, SplinePointElement::Point}))
            continue;
        SplinePoint P = getPoint(index);
        // Must be set before the key is built, as transformSplinePoint hashes this same tagged
        // copy.
        P.roundingTag = index.shape;
        // Taken as a reference before the guide may exist: the call below fills this very entry,
        // and the handles then read its end direction.
        const SurfaceGuide& guide = moveGuides[geoGuideKey(P, localFrom.value)];
        PointMoveResult result;
        result.path = transformSplinePoint(P, localFrom, localTo, angle, Xr, Yr);
        if (result.path.points.empty() || result.path.points.back().tri == SurfaceTracePoint::kNoTriangle)
            return results;
        const SurfaceTracePoint& end = result.path.points.back();
        result.previous = P;
        result.moved = P;
        result.moved.position = vec4(end.pos.x, end.pos.y, end.pos.z, P.position.w);
        result.moved.normal = end.normal;
        result.moved.triangle = int32_t(end.tri);
        // The shape index rode in the rounding tag only to find the point's mesh.
        result.moved.roundingTag = getPoint(index).roundingTag;
        // With one factor for both axes a handle can be carried as a plain vector: its parts along
        // and beside the old path end are rebuilt at the new one. A handle 0.5 long, pointing
        // along the path, with k = 2 becomes 1.0 long along the new end direction.
        if (uniform) {
            // In the frame at the path's end, the part along the normal dropped; a point
            // the drag started on carries its handles from the press's frame instead.
            vec4 dA = geoMoveUnit(guide.endDir), sA = geoMoveUnit(geom::cross3(guide.endNormal, dA));
            vec4 dB = geoMoveUnit(end.dir), sB = geoMoveUnit(geom::cross3(end.normal, dB));
            if (geoGuideIsEmpty(guide)) {
                vec4 T1, B1, N1;
                SurfaceTracer* toTracer = getObjectTracer(toObject);
                if (toTracer && getLocalCoordinates(toTracer->getMesh().get(), localTo.value,
                                                    uint32_t(localTo.triangle), T1, B1, N1, fromInfo.mesh.get(),
                                                    localFrom.value, uint32_t(localFrom.triangle))) {
                    const float c = std::cos(angle * 3.14159f / 180.0f), s = std::sin(angle * 3.14159f / 180.0f);
                    // These are the same turned axes that transformSplinePoint lays directions out
                    // with, so the handles turn with the rest of the selection.
                    dA = T, sA = B, dB = T1 * c + B1 * s, sB = B1 * c - T1 * s;
                }
            }
            for (vec4* h : {&result.moved.inHandle, &result.moved.outHandle}) {
                const float along = geom::dot3(*h, dA), side = geom::dot3(*h, sA);
                vec4 laid = (sB * side + dB * along) * k;
                laid.w = k * along * dB.w;
                *h = laid;
            }
        } else {
            // Each handle's tip is found over the surface and laid out as a point; one that
            // cannot be keeps its handle.
            SurfaceTracer* tracer = getTracer(index.shape);
            SurfaceTracer* toTracer = getObjectTracer(toObject);
            const vec4* before[2] = {&P.inHandle, &P.outHandle};
            vec4* after[2] = {&result.moved.inHandle, &result.moved.outHandle};
            for (int e = 0; e < 2 && tracer && toTracer; ++e) {
                const vec4& h = *before[e];
                const float length = geom::length3(h);
                // A handle of no length has no direction to trace, and it stays as it is.
                if (!(length > 1e-6f) || P.triangle < 0)
                    continue;
                const SurfacePath tip = tracer->tracePath(uint64_t(P.triangle), P.position, geoMoveUnit(h), length);
                if (tip.points.empty() || tip.points.back().tri == SurfaceTracePoint::kNoTriangle)
                    continue;
                SplinePoint tipPoint = result.moved;
                // The copy comes from the moved point, whose own tag was already restored, so the
                // shape index has to be put in again.
                tipPoint.roundingTag = index.shape;
                tipPoint.position = tip.points.back().pos;
                tipPoint.triangle = int32_t(tip.points.back().tri);
                const SurfacePath laid = transformSplinePoint(tipPoint, localFrom, localTo, angle, Xr, Yr);
                if (laid.points.empty() || laid.points.back().tri == SurfaceTracePoint::kNoTriangle)
                    continue;
                // The new handle is the surface vector from the moved point to its moved tip, so
                // uneven stretching changes both its direction and its length.
                const vec4 v = toTracer->findSurfaceVector(end.tri, end.pos, laid.points.back().tri,
                                                           laid.points.back().pos, nullptr);
                if (geom::length3(v) > 0.0f)
                    *after[e] = vec4(v.x, v.y, v.z, 0.0f);
            }
        }
        result.index = index;
        results.push_back(result);
    }
    return results;
}

// Performs one step of a drag, whole or not at all. A refused step leaves the shapes as the
// previous step left them.
void GeodesicSpline::UIMovePoints(const std::set<SplineIndex>& points, const SplinePointParams& from,
                                  const SplinePointParams& to)
{
    const MeshServices& services = meshServices();
    MeshObjectInfo info;
    const uint64_t fromObject = from.submesh && services.parentMeshID ? services.parentMeshID(from.submesh) : 0;
    const uint64_t toObject = to.submesh && services.parentMeshID ? services.parentMeshID(to.submesh) : 0;
    if (!from.submesh || !services.findMeshObject || !services.findMeshObject(fromObject, info) || !info.mesh ||
        !to.submesh || toObject == 0)
        return;
    // Copied before the rollback, so it holds the last step's result and not the drag's start.
    const std::vector<SplineShape> before = shapes;
    UIBeginMovePoints();
    // tryMove reads the stored points, so they must be back at the drag's start. Steps of 1 and
    // then 2 from the press take x = 2 to 4 instead of adding up to 5, and the unchanged content
    // finds the same guides again.
    restoreBackupPoints();
    const std::vector<PointMoveResult> results = tryMove(points, from, to, 0.0f, vec4(), vec4());
    std::set<int32_t> changed;
    for (const PointMoveResult& r : results) {
        if (!indexExists({r.index.point, r.index.shape, 0, 0.0f, SplinePointElement::Point}))
            continue;
        // tryMove lets only fully selected shapes change object, so no shape is left with points
        // on two meshes.
        shapes[size_t(r.index.shape)].meshID = toObject;
        getPoint(r.index) = r.moved;
        changed.insert(r.index.shape);
    }
    // One unplaced or missing point refuses the step, and the copy undoes the points and mesh ids
    // already written above.
    if (results.size() != points.size()) {
        shapes = before;
        return;
    }
    // The set visits each shape once, however many of its points moved; the sections are updated
    // only after all shapes are in step.
    for (int32_t shape : changed) {
        syncShapeFromInstance(shape);
        checkShapeCorners(shape, -1);
    }
    updateSections();
    shapesChanged();
}

// Turns and stretches a shape together with all its descendants about a pivot given in the
// object's own space. The angle is in degrees, and a zero axis stands for the unstretched default.
bool GeodesicSpline::transformShape(int32_t shape, const vec4& pivot, uint32_t pivotTriangle, float angle,
                                    const vec4& xAxis, const vec4& yAxis)
{
    std::set<SplineIndex> selection;
    std::vector<int32_t> pending{shape};
    std::set<int32_t> seen;
    while (!pending.empty()) {
        const int32_t s = pending.back();
        pending.pop_back();
        // The seen set keeps a shape reached twice from being walked again, so the loop ends even
        // if the child links form a cycle.
        if (!shapeExists(s) || !seen.insert(s).second)
            continue;
        for (int32_t i = 0; i < getPointsInShape(s); ++i)
            selection.insert(SplineIndex{s, i});
        for (int32_t child : getShapeChildrenByIndex(s, false))
            pending.push_back(child);
    }
    // The default axes carry w = 1 because tryMove multiplies each axis by the sign of its w.
    const vec4 X = geom::length3(xAxis) > 0.0f ? xAxis : vec4(1, 0, 0, 1);
    const vec4 Y = geom::length3(yAxis) > 0.0f ? yAxis : vec4(0, 1, 0, 1);
    const MeshServices& services = meshServices();
    MeshObjectInfo info;
    const uint64_t object = shapeExists(shape) ? getShape(shape).meshID : kGeoMoveNoMesh;
    if (object == kGeoMoveNoMesh || !services.findMeshObject || !services.findMeshObject(object, info)) {
        Log::error("No mesh object found for shape %i (of %i)", shape, getShapeCount());
        return false;
    }
    SplinePointParams at;
    // tryMove expects world space and converts back, so the pivot is taken out of the object's
    // frame first.
    at.value = getMeshMatrix(shape) * pivot;
    at.rayOrigin = at.rayDirection = vec4(0, 0, 0, 0);
    // An index too large for int32_t, such as ~0u, becomes -1, which tryMove refuses.
    at.triangle = pivotTriangle > uint32_t(INT32_MAX) ? -1 : int32_t(pivotTriangle);
    at.submesh = services.firstSubMesh ? services.firstSubMesh(object) : nullptr;
    // Press and pointer are the same pick, so nothing travels: each point is laid out again from
    // the pivot, only turned and stretched.
    const std::vector<PointMoveResult> results = tryMove(selection, at, at, angle, X, Y);
    // No results count as success only when there was no point to move.
    if (results.empty())
        return selection.empty();
    std::set<int32_t> noted;
    for (const PointMoveResult& r : results)
        if (indexExists({r.index.point, r.index.shape, 0, 0.0f, SplinePointElement::Point})) {
            getPoint(r.index) = r.moved;
            noted.insert(r.index.shape);
        }
    if (results.size() != selection.size())
        return false;
    for (int32_t s : noted)
        checkShapeCorners(s, -1);
    return true;
}

} // namespace qorv
