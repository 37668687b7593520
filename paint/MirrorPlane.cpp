/*
 * Works out the geometry shown for a brush symmetry: a rectangle or disc, and the segments where a
 * mirror plane crosses the meshes. The shape is computed afresh on each call from the axis frame
 * and the bounds, while the segments go through a single-entry cache. A request hashes its
 * settings and mesh state into a key; on a mismatch the visible sub-meshes are cut one by one,
 * each in its local space, and the results are kept in world space.
 */
#include "paint/MirrorPlane.h"

#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"
#include "paint/UnitVector.h"
#include "scene/SubMeshSceneObject.h"

#include <cmath>

namespace qorv {

namespace {

struct MirrorPlaneCache {
    std::vector<MirrorPlaneLine> lines;
    uint64_t key = 0;
    uint64_t builds = 0;
};

MirrorPlaneCache& mirrorPlaneCache()
{
    static MirrorPlaneCache cache;
    return cache;
}

// Brings the plane into the mesh's space once, so vertices are tested untransformed and just the
// hits go back to world space. Adds nothing to `out` without a mesh, index data or an invertible
// world matrix.
void mirrorPlaneCutSubMesh(const SubMeshSceneObject& sub, const vec4& origin, const vec4& axis,
                           std::vector<MirrorPlaneLine>& out)
{
    const Mesh* mesh = sub.getMesh();
    const matrix world = sub.getWorldTransform();
    matrix inverse = world;
    if (!mesh || !mesh->indices || !inverse.invertAffine())
        return;
    const vec4 o = inverse.mulPoint(origin);
    const vec4 a = inverse.mulVector(axis);
    const float* positions = mesh->attrib(0);
    const uint32_t stride = mesh->components(0);
    if (!positions || stride < 3)
        return;
    const uint64_t first = sub.getIndexRange().firstIndex;
    // Whole triangles only: 8 indices give 2.
    const uint64_t count = sub.getIndexRange().indexCount / 3;
    for (uint64_t t = 0; t < count; ++t) {
        const uint64_t base = first + t * 3;
        // Later triangles lie even further past the index buffer, so stop here.
        if (base + 3 > mesh->indexCount)
            break;
        vec4 corner[3];
        bool inside = true;
        for (int i = 0; i < 3; ++i) {
            const uint32_t e = mesh->indices[base + uint64_t(i)];
            // An out-of-range index drops this triangle alone; the loop goes on with the next.
            inside = inside && e < mesh->vertexCount;
            if (!inside)
                break;
            const float* p = positions + size_t(e) * stride;
            corner[i] = vec4(p[0], p[1], p[2], 1.0f);
        }
        vec4 s, e;
        if (inside && GeomUtil::trianglePlaneIntersection(corner[0], corner[1], corner[2], o, a, s, e))
            out.push_back({world.mulPoint(vec4(s.x, s.y, s.z, 1.0f)), world.mulPoint(vec4(e.x, e.y, e.z, 1.0f))});
    }
}

}  // namespace

void mirrorPlaneFrame(const vec3& a, vec3& u, vec3& v)
{
    // An axis along the reference would make the cross product zero, so steep axes switch. `a` is
    // read again after `u` is written, so the two must not be one object.
    const vec3 r = std::fabs(a.y) < 0.95f ? vec3(0, 1, 0) : vec3(0, 0, 1);
    u = paintUnitOrZero(cross(a, r));
    v = paintUnitOrZero(cross(u, a));
}

MirrorPlaneShape mirrorPlaneShape(const BrushSymmetrySettings& settings, const vec3& boundsMin,
                                  const vec3& boundsMax, float opacity, const SymmetryPlaneColors& colors)
{
    MirrorPlaneShape shape;
    const vec3 a = settings.getAxisVec();
    const vec4 o4 = settings.getAxisOrigin();
    const vec3 o(o4.x, o4.y, o4.z);
    vec3 u, v;
    mirrorPlaneFrame(a, u, v);
    const vec3 cb = (boundsMin + boundsMax) * 0.5f;
    const vec3 eb = (boundsMax - boundsMin) * 0.5f;
    shape.radial = settings.type == BrushSymmetrySettings::Radial;
    // Slides the bounds centre along `a` onto the plane, which needs a unit axis.
    shape.centre = shape.radial ? o : cb - a * dot(cb - o, a);
    const float f = shape.radial ? 0.7f : 0.55f;
    // Half the box's extent along `d`: half sizes (2, 1, 1) and d (0.6, 0.8, 0) give 1.2 + 0.8 =
    // 2.
    auto halfSize = [&eb](const vec3& d) {
        return eb.x * std::fabs(d.x) + eb.y * std::fabs(d.y) + eb.z * std::fabs(d.z);
    };
    const vec3 U = u * (halfSize(u) * f);
    const vec3 V = v * (halfSize(v) * f);
    shape.fill = vec4(colors.fillColor.x, colors.fillColor.y, colors.fillColor.z, colors.fillColor.w * opacity);
    shape.outline =
        vec4(colors.outlineColor.x, colors.outlineColor.y, colors.outlineColor.z, colors.outlineColor.w * opacity);
    const vec3& c = shape.centre;
    if (!shape.radial) {
        shape.points = {c + U + V, c + U - V, c - U - V, c - U + V};
        return shape;
    }
    shape.points.reserve(129);
    for (int i = 0; i <= 128; ++i) {
        // 0.0078125 is 1/128: i = 0 gives c + U, i = 32 about c + V, and i = 128 comes back to the
        // start.
        const float theta = float(i) * 6.28318f * 0.0078125f;
        shape.points.push_back(c + V * std::sin(theta) + U * std::cos(theta));
    }
    return shape;
}

uint64_t mirrorPlaneCacheKey(uint64_t settingsHash, uint64_t meshesHash)
{
    uint64_t h = 0xcbf29ce484222325ull;
    auto feed = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    feed(0);
    for (uint64_t value : {settingsHash, meshesHash})
        for (int i = 0; i < 8; ++i)
            feed(uint8_t(value >> (8 * i)));
    return h;
}

// The result refers to the cache itself, so a later rebuild changes what the caller holds.
// `meshes` and the hidden flags aren't part of the key; changes there must show in `meshesHash`.
const std::vector<MirrorPlaneLine>& mirrorPlaneCutLines(const BrushSymmetrySettings& settings, uint64_t meshesHash,
                                                        const std::vector<SubMeshSceneObject*>& meshes)
{
    static const std::vector<MirrorPlaneLine> kNone;
    if (settings.type != BrushSymmetrySettings::Mirror)
        return kNone;
    MirrorPlaneCache& cache = mirrorPlaneCache();
    const uint64_t key = mirrorPlaneCacheKey(settings.getHash(), meshesHash);
    if (key == cache.key)
        return cache.lines;
    cache.key = key;
    ++cache.builds;
    cache.lines.clear();
    cache.lines.reserve(1000);
    const vec3 a = settings.getAxisVec();
    const vec4 o = settings.getAxisOrigin();
    for (const SubMeshSceneObject* sub : meshes)
        if (sub && !sub->hidden)
            mirrorPlaneCutSubMesh(*sub, vec4(o.x, o.y, o.z, 1.0f), vec4(a.x, a.y, a.z, 0.0f), cache.lines);
    return cache.lines;
}

uint64_t mirrorPlaneCacheBuilds() { return mirrorPlaneCache().builds; }

}  // namespace qorv
