/*
 * Builds, measures and rewrites triangle meshes on the CPU. Measuring functions only read the
 * mesh, in-place edits change its attribute slots, and topology rewrites return a new mesh. The
 * rewrites build on each other: splitMirroredTangents first explodes the mesh so that each corner
 * owns a vertex, redirects some corners to new vertices, and welds the result. Normals and bake
 * directions can be shared across seams through a fused index map, which sends vertices to a
 * common representative. The in-place edits shown here do not renew the mesh token, so callers
 * that keep derived tables must do that themselves.
 */
#include "geometry/MeshEditor.h"

#include "core/HashTable.h"
#include "core/Log.h"
#include "core/Serializer.h"

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

using VertexHashTable = HashTable<unsigned int, HashTableKeyInt, 16384u, 64u>;

// Steps by the slot's own component count, so wider vertices work too. The slot must exist with at
// least 3 components; callers check this with editorHasSlot.
vec3 readVec3(const Mesh& mesh, uint32_t slot, uint32_t v)
{
    const float* p = mesh.attribs[slot] + (uint64_t)v * mesh.attribComponents[slot];
    return {p[0], p[1], p[2]};
}

void writeVec3(Mesh& mesh, uint32_t slot, uint32_t v, const vec3& value)
{
    float* p = mesh.attribs[slot] + (uint64_t)v * mesh.attribComponents[slot];
    p[0] = value.x;
    p[1] = value.y;
    p[2] = value.z;
}

// Normalising a zero-length vector leaves it unchanged.
vec3 normalized(const vec3& v)
{
    const float l = length(v);
    return l != 0.0f ? v / l : v;
}

bool editorHasSlot(const Mesh& mesh, uint32_t slot, uint32_t minimumComponents)
{
    return mesh.attribs[slot] && mesh.attribComponents[slot] >= minimumComponents;
}

// Chains the hash through the slots in ascending order, passing each result on as the start value
// of the next. A set bit s in ignoreMask leaves slot s out: mask 4 skips slot 2. No tolerance is
// applied, so values that are merely close are not treated as equal.
uint64_t hashVertex(const Mesh& mesh, uint32_t v, uint32_t ignoreMask, uint64_t hash = Serializer::kHashBase)
{
    for (uint32_t s = 0; s < Mesh::kAttribSlots; ++s) {
        if (!mesh.attribs[s] || (ignoreMask >> s) & 1)
            continue;
        const uint32_t c = mesh.attribComponents[s];
        hash = Serializer::hash64(mesh.attribs[s] + (uint64_t)v * c, 4ull * c, hash);
    }
    return hash;
}

// A new mesh of `vertexCount` vertices with `source`'s other counts, dynamic
// flag and polygon groups.
SmartReference<Mesh> meshLike(const Mesh& source, uint32_t vertexCount)
{
    // The polygon groups refer to positions in the index list, so a caller may change which
    // vertices are used but must keep the triangles in their order.
    MeshDesc desc = source.desc();
    desc.vertexCount = vertexCount;
    SmartReference<Mesh> mesh = new Mesh(desc);
    mesh->polyGroups = source.polyGroups;
    return mesh;
}

void copyVertex(const Mesh& from, uint32_t source, Mesh& to, uint32_t target, uint32_t slot, float sign = 1.0f)
{
    // The component count comes from the source, so the target slot must already be allocated with
    // the same count.
    const uint32_t c = from.attribComponents[slot];
    const float* in = from.attribs[slot] + (uint64_t)source * c;
    float* out = to.attribs[slot] + (uint64_t)target * c;
    for (uint32_t k = 0; k < c; ++k)
        out[k] = sign * in[k];
}

// The interior angle at the corner of the triangle that equals `point`
// exactly (the third corner when neither of the first two does).
float angleWeight(const vec3* corners, const vec3& point)
{
    int at = 2;
    if (corners[0] == point)
        at = 0;
    else if (corners[1] == point)
        at = 1;
    vec3 a = corners[(at + 1) % 3] - corners[at];
    vec3 b = corners[(at + 2) % 3] - corners[at];
    a = normalized(a);
    b = normalized(b);
    float d = dot(a, b);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN. An edge of zero length stays a zero vector, gives a dot product of 0 and so counts as a
    // right angle.
    d = d < -1.0f ? -1.0f : d > 1.0f ? 1.0f : d;
    return std::acos(d);
}

} // namespace

// Starts an empty list for each vertex, with -1 as the end mark. The reserve of 6 entries per
// vertex matches the average on a closed triangle mesh; it is no limit, since entries can grow.
void VertexToTriangleMap::alloc(uint32_t vertexCount)
{
    heads.clear();
    heads.resize(vertexCount);
    for (int32_t& h : heads)
        h = -1;
    entries.clear();
    entries.reserve(6ull * vertexCount);
}

// Puts the triangle at the front of the vertex's list, which is linked through indices into
// entries. Inserting triangles 4 and then 9 at vertex 2 of an empty map stores {4, -1} and {9, 0}
// and sets heads[2] to 1, so a walk meets 9 first. A vertex outside the map is ignored.
void VertexToTriangleMap::insert(uint32_t vertex, uint32_t triangle)
{
    if (vertex >= heads.size())
        return;
    entries.push_back(Entry{triangle, heads[vertex]});
    heads[vertex] = (int32_t)entries.size() - 1;
}

// ---- creation and bounds ----

SmartReference<Mesh> MeshEditor::createPlane(float size, bool wireframe)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 4, wireframe ? 8u : 0u, false});
    const float h = size / 2;
    const float positions[12] = {-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions, sizeof positions);
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof uvs);
    const float tangent[3] = {1, 0, 0}, bitangent[3] = {0, 0, 1}, normal[3] = {0, 1, 0};
    mesh->allocAttrib(Mesh::AttribTangent, 3, tangent);
    mesh->allocAttrib(Mesh::AttribBitangent, 3, bitangent);
    mesh->allocAttrib(Mesh::AttribNormal, 3, normal);
    // Both triangles are wound so that their cross product points to +y, like the stored normal.
    // For the first one, (2h, 0, 2h) x (2h, 0, 0) gives (0, 4h², 0).
    const uint32_t triangles[6] = {0, 2, 1, 0, 3, 2};
    std::memcpy(mesh->indices, triangles, sizeof triangles);
    if (wireframe) {
        // Only the four sides are drawn; the diagonal shared by the two triangles is left out.
        const uint32_t lines[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        std::memcpy(mesh->wireframeIndices, lines, sizeof lines);
    }
    return mesh;
}

bool MeshEditor::computeBounds(const SmartReference<Mesh>& meshRef, float* minimum, float* maximum)
{
    // Exactly 3 components are required because the loop below steps through the positions with a
    // fixed stride of 3.
    if (!meshRef || meshRef->vertexCount == 0 || !meshRef->attribs[0] || meshRef->attribComponents[0] != 3)
        return false;
    const Mesh& mesh = *meshRef;
    for (int a = 0; a < 3; ++a) {
        minimum[a] = INFINITY;
        maximum[a] = -INFINITY;
    }
    auto grow = [&](uint32_t v) {
        const float* p = mesh.attribs[0] + 3ull * v;
        for (int a = 0; a < 3; ++a) {
            // Comparisons with NaN are false, so a NaN coordinate leaves the bounds as they are.
            minimum[a] = p[a] < minimum[a] ? p[a] : minimum[a];
            maximum[a] = p[a] > maximum[a] ? p[a] : maximum[a];
        }
    };
    // With indices present, only vertices that a triangle uses count, so stray unused vertices do
    // not widen the box.
    if (mesh.indexCount && mesh.indices) {
        for (uint32_t i = 0; i < mesh.indexCount; ++i)
            if (mesh.indices[i] < mesh.vertexCount)
                grow(mesh.indices[i]);
    } else {
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            grow(v);
    }
    return true;
}

// Writes the bounds even when it returns false, provided the mesh has vertices and UVs. In an
// indexed mesh a vertex is sampled once for each corner using it, so the share of outliers is
// measured over corners rather than vertices.
bool MeshEditor::computeUVBounds(const SmartReference<Mesh>& meshRef, float* minimum, float* maximum)
{
    if (!meshRef || meshRef->vertexCount == 0 || !editorHasSlot(*meshRef, Mesh::AttribTexCoord, 2))
        return false;
    const Mesh& mesh = *meshRef;
    const uint32_t stride = mesh.attribComponents[Mesh::AttribTexCoord];
    const float* uv = mesh.attribs[Mesh::AttribTexCoord];
    minimum[0] = minimum[1] = INFINITY;
    maximum[0] = maximum[1] = -INFINITY;
    minimum[2] = maximum[2] = 0.0f;
    uint64_t samples = 0, outliers = 0;
    auto sample = [&](uint32_t v) {
        if (v >= mesh.vertexCount)
            return;
        const float u = uv[(uint64_t)v * stride], w = uv[(uint64_t)v * stride + 1];
        ++samples;
        // A UV more than 100 units from the origin (100² = 10000) is counted but kept out of the
        // bounds, so a few broken values cannot blow up the box.
        if (u * u + w * w > 10000.0f) {
            ++outliers;
            return;
        }
        minimum[0] = u < minimum[0] ? u : minimum[0];
        minimum[1] = w < minimum[1] ? w : minimum[1];
        maximum[0] = u > maximum[0] ? u : maximum[0];
        maximum[1] = w > maximum[1] ? w : maximum[1];
    };
    if (mesh.indexCount && mesh.indices) {
        for (uint32_t i = 0; i < mesh.indexCount; ++i)
            sample(mesh.indices[i]);
    } else {
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            sample(v);
    }
    // One outlier in 20 samples passes with 0.05, while one in 10 reaches the limit and fails.
    return samples > 0 && (double)outliers / (double)samples < 0.1;
}

// Divides the summed UV area by the summed surface area, so doubling the size of a mesh quarters
// the result. A mesh without vertices, positions or UVs gives -1 and leaves maximumStretch
// unwritten.
double MeshEditor::computeTexelDensity(const SmartReference<Mesh>& meshRef, double* maximumStretch)
{
    if (!meshRef || meshRef->vertexCount == 0 || !editorHasSlot(*meshRef, 0, 3) ||
        !editorHasSlot(*meshRef, Mesh::AttribTexCoord, 2))
        return -1.0;
    const Mesh& mesh = *meshRef;
    if (maximumStretch)
        *maximumStretch = 0.0;
    const uint32_t uvStride = mesh.attribComponents[Mesh::AttribTexCoord];
    auto uvOf = [&](uint32_t v) {
        const float* p = mesh.attribs[Mesh::AttribTexCoord] + (uint64_t)v * uvStride;
        return vec3(p[0], p[1], 0.0f);
    };
    const uint32_t triangles = mesh.indexCount / 3;
    double sumArea = 0.0, sumUV = 0.0;
    double edgeSum = 0.0;
    uint64_t edgeCount = 0;
    double averageEdge = 0.0;
    // The largest edge ratio needs the average edge length first, hence the second walk. The area
    // sums then run twice as well, which cancels in the quotient.
    const int walks = maximumStretch ? 2 : 1;
    for (int walk = 0; walk < walks; ++walk) {
        for (uint32_t t = 0; t < triangles; ++t) {
            const uint32_t* c = mesh.indices + 3ull * t;
            if (c[0] >= mesh.vertexCount || c[1] >= mesh.vertexCount || c[2] >= mesh.vertexCount)
                continue;
            const vec3 p[3] = {readVec3(mesh, 0, c[0]), readVec3(mesh, 0, c[1]), readVec3(mesh, 0, c[2])};
            const vec3 q[3] = {uvOf(c[0]), uvOf(c[1]), uvOf(c[2])};
            // The cross product has twice the triangle's area. The UV side carries the same
            // factor, so it drops out of the ratio.
            const float A = length(cross(p[0] - p[2], p[1] - p[2]));
            const float a = length(cross(q[0] - q[2], q[1] - q[2]));
            // A triangle without UV area is left out of both sums; its surface would otherwise
            // lower the density of the textured part.
            if (a > 1e-10f) {
                sumArea += A;
                sumUV += a;
            }
            if (!maximumStretch)
                continue;
            for (int k = 0; k < 3; ++k) {
                // Edges shorter than half the average are skipped in the second walk, as tiny
                // lengths in the divisor would dominate the maximum. With edges of 1, 1 and 0.1
                // the average is 0.7, the cut-off is 0.35, and the short edge is ignored.
                const float edge = length(p[(k + 1) % 3] - p[k]);
                if (walk == 0) {
                    edgeSum += edge;
                    ++edgeCount;
                } else if (edge >= 0.5 * averageEdge && edge > 0.0f) {
                    const double ratio = length(q[(k + 1) % 3] - q[k]) / edge;
                    if (ratio > *maximumStretch)
                        *maximumStretch = ratio;
                }
            }
        }
        if (walk == 0)
            averageEdge = edgeCount ? edgeSum / (double)edgeCount : 0.0;
    }
    // Catches meshes where no triangle has both UV area and surface, which would otherwise divide
    // by zero or nearly so.
    if (sumArea <= 1e-7)
        return 0.0;
    return (double)(float)(sumUV / sumArea);
}

// ---- in-place edits ----

bool MeshEditor::scale(const SmartReference<Mesh>& mesh, float factor)
{
    return scale(mesh, factor, factor, factor);
}

// Returns false when nothing was to be done, either for lack of a mesh or because all factors are
// 1. True does not promise that positions existed.
bool MeshEditor::scale(const SmartReference<Mesh>& meshRef, float x, float y, float z)
{
    if (!meshRef || (x == 1.0f && y == 1.0f && z == 1.0f))
        return false;
    Mesh& mesh = *meshRef;
    if (editorHasSlot(mesh, 0, 3)) {
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const vec3 p = readVec3(mesh, 0, v);
            writeVec3(mesh, 0, v, {p.x * x, p.y * y, p.z * z});
        }
        // The slot's chunk key is cleared together with the change to its values, as in the other
        // in-place edits that set it.
        mesh.attribChunkKeys[0] = 0;
    }
    if (!(x == y && y == z)) {
        // A factor of 0 gets an inverse of 0 instead of infinity, so flattening an axis removes
        // that component from the directions and brings in no NaN.
        const vec3 inverse(x != 0.0f ? 1.0f / x : 0.0f, y != 0.0f ? 1.0f / y : 0.0f, z != 0.0f ? 1.0f / z : 0.0f);
        for (uint32_t slot : {Mesh::AttribTangent, Mesh::AttribBitangent, Mesh::AttribNormal}) {
            if (!editorHasSlot(mesh, slot, 3))
                continue;
            for (uint32_t v = 0; v < mesh.vertexCount; ++v)
                writeVec3(mesh, slot, v, normalized(readVec3(mesh, slot, v) * inverse));
            mesh.attribChunkKeys[slot] = 0;
        }
    }
    return true;
}

bool MeshEditor::flipTexCoords(const SmartReference<Mesh>& meshRef, bool flipU, bool flipV)
{
    if (!meshRef)
        return false;
    Mesh& mesh = *meshRef;
    // The key is cleared even if the mesh turns out to have no usable UVs and the call returns
    // false.
    mesh.attribChunkKeys[Mesh::AttribTexCoord] = 0;
    if (!editorHasSlot(mesh, Mesh::AttribTexCoord, 2))
        return false;
    const uint32_t stride = mesh.attribComponents[Mesh::AttribTexCoord];
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        float* uv = mesh.attribs[Mesh::AttribTexCoord] + (uint64_t)v * stride;
        // Mirrors within the unit square: 0.25 becomes 0.75, and a tiled coordinate such as 1.25
        // becomes -0.25.
        if (flipU)
            uv[0] = 1.0f - uv[0];
        if (flipV)
            uv[1] = 1.0f - uv[1];
    }
    return true;
}

// Averages the unit normals of the triangles at each vertex, so a small triangle weighs as much as
// a large one. Vertices are not merged by position; where a seam duplicates them, each copy sees
// only its own triangles and the edge stays hard.
bool MeshEditor::generateNormals(const SmartReference<Mesh>& meshRef)
{
    if (!meshRef || !editorHasSlot(*meshRef, 0, 3))
        return false;
    Mesh& mesh = *meshRef;
    float* normals = mesh.allocAttrib(Mesh::AttribNormal, 3);
    // Getting no storage is a success only for a mesh without vertices, where there is nothing to
    // fill.
    if (!normals)
        return mesh.vertexCount == 0;
    // The slot is used as an accumulator below, so it has to start at zero whatever it held
    // before.
    std::memset(normals, 0, 12ull * mesh.vertexCount);
    for (uint32_t t = 0; t < mesh.indexCount / 3; ++t) {
        const uint32_t* c = mesh.indices + 3ull * t;
        if (c[0] >= mesh.vertexCount || c[1] >= mesh.vertexCount || c[2] >= mesh.vertexCount)
            continue;
        const vec3 p0 = readVec3(mesh, 0, c[0]), p1 = readVec3(mesh, 0, c[1]), p2 = readVec3(mesh, 0, c[2]);
        const vec3 n = normalized(cross(p1 - p0, p2 - p0));
        for (int k = 0; k < 3; ++k)
            writeVec3(mesh, Mesh::AttribNormal, c[k], readVec3(mesh, Mesh::AttribNormal, c[k]) + n);
    }
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const vec3 sum = readVec3(mesh, Mesh::AttribNormal, v);
        const float l = length(sum);
        // Unused vertices, and those whose normals cancel out, get +y so that no zero normal is
        // left behind.
        writeVec3(mesh, Mesh::AttribNormal, v, l != 0.0f ? sum / l : vec3(0, 1, 0));
    }
    return true;
}

// Smooths normals across seams by summing them at each vertex's fused representative and then
// handing the result to all vertices that share it. The normal slot must already exist, since
// nothing is allocated here. The fused map is kept in the mesh's extras and reused if it is not
// empty, so it has to match the current vertices; a map of another size stops the call before
// normals are touched.
bool MeshEditor::generateFusedNormals(const SmartReference<Mesh>& meshRef)
{
    if (!meshRef || !editorHasSlot(*meshRef, 0, 3) || !editorHasSlot(*meshRef, Mesh::AttribNormal, 3))
        return false;
    Mesh& mesh = *meshRef;
    if (mesh.extras.fusedIndexMap.empty())
        generateFusedIndexMap(&mesh, mesh.extras.fusedIndexMap, false);
    const Array<uint32_t>& fused = mesh.extras.fusedIndexMap;
    if (fused.size() != mesh.vertexCount) {
        Log::warn("fusedIndexMap.size() %i != numVertices %i", (int)fused.size(), (int)mesh.vertexCount);
        return false;
    }
    mesh.attribChunkKeys[Mesh::AttribNormal] = 0;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        writeVec3(mesh, Mesh::AttribNormal, v, {0, 0, 0});
    auto P = [&](uint32_t v) { return readVec3(mesh, 0, v); };
    auto add = [&](uint32_t v, const vec3& n) {
        const uint32_t r = fused[v];
        writeVec3(mesh, Mesh::AttribNormal, r, readVec3(mesh, Mesh::AttribNormal, r) + n);
    };
    const uint32_t triangles = mesh.indexCount / 3;
    uint64_t group = 0;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t* t0 = mesh.indices + 3ull * t;
        // Moves on to the first group that does not start before triangle t. This single forward
        // pass relies on the groups being ordered by firstIndex.
        while (group < mesh.polyGroups.size() && mesh.polyGroups[group].firstIndex / 3 < t)
            ++group;
        const bool starts = group < mesh.polyGroups.size() && mesh.polyGroups[group].firstIndex / 3 == t;
        const uint32_t count = starts ? mesh.polyGroups[group].triangleCount : 1;
        if (starts)
            ++group;
        if (count == 2 && t + 1 < triangles) {
            // A quad split in two: the cross product of its diagonals.
            const uint32_t* t1 = t0 + 3;
            // The quad's corners are t0[0], t0[1], t0[2] and t1[2]. For the square (0,0), (1,0),
            // (1,1), (0,1) the diagonals are (-1,-1) and (1,-1), whose cross product is +2 along
            // z, the same side as the single-triangle formula below. Each corner gets the normal
            // once; adding per triangle would count it twice at the two corners on the split.
            const vec3 n = normalized(cross(P(t0[0]) - P(t0[2]), P(t0[1]) - P(t1[2])));
            add(t0[0], n);
            add(t0[1], n);
            add(t0[2], n);
            add(t1[2], n);
            // The quad's second triangle is already covered, so the walk steps over it.
            ++t;
        } else if (count == 1 || count == 2) {
            const vec3 n = normalized(cross(P(t0[0]) - P(t0[1]), P(t0[1]) - P(t0[2])));
            for (int k = 0; k < 3; ++k)
                add(t0[k], n);
        }
        // Groups of another size add nothing for their first triangle; the
        // rest of the group is walked as single triangles.
    }
    // Writing in place is fine here in any order: a representative is either still the raw sum or
    // already normalised, and normalising it again does not change its direction.
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        writeVec3(mesh, Mesh::AttribNormal, v, normalized(readVec3(mesh, Mesh::AttribNormal, fused[v])));
    return true;
}

// Finds for each vertex a direction that faces all the surfaces around its position as well as it
// can. It starts from the angle-weighted average of their normals and bends it towards those it
// faces too little. Vertices sharing a position gather the same triangles through the fused map,
// so the directions do not split at seams.
bool MeshEditor::generateBakeVectors(const SmartReference<Mesh>& meshRef)
{
    if (!meshRef || !editorHasSlot(*meshRef, 0, 3))
        return false;
    Mesh& mesh = *meshRef;
    if (!mesh.allocAttrib(Mesh::AttribBakeDirection, 3))
        return mesh.vertexCount == 0;
    Array<uint32_t> fused;
    if (!generateFusedIndexMap(&mesh, fused, false))
        return false;
    // The lists are keyed by representative, so they must be looked up through fused[v] later; the
    // other vertices' own lists stay empty.
    VertexToTriangleMap around;
    around.alloc((uint32_t)fused.size());
    const uint32_t triangles = mesh.indexCount / 3;
    for (uint32_t t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k)
            around.insert(fused[mesh.indices[3ull * t + k]], t);

    Array<vec3> normals;
    Array<float> weights;
    for (uint32_t v = 0; v < fused.size(); ++v) {
        const vec3 P = readVec3(mesh, 0, v);
        normals.clear();
        weights.clear();
        for (int32_t e = around.heads[fused[v]]; e >= 0; e = around.entries[e].next) {
            const uint32_t* c = mesh.indices + 3ull * around.entries[e].triangle;
            const vec3 corners[3] = {readVec3(mesh, 0, c[0]), readVec3(mesh, 0, c[1]), readVec3(mesh, 0, c[2])};
            normals.push_back(normalized(cross(corners[1] - corners[0], corners[2] - corners[0])));
            // Weighting by the corner angle keeps the average independent of how a flat face is
            // cut: two triangles with 45 degrees each weigh as much as one with 90.
            weights.push_back(angleWeight(corners, P));
        }
        vec3 D(0, 0, 0);
        for (uint64_t i = 0; i < normals.size(); ++i)
            D += normals[i] * weights[i];
        // Each pass adds more of the normals whose cosine s to D is below 0.1736, in proportion to
        // the shortfall. At s = 0 the push is about 0.5 times the corner weight in the first pass
        // and 4 times in the eighth. The loop ends early once no normal falls short. A vertex
        // without triangles leaves at once with a zero direction.
        int passes = 0;
        for (int k = 0; k < 8; ++k) {
            vec3 sum(0, 0, 0);
            bool contributed = false;
            const float lengthD = length(D);
            for (uint64_t i = 0; i < normals.size(); ++i) {
                // If the normals cancel out and D is zero, s is taken as 0, so all of them push
                // and the division is avoided.
                const float s = lengthD != 0.0f ? dot(normals[i], D) / lengthD : 0.0f;
                if (s < 0.1736f) {
                    sum += normals[i] * ((0.1736f - s) * 5.7603683f * (0.5f * k + 0.5f) * weights[i]);
                    contributed = true;
                }
            }
            if (!contributed)
                break;
            D += sum;
            ++passes;
        }
        // Eight passes mean that some normal still fell short at the last check. Taking away the
        // negative part turns D level with that surface: with q = -0.3, adding 0.3 times the unit
        // normal brings their dot product to 0. The normals are handled in turn, each against the
        // D left by the one before.
        if (passes == 8) {
            for (uint64_t i = 0; i < normals.size(); ++i) {
                const float q = dot(normals[i], D);
                if (q < 0.0f)
                    D -= normals[i] * q;
            }
        }
        writeVec3(mesh, Mesh::AttribBakeDirection, v, normalized(D));
    }
    return true;
}

// Repairs slots 2 to 4, or slot 4 alone, by clearing unusable numbers and replacing vectors that
// end up all zero. A missing mesh or slot counts as nothing to repair.
bool MeshEditor::sanitizeTangentSpace(const SmartReference<Mesh>& meshRef, bool normalsOnly)
{
    if (!meshRef)
        return true;
    Mesh& mesh = *meshRef;
    for (uint32_t slot = normalsOnly ? 4u : 2u; slot <= 4; ++slot) {
        mesh.attribChunkKeys[slot] = 0;
        if (!mesh.attribs[slot])
            continue;
        const uint32_t c = mesh.attribComponents[slot];
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            float* p = mesh.attribs[slot] + (uint64_t)v * c;
            bool any = false;
            for (uint32_t k = 0; k < c; ++k) {
                // Only NaN differs from itself; the two limits catch the infinities along with the
                // largest finite floats. The other components stay, so (NaN, 0.6, 0.8) becomes (0,
                // 0.6, 0.8) and is not normalised again.
                if (p[k] != p[k] || p[k] <= -3.4028235e38f || p[k] >= 3.4028235e38f)
                    p[k] = 0.0f;
                any = any || p[k] != 0.0f;
            }
            // Each slot falls back on its own axis, x for slot 2, y for 3 and z for 4, so three
            // empty vectors still end up perpendicular. A slot with too few components for its
            // axis stays zero.
            if (!any && slot - 2 < c)
                p[slot - 2] = 1.0f;
        }
    }
    return true;
}

// ---- topology rewrites ----

SmartReference<Mesh> MeshEditor::explode(const SmartReference<Mesh>& meshRef)
{
    if (!meshRef)
        return nullptr;
    const Mesh& mesh = *meshRef;
    // The result has one vertex per index, and vertex j is a copy of corner j. Triangles keep
    // their order, so the polygon groups still fit.
    SmartReference<Mesh> result = meshLike(mesh, mesh.indexCount);
    Mesh& out = *result;
    for (uint32_t s = 0; s < Mesh::kAttribSlots; ++s) {
        if (!mesh.attribs[s])
            continue;
        out.allocAttrib(s, mesh.attribComponents[s]);
        for (uint32_t j = 0; j < mesh.indexCount; ++j)
            copyVertex(mesh, mesh.indices[j], out, j, s);
    }
    // Wireframe lines name old vertices, which may now have several copies. The last corner wins:
    // if corners 2 and 9 used vertex 5, a line to vertex 5 now goes to vertex 9. All copies hold
    // the same values, so the line does not move.
    Array<uint32_t> lastCorner;
    lastCorner.resize(mesh.vertexCount);
    for (uint32_t j = 0; j < mesh.indexCount; ++j) {
        out.indices[j] = j;
        if (mesh.indices[j] < mesh.vertexCount)
            lastCorner[mesh.indices[j]] = j;
    }
    for (uint32_t k = 0; k < mesh.wireframeIndexCount; ++k) {
        const uint32_t old = mesh.wireframeIndices[k];
        out.wireframeIndices[k] = old < mesh.vertexCount ? lastCorner[old] : 0;
    }
    return result;
}

// Gives vertices with the same hash a single new index. For vertices A, B, A, map becomes {0, 1,
// 0} and sources {0, 1}. Slots in ignoreMask do not keep vertices apart, and the merged vertex
// takes their values from the first one met. Vertices that no triangle uses are kept as well.
SmartReference<Mesh> MeshEditor::weld(const SmartReference<Mesh>& meshRef, uint32_t ignoreMask)
{
    if (!meshRef)
        return nullptr;
    const Mesh& mesh = *meshRef;
    VertexHashTable table;
    Array<uint32_t> map;
    map.resize(mesh.vertexCount);
    Array<uint32_t> sources;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        const uint64_t hash = hashVertex(mesh, v, ignoreMask);
        if (unsigned int* found = table.find(hash)) {
            map[v] = *found;
            continue;
        }
        const uint32_t index = (uint32_t)sources.size();
        table.add(index, hash);
        sources.push_back(v);
        map[v] = index;
    }
    SmartReference<Mesh> result = meshLike(mesh, (uint32_t)sources.size());
    Mesh& out = *result;
    // An index past the vertices has no entry in map and is sent to vertex 0.
    for (uint32_t i = 0; i < mesh.indexCount; ++i)
        out.indices[i] = mesh.indices[i] < mesh.vertexCount ? map[mesh.indices[i]] : 0;
    for (uint32_t i = 0; i < mesh.wireframeIndexCount; ++i)
        out.wireframeIndices[i] = mesh.wireframeIndices[i] < mesh.vertexCount ? map[mesh.wireframeIndices[i]] : 0;
    for (uint32_t s = 0; s < Mesh::kAttribSlots; ++s) {
        if (!mesh.attribs[s])
            continue;
        out.allocAttrib(s, mesh.attribComponents[s]);
        for (uint32_t n = 0; n < sources.size(); ++n)
            copyVertex(mesh, sources[n], out, n, s);
    }
    return result;
}

// Separates corners that share position and UV but belong to triangles of opposite UV orientation,
// so each side can hold its own bitangent. Exploding first gives each corner a private vertex that
// can be redirected without affecting other triangles. Without UVs the mesh passed in is returned
// itself, not a copy.
SmartReference<Mesh> MeshEditor::splitMirroredTangents(const SmartReference<Mesh>& meshRef)
{
    if (!meshRef || !editorHasSlot(*meshRef, Mesh::AttribTexCoord, 2))
        return meshRef;
    SmartReference<Mesh> exploded = explode(meshRef);
    const Mesh& E = *exploded;
    const uint32_t N = E.vertexCount;
    struct Record {
        uint32_t source = 0xFFFFFFFFu;
        int32_t target = -1;
        bool mirrored = false;
    };
    Array<Record> records;
    records.resize(N);
    // New vertices are numbered from N upwards, after the exploded ones, so the final value is
    // also the vertex count of the split mesh.
    uint32_t next = N;
    VertexHashTable table;
    const uint32_t uvStride = E.attribComponents[Mesh::AttribTexCoord];
    const float* uv = E.attribs[Mesh::AttribTexCoord];
    for (uint32_t p = 0; p + 3 <= E.indexCount; p += 3) {
        const uint32_t a = E.indices[p], b = E.indices[p + 1], c = E.indices[p + 2];
        const float* A = uv + (uint64_t)a * uvStride;
        const float* B = uv + (uint64_t)b * uvStride;
        const float* C = uv + (uint64_t)c * uvStride;
        // This is twice the signed UV area. A (0,0), B (1,0), C (0,1) gives 1 and is not mirrored;
        // swapping B and C gives -1. A triangle without UV area gives 0 and counts as not
        // mirrored.
        const bool mirrored = ((C[1] - A[1]) * (B[0] - A[0]) - (C[0] - A[0]) * (B[1] - A[1])) < 0.0f;
        for (uint32_t x : {a, b, c}) {
            records[x].source = x;
            if (records[x].target == -1) {
                records[x].target = (int32_t)x;
                records[x].mirrored = mirrored;
            }
        }
        for (uint32_t x : {a, b, c}) {
            // Only position and UV go into the key, so corners with different normals still meet
            // in one entry.
            uint64_t hash = Serializer::hash64(E.attribs[0] + (uint64_t)x * E.attribComponents[0],
                                               4ull * E.attribComponents[0]);
            hash = Serializer::hash64(uv + (uint64_t)x * uvStride, 4ull * uvStride, hash);
            // The first corner with a given key sets the orientation of the entry. Later corners
            // with the same orientation keep their vertex, and those with the opposite one get a
            // new vertex. The target test keeps a corner from being moved twice.
            const unsigned int* found = table.find(hash);
            if (!found) {
                table.add(x, hash);
            } else if (records[*found].mirrored != mirrored && records[x].target == (int32_t)records[x].source) {
                records[x].target = (int32_t)next++;
            }
        }
    }
    auto targetOf = [&](uint32_t i) {
        return i < N && records[i].target >= 0 ? (uint32_t)records[i].target : i;
    };
    SmartReference<Mesh> split = meshLike(E, next);
    Mesh& F = *split;
    for (uint32_t i = 0; i < E.indexCount; ++i)
        F.indices[i] = targetOf(E.indices[i]);
    for (uint32_t i = 0; i < E.wireframeIndexCount; ++i)
        F.wireframeIndices[i] = targetOf(E.wireframeIndices[i]);
    for (uint32_t s = 0; s < Mesh::kAttribSlots; ++s) {
        if (!E.attribs[s])
            continue;
        F.allocAttrib(s, E.attribComponents[s]);
        // All N exploded vertices are copied in place first, including those whose corner was
        // redirected; the second loop then fills the new vertices from their sources.
        for (uint32_t i = 0; i < N; ++i)
            copyVertex(E, i, F, i, s);
        for (uint32_t i = 0; i < N; ++i)
            if (records[i].target >= 0 && (uint32_t)records[i].target != records[i].source &&
                records[i].source < N)
                copyVertex(E, records[i].source, F, (uint32_t)records[i].target, s,
                           s == Mesh::AttribBitangent ? -1.0f : 1.0f);
    }
    // Mask 0 compares all slots, so the negated bitangents hold the two sides apart while the
    // copies made by explode merge again. In a mesh without bitangents the split vertices equal
    // their sources and are joined with them.
    return weld(split, 0);
}

} // namespace qorv
