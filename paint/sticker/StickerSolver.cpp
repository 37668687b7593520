/*
 * Lays the mesh triangles round a surface point flat into the sticker's unit UV square, with the
 * point at (0.5, 0.5). generateSticker walks rays over the surface and records placements of the
 * triangles they cross, fillOutSticker unfolds more triangles over shared edges, and solve welds
 * corners and averages the placements into mSticker, one record per triangle in rising order.
 * checkExtendedTriangles may then drop grown triangles that fold over others and solve again. The
 * steps share mTracer's mesh, mWorld and mInstances, so generateSticker sets the first two before
 * any ray is walked.
 */
#include "paint/sticker/StickerSolver.h"

#include "core/Hash.h"
#include "geometry/GeomUtil.h"
#include "paint/sticker/StickerQuadTree.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qorv {
namespace {

// A corner's 14 values run position 0-2, mesh UV 3-4, normal 5-7, tangent 8-10, bitangent 11-13;
// `first` picks one of these groups. w is 1 for points, so a matrix translates them, and 0 for
// directions.
vec4 stickerCornerVec(const MeshEditor::Vertex& v, int first, float w)
{
    return vec4(v.values[first], v.values[first + 1], v.values[first + 2], w);
}

vec4 stickerPosition(const MeshEditor::Triangle& t, int corner) { return stickerCornerVec(t.corners[corner], 0, 1.0f); }

vec3 stickerXYZ(const vec4& v) { return vec3(v.x, v.y, v.z); }

// A zero-length vector stays as it is (its inverse length counts as 1).
vec3 stickerNormalise(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f ? v / l : v;
}

// normalise(cross(P1 - P0, P2 - P1)): the counter-clockwise face normal.
vec3 stickerFaceNormal(const vec3& p0, const vec3& p1, const vec3& p2)
{
    return stickerNormalise(cross(p1 - p0, p2 - p1));
}

vec3 stickerTriangleNormal(const MeshEditor::Triangle& t)
{
    return stickerFaceNormal(stickerXYZ(stickerPosition(t, 0)), stickerXYZ(stickerPosition(t, 1)),
                             stickerXYZ(stickerPosition(t, 2)));
}

}  // namespace

// The triangle's corners with what the mesh has of texture coordinates, normals and
// tangent frames (zero where a slot is missing): a mesh imported without tangents still
// takes stickers. False without positions or for a triangle out of range.
bool stickerFetchTriangle(const Mesh* mesh, uint32_t triangle, MeshEditor::Triangle& out)
{
    // The product is widened to 64 bits, as 3 * triangle can wrap in 32 bits and pass the range
    // check.
    if (!mesh || !mesh->indices || mesh->components(Mesh::AttribPosition) < 3 ||
        3ull * triangle + 3 > mesh->indexCount)
        return false;
    const struct {
        uint32_t slot, components, first;
    } slots[] = {{Mesh::AttribPosition, 3, 0},
                 {Mesh::AttribTexCoord, 2, 3},
                 {Mesh::AttribNormal, 3, 5},
                 {Mesh::AttribTangent, 3, 8},
                 {Mesh::AttribBitangent, 3, 11}};
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = mesh->indices[3ull * triangle + (uint32_t)k];
        // A bad index can turn up at the second or third corner, with `out` already partly
        // written, so `out` counts only when the result is true.
        if (v >= mesh->vertexCount)
            return false;
        MeshEditor::Vertex& corner = out.corners[k];
        for (const auto& s : slots) {
            const float* values = mesh->attrib(s.slot);
            const uint32_t stride = mesh->components(s.slot);
            // A slot with fewer components than wanted fills the rest with 0; one with more is
            // read at its own stride and the surplus ignored.
            for (uint32_t c = 0; c < s.components; ++c)
                corner.values[s.first + c] = values && c < stride ? values[(uint64_t)v * stride + c] : 0.0f;
        }
    }
    return true;
}

namespace {

uint64_t stickerPositionHash(const vec4& p)
{
    const float xyz[3] = {p.x, p.y, p.z};
    return Hash().bytes(xyz, sizeof(xyz)).get();
}

// Whether a laid-out triangle reaches into the unit square: a corner inside, or an
// edge crossing one of the square's border lines within the square.
bool stickerTouchesSquare(const UVTri& t)
{
    const vec4* uv = t.stickerUV;
    for (int m = 0; m < 3; ++m)
        if (uv[m].x >= 0.0f && uv[m].x <= 1.0f && uv[m].y >= 0.0f && uv[m].y <= 1.0f)
            return true;
    auto all = [&](auto test) { return test(uv[0]) && test(uv[1]) && test(uv[2]); };
    if (all([](const vec4& p) { return p.x > 1.0f; }) || all([](const vec4& p) { return p.y > 1.0f; }) ||
        all([](const vec4& p) { return p.x < 0.0f; }) || all([](const vec4& p) { return p.y < 0.0f; }))
        return false;
    // Each edge is cut with the lines u or v = 0 and 1, skipping an axis along which it hardly
    // moves, as the division would blow up. From (-1, 0.5) to (2, 0.5) du is 3; the line u = 0
    // gives s = 1/3 and v = 0.5, so the triangle reaches in.
    for (int m = 0; m < 3; ++m) {
        const vec4& a = uv[m];
        const vec4& b = uv[(m + 1) % 3];
        for (float line : {0.0f, 1.0f}) {
            const float dv = b.y - a.y, du = b.x - a.x;
            if (std::fabs(dv) > 0.001f) {
                const float s = (line - a.y) / dv;
                const float u = a.x + s * du;
                if (s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f)
                    return true;
            }
            if (std::fabs(du) > 0.001f) {
                const float s = (line - a.x) / du;
                const float v = a.y + s * dv;
                if (s >= 0.0f && s <= 1.0f && v >= 0.0f && v <= 1.0f)
                    return true;
            }
        }
    }
    return false;
}

}  // namespace

// Takes the ray into the object's space and tests just the sub-mesh's own index range. Without a
// parent mesh, or with a transform that cannot be inverted, the default result comes back. Back
// faces count unless the renderable culls them.
MeshEditor::TriangleIntersection stickerCastSubmesh(const SubMeshSceneObject* submesh, const vec4& worldOrigin,
                                                    const vec4& worldDirection)
{
    MeshEditor::TriangleIntersection none;
    const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
    if (!parent || !parent->getMesh())
        return none;
    matrix inverse = parent->getRenderable().transform;
    if (!inverse.invert())
        return none;
    const SubMeshIndexRange& range = submesh->getIndexRange();
    return MeshEditor::rayIntersectWithTree(parent->getMesh().get(), inverse.mulPoint(worldOrigin),
                                            inverse.mulVector(worldDirection), !parent->getRenderable().cullBackFaces,
                                            range.firstIndex, range.indexCount);
}

StickerSolver::~StickerSolver() = default;

// Without a mesh buffer the default offsets come back, which StickerBuffer lays out as float mesh
// UVs.
MeshBuffer::TexCoordOffsets StickerSolver::StickerData::getTexCoords0Offsets() const
{
    const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
    if (!parent || !parent->getRenderable().meshBuffer)
        return {};
    return parent->getRenderable().meshBuffer->mTexCoordOffsets;
}

void StickerSolver::reset()
{
    // Swapping with an empty vector gives up the storage, which clear would keep. mPlacedTris is
    // not emptied here; generateSticker does that once growth is over.
    std::vector<UVTri>().swap(mSticker);
    mInstances.clear();
    mWeldedPositions.clear();
    mWeldedUVs.clear();
    mPaths.clear();
    mPositionHashIndex.clear();
    mGrownTris.clear();
}

// Maps a triangle into the sticker by a turn, a scale and a shift: `origin` goes to `uvOrigin` and
// `direction` to `uvDirection`. Offsets from the origin are split into a along the direction and b
// across it. With uvOrigin (0.5, 0.5), uvDirection (1, 0) and scale 0.5, a = 0.4 and b = 0.2 land
// at (0.7, 0.6). `origin` and `direction` are in object space, and the direction should lie in the
// triangle's plane. The caller fills in `triangle` and `step`.
UVTri StickerSolver::makeUVTri(const matrix& world, const MeshEditor::Triangle& triangle, const vec4& origin,
                               const vec4& uvOrigin, const vec4& direction, const vec4& uvDirection, float scale)
{
    UVTri out;
    const vec3 n = stickerTriangleNormal(triangle);
    const vec3 d = stickerNormalise(stickerXYZ(direction));
    const vec3 c = stickerNormalise(cross(n, d));
    const vec3 e = stickerNormalise(stickerXYZ(uvDirection)) * scale;
    const vec3 o = stickerXYZ(origin);
    for (int i = 0; i < 3; ++i) {
        const MeshEditor::Vertex& v = triangle.corners[i];
        const vec4 p = stickerPosition(triangle, i);
        const vec3 r = stickerXYZ(p) - o;
        const float a = dot(r, d), b = dot(r, c);
        out.stickerUV[i] = vec4(uvOrigin.x + a * e.x - b * e.y, uvOrigin.y + a * e.y + b * e.x, 0.0f, 1.0f);
        // Only positions go to world space; normals and tangents stay in the mesh's own.
        out.worldPos[i] = world * p;
        out.meshUV[i] = vec4(v.values[3], v.values[4], 0.0f, 1.0f);
        out.normal[i] = stickerCornerVec(v, 5, 0.0f);
        out.tangent[i] = stickerCornerVec(v, 8, 0.0f);
        out.bitangent[i] = stickerCornerVec(v, 11, 0.0f);
    }
    return out;
}

// Builds mSticker round `position` on one triangle. `size` is half the sticker's side in object
// units, so 0.5 / size turns surface distance into UV. Rays lay the triangles they cross, growth
// fills the gaps between them, and solve merges both. With cullBackFacing, a triangle facing away
// from the start triangle ends its ray and is not grown.
void StickerSolver::generateSticker(SubMeshSceneObject* submesh, float size, unsigned triangle, const vec4& position,
                                    const vec4& uAxis, int rayCount, bool cullBackFacing, bool checkFolds)
{
    mSize = 0.0f;
    const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
    if (!parent || !parent->getMesh())
        return;
    Mesh* mesh = parent->getMesh().get();
    mSize = size;
    mTracer->setMesh(SmartReference<Mesh>(mesh));
    mWorld = submesh->getWorldTransform();
    reset();

    MeshEditor::Triangle start;
    // The size test is written as a negation so that NaN is refused as well.
    if (!stickerFetchTriangle(mesh, triangle, start) || !(size > 0.0f))
        return;

    // The centre, pulled into the triangle when it lies outside it.
    const vec4 p0 = stickerPosition(start, 0), p1 = stickerPosition(start, 1), p2 = stickerPosition(start, 2);
    vec4 centre = position;
    const vec4 bary = GeomUtil::posToBarycentric(position, p0, p1, p2);
    // The comparisons are strict, so a centre on an edge or corner counts as outside and is moved
    // in too.
    const bool inside = bary.x > 0.0f && bary.x < 1.0f && bary.y > 0.0f && bary.y < 1.0f && bary.z > 0.0f &&
                        bary.z < 1.0f && std::fabs(bary.x + bary.y + bary.z - 1.0f) <= 0.0001f;
    if (!inside) {
        // The weights are clamped, brought to a sum of 1 and moved 0.1 % towards the middle, so
        // the rays start off the edges. A centre on the first corner, (1, 0, 0), becomes about
        // (0.99933, 0.00033, 0.00033).
        float w[3] = {std::clamp(bary.x, 0.0f, 1.0f), std::clamp(bary.y, 0.0f, 1.0f), std::clamp(bary.z, 0.0f, 1.0f)};
        const float sum = std::max(w[0] + w[1] + w[2], 0.01f);
        const float towards[3] = {0.3333f, 0.3333f, 0.3334f};
        for (int i = 0; i < 3; ++i)
            w[i] = w[i] / sum + 0.001f * (towards[i] - w[i] / sum);
        centre = p0 * w[0] + p1 * w[1] + p2 * w[2];
        centre.w = 1.0f;
    }

    // The start frame.
    vec3 e1 = stickerNormalise(stickerXYZ(p1 - p0)), e2 = stickerNormalise(stickerXYZ(p2 - p0));
    vec3 N = cross(e1, e2);
    N = length(N) > 0.001f ? N / length(N) : vec3(0.0f, 1.0f, 0.0f);
    const vec3 cullReference = stickerFaceNormal(stickerXYZ(p0), stickerXYZ(p1), stickerXYZ(p2));
    vec3 T = stickerNormalise(stickerXYZ(uAxis));
    // Takes the normal's part out of the wanted axis. The axis must not run along N, as nothing
    // would be left to normalise.
    T = stickerNormalise(T - N * dot(T, N));
    const vec3 B = stickerNormalise(cross(N, T));

    // Rays.
    const int rays = std::max(rayCount, 1);
    const float scale = 0.5f / size;
    for (int k = 0; k < rays; ++k) {
        const float a = (float)k * 6.28318f / (float)rays + 1.570795f;
        const float ca = std::cos(a), sa = std::sin(a);
        const vec3 D = T * ca + B * sa;
        // Rays stop at the border of the square and not on a circle. At 45 degrees ca = sa =
        // 0.7071 and the reach is 1.414 * size; the UV offset is then 0.5 * 1.414 * 0.7071 = 0.5
        // on both axes, a corner of the sticker.
        const float reach = size / std::max(std::fabs(ca), std::fabs(sa));
        mPaths.push_back(walkRay(triangle, centre, vec4(D, 0.0f), reach));
        const std::vector<SurfaceTracePoint>& path = mPaths.back().points;
        const vec4 uvDirection(ca, sa, 0.0f, 0.0f);
        for (size_t i = 0; i < path.size(); ++i) {
            if (i >= 2 && i + 1 < path.size() && path[i + 1].tri == path[i - 1].tri)
                break;  // the ray turned back
            // The ray is straight in UV however the surface bends: the distance walked alone sets
            // how far out a point lies.
            const float r = 0.5f * path[i].dist / size;
            const vec4 uv(0.5f + r * ca, 0.5f + r * sa, 0.0f, 1.0f);
            const uint32_t placed = i == 0 ? triangle : (uint32_t)path[i].tri;
            // The start triangle is laid by point 0; a later point still in it adds nothing.
            if (i > 0 && placed == triangle)
                continue;
            MeshEditor::Triangle t;
            if (!stickerFetchTriangle(mesh, placed, t))
                break;
            // Ends the ray and not just this triangle, so nothing behind the turned surface is
            // laid from it.
            if (cullBackFacing && dot(stickerTriangleNormal(t), cullReference) < 0.0f)
                break;
            UVTri laid = makeUVTri(mWorld, t, path[i].pos, uv, path[i].dir, uvDirection, scale);
            laid.triangle = (int32_t)placed;
            laid.step = (int32_t)i;
            mInstances.push_back(laid);
        }
    }

    // Growth, one ring a pass, until the square is covered or growth stalls.
    for (const UVTri& t : mInstances)
        mPlacedTris.insert((uint64_t)t.triangle);
    uint32_t lowestRay = 0xFFFFFFFFu, highestRay = 0;
    for (const UVTri& t : mInstances) {
        lowestRay = std::min(lowestRay, (uint32_t)t.triangle);
        highestRay = std::max(highestRay, (uint32_t)t.triangle);
    }
    // The placement with the lowest step gives a triangle's area, so one laid by many rays is
    // counted once.
    struct Smallest {
        int32_t step = 9999999;
        float area = 0.0f;
    };
    std::unordered_map<uint32_t, Smallest> smallest;
    const vec4 cullNormal(cullReference, 0.0f);
    float areaSum = 0.0f;
    int frontier = 0;
    for (int pass = 0; pass <= 200; ++pass) {
        const size_t before = mInstances.size();
        // Growth has stalled when a ring adds under 0.2 % of the triangles laid so far.
        // Counted in triangles, not instances: with many rays each triangle near the
        // centre is laid once a ray, and a ring filling a wedge that rays missed (rays
        // that turn back at once from a centre on a vertex) looked like a stall.
        const size_t placedBefore = mPlacedTris.size();
        // The frontier is what the previous pass added, or all ray-laid triangles in the first
        // pass.
        fillOutSticker(submesh, mInstances, 99999, true, frontier, cullBackFacing ? &cullNormal : nullptr);
        // From 900 laid triangles a ring has to add at least 2 to go on (900 * 1.002 = 901.8);
        // from 100, one is enough.
        const bool last = (double)mPlacedTris.size() < 1.002 * (double)placedBefore;
        // Until an area has been summed all instances are read, so the ray-laid ones get in; after
        // that just the new ones.
        for (size_t i = areaSum == 0.0f ? 0 : before; i < mInstances.size(); ++i) {
            Smallest& s = smallest[(uint32_t)mInstances[i].triangle];
            if (mInstances[i].step < s.step) {
                s.step = mInstances[i].step;
                s.area = mInstances[i].UVArea();
            }
        }
        areaSum = 0.0f;
        for (const auto& [index, s] : smallest)
            if (index >= lowestRay && index <= highestRay)
                areaSum += s.area;
        frontier = (int)before;
        // The unit square has area 1; the extra 0.15 allows for triangles that hang over its
        // border.
        if (last || areaSum >= 1.15f)
            break;
    }
    // Emptied here because reset leaves it, and the next sticker must start with none placed.
    mPlacedTris.clear();
    solve();
    if (checkFolds)
        checkExtendedTriangles();
}

// Joins legs of walkRayLeg into one path. The distances are filled in again after each join,
// because the next leg's length comes from the last point's dist.
SurfacePath StickerSolver::walkRay(uint64_t triangle, const vec4& start, const vec4& direction, float length)
{
    // The surface walk stops where it meets a vertex, and along an edge it can turn
    // on the spot between the edge's two triangles; both end a leg here, and the ray
    // goes on from there (stepping just past the vertex when a leg cannot leave it)
    // until it has its length or meets a border.
    auto trimStall = [](SurfacePath& leg) {
        for (size_t i = 1; i < leg.points.size(); ++i)
            if (qorv::length(stickerXYZ(leg.points[i].pos - leg.points[i - 1].pos)) < 1e-7f) {
                leg.points.resize(i);
                break;
            }
    };
    const float nudge = std::max(2e-5f, 1e-4f * length);
    SurfacePath path = walkRayLeg(triangle, start, direction, length, true);
    trimStall(path);
    path.populateDistanceValues(false);
    for (int leg = 0; leg < 4096 && !path.points.empty(); ++leg) {
        const SurfaceTracePoint last = path.points.back();
        const float remaining = length - last.dist;
        if (!(remaining > 1e-6f * std::max(length, 1.0f)) || !(qorv::length(stickerXYZ(last.dir)) > 0.5f))
            break;
        SurfacePath next = walkRayLeg(last.tri, last.pos, last.dir, remaining, false);
        trimStall(next);
        if (next.points.size() < 2) {
            // Fewer than two points means the leg did not get away, so it is tried again from
            // slightly ahead.
            const float step = std::min(remaining, nudge);
            next = walkRayLeg(last.tri, last.pos + last.dir * step, last.dir, remaining - step, false);
            trimStall(next);
            if (next.points.empty())
                break;
            // This leg starts at a new place, so its first point is kept; in the other branch that
            // point repeats the last one and is skipped.
            path.points.insert(path.points.end(), next.points.begin(), next.points.end());
        } else {
            path.points.insert(path.points.end(), next.points.begin() + 1, next.points.end());
        }
        path.populateDistanceValues(false);
    }
    return path;
}

// Finds which triangle the ray really enters before tracing, since a start on an edge or vertex
// belongs to several. The given triangle is tried first, then the others round the start. An empty
// path tells walkRay that a later leg has met a border; a first leg is traced from the given
// triangle regardless.
SurfacePath StickerSolver::walkRayLeg(uint64_t triangle, const vec4& start, const vec4& direction, float length,
                                      bool first)
{
    const Mesh* mesh = mTracer->getMesh().get();
    MeshEditor::Triangle t;
    if (!mesh || triangle > 0xFFFFFFFFull || !stickerFetchTriangle(mesh, (uint32_t)triangle, t))
        return mTracer->tracePath(triangle, start, direction, length);
    // Whether `at` lies in triangle `index` (within `slack` of its edges, in barycentric
    // terms) and a short step along the direction stays in it.
    float longest = 0.0f;
    for (int k = 0; k < 3; ++k)
        longest = std::max(longest, qorv::length(stickerXYZ(stickerPosition(t, (k + 1) % 3) - stickerPosition(t, k))));
    const float probe = 1e-4f * longest;
    auto entered = [&](uint32_t index, bool& holdsStart) {
        MeshEditor::Triangle c;
        holdsStart = false;
        if (!stickerFetchTriangle(mesh, index, c))
            return false;
        const vec4 p0 = stickerPosition(c, 0), p1 = stickerPosition(c, 1), p2 = stickerPosition(c, 2);
        const vec3 n = stickerTriangleNormal(c);
        // The start is dropped onto the candidate's plane first, as neighbours seldom share one
        // and the barycentric weights describe points in the plane.
        const vec4 at = start - vec4(n * dot(n, stickerXYZ(start - p0)), 0.0f);
        const vec4 b = GeomUtil::posToBarycentric(at, p0, p1, p2);
        holdsStart = std::min({b.x, b.y, b.z}) >= -1e-4f;
        if (!holdsStart)
            return false;
        const vec3 d = stickerNormalise(stickerXYZ(direction) - n * dot(n, stickerXYZ(direction)));
        const vec4 q = GeomUtil::posToBarycentric(at + vec4(d * probe, 0.0f), p0, p1, p2);
        // Stricter than the test of the start: the start may lie slightly outside, but the step
        // has to lead in.
        return std::min({q.x, q.y, q.z}) >= -1e-6f;
    };
    bool holds = false;
    if (!entered((uint32_t)triangle, holds)) {
        // The fan round the start: the triangles holding it, reached over neighbours.
        std::vector<uint32_t> fan{(uint32_t)triangle};
        // The fan is both queue and visited list. Only triangles that hold the start join it,
        // which keeps the search round one point, and no further entry is expanded once it has 64.
        for (size_t i = 0; i < fan.size() && fan.size() < 64; ++i) {
            TriNeighborData around;
            if (!mTracer->getNeighbors(fan[i], around))
                continue;
            for (uint32_t next : around.neighbors) {
                if (next == TriNeighborData::kNone || std::find(fan.begin(), fan.end(), next) != fan.end())
                    continue;
                if (entered(next, holds))
                    return mTracer->tracePath(next, start, direction, length);
                if (holds)
                    fan.push_back(next);
            }
        }
        // Going on from a vertex with nothing ahead: the ray met a border.
        if (!first)
            return SurfacePath();
    }
    return mTracer->tracePath(triangle, start, direction, length);
}

// Unfolds neighbours over shared edges, from `instances[start]` onwards. It needs mWorld and an
// mPlacedTris that names what is laid already. With `singleRing` new triangles are not grown
// further in this call; otherwise they join the frontier until it is empty. `cullNormal` is in
// object space and may be null.
void StickerSolver::fillOutSticker(SubMeshSceneObject* submesh, std::vector<UVTri>& instances, int budget,
                                   bool singleRing, int start, const vec4* cullNormal)
{
    const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
    if (instances.empty() || !parent || !parent->getMesh() || start < 0 || (size_t)start >= instances.size())
        return;
    Mesh* mesh = parent->getMesh().get();
    mTracer->setMesh(SmartReference<Mesh>(mesh));
    matrix toObject = mWorld;
    if (!toObject.invert())
        toObject = matrix();
    // The frontier as places in `instances` (records are large; only their steps sort).
    std::vector<uint32_t> frontier;
    for (size_t i = (size_t)start; i < instances.size(); ++i)
        frontier.push_back((uint32_t)i);
    auto byStep = [&](uint32_t a, uint32_t b) { return instances[a] < instances[b]; };
    std::sort(frontier.begin(), frontier.end(), byStep);
    const uint32_t triangles = mesh->indexCount / 3;
    if (mVisitStamp.size() != triangles)
        mVisitStamp.assign(triangles, 0);
    // A triangle is visited when its stamp equals the number of this call, so the list need not be
    // cleared each time. When the counter comes round to 0, old stamps could match again, so they
    // are wiped and counting starts at 1.
    if (++mVisitCall == 0) {
        std::fill(mVisitStamp.begin(), mVisitStamp.end(), 0);
        mVisitCall = 1;
    }
    auto visited = [&](int64_t t) { return t >= 0 && t < (int64_t)triangles && mVisitStamp[(size_t)t] == mVisitCall; };

    while (!frontier.empty()) {
        // Copied, because push_back below can move the storage of `instances`.
        const UVTri current = instances[frontier.back()];
        frontier.pop_back();
        if (current.triangle < 0 || (uint32_t)current.triangle >= triangles || visited(current.triangle))
            continue;
        mVisitStamp[(size_t)current.triangle] = mVisitCall;
        TriNeighborData around;
        if (!mTracer->getNeighbors((uint64_t)current.triangle, around))
            continue;
        int32_t neighbours[3];
        for (int j = 0; j < 3; ++j)
            neighbours[j] = around.neighbors[j] == TriNeighborData::kNone ? -1 : (int32_t)around.neighbors[j];
        bool resort = false;
        for (int j = 0; j < 3; ++j) {
            const int32_t next = neighbours[j];
            // Placed triangles are left out, so a neighbour is added once even when several
            // frontier triangles border on it.
            if (next < 0 || visited(next) || mPlacedTris.count((uint64_t)next))
                continue;
            // Neighbour j lies across the edge from corner j to the next corner.
            const int k = (j + 1) % 3;
            const vec4 q0 = toObject.mulPoint(current.worldPos[j]), q1 = toObject.mulPoint(current.worldPos[k]);
            const vec4 edge3 = q1 - q0;
            const vec4 edgeUV = current.stickerUV[k] - current.stickerUV[j];
            const float l3 = length(stickerXYZ(edge3)), lUV = length(vec2(edgeUV.x, edgeUV.y));
            MeshEditor::Triangle t;
            UVTri candidate;
            // A collapsed edge gives no frame to unfold across (and a zero 3D edge no
            // scale): the tests run on the current triangle again.
            if ((l3 < 0.0001f && lUV < 0.0001f) || l3 == 0.0f || !stickerFetchTriangle(mesh, (uint32_t)next, t)) {
                candidate = current;
            } else {
                // The shared edge is the frame for both sides, so it keeps its place in the
                // sticker and the neighbour unfolds beyond it. An edge 2 long on the mesh and 0.5
                // long in UV gives scale 0.25.
                candidate = makeUVTri(mWorld, t, q0, current.stickerUV[j], edge3, edgeUV, lUV / l3);
                candidate.step = current.step + 1;
                candidate.triangle = next;
            }
            if (cullNormal) {
                const vec3 n = stickerFaceNormal(stickerXYZ(toObject.mulPoint(candidate.worldPos[0])),
                                                 stickerXYZ(toObject.mulPoint(candidate.worldPos[1])),
                                                 stickerXYZ(toObject.mulPoint(candidate.worldPos[2])));
                if (dot(n, stickerXYZ(*cullNormal)) < 0.0f)
                    continue;
            }
            // Growth ends at the sticker's border: a triangle that fails this is neither stored
            // nor marked as placed.
            if (!stickerTouchesSquare(candidate))
                continue;
            if (budget > 0) {
                instances.push_back(candidate);
                mPlacedTris.insert((uint64_t)candidate.triangle);
                mGrownTris.insert((uint32_t)candidate.triangle);
                if (!singleRing) {
                    frontier.push_back((uint32_t)(instances.size() - 1));
                    resort = true;
                }
            }
            --budget;
        }
        if (resort)
            std::sort(frontier.begin(), frontier.end(), byStep);
    }
}

// Gives the welded vertex for a world position. Positions seen before come from the hash map;
// others are looked up among all instance corners, and near copies end up on one index. The tree
// holds the corners of mInstances as they were when it was built, so mInstances must not change
// until solve drops it.
uint32_t StickerSolver::getVertexIndexTree(const vec4& position)
{
    const uint64_t key = stickerPositionHash(position);
    if (auto found = mPositionHashIndex.find(key); found != mPositionHashIndex.end())
        return found->second;
    if (!mPointTree) {
        mPointTreePoints.resize(9 * mInstances.size());
        for (size_t i = 0; i < mInstances.size(); ++i)
            for (int c = 0; c < 3; ++c) {
                mPointTreePoints[9 * i + 3 * c] = mInstances[i].worldPos[c].x;
                mPointTreePoints[9 * i + 3 * c + 1] = mInstances[i].worldPos[c].y;
                mPointTreePoints[9 * i + 3 * c + 2] = mInstances[i].worldPos[c].z;
            }
        mPointTree = std::make_unique<PointTree>();
        mPointTree->tolerance = 1e-7f;
        mPointTree->makeTree(mPointTreePoints.data(), (uint32_t)(3 * mInstances.size()));
    }
    const float query[3] = {position.x, position.y, position.z};
    mHits.clear();
    if (!mPointTreePoints.empty()) {
        // A match within the tolerance comes first; the closest point is asked for only when there
        // is none.
        mPointTree->findFirstMatchingPoint(mPointTreePoints.data(), query, mHits);
        if (mHits.empty())
            mPointTree->findClosestPoints(mPointTreePoints.data(), query, mHits);
    }
    auto append = [&](const vec4& p) {
        mWeldedPositions.push_back(vec4(p.x, p.y, p.z, 1.0f));
        return (uint32_t)(mWeldedPositions.size() - 1);
    };
    if (mHits.empty()) {
        // Kept: an unmatched position joins vertex 0, or starts it when there is none.
        if (mWeldedPositions.empty())
            return mPositionHashIndex[key] = append(position);
        return 0;
    }
    const float* q = &mPointTreePoints[3ull * mHits[mHits.size() - 1]];
    const vec4 Q(q[0], q[1], q[2], 1.0f);
    // The position is the chosen point itself and has no vertex yet, as the map was asked for it
    // above.
    if (Q.x == position.x && Q.y == position.y && Q.z == position.z)
        return mPositionHashIndex[key] = append(Q);
    const uint64_t qKey = stickerPositionHash(Q);
    if (auto found = mPositionHashIndex.find(qKey); found != mPositionHashIndex.end())
        return mPositionHashIndex[key] = found->second;
    const uint32_t index = append(Q);
    mPositionHashIndex[qKey] = index;
    mPositionHashIndex[key] = index;
    return index;
}

// Merges mInstances into mSticker. A triangle laid several times keeps the attributes of its first
// placement and the lowest step, while sticker UVs are averaged per welded vertex over all
// placements meeting there, which closes the gaps between them. New vertices are appended to
// mWeldedPositions, so a caller that solves again has to clear the welded lists first.
void StickerSolver::solve()
{
    struct Entry {
        uint32_t vertices[3] = {};
        vec4 meshUV[3], normal[3], tangent[3], bitangent[3];
        int32_t triangle = -1;
        int32_t step = 9999;
    };
    // Running weighted sums of each welded vertex's sticker places: the h-th place
    // (from 0) weighs 0.5 h + 2, so later rays count a little more.
    struct Mean {
        uint32_t count = 0;
        double weight = 0.0, u = 0.0, v = 0.0;
    };
    // The entry of each triangle, by its place in `entries`.
    std::unordered_map<int32_t, int32_t> slots;
    slots.reserve(mInstances.size());
    std::vector<Entry> entries;
    std::vector<Mean> means(mWeldedPositions.size());
    for (const UVTri& t : mInstances) {
        if (t.triangle < 0)
            continue;
        int32_t& s = slots.try_emplace(t.triangle, -1).first->second;
        if (s < 0) {
            Entry e;
            for (int i = 0; i < 3; ++i) {
                e.vertices[i] = getVertexIndexTree(t.worldPos[i]);
                e.meshUV[i] = t.meshUV[i];
                e.normal[i] = t.normal[i];
                e.tangent[i] = t.tangent[i];
                e.bitangent[i] = t.bitangent[i];
            }
            e.triangle = t.triangle;
            e.step = t.step;
            s = (int32_t)entries.size();
            entries.push_back(e);
        } else {
            entries[(size_t)s].step = std::min(entries[(size_t)s].step, t.step);
        }
        // getVertexIndexTree may have added vertices, and `m` below is a reference, so the list
        // grows before it is taken.
        if (means.size() < mWeldedPositions.size())
            means.resize(mWeldedPositions.size());
        for (int i = 0; i < 3; ++i) {
            Mean& m = means[entries[(size_t)s].vertices[i]];
            // The first three places weigh 2, 2.5 and 3. Two places at u = 0.4 and 0.49 give (0.8
            // + 1.225) / 4.5 = 0.45.
            const double w = 0.5 * m.count + 2.0;
            m.weight += w;
            m.u += w * t.stickerUV[i].x;
            m.v += w * t.stickerUV[i].y;
            ++m.count;
        }
    }
    mWeldedUVs.resize(mWeldedPositions.size());
    for (size_t i = 0; i < means.size(); ++i)
        mWeldedUVs[i] = means[i].count ? vec4((float)(means[i].u / means[i].weight),
                                              (float)(means[i].v / means[i].weight), 0.0f, 1.0f)
                                       : vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // Sorts places and not the large entries. getStickerCulledToSubmeshes relies on the order by
    // triangle.
    std::vector<int32_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int32_t)i;
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b) { return entries[(size_t)a].triangle < entries[(size_t)b].triangle; });
    mSticker.clear();
    mSticker.reserve(entries.size());
    for (int32_t s : order) {
        const Entry& e = entries[(size_t)s];
        UVTri out;
        for (int i = 0; i < 3; ++i) {
            out.worldPos[i] = mWeldedPositions[e.vertices[i]];
            out.stickerUV[i] = mWeldedUVs[e.vertices[i]];
            out.meshUV[i] = e.meshUV[i];
            out.normal[i] = e.normal[i];
            out.tangent[i] = e.tangent[i];
            out.bitangent[i] = e.bitangent[i];
        }
        out.triangle = e.triangle;
        out.step = e.step;
        mSticker.push_back(out);
    }
    if (mPointTree) {
        mPointTree.reset();
        std::vector<float>().swap(mPointTreePoints);
        mPositionHashIndex.clear();
    }
}

// Drops grown triangles whose sticker UVs overlap one outside mGrownTris; grown ones are not
// compared with each other. When something goes, all its placements leave mInstances and the
// sticker is solved again from the rest.
void StickerSolver::checkExtendedTriangles()
{
    if (mGrownTris.empty())
        return;
    auto box = [](const UVTri& t) {
        float lo[2] = {9999.0f, 9999.0f}, hi[2] = {-9999.0f, -9999.0f};
        for (const vec4& uv : t.stickerUV) {
            lo[0] = std::min(lo[0], uv.x), lo[1] = std::min(lo[1], uv.y);
            hi[0] = std::max(hi[0], uv.x), hi[1] = std::max(hi[1], uv.y);
        }
        return StickerQuadTree::AABB{lo[0], lo[1], hi[0] - lo[0], hi[1] - lo[1]};
    };
    double perimeter = 0.0;
    size_t core = 0;
    for (const UVTri& t : mSticker) {
        if (mGrownTris.count((uint32_t)t.triangle))
            continue;
        for (int i = 0; i < 3; ++i) {
            const vec4 d = t.stickerUV[(i + 1) % 3] - t.stickerUV[i];
            perimeter += std::sqrt((double)d.x * d.x + (double)d.y * d.y);
        }
        ++core;
    }
    const double P = core ? perimeter / (double)core : 0.0;
    if (P < 1e-6) {
        // Collapsed core triangles give no cell size: one node holds everything.
        StickerQuadTree::sNodeMaxTriangles = 0x7FFFFFFF;
        StickerQuadTree::sNodeMaxLevel = 0;
    } else {
        // The mean perimeter P sets the tree's limits: P = 0.25 gives s = 4, so 16 boxes a node
        // and 2 levels; P = 2 gives s = 1, one box and one level. s * s is capped before the cast,
        // as it reaches 1e12 for the smallest P that comes here.
        const double s = P > 1.0 ? 1.0 : 1.0 / P;
        StickerQuadTree::sNodeMaxTriangles = (int32_t)std::min(s * s, 2147483647.0);
        StickerQuadTree::sNodeMaxLevel = (int32_t)std::sqrt(s);
    }
    // The limits are static, so they are set before the first insertion. The root covers the unit
    // square; boxes reaching out of it stay in the root.
    StickerQuadTree tree;
    for (size_t i = 0; i < mSticker.size(); ++i)
        if (!mGrownTris.count((uint32_t)mSticker[i].triangle))
            tree.insert({box(mSticker[i]), (int32_t)i});
    std::unordered_set<int32_t> folded;
    std::vector<StickerQuadTree::AABBTriangle> found;
    for (const UVTri& t : mSticker) {
        if (!mGrownTris.count((uint32_t)t.triangle))
            continue;
        found.clear();
        tree.getIntersectingAABBTriangles(found, box(t));
        for (const auto& candidate : found)
            if (t.testUVsIntersection(mSticker[(size_t)candidate.index])) {
                folded.insert(t.triangle);
                break;
            }
    }
    if (folded.empty())
        return;
    const size_t before = mInstances.size();
    mInstances.erase(std::remove_if(mInstances.begin(), mInstances.end(),
                                    [&](const UVTri& t) { return folded.count(t.triangle) > 0; }),
                     mInstances.end());
    if (mInstances.size() == before)
        return;
    // solve appends to the positions, so vertices of the dropped triangles would stay behind
    // otherwise.
    mWeldedPositions.clear();
    mWeldedUVs.clear();
    mPositionHashIndex.clear();
    solve();
}

// Finds where a sticker's frame meets the meshes and gathers what generateSticker needs, in object
// space. The frame holds its first axis in m[0..2], the third in m[8..10] and its origin in
// m[12..14]. A ray runs back along the third axis and the nearest hit wins. Without a hit
// `submesh` is not set, while uAxis is still filled in.
StickerSolver::StickerData StickerSolver::prepareGenerateSticker(const std::vector<SubMeshSceneObject*>& submeshes,
                                                                 float size, const matrix& frame)
{
    reset();
    StickerData data;
    const vec4 axis2(frame.m[8], frame.m[9], frame.m[10], 0.0f);
    // Starts a tenth of the size out along the third axis, 0.2 for size 2 and a unit axis, so a
    // frame lying on the surface still has it ahead.
    const vec4 origin =
        vec4(frame.m[12], frame.m[13], frame.m[14], 1.0f) + axis2 * (size * 0.1f);
    const vec4 direction = -axis2;
    const vec4 axis0(frame.m[0], frame.m[1], frame.m[2], 0.0f);
    // The first axis in object space, whatever was hit (the first sub-mesh's space).
    SubMeshSceneObject* best = nullptr;
    MeshEditor::TriangleIntersection bestHit;
    for (SubMeshSceneObject* submesh : submeshes) {
        const MeshEditor::TriangleIntersection hit = stickerCastSubmesh(submesh, origin, direction);
        if (hit.hit && hit.distance < bestHit.distance) {
            bestHit = hit;
            best = submesh;
        }
    }
    auto toObject = [](const SubMeshSceneObject* submesh) {
        matrix inverse;
        const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
        if (parent) {
            inverse = parent->getRenderable().transform;
            if (!inverse.invert())
                inverse = matrix();
        }
        return inverse;
    };
    const matrix inverse = toObject(best ? best : (submeshes.empty() ? nullptr : submeshes.front()));
    data.uAxis = vec4(stickerNormalise(stickerXYZ(inverse.mulVector(axis0))), 0.0f);
    if (!best)
        return data;
    data.submesh = best;
    data.hit = bestHit;
    // The hit counts triangles from the start of the sub-mesh: with firstIndex 300, hit triangle 7
    // is mesh triangle 107.
    data.triangle = best->getIndexRange().firstIndex / 3 + bestHit.triangle;
    data.scale = getInverseAverageScale(best);
    const Mesh* mesh = best->getParentMesh()->getMesh().get();
    MeshEditor::Triangle t;
    if (mesh->indexCount && mesh->vertexCount && stickerFetchTriangle(mesh, data.triangle, t)) {
        const float* w = bestHit.weights;
        data.position = stickerPosition(t, 0) * w[0] + stickerPosition(t, 1) * w[1] + stickerPosition(t, 2) * w[2];
        data.position.w = w[0] + w[1] + w[2];
    } else {
        data.position = inverse.mulPoint(origin);
    }
    return data;
}

// Takes `size` in world units and turns it into object units through data.scale. uAxis is written
// even without a hit, *hitSubmesh only with one, and hitSubmesh may be null. It uses 60 rays,
// without culling or the fold check.
void StickerSolver::generateSticker(const std::vector<SubMeshSceneObject*>& submeshes, float size, const matrix& frame,
                                    vec4& uAxis, SubMeshSceneObject** hitSubmesh)
{
    const StickerData data = prepareGenerateSticker(submeshes, size, frame);
    uAxis = data.uAxis;
    if (!data.submesh)
        return;
    if (hitSubmesh)
        *hitSubmesh = data.submesh;
    generateSticker(data.submesh, size * data.scale, data.triangle, data.position, data.uAxis, 60, false, false);
}

float StickerSolver::getInverseAverageScale(const SubMeshSceneObject* submesh)
{
    const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
    if (!parent)
        return 1.0f;
    matrix inverse = parent->getRenderable().transform;
    if (!inverse.invert())
        return 0.0001f;
    float product = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
        product *= length(vec3(inverse.m[4 * axis], inverse.m[4 * axis + 1], inverse.m[4 * axis + 2]));
    return std::max(0.0001f, std::pow(product, 0.333f));
}

// Moves a sticker frame along the surface by a world offset. `triangle`, `frame` and `texCoord`
// are written only after all checks have passed, so a failed walk leaves them as they were. It
// calls reset, so an earlier sticker of this solver is lost.
void StickerSolver::scatterSticker(const MeshSceneObject* object, const vec4& offset, uint64_t& triangle,
                                   matrix& frame, vec4& texCoord)
{
    if (!object || !object->getMesh())
        return;
    Mesh* mesh = object->getMesh().get();
    mTracer->setMesh(SmartReference<Mesh>(mesh));
    reset();
    MeshEditor::Triangle t;
    if (triangle > 0xFFFFFFFFull || !stickerFetchTriangle(mesh, (uint32_t)triangle, t))
        return;
    const vec4 p0 = stickerPosition(t, 0), p1 = stickerPosition(t, 1), p2 = stickerPosition(t, 2);
    vec3 N = cross(stickerNormalise(stickerXYZ(p1 - p0)), stickerNormalise(stickerXYZ(p2 - p0)));
    N = length(N) > 0.001f ? N / length(N) : vec3(0.0f, 1.0f, 0.0f);
    const matrix world = object->getWorldTransform();
    matrix toObject = world;
    if (!toObject.invert())
        toObject = matrix();
    // The walk runs in the mesh's own space: the world offset goes there with the start
    // (a turned or scaled object walked it the wrong way or length).
    const vec4 own = toObject.mulVector(vec4(offset.x, offset.y, offset.z, 0.0f));
    const vec3 tangential = stickerXYZ(own) - N * dot(stickerXYZ(own), N);
    const float distance = length(tangential);
    const vec4 start = toObject.mulPoint(vec4(frame.m[12], frame.m[13], frame.m[14], 1.0f));
    const SurfacePath path =
        walkRay(triangle, start, vec4(stickerNormalise(tangential), 0.0f), distance);
    if (path.points.empty())
        return;
    const SurfaceTracePoint& end = path.points.back();
    const uint32_t first = 3 * (uint32_t)end.tri;
    // Shoots from one normal's length above the end point straight back at that one triangle, to
    // get the weights for mixing its corners.
    const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersect(
        mesh, end.pos + end.normal, -end.normal, !object->getRenderable().cullBackFaces, first, 3);
    MeshEditor::Triangle landed;
    if (!hit.hit || !stickerFetchTriangle(mesh, (uint32_t)end.tri, landed))
        return;
    float mixed[14] = {};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 14; ++k)
            mixed[k] += hit.weights[c] * landed.corners[c].values[k];
    auto setColumn = [&](int column, float x, float y, float z, float w) {
        frame.m[4 * column] = x, frame.m[4 * column + 1] = y, frame.m[4 * column + 2] = z, frame.m[4 * column + 3] = w;
    };
    // Tangent, bitangent, normal and position become the frame's columns, the layout
    // prepareGenerateSticker reads: u axis first, projection axis third.
    setColumn(0, mixed[8], mixed[9], mixed[10], 0.0f);
    setColumn(1, mixed[11], mixed[12], mixed[13], 0.0f);
    setColumn(2, mixed[5], mixed[6], mixed[7], 0.0f);
    setColumn(3, end.pos.x, end.pos.y, end.pos.z, frame.m[15]);
    texCoord.x = mixed[3];
    texCoord.y = mixed[4];
    triangle = end.tri;
    frame = world.mul44(frame);
}

// Keeps the triangles that belong to the given sub-meshes. Sticker and ranges are both sorted by
// triangle, so one sweep over both is enough, and a triangle comes out once even when ranges
// overlap.
std::vector<UVTri> StickerSolver::getStickerCulledToSubmeshes(const std::vector<SubMeshSceneObject*>& submeshes) const
{
    std::vector<UVTri> out;
    if (submeshes.empty() || mSticker.empty())
        return out;
    // A sub-mesh's triangles, first to last.
    struct Range {
        uint32_t first = 0, last = 0;
    };
    // Ranges in the order of their first triangle, as the sticker's triangles come.
    struct RangeSort {
        bool operator()(const Range& a, const Range& b) const { return a.first < b.first; }
    };
    std::vector<Range> ranges;
    for (const SubMeshSceneObject* submesh : submeshes) {
        const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
        // Triangle numbers only mean something within one mesh, so sub-meshes of another mesh than
        // the tracer's are passed over.
        if (!parent || !parent->getMesh() || parent->getMesh().get() != mTracer->getMesh().get())
            continue;
        const SubMeshIndexRange& r = submesh->getIndexRange();
        if (r.indexCount == 0)
            continue;
        // Both ends are included: firstIndex 30 with 12 indices gives triangles 10 to 13.
        ranges.push_back({r.firstIndex / 3, (r.firstIndex + r.indexCount - 1) / 3});
    }
    std::sort(ranges.begin(), ranges.end(), RangeSort());
    size_t r = 0;
    for (const UVTri& t : mSticker) {
        while (r < ranges.size() && ranges[r].last < (uint32_t)t.triangle)
            ++r;
        if (r == ranges.size())
            break;
        if ((uint32_t)t.triangle >= ranges[r].first)
            out.push_back(t);
    }
    return out;
}

}  // namespace qorv
