// Queries of MeshEditor: triangle and vertex records, ray and UV casts, point
// resolution, and the cached triangle tree.

#include "geometry/MeshEditor.h"

#include "geometry/GeomUtil.h"
#include "geometry/MeshTree.h"

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

bool slotAtLeast(const Mesh& mesh, uint32_t slot, uint32_t components)
{
    return mesh.attribs[slot] && mesh.attribComponents[slot] >= components;
}

// Checks nothing itself: the slot must exist and v must be below vertexCount before this is
// called.
const float* valueOf(const Mesh& mesh, uint32_t slot, uint32_t v)
{
    return mesh.attribs[slot] + (uint64_t)v * mesh.attribComponents[slot];
}

// Index positions [first, end) of a range clamped to the array; a triangle
// starting at p is read only when p + 3 <= index count.
uint64_t rangeEnd(const Mesh& mesh, uint32_t first, uint32_t count)
{
    // The sum is taken in 64 bits so a huge count cannot wrap: first 3 with count 0xFFFFFFFF gives
    // 4294967298, not 2, and is then cut to the index count.
    const uint64_t end = (uint64_t)first + count;
    return end < mesh.indexCount ? end : mesh.indexCount;
}

// The Part's weight formula on one triangle; false when the ray misses it.
bool intersectTriangle(const vec3& p0, const vec3& p1, const vec3& p2, const vec3& o, const vec3& d, bool twoSided,
                       float best, float& t, float* weights)
{
    const vec3 e1 = p1 - p0, e2 = p2 - p0;
    const vec3 N = cross(e1, e2);
    const float D = dot(N, d);
    // D is negative when the ray runs against cross(e1, e2), the side a one-sided query sees. A
    // zero D, from a parallel ray or a triangle without area, must leave here because the next
    // step divides by it.
    if (!(D < 0.0f || (twoSided && D != 0.0f)))
        return false;
    t = -dot(N, o - p0) / D;
    // The strict comparison keeps the earlier triangle at equal distances. As a negation, the test
    // also turns away a NaN t.
    if (!(t >= 0.0f && t < best))
        return false;
    const vec3 h = o + d * t - p0;
    // n2 is perpendicular to e2 and n1 to e1. With h = b1 * e1 + b2 * e2, the dot product with n2
    // leaves only the b1 term, and that with n1 only the b2 term.
    const vec3 n2 = cross(N, e2), n1 = cross(N, e1);
    const float b1 = dot(h, n2) / dot(e1, n2);
    const float b2 = dot(h, n1) / dot(e2, n1);
    const float b0 = 1.0f - b1 - b2;
    // Zero weights pass, so a point on a shared edge belongs to both triangles. On failure t may
    // already be overwritten, and callers must not use it.
    if (!(b1 >= 0.0f && b2 >= 0.0f && b0 >= 0.0f))
        return false;
    weights[0] = b0;
    weights[1] = b1;
    weights[2] = b2;
    return true;
}

} // namespace

// Hands out pointers into the mesh's own arrays, not copies. An output array may be null to skip
// that attribute. A missing attribute or an out-of-range vertex gives null entries but still
// returns true, so the caller must test each pointer.
bool MeshEditor::getTriangle(const Mesh* mesh, uint32_t triangle, const float* positions[3],
                             const float* texCoords[3], const float* normals[3], const float* tangents[3],
                             const float* bitangents[3])
{
    if (!mesh || 3ull * triangle + 3 > mesh->indexCount)
        return false;
    struct Output {
        const float** out;
        uint32_t slot;
    };
    const Output outputs[5] = {{positions, 0},
                               {texCoords, Mesh::AttribTexCoord},
                               {normals, Mesh::AttribNormal},
                               {tangents, Mesh::AttribTangent},
                               {bitangents, Mesh::AttribBitangent}};
    for (const Output& o : outputs) {
        if (!o.out)
            continue;
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = mesh->indices[3ull * triangle + k];
            o.out[k] = mesh->attribs[o.slot] && v < mesh->vertexCount ? valueOf(*mesh, o.slot, v) : nullptr;
        }
    }
    return true;
}

namespace {

bool hasRecordSlots(const Mesh& mesh)
{
    return slotAtLeast(mesh, 0, 3) && slotAtLeast(mesh, Mesh::AttribTexCoord, 2) &&
           slotAtLeast(mesh, Mesh::AttribNormal, 3) && slotAtLeast(mesh, Mesh::AttribTangent, 3) &&
           slotAtLeast(mesh, Mesh::AttribBitangent, 3);
}

// Packs 14 floats: position at 0, texture coordinates at 3, normal at 5, tangent at 8, bitangent
// at 11. It reads all five slots unchecked, so hasRecordSlots must have passed.
void fillRecord(const Mesh& mesh, uint32_t v, MeshEditor::Vertex& out)
{
    std::memcpy(out.values, valueOf(mesh, 0, v), 12);
    std::memcpy(out.values + 3, valueOf(mesh, Mesh::AttribTexCoord, v), 8);
    std::memcpy(out.values + 5, valueOf(mesh, Mesh::AttribNormal, v), 12);
    std::memcpy(out.values + 8, valueOf(mesh, Mesh::AttribTangent, v), 12);
    std::memcpy(out.values + 11, valueOf(mesh, Mesh::AttribBitangent, v), 12);
}

} // namespace

// Unlike the pointer overload, this copies the data and fails if an attribute is missing or a
// corner is out of range. A bad later corner leaves the earlier ones already written to out.
bool MeshEditor::getTriangle(const Mesh* mesh, uint32_t triangle, Triangle& out)
{
    if (!mesh || !hasRecordSlots(*mesh) || 3ull * triangle + 3 > mesh->indexCount)
        return false;
    for (int k = 0; k < 3; ++k) {
        const uint32_t v = mesh->indices[3ull * triangle + k];
        if (v >= mesh->vertexCount)
            return false;
        fillRecord(*mesh, v, out.corners[k]);
    }
    return true;
}

bool MeshEditor::getVertex(const Mesh* mesh, uint32_t vertex, Vertex& out)
{
    if (!mesh || vertex >= mesh->vertexCount || !hasRecordSlots(*mesh))
        return false;
    fillRecord(*mesh, vertex, out);
    return true;
}

// Keeps the nearest hit of the range. The direction is not normalised, so distances are multiples
// of its length. Triangles naming an out-of-range vertex are skipped but still count in the
// numbering.
MeshEditor::TriangleIntersection MeshEditor::rayIntersect(const Mesh* mesh, const vec4& origin,
                                                          const vec4& direction, bool twoSided, uint32_t firstIndex,
                                                          uint32_t indexCount)
{
    TriangleIntersection result;
    if (!mesh || !mesh->indices || !slotAtLeast(*mesh, 0, 3))
        return result;
    const uint64_t end = rangeEnd(*mesh, firstIndex, indexCount);
    const vec3 o(origin.x, origin.y, origin.z), d(direction.x, direction.y, direction.z);
    // Only the start has to lie inside the range: with 6 indices, first 0 and count 4 also test
    // the triangle at 3, which reaches position 5.
    for (uint64_t start = firstIndex; start < end && start + 3 <= mesh->indexCount; start += 3) {
        const uint32_t* c = mesh->indices + start;
        if (c[0] >= mesh->vertexCount || c[1] >= mesh->vertexCount || c[2] >= mesh->vertexCount)
            continue;
        const float* a = valueOf(*mesh, 0, c[0]);
        const float* b = valueOf(*mesh, 0, c[1]);
        const float* e = valueOf(*mesh, 0, c[2]);
        float t, weights[3];
        if (!intersectTriangle({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {e[0], e[1], e[2]}, o, d, twoSided,
                               result.distance, t, weights))
            continue;
        result.hit = true;
        result.distance = t;
        std::memcpy(result.weights, weights, sizeof weights);
        result.triangle = (uint32_t)((start - firstIndex) / 3);
    }
    return result;
}

// The tree only narrows the choice; rayIntersect decides each candidate, so weights and distances
// come from the same arithmetic as the plain loop. The mesh is not const because getMeshTree may
// store a new tree in it.
MeshEditor::TriangleIntersection MeshEditor::rayIntersectWithTree(Mesh* mesh, const vec4& origin,
                                                                  const vec4& direction, bool twoSided,
                                                                  uint32_t firstIndex, uint32_t indexCount)
{
    TriangleIntersection result;
    MeshTree* tree = getMeshTree(mesh);
    if (!tree)
        return result;
    MeshTree::TriangleSet candidates;
    tree->checkRay(origin, direction, candidates);
    const uint64_t end = (uint64_t)firstIndex + indexCount;
    for (uint32_t g : candidates) {
        const uint64_t start = 3ull * g;
        if (start < firstIndex || start >= end)
            continue;
        const TriangleIntersection one = rayIntersect(mesh, origin, direction, twoSided, (uint32_t)start, 3);
        if (one.hit && one.distance < result.distance) {
            result.hit = true;
            result.distance = one.distance;
            std::memcpy(result.weights, one.weights, sizeof result.weights);
            // Tree numbers count from the start of the mesh, the result from the start of the
            // range: triangle 5 with firstIndex 6 is reported as 3.
            result.triangle = g - firstIndex / 3;
        }
    }
    return result;
}

// Solves for the same weights as intersectTriangle, but in the UV plane, and reports every
// triangle covering the point, in index order. Only x and y of the point are used.
Array<MeshEditor::TriangleIntersection> MeshEditor::uvCast(const SmartReference<Mesh>& meshRef, const vec4& point,
                                                           uint32_t firstIndex, uint32_t indexCount)
{
    Array<TriangleIntersection> hits;
    if (!meshRef || !meshRef->indices || !slotAtLeast(*meshRef, Mesh::AttribTexCoord, 2))
        return hits;
    const Mesh& mesh = *meshRef;
    const uint64_t end = rangeEnd(mesh, firstIndex, indexCount);
    const vec3 p(point.x, point.y, 0.0f);
    for (uint64_t start = firstIndex; start < end && start + 3 <= mesh.indexCount; start += 3) {
        const uint32_t* c = mesh.indices + start;
        if (c[0] >= mesh.vertexCount || c[1] >= mesh.vertexCount || c[2] >= mesh.vertexCount)
            continue;
        const float* a = valueOf(mesh, Mesh::AttribTexCoord, c[0]);
        const float* b = valueOf(mesh, Mesh::AttribTexCoord, c[1]);
        const float* e = valueOf(mesh, Mesh::AttribTexCoord, c[2]);
        const vec3 q0(a[0], a[1], 0), e1 = vec3(b[0], b[1], 0) - q0, e2 = vec3(e[0], e[1], 0) - q0;
        const vec3 N = cross(e1, e2), h = p - q0;
        const vec3 n2 = cross(N, e2), n1 = cross(N, e1);
        const float b1 = dot(h, n2) / dot(e1, n2);
        const float b2 = dot(h, n1) / dot(e2, n1);
        const float b0 = 1.0f - b1 - b2;
        // Either winding is accepted, as reversing N flips the sign of both halves of each
        // quotient. If N is zero the quotients are 0 / 0, and the NaN fails this test.
        if (!(b1 >= 0.0f && b2 >= 0.0f && b0 >= 0.0f))
            continue;
        TriangleIntersection hit;
        hit.hit = true;
        hit.distance = 0.001f;
        hit.weights[0] = b0;
        hit.weights[1] = b1;
        hit.weights[2] = b2;
        hit.triangle = (uint32_t)((start - firstIndex) / 3);
        hits.push_back(hit);
    }
    return hits;
}

// Gathers all hits, then returns the first in index order, or a default result when there are
// none.
MeshEditor::TriangleIntersection MeshEditor::uvCastSingle(const SmartReference<Mesh>& mesh, const vec4& point,
                                                          uint32_t firstIndex, uint32_t indexCount)
{
    Array<TriangleIntersection> hits = uvCast(mesh, point, firstIndex, indexCount);
    return hits.empty() ? TriangleIntersection() : hits[0];
}

// Triangles are numbered over the whole mesh, and both outputs are written only on success. The
// mesh needs all five record attributes, since getTriangle otherwise rejects each candidate.
bool MeshEditor::resolvePointToMesh(Mesh* mesh, const vec4& point, float maximumDistance, uint32_t& triangle,
                                    vec4& barycentric)
{
    MeshTree* tree = getMeshTree(mesh);
    if (!tree)
        return false;
    MeshTree::TriangleSet candidates;
    tree->containsPoint(vec3(point.x, point.y, point.z), maximumDistance, candidates);
    float best = maximumDistance;
    bool found = false;
    uint32_t bestTriangle = 0;
    vec4 bestCoordinates;
    for (uint32_t g : candidates) {
        Triangle record;
        if (!getTriangle(mesh, g, record))
            continue;
        vec4 corners[3];
        for (int k = 0; k < 3; ++k)
            corners[k] = vec4(record.corners[k].values[0], record.corners[k].values[1], record.corners[k].values[2],
                              1.0f);
        vec4 coordinates(0, 0, 0, 0);
        const float distance =
            GeomUtil::getPointTriDistance(point, corners[0], corners[1], corners[2], coordinates, best);
        // best starts at the limit and the comparison is strict, so a triangle exactly
        // maximumDistance away does not count.
        if (distance < best && !std::isnan(coordinates.x) && !std::isnan(coordinates.y) &&
            !std::isnan(coordinates.z)) {
            best = distance;
            bestTriangle = g;
            bestCoordinates = coordinates;
            found = true;
        }
    }
    if (!found)
        return false;
    triangle = bestTriangle;
    barycentric = bestCoordinates;
    return true;
}

// The mesh keeps the tree. A caller must not hold the pointer past a change of the mesh's token,
// as the next call then deletes it.
MeshTree* MeshEditor::getMeshTree(Mesh* mesh)
{
    if (!mesh)
        return nullptr;
    if (mesh->meshTree && mesh->meshTree->meshToken == mesh->token)
        return mesh->meshTree;
    // For 36,000 vertices, ln(12,000) / 2.0794415 is about 4.5, truncated to 4, so the depth is 6.
    // Small meshes get 4, even with no vertices, where the logarithm is minus infinity. The cap of
    // 10 limits the depth to 12.
    const float d = std::trunc(std::log((float)mesh->vertexCount / 3.0f) / 2.0794415f);
    int32_t depth = d < 3.0f || d != d ? 2 : (int32_t)std::min(d, 10.0f);
    depth += 2;
    delete mesh->meshTree;
    mesh->meshTree = new MeshTree(mesh, depth);
    return mesh->meshTree;
}

} // namespace qorv
