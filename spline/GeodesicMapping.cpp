// Tying surface shapes to mesh objects again after the project's meshes changed: a
// shape whose object and triangles still hold stays; otherwise it goes to the first
// object of the project that can carry it (or, given reference bounds, the one nearest
// in size) and its points are moved onto the new surface: by their triangle, else by
// their texture coordinate, else to the nearest triangle within a quarter of the mesh's
// radius.
#include "spline/GeodesicSpline.h"

#include "spline/MeshUVGrid.h"

#include "core/AxisBounds.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <set>

namespace qorv {

namespace {

// Marks a shape linked to no object. It is all bits set rather than 0, and the code tests for it
// before asking the services for an object.
constexpr uint64_t kMapNoMesh = ~uint64_t(0);
// Barycentric coordinates this far outside still count as inside (float rounding on an
// edge).
constexpr float kMapInsideSlack = 1e-5f;
// The nudge toward the triangle's centre stops after this many steps: clamped and
// normalised coordinates are inside after the first, so more means a degenerate triangle.
constexpr int kMapMaxNudges = 4096;

// One triangle's corners copied out of the mesh. u, v and n hold values of this triangle only
// while hasUV and hasNormals are true; a reused instance keeps the old ones otherwise, so test the
// flags first.
struct MapTriangle {
    vec3 p[3];
    vec3 n[3];
    float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    bool hasUV = false, hasNormals = false;
};

vec3 mapSub(const vec3& a, const vec3& b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
float mapDot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 mapCross(const vec3& a, const vec3& b)
{
    return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Copies a triangle's positions and, where the mesh has them, texture coordinates and normals. On
// false, out may be partly overwritten and must not be used.
bool mapReadTriangle(const Mesh& mesh, uint32_t triangle, MapTriangle& out)
{
    // Widening to 64 bits keeps a huge triangle number from wrapping round into range. With 12
    // indices, triangle 3 passes (3 * 3 + 2 = 11) and triangle 4 does not (14).
    if (!mesh.indices || uint64_t(triangle) * 3 + 2 >= mesh.indexCount)
        return false;
    const float* pos = mesh.attrib(Mesh::AttribPosition);
    if (!pos || mesh.components(Mesh::AttribPosition) < 3)
        return false;
    // The component count is also the stride: vertex i starts at float i * pc, so positions with a
    // fourth component are read correctly too.
    const uint32_t pc = mesh.components(Mesh::AttribPosition);
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    const uint32_t tc = mesh.components(Mesh::AttribTexCoord);
    const float* nor = mesh.attrib(Mesh::AttribNormal);
    const uint32_t nc = mesh.components(Mesh::AttribNormal);
    out.hasUV = uv && tc >= 2;
    out.hasNormals = nor && nc >= 3;
    for (int k = 0; k < 3; ++k) {
        const uint32_t i = mesh.indices[size_t(triangle) * 3 + size_t(k)];
        // A triangle within the index buffer can still name a vertex beyond the vertex arrays, so
        // each index is checked before anything is read through it.
        if (i >= mesh.vertexCount)
            return false;
        out.p[k] = vec3(pos[size_t(i) * pc], pos[size_t(i) * pc + 1], pos[size_t(i) * pc + 2]);
        if (out.hasUV) {
            out.u[k] = uv[size_t(i) * tc];
            out.v[k] = uv[size_t(i) * tc + 1];
        }
        if (out.hasNormals)
            out.n[k] = vec3(nor[size_t(i) * nc], nor[size_t(i) * nc + 1], nor[size_t(i) * nc + 2]);
    }
    return true;
}

// Barycentric coordinates of x projected into the triangle's plane; false for a
// degenerate triangle.
bool mapBarycentric(const MapTriangle& t, const vec3& x, float b[3])
{
    // Solves d = b1 * e1 + b2 * e2 in the least-squares sense, which drops the part of d along the
    // normal. With e1 = (2,0,0), e2 = (0,2,0) and d = (1,0.5,3), den is 16, b1 = 4 * 2 / 16 = 0.5,
    // b2 = 4 * 1 / 16 = 0.25 and b0 = 0.25; the height 3 has no effect.
    const vec3 e1 = mapSub(t.p[1], t.p[0]), e2 = mapSub(t.p[2], t.p[0]), d = mapSub(x, t.p[0]);
    const float d11 = mapDot(e1, e1), d12 = mapDot(e1, e2), d22 = mapDot(e2, e2);
    const float den = d11 * d22 - d12 * d12;
    // den is the squared length of the edges' cross product, so it is zero for a triangle without
    // area. The negated comparison turns away NaN as well.
    if (!(std::fabs(den) > 0.0f))
        return false;
    b[1] = (d22 * mapDot(d, e1) - d12 * mapDot(d, e2)) / den;
    b[2] = (d11 * mapDot(d, e2) - d12 * mapDot(d, e1)) / den;
    b[0] = 1.0f - b[1] - b[2];
    return true;
}

bool mapInside(const float b[3])
{
    // No upper limit needs testing: the three add up to 1, so when none is below the slack, none
    // can be noticeably above 1.
    return b[0] >= -kMapInsideSlack && b[1] >= -kMapInsideSlack && b[2] >= -kMapInsideSlack;
}

vec3 mapAt(const MapTriangle& t, const float b[3])
{
    return vec3(t.p[0].x * b[0] + t.p[1].x * b[1] + t.p[2].x * b[2], t.p[0].y * b[0] + t.p[1].y * b[1] + t.p[2].y * b[2],
                t.p[0].z * b[0] + t.p[1].z * b[1] + t.p[2].z * b[2]);
}

float mapLength(const vec3& a) { return std::sqrt(mapDot(a, a)); }

// The interpolated normal, else the face normal; unit length.
vec3 mapNormal(const MapTriangle& t, const float b[3])
{
    vec3 n = t.hasNormals ? vec3(t.n[0].x * b[0] + t.n[1].x * b[1] + t.n[2].x * b[2],
                                 t.n[0].y * b[0] + t.n[1].y * b[1] + t.n[2].y * b[2],
                                 t.n[0].z * b[0] + t.n[1].z * b[1] + t.n[2].z * b[2])
                          : mapCross(mapSub(t.p[1], t.p[0]), mapSub(t.p[2], t.p[0]));
    // Interpolated normals are shorter than 1 between differing corners and can cancel out
    // altogether. In that case, or for a face without area, the result is the zero vector and not
    // NaN.
    const float l = mapLength(n);
    return l > 0.0f ? vec3(n.x / l, n.y / l, n.z / l) : vec3(0, 0, 0);
}

// The point of the triangle nearest to x, with its barycentric coordinates.
vec3 mapClosestPoint(const MapTriangle& t, const vec3& x, float b[3])
{
    float raw[3];
    // When the projection falls inside the triangle, it is itself the nearest point and the edges
    // need no search.
    if (mapBarycentric(t, x, raw) && mapInside(raw)) {
        std::copy(raw, raw + 3, b);
        return mapAt(t, b);
    }
    // Outside (or degenerate): the nearest point of the three edges.
    float best = std::numeric_limits<float>::max();
    // Corner 0 is the answer if no edge gives a usable distance, so the point and its weights are
    // set in every case.
    vec3 bestPoint = t.p[0];
    b[0] = 1.0f;
    b[1] = b[2] = 0.0f;
    for (int e = 0; e < 3; ++e) {
        const int i = e, j = (e + 1) % 3;
        const vec3 ab = mapSub(t.p[j], t.p[i]);
        const float len = mapDot(ab, ab);
        // s is the position along the edge, held between its ends. For an edge from (0,0,0) to
        // (4,0,0) and x = (5,3,0) it is 20 / 16 = 1.25, clamped to 1, the far corner. An edge of
        // no length uses its start.
        const float s = len > 0.0f ? std::clamp(mapDot(mapSub(x, t.p[i]), ab) / len, 0.0f, 1.0f) : 0.0f;
        const vec3 q(t.p[i].x + ab.x * s, t.p[i].y + ab.y * s, t.p[i].z + ab.z * s);
        const float d = mapLength(mapSub(x, q));
        if (d < best) {
            best = d;
            bestPoint = q;
            // The weights of an earlier, farther edge must go first; the corner opposite the
            // winning edge ends with weight 0.
            b[0] = b[1] = b[2] = 0.0f;
            b[i] = 1.0f - s;
            b[j] = s;
        }
    }
    return bestPoint;
}

// The triangle nearest to x within maxDistance (through the mesh's triangle tree); -1
// when none is.
int64_t mapNearestTriangle(Mesh& mesh, const vec3& x, float maxDistance, float b[3])
{
    uint32_t triangle = 0;
    vec4 weights;
    if (!MeshEditor::resolvePointToMesh(&mesh, vec4(x.x, x.y, x.z, 1.0f), maxDistance, triangle, weights))
        return -1;
    // b is written only on success; after a -1 it still holds whatever the caller had in it.
    b[0] = weights.x;
    b[1] = weights.y;
    b[2] = weights.z;
    return triangle;
}

// The first triangle the ray meets (either side); -1 for none.
int64_t mapRayHit(Mesh& mesh, const vec3& origin, const vec3& direction, float& distance)
{
    const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersectWithTree(
        &mesh, vec4(origin.x, origin.y, origin.z, 1.0f), vec4(direction.x, direction.y, direction.z, 0.0f), true, 0,
        mesh.indexCount);
    // Written on a miss as well, so the returned index has to be tested before the distance means
    // anything.
    distance = hit.distance;
    return hit.hit ? int64_t(hit.triangle) : -1;
}

// Bounds in the mesh's own frame, with no world matrix applied. They cover every vertex, whether a
// triangle uses it or not, and stay INVALID when there is no mesh or no usable position data.
AxisBounds mapLocalBounds(const Mesh* mesh)
{
    AxisBounds bounds = AxisBounds::INVALID;
    const float* p = mesh ? mesh->attrib(Mesh::AttribPosition) : nullptr;
    if (!p || mesh->components(Mesh::AttribPosition) < 3)
        return bounds;
    const uint32_t pc = mesh->components(Mesh::AttribPosition);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        bounds.grow(vec3(p[size_t(v) * pc], p[size_t(v) * pc + 1], p[size_t(v) * pc + 2]));
    return bounds;
}

vec3 mapXYZ(const vec4& v) { return vec3(v.x, v.y, v.z); }

}  // namespace

// Two tests of different strictness. If the shape is already linked to this object and every point
// still lies in its stored triangle, triangleMatch becomes true. Otherwise each point only has to
// have some surface close by, and triangleMatch becomes false. If the object has no mesh, the
// method returns early and leaves triangleMatch as the caller set it.
bool GeodesicSpline::canMapShapeToMeshObject(int32_t shape, uint64_t id, bool& triangleMatch) const
{
    MeshObjectInfo info;
    if (!shapeExists(shape) || id == kMapNoMesh || !meshServices().findMeshObject ||
        !meshServices().findMeshObject(id, info) || !info.mesh)
        return false;
    Mesh& mesh = *info.mesh;
    // Five percent of the mesh's radius: with a radius of 2, a point may lie 0.1 off the surface.
    const float tol = 0.05f * getMeshRadius(&mesh);
    const SplineShape& s = getShape(shape);
    // Triangle numbers mean something only on the object they were taken from, so another
    // candidate goes straight to the looser test.
    if (s.meshID == id) {
        bool all = true;
        MapTriangle t;
        float b[3];
        for (const SplinePoint& p : s.points) {
            const vec3 x = mapXYZ(p.position);
            // The nearest-point call limits the distance, but it also clamps b onto the triangle.
            // mapBarycentric therefore fills b afresh, so that mapInside judges the point's real
            // projection and not the clamped one.
            if (p.triangle < 0 || uint32_t(p.triangle) >= mesh.triangleCount() ||
                !mapReadTriangle(mesh, uint32_t(p.triangle), t) || mapLength(mapSub(x, mapClosestPoint(t, x, b))) > tol ||
                !mapBarycentric(t, x, b) || !mapInside(b)) {
                all = false;
                break;
            }
        }
        if (all) {
            triangleMatch = true;
            return true;
        }
    }
    triangleMatch = false;
    for (const SplinePoint& p : s.points) {
        const vec3 x = mapXYZ(p.position), n = mapXYZ(p.normal);
        const float nl = mapLength(n);
        float along = 0.0f;
        bool hit = false;
        if (nl > 0.0f) {
            const vec3 unit(n.x / nl, n.y / nl, n.z / nl);
            // The ray starts tol above the point along its normal and looks back down, so a hit
            // within 2 * tol lies at most tol to either side. With tol = 0.1, a hit at 0.15 is
            // surface 0.05 below the point.
            const vec3 from(x.x + unit.x * tol, x.y + unit.y * tol, x.z + unit.z * tol);
            hit = mapRayHit(mesh, from, vec3(-unit.x, -unit.y, -unit.z), along) >= 0 && along <= 2.0f * tol;
        }
        float b[3];
        // A point without a normal, or whose ray finds nothing near, may still pass by plain
        // distance. One point failing both ways rules the object out.
        if (!hit && mapNearestTriangle(mesh, x, tol, b) < 0)
            return false;
    }
    return true;
}

// Returns whether the shape ends up linked to an object, kept or new; changed tells whether a link
// was made here. Points move only after a new link, in movePointsOntoMesh, which reads its mesh
// through the shape's meshID.
bool GeodesicSpline::mapShapeToAnyMesh(int32_t shape, bool& changed, bool forcePositional, int32_t verbosity,
                                       const AxisBounds& referenceBounds)
{
    changed = false;
    if (!shapeExists(shape) || !project)
        return false;
    // The order of this list matters: without reference bounds the first object that can carry the
    // shape wins.
    const std::vector<uint64_t> candidates =
        meshServices().projectMeshObjects ? meshServices().projectMeshObjects(project) : std::vector<uint64_t>();
    const uint64_t initialID = getShape(shape).meshID;
    // Starts true because a shape without points skips the test below; it then stays where it is
    // as long as its object is in the project.
    bool triangleMatch = true;
    const bool initialMappable =
        getShape(shape).points.empty() || canMapShapeToMeshObject(shape, initialID, triangleMatch);
    // An object the services can still find but the project no longer lists does not count as in
    // place.
    const bool inPlace =
        initialMappable && std::find(candidates.begin(), candidates.end(), initialID) != candidates.end();
    if (verbosity >= 2)
        Log::info("Shape %i, initial MSO %" PRIu64 ", map result %i, tri match %i", shape, initialID, int(inPlace),
                  int(triangleMatch));
    // Also entered when the object still fits but the triangles do not. That object then competes
    // with the other candidates, and if chosen again its points are still moved.
    if (!(inPlace && triangleMatch)) {
        if (verbosity >= 1 && initialID != kMapNoMesh)
            Log::info("Lost mesh for shape %i (was linked to object %" PRIu64 ")", shape, initialID);
        shapes[size_t(shape)].meshID = kMapNoMesh;
        const float a0 = referenceBounds.surfaceArea();
        // Also a ceiling: a candidate whose area differs by a factor of 9999 or more is never
        // taken.
        float best = 9999.0f;
        for (uint64_t id : candidates) {
            bool match = false;
            if (!canMapShapeToMeshObject(shape, id, match))
                continue;
            bool take = false;
            if (!referenceBounds.isValid()) {
                take = true;
            } else {
                MeshObjectInfo info;
                const AxisBounds local = meshServices().findMeshObject(id, info) ? mapLocalBounds(info.mesh.get())
                                                                                 : AxisBounds::INVALID;
                const float a1 = local.surfaceArea();
                // Without a positive area on both sides the ratio below would divide by zero or
                // mean nothing.
                if (!local.isValid() || !(a1 > 0.0f) || !(a0 > 0.0f))
                    continue;
                // Larger over smaller, so the ratio is at least 1 and treats both directions
                // alike: areas 6 and 24 give 4 either way round. The strict comparison keeps the
                // earlier candidate on a tie.
                const float ratio = std::max(a0 / a1, a1 / a0);
                take = ratio < best;
                if (take)
                    best = ratio;
            }
            if (!take)
                continue;
            // With reference bounds this may happen several times, each closer candidate replacing
            // the one before.
            shapes[size_t(shape)].meshID = id;
            changed = true;
            if (verbosity >= 1)
                Log::info("Shape %i now linked to MSO %" PRIu64 " (area ratio %.2f)", shape, id, double(best));
            if (!referenceBounds.isValid())
                break;
        }
        if (verbosity >= 2 && shapes[size_t(shape)].meshID == kMapNoMesh)
            Log::info("Shape %i couldn't map to any mesh", shape);
    }
    // A shape that had no object before is matched by position alone. If a point finds no place,
    // the old link returns, provided the first test accepted it, and changed stays true because
    // earlier points may already have been rewritten.
    if (changed && !movePointsOntoMesh(shape, initialID == kMapNoMesh || forcePositional, verbosity, changed)) {
        changed = true;
        shapes[size_t(shape)].meshID = initialMappable ? initialID : kMapNoMesh;
        return false;
    }
    return shapes[size_t(shape)].meshID != kMapNoMesh;
}

// Works on the mesh the shape is linked to now, so meshID must be set first. It stops with false
// at the first point that finds no triangle; points before it keep their new places.
bool GeodesicSpline::movePointsOntoMesh(int32_t shape, bool positional, int32_t verbosity, bool& changed)
{
    const SmartReference<Mesh> meshRef = getMesh(shape);
    if (!meshRef)
        return false;
    Mesh& mesh = *meshRef;
    const float r = getMeshRadius(&mesh);
    const float maxPlaneDistance = r * 1e-6f;
    // Five times the tolerance of canMapShapeToMeshObject, so points accepted there lie well
    // within reach. A radius of 2 gives 0.5.
    const float maxCorrection = r * 0.05f * 5.0f;
    if (verbosity >= 2)
        Log::info("Using %s remap...max correction %.4f, max planeDistance %.4f, (mesh radius = %.2f)",
                  positional ? "positional match" : "UV", double(maxCorrection), double(maxPlaneDistance), double(r));
    MapTriangle t;
    for (size_t i = 0; i < shapes[size_t(shape)].points.size(); ++i) {
        SplinePoint& p = shapes[size_t(shape)].points[i];
        // A copy, so distances are measured from the old position throughout.
        const vec3 x = mapXYZ(p.position);
        float b[3];
        if (p.triangle >= 0 && mapReadTriangle(mesh, uint32_t(p.triangle), t) && mapBarycentric(t, x, b)) {
            const float distance = mapLength(mapSub(x, mapAt(t, b)));
            if (verbosity >= 2)
                Log::info("Point %i lists tri %i.  Bary coords %.2f, %.2f, %.2f, plane distance %.4f", int(i), p.triangle,
                          double(b[0]), double(b[1]), double(b[2]), double(distance));
            // A point already in its triangle and practically in its plane is left untouched,
            // which keeps its position, normal and texture coordinate exactly as stored.
            if (mapInside(b) && distance <= maxPlaneDistance)
                continue;
        }
        // A w of -1 keeps the point out of the texture match and sends it to the search by
        // distance.
        if (!positional && p.uv.w != -1.0f) {
            // Every triangle whose texture triangle holds the point's coordinate; the hit
            // nearest the old position wins.
            float bestDistance = 999999.0f;
            int64_t bestTriangle = -1;
            vec3 bestAt, bestNormal;
            // A reference into the map: the grid built for the first point is stored there and
            // serves later points and shapes on the same mesh.
            std::shared_ptr<const MeshUVGrid>& grid = uvGrids[mesh.token];
            if (!grid)
                grid = std::make_shared<const MeshUVGrid>(mesh);
            // Returns true on each path, even after a hit, because a later candidate may lie
            // nearer. t is shared by all candidates, so position and normal are computed before
            // the next one overwrites it.
            grid->forEachCandidate(p.uv.x, p.uv.y, [&](uint32_t k) {
                if (!mapReadTriangle(mesh, k, t) || !t.hasUV)
                    return true;
                // Twice the signed area of the texture triangle. Mirrored layouts make it
                // negative, but the numerators below change sign too, so the weights stay correct.
                // For corners (0,0), (1,0), (0,1) and the coordinate (0.25,0.5), d is 1 and the
                // weights are 0.25, 0.25, 0.5.
                const float d = (t.u[1] - t.u[0]) * (t.v[2] - t.v[0]) - (t.u[2] - t.u[0]) * (t.v[1] - t.v[0]);
                if (!(std::fabs(d) > 0.0f))
                    return true;
                float w[3];
                w[1] = ((p.uv.x - t.u[0]) * (t.v[2] - t.v[0]) - (t.u[2] - t.u[0]) * (p.uv.y - t.v[0])) / d;
                w[2] = ((t.u[1] - t.u[0]) * (p.uv.y - t.v[0]) - (p.uv.x - t.u[0]) * (t.v[1] - t.v[0])) / d;
                w[0] = 1.0f - w[1] - w[2];
                if (!mapInside(w))
                    return true;
                if (verbosity >= 2)
                    Log::info("UV map hit tri %u, bary coords %.2f, %.2f, %.2f", k, double(w[0]), double(w[1]),
                              double(w[2]));
                // The weights found in texture space apply unchanged to the corner positions,
                // which carries the coordinate onto the surface.
                const vec3 at = mapAt(t, w);
                const float distance = mapLength(mapSub(at, x));
                if (distance < bestDistance) {
                    bestDistance = distance;
                    bestTriangle = k;
                    bestAt = at;
                    bestNormal = mapNormal(t, w);
                }
                return true;
            });
            if (bestTriangle >= 0) {
                // p.uv is not written here: it is the coordinate that led to this place and still
                // holds.
                p.position = vec4(bestAt.x, bestAt.y, bestAt.z, 1.0f);
                p.normal = vec4(bestNormal.x, bestNormal.y, bestNormal.z, 0.0f);
                p.triangle = int32_t(bestTriangle);
                continue;
            }
        }
        changed = true;
        const int64_t nearest = mapNearestTriangle(mesh, x, maxCorrection, b);
        if (nearest < 0 || !mapReadTriangle(mesh, uint32_t(nearest), t))
            return false;
        float sum = 0.0f;
        // Forces the weights into the triangle: (-0.1, 0.6, 0.5) becomes (0, 0.6, 0.5), then about
        // (0, 0.545, 0.455). If all clamp to zero, the centre is used.
        for (float& c : b) {
            c = std::clamp(c, 0.0f, 1.0f);
            sum += c;
        }
        for (float& c : b)
            c = sum > 0.0f ? c / sum : 1.0f / 3.0f;
        float check[3];
        for (int nudge = 0; nudge < kMapMaxNudges; ++nudge) {
            // Tests the weights recomputed from the resulting position, since rounding that
            // position can push it just over an edge even when b itself is inside.
            if (mapBarycentric(t, mapAt(t, b), check) && mapInside(check))
                break;
            if (verbosity >= 2)
                Log::info("PointInsideTri test failed with bary coords %f, %f, %f.  Adjusting.", double(b[0]),
                          double(b[1]), double(b[2]));
            // Moves each weight a thousandth of the way to 1/3, so a weight of 0 becomes about
            // 0.00033. The sum stays 1.
            for (float& c : b)
                c += (1.0f / 3.0f - c) * 0.001f;
        }
        const vec3 at = mapAt(t, b);
        const vec3 n = mapNormal(t, b);
        if (verbosity >= 2)
            Log::info("Position match hit tri %lld at %.3f, %.3f, %.3f.  Bary coords %.2f, %.2f, %.2f",
                      (long long)nearest, double(at.x), double(at.y), double(at.z), double(b[0]), double(b[1]),
                      double(b[2]));
        p.position = vec4(at.x, at.y, at.z, 1.0f);
        p.normal = vec4(n.x, n.y, n.z, 0.0f);
        p.triangle = int32_t(nearest);
        // The point has moved, so its old coordinate no longer belongs to it and is interpolated
        // anew with the same weights.
        p.uv = t.hasUV ? vec4(t.u[0] * b[0] + t.u[1] * b[1] + t.u[2] * b[2], t.v[0] * b[0] + t.v[1] * b[1] + t.v[2] * b[2],
                              0.0f, 0.0f)
                       : vec4(-1.0f, -1.0f, 0.0f, 0.0f);
    }
    return true;
}

// Re-links shapes if asked, then rebuilds what depends on the meshes. The result speaks of changed
// links only: a first run without remap does all the rebuilding and still returns false.
bool GeodesicSpline::meshesFinalized(LayerProject* /*unused*/, bool remap, bool force)
{
    // Cleared before any early return, so getMeshMatrix asks for current world matrices even if
    // nothing else is rebuilt.
    meshMatrices.clear();
    bool anyChanged = false;
    if (remap) {
        // The lookups serve this re-binding only: a large mesh's grid is not kept.
        struct DropGrids {
            std::map<uint64_t, std::shared_ptr<const MeshUVGrid>>& grids;
            // A destructor, so the grids also go when the block is left through the early return.
            ~DropGrids() { grids.clear(); }
        } drop{uvGrids};
        bool symmetricChanged = false;
        for (int32_t i = 0; i < getShapeCount(); ++i) {
            bool changed = false;
            // The result is not needed: a shape that finds no object stays unlinked and the others
            // still get their turn. Invalid bounds mean the first fitting object is taken.
            mapShapeToAnyMesh(i, changed, false, 1, AxisBounds::INVALID);
            anyChanged = anyChanged || changed;
            symmetricChanged = symmetricChanged || (changed && getShape(i).symmetry && symmetryEnabled());
        }
        // Instances made from the old points must go before populateSymmetryInstances fills them
        // in again below.
        if (symmetricChanged)
            deleteSymmetryInstances(-1);
        else if (meshesReady && !anyChanged && !force)
            return false;
    } else if (meshesReady && !(symmetryEnabled() && force)) {
        return false;
    }
    meshesReady = true;
    // Tracers, radii and corner fits of meshes no shape lies on any more (replaced or
    // removed) go.
    std::set<uint64_t> live;
    // Collects mesh tokens, not object IDs: if an object now has a mesh with another token, the
    // entries of its former mesh are dropped.
    for (int32_t i = 0; i < getShapeCount(); ++i)
        if (const SmartReference<Mesh> mesh = getMesh(i))
            live.insert(mesh->token);
    // erase returns the following entry, so the iterator moves on by itself only when the entry
    // stays.
    for (auto it = tracers.begin(); it != tracers.end();)
        it = live.count(it->first) ? std::next(it) : tracers.erase(it);
    for (auto it = meshRadii.begin(); it != meshRadii.end();)
        it = live.count(it->first) ? std::next(it) : meshRadii.erase(it);
    // The corner maps are not keyed by mesh; their entries carry the token inside.
    for (auto it = cornerSolutions.begin(); it != cornerSolutions.end();)
        it = live.count(it->second.meshToken) ? std::next(it) : cornerSolutions.erase(it);
    for (auto it = cornerCuts.begin(); it != cornerCuts.end();)
        it = live.count(it->second.meshToken) ? std::next(it) : cornerCuts.erase(it);
    // Points come first and derived data after: coordinates, corners and symmetry instances are
    // settled before the sections built from them, then subdivision and metadata.
    updatePointUVs(-1);
    for (int32_t i = 0; i < getShapeCount(); ++i)
        checkShapeCorners(i, -1);
    populateSymmetryInstances(-1);
    updateSections();
    subdivideSections();
    updateMetadata();
    return anyChanged;
}

// Takes over the other spline's computed sections and shape metadata but none of its points. Null
// or another kind of spline fails the cast, and a spline given itself is left alone.
void GeodesicSpline::pullStasisData(const SplineBase* other)
{
    const auto* surface = dynamic_cast<const GeodesicSpline*>(other);
    if (!surface || surface == this)
        return;
    sections = surface->sections;
    shapeMeta = surface->shapeMeta;
}

}  // namespace qorv
