// Symmetry of surface splines: a copy is mirrored (or turned) in world space through
// its mesh object's placement, then each point is laid back onto the nearest surface
// of the mesh; a copy that falls off the mesh is emptied and hidden.

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "spline/GeodesicSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {

// Turns n by m's linear part and rescales it to unit length; a zero result is left as it is, which
// avoids dividing by zero.
vec4 normalisedDirection(const matrix& m, const vec4& n)
{
    vec4 r = m.mulVector(n);
    const float l = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (l > 0.0f)
        r = r * (1.0f / l);
    // w is carried over from the input, so neither the matrix nor the rescaling alters it.
    r.w = n.w;
    return r;
}

matrix transposed(const matrix& m)
{
    matrix t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[c * 4 + r] = m[r * 4 + c];
    return t;
}

// Lays every point onto the nearest triangle within reach; false when one finds none.
bool layOntoMesh(Mesh* mesh, SplineShape& shape, float reach)
{
    const float* positions = mesh ? mesh->attrib(Mesh::AttribPosition) : nullptr;
    // A mesh radius of zero gives a zero reach, so it ends here as a miss.
    if (!positions || reach <= 0.0f)
        return false;
    for (SplinePoint& p : shape.points) {
        uint32_t triangle = 0;
        vec4 coordinates;
        // Points before the miss have already been moved, so on false the caller has to restore or
        // discard the shape.
        if (!MeshEditor::resolvePointToMesh(mesh, p.position, reach, triangle, coordinates))
            return false;
        const uint32_t* idx = mesh->indices + size_t(triangle) * 3;
        // The landing point is the sum of the triangle's corners weighted by the barycentric
        // coordinates just found.
        vec4 on(0, 0, 0, 1);
        for (int k = 0; k < 3; ++k) {
            const float* v = positions + 3 * size_t(idx[k]);
            on.x += coordinates[k] * v[0];
            on.y += coordinates[k] * v[1];
            on.z += coordinates[k] * v[2];
        }
        p.position = vec4(on.x, on.y, on.z, p.position.w);
        p.triangle = int32_t(triangle);
        // Handles stay in the tangent plane of their point.
        for (vec4* h : {&p.inHandle, &p.outHandle}) {
            // Needs a unit normal. With normal (0,0,1) and handle (1,0,0.5), along is 0.5 and the
            // handle becomes (1,0,0).
            const float along = h->x * p.normal.x + h->y * p.normal.y + h->z * p.normal.z;
            *h = *h - p.normal * along;
        }
    }
    return true;
}

}  // namespace

float GeodesicSpline::getMeshRadius(int32_t shape) const
{
    return getMeshRadius(getMesh(shape).get());
}

// Half the diagonal of the bounding box: a 2 by 2 by 2 box gives 0.5 * sqrt(12), about 1.73. No
// mesh or no vertices gives 0.
float GeodesicSpline::getMeshRadius(const Mesh* mesh) const
{
    const float* p = mesh ? mesh->attrib(Mesh::AttribPosition) : nullptr;
    if (!p || mesh->vertexCount == 0)
        return 0.0f;
    // The cache is keyed by token alone, so vertices changed under the same token keep the old
    // radius.
    if (auto found = meshRadii.find(mesh->token); found != meshRadii.end())
        return found->second;
    const float big = std::numeric_limits<float>::max();
    vec3 lo(big, big, big), hi(-big, -big, -big);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[3 * v + k]);
            hi[k] = std::max(hi[k], p[3 * v + k]);
        }
    const vec3 d(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    const float radius = 0.5f * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    meshRadii[mesh->token] = radius;
    return radius;
}

// Tells whether a point lies on the mirror plane, measured in world space.
bool GeodesicSpline::pointIsSnappedToSymmetryAxis(SplineIndex index) const
{
    if (!symmetrySettings.enabled || symmetrySettings.type != SplineSymmetry::Mirror)
        return false;
    if (!shapeExists(index.shape) || index.point < 0 || index.point >= getShape(index.shape).size())
        return false;
    // The switch is read from the original, so a copy follows its source's setting.
    if (!getShapeSymmetryEnabled(getShapeOriginal(index.shape)) || !getMesh(index.shape))
        return false;
    const SplineShape& shape = getShape(index.shape);
    // On an open curve only the two end points can count as snapped; closed or solid shapes accept
    // any point.
    const bool open = !shapeIsClosed(index.shape) && renderMode != SplineRenderMode::Solid;
    if (open && index.point != 0 && index.point != shape.size() - 1)
        return false;
    const vec4 w = getMeshMatrix(index.shape) * shape.points[size_t(index.point)].position;
    const vec4& o = symmetrySettings.origin;
    const vec3& v = symmetrySettings.axis;
    // Distance to the plane through the origin setting; this relies on the axis having unit
    // length.
    const float d = std::fabs((w.x - o.x) * v.x + (w.y - o.y) * v.y + (w.z - o.z) * v.z);
    // The tolerance grows with the mesh: radius 2 allows 2e-5. The strict comparison makes a zero
    // radius fail.
    return d < 1e-5f * getMeshRadius(index.shape);
}

// After the base class has done its part without a change, looks for copies whose stored transform
// no longer matches the mesh placement or symmetry settings, and rebuilds them from their source.
bool GeodesicSpline::populateSymmetryInstances(int32_t shape)
{
    if (SplineBase::populateSymmetryInstances(shape))
        return true;
    bool changed = false;
    // An index that names no shape means all sources are checked.
    const bool all = !shapeExists(shape);
    for (int32_t i = 0; i < getShapeCount(); ++i) {
        if ((!all && i != shape) || shapeIsInstance(i))
            continue;
        const matrix world = getMeshMatrix(i);
        matrix toMesh = world;
        toMesh.invertAffine();
        // The search starts after the source, so it relies on copies being stored behind it.
        for (int32_t j = i + 1; j < getShapeCount(); ++j) {
            if (getShape(j).sourceUID != getShape(i).uid)
                continue;
            const matrix t =
                toMesh.mul44(symmetrySettings.getPreTransform(int32_t(getShape(j).instanceIndex))).mul44(world);
            // The comparison is exact. One stale copy is enough, because syncing the source
            // rebuilds its other copies too.
            if (!(t == getShape(j).instanceTransform)) {
                syncShapeFromInstance(i);
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// Carries an edit to the rest of its symmetry group. An edited source (index 0) goes straight to
// its copies; an edited copy goes to its source first, and the source then rebuilds the copies.
bool GeodesicSpline::syncShapeFromInstance(int32_t edited)
{
    if (!shapeExists(edited))
        return false;
    const uint32_t index = getShape(edited).instanceIndex;
    // The symmetry count may have dropped below this copy's index, leaving no transform for it.
    if (int64_t(index) >= int64_t(symmetrySettings.getCount()))
        return false;
    const int32_t source = getShapeOriginal(edited);
    if (source < 0)
        return false;
    if (!getTracer(source)) {
        // Not placed on the surface yet (no project): copies of a source stay hidden
        // rather than drawn where the source is.
        for (int32_t k = 0; k < getShapeCount() && index == 0; ++k)
            if (getShape(k).sourceUID == getShape(edited).uid)
                shapes[size_t(k)].renderable = false;
        return false;
    }
    const matrix world = getMeshMatrix(source);
    matrix toMesh = world;
    toMesh.invertAffine();
    // Inverted, this takes the edited shape back to the unmirrored position, from which each
    // target's own transform can be applied.
    matrix fromEdited = symmetrySettings.getPreTransform(int32_t(index));
    fromEdited.invertAffine();
    const SmartReference<Mesh> mesh = getMesh(source);
    // Reach is in mesh units: a radius of 2 lets a point land up to 0.5 away.
    const float reach = 0.25f * getMeshRadius(source);
    std::vector<int32_t> targets;
    for (int32_t k = 0; k < getShapeCount(); ++k)
        if (k != edited && (index == 0 ? getShape(k).sourceUID == getShape(edited).uid : k == source))
            targets.push_back(k);
    for (int32_t k : targets) {
        const uint32_t kIndex = getShape(k).instanceIndex;
        // Read from right to left: mesh to world, undo the edited shape's symmetry, apply the
        // target's, then world back to mesh.
        const matrix t = toMesh.mul44(symmetrySettings.getPreTransform(int32_t(kIndex))).mul44(fromEdited).mul44(world);
        // Normals need the inverse transpose to stay perpendicular under uneven scale. Doubling x
        // turns tangent (1,-1,0) into (2,-1,0) and normal (1,1,0) into (0.5,1,0), whose dot
        // product is still 0.
        matrix normals = t;
        normals.invertAffine();
        normals = transposed(normals);
        SplineShape& target = shapes[size_t(k)];
        // Kept whole: a copy that falls off the mesh goes back to what it was.
        const SplineShape kept = target;
        takeShapeKeepingIdentity(target, getShape(edited));
        // Only the first mirror copy built from its source gets the opposite flipU; other targets
        // keep the value they had before the points were taken over.
        const bool mirrored = index == 0 && symmetrySettings.type == SplineSymmetry::Mirror && kIndex == 1;
        target.flipU = mirrored ? !getShape(edited).flipU : kept.flipU;
        target.instanceTransform = t;
        for (SplinePoint& p : target.points) {
            p.position = t * p.position;
            p.inHandle = t * p.inHandle;
            p.outHandle = t * p.outHandle;
            p.normal = normalisedDirection(normals, p.normal);
        }
        // Runs after the normals are transformed, since the handles are flattened against them.
        target.renderable = layOntoMesh(mesh.get(), target, reach);
        if (target.renderable) {
            // Must follow the landing, because it refreshes the UVs from each point's new
            // triangle.
            checkShapeCorners(k, -1);
        } else if (index != 0) {
            shapes[size_t(k)] = kept;
        } else {
            // Nothing is lost by clearing a copy, as the next sync fills it from the source again.
            target.points.clear();
        }
    }
    // This pass also rewrites the edited copy. If the source could not land and was restored, the
    // copy returns to match it.
    if (index != 0)
        syncShapeFromInstance(source);
    return true;
}

}  // namespace qorv
