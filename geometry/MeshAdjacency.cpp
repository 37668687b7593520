// Adjacency maps of MeshEditor: fused, duplicate, valence and smooth adjacency
// maps, polygon grouping and triangle edge neighbourhoods.

#include "geometry/MeshEditor.h"

#include "core/Log.h"
#include "geometry/PointTree.h"

#include <cstring>

namespace qorv {

namespace {

// The cached map counts as current when it has one entry per vertex; positions are not compared,
// so code that moves them has to clear the map to get a new one. For a mesh without vertices the
// empty map already qualifies.
bool ensureFused(Mesh& mesh)
{
    if (mesh.extras.fusedIndexMap.size() != mesh.vertexCount)
        MeshEditor::generateFusedIndexMap(&mesh, mesh.extras.fusedIndexMap, false);
    return mesh.extras.fusedIndexMap.size() == mesh.vertexCount;
}

} // namespace

// Maps each vertex to the lowest-numbered vertex at its position, or to itself when it is alone.
// Positions A, B, A, A give 0, 1, 0, 0. With matchNormals, vertices at one position are fused only
// if their normals agree as well.
bool MeshEditor::generateFusedIndexMap(const Mesh* mesh, Array<uint32_t>& map, bool matchNormals)
{
    if (!mesh || !mesh->attribs[0] || mesh->attribComponents[0] != 3)
        return false;
    const float* normals = mesh->attribs[Mesh::AttribNormal];
    const uint32_t normalStride = mesh->attribComponents[Mesh::AttribNormal];
    if (matchNormals && !normals)
        return false;
    const uint32_t V = mesh->vertexCount;
    map.clear();
    map.resize(V);
    for (uint32_t v = 0; v < V; ++v)
        map[v] = v;
    if (V == 0)
        return true;
    const float* positions = mesh->attribs[0];
    PointTree tree;
    tree.makeTree(positions, V);
    Array<uint32_t> matches;
    for (uint32_t v = 0; v < V; ++v) {
        // An earlier representative has already claimed this vertex, and its whole group with it.
        if (map[v] != v)
            continue;
        matches.clear();
        tree.findMatchingPoints(positions, positions + 3ull * v, matches);
        // A search at a vertex's own position should return at least that vertex, so an empty
        // result is treated as a failed search.
        if (matches.empty()) {
            Log::info("Mesh::generateFusedIndexMap - No search hit for vertex %i of %i\n", (int)v, (int)V);
            return false;
        }
        for (uint32_t t : matches) {
            if (t == v)
                continue;
            // Compares bits, not values, so 0.0 and -0.0 count as different normals. A vertex
            // rejected here stays its own representative until the outer loop reaches it and
            // gathers the vertices that share its normal.
            if (matchNormals &&
                std::memcmp(normals + (uint64_t)t * normalStride, normals + (uint64_t)v * normalStride,
                            4ull * normalStride) != 0)
                continue;
            map[t] = v;
        }
    }
    return true;
}

// Writes one pair (count, offset) per vertex, followed by the member lists; offsets are relative
// to the end of the pairs. The count is the group size at a representative, 0 at its other members
// and 1 for a lone vertex. Positions A, B, A, A give (3,0) (1,0) (0,0) (0,0) and then 0, 2, 3,
// which is 11 entries.
bool MeshEditor::generateDuplicateVertexMap(Mesh* mesh, Array<uint32_t>& map, const float*)
{
    if (!mesh)
        return false;
    const uint32_t V = mesh->vertexCount;
    Array<uint32_t> pairs;
    pairs.resize(2ull * V);
    for (uint32_t v = 0; v < V; ++v) {
        pairs[2ull * v] = 1;
        pairs[2ull * v + 1] = 0;
    }
    Array<Mesh::SharedVertex>& shared = mesh->extras.sharedVertices;
    // The groups are cached in the mesh and reused by later calls. A mesh with no shared positions
    // leaves them empty, so it repeats this step each time.
    if (shared.empty()) {
        if (!ensureFused(*mesh)) {
            Log::warn("Mesh::identifySharedVertexPositions - fusedIndexMap.size() still != numVertices");
            return false;
        }
        const Array<uint32_t>& fused = mesh->extras.fusedIndexMap;
        Array<int32_t> groupOf;
        groupOf.resize(V);
        for (int32_t& g : groupOf)
            g = -1;
        for (uint32_t v = 0; v < V; ++v) {
            const uint32_t r = fused[v];
            // Representatives are skipped, so a lone vertex creates no group. The group is opened
            // by its first duplicate, which puts the representative in front, and the rest follow
            // in ascending order.
            if (r == v || r >= V)
                continue;
            if (groupOf[r] < 0) {
                groupOf[r] = (int32_t)shared.size();
                Mesh::SharedVertex group;
                group.push_back(r);
                shared.push_back(std::move(group));
            }
            shared[groupOf[r]].push_back(v);
        }
    }
    for (const Mesh::SharedVertex& group : shared) {
        if (group.empty() || group[0] >= V)
            continue;
        pairs[2ull * group[0]] = (uint32_t)group.size();
        for (uint64_t i = 1; i < group.size(); ++i) {
            if (group[i] < V)
                pairs[2ull * group[i]] = 0;
            else
                Log::warn("Mesh::generateDuplicateVertexMap - duplicateIndex %i >= numVertices %i", (int)group[i],
                          (int)V);
        }
    }
    uint32_t total = 0;
    for (uint32_t v = 0; v < V; ++v) {
        // Only groups of two or more take space in the lists; other vertices keep offset 0.
        if (pairs[2ull * v] > 1) {
            pairs[2ull * v + 1] = total;
            total += pairs[2ull * v];
        }
    }
    map.clear();
    map.resize(2ull * V + total);
    std::memcpy(map.data, pairs.data, 8ull * V);
    for (const Mesh::SharedVertex& group : shared) {
        if (group.empty() || group[0] >= V || pairs[2ull * group[0]] <= 1)
            continue;
        const uint32_t offset = pairs[2ull * group[0] + 1];
        // The bound against total keeps writes inside the list area even if a group is longer than
        // the count recorded for its first vertex.
        for (uint64_t i = 0; i < group.size() && offset + i < total; ++i)
            map[2ull * V + offset + i] = group[i];
    }
    return true;
}

// Builds, in two passes, the list of triangles around each vertex: count the corners, turn the
// counts into offsets, then fill. The map starts with one (count, offset) pair per vertex, with
// offsets relative to the end of the pairs. Triangles 0 1 2 and 2 1 3 give counts 1, 2, 2, 1,
// offsets 0, 1, 3, 5 and lists 0 | 0 1 | 0 1 | 1.
bool MeshEditor::generateVertexValenceMap(Mesh* mesh, Array<uint32_t>& map, bool overFused)
{
    if (!mesh)
        return false;
    const uint32_t V = mesh->vertexCount;
    const uint32_t T = mesh->indexCount / 3;
    if (overFused && !ensureFused(*mesh)) {
        Log::warn("Mesh::generateVertexValenceMap - fusedIndexMap.size() != numVertices");
        return false;
    }
    Array<uint32_t> counts;
    counts.resize(V);
    // Over the fused map, corners are credited to the representative, so the other vertices at
    // that position end up with count 0 and must be looked up through the map.
    auto vertexOf = [&](uint32_t corner) {
        const uint32_t v = mesh->indices[corner];
        return overFused && v < V ? mesh->extras.fusedIndexMap[v] : v;
    };
    for (uint32_t c = 0; c < 3 * T; ++c) {
        const uint32_t v = vertexOf(c);
        if (v < V)
            ++counts[v];
    }
    map.clear();
    map.resize(3ull * T + 2ull * V);
    uint32_t offset = 0;
    for (uint32_t v = 0; v < V; ++v) {
        map[2ull * v] = counts[v];
        map[2ull * v + 1] = offset;
        offset += counts[v];
    }
    Array<uint32_t> fill;
    fill.resize(V);
    for (uint32_t t = 0; t < T; ++t) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = vertexOf(3 * t + k);
            // fill[v] is the number of entries already written for v, so each list is in ascending
            // triangle order. A triangle with two corners on the same vertex appears twice in its
            // list. Both passes must skip the same corners, or the lists would overrun their
            // offsets.
            if (v < V)
                map[2ull * V + map[2ull * v + 1] + fill[v]++] = t;
        }
    }
    return true;
}

// Lists for each triangle the others that share a corner with equal position and normal. The first
// T entries hold absolute offsets into the map, each pointing at a count followed by that many
// triangle numbers. Two triangles that touch smoothly give 2, 4, 1, 1, 1, 0.
bool MeshEditor::generateSmoothAdjacencyMap(const Mesh* mesh, Array<uint32_t>& map)
{
    // A local map is needed here: the one cached in the mesh fuses by position alone and would
    // join triangles across hard edges.
    Array<uint32_t> fused;
    if (!mesh || !generateFusedIndexMap(mesh, fused, true))
        return false;
    const uint32_t T = mesh->indexCount / 3;
    VertexToTriangleMap around;
    around.alloc((uint32_t)fused.size());
    for (uint32_t t = 0; t < T; ++t)
        for (int k = 0; k < 3; ++k)
            if (mesh->indices[3ull * t + k] < fused.size())
                around.insert(fused[mesh->indices[3ull * t + k]], t);
    map.clear();
    map.resize(T);
    Array<uint32_t> collected;
    Array<uint32_t> seenBy; // the last triangle j that collected each triangle
    seenBy.resize(T);
    for (uint32_t& s : seenBy)
        s = 0xFFFFFFFFu;
    for (uint32_t j = 0; j < T; ++j) {
        collected.clear();
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = mesh->indices[3ull * j + k];
            if (v >= fused.size())
                continue;
            for (int32_t e = around.heads[fused[v]]; e >= 0; e = around.entries[e].next) {
                const uint32_t w = around.entries[e].triangle;
                // Stamping a triangle with j drops repeats, such as a neighbour reached through
                // both ends of a shared edge, without clearing an array for every j.
                if (w == j || seenBy[w] == j)
                    continue;
                seenBy[w] = j;
                collected.push_back(w);
            }
        }
        if (collected.empty()) {
            // Marks a triangle without smooth neighbours; readers must test for it before using
            // the entry as an offset.
            map[j] = 0xFFFFFFFFu;
            continue;
        }
        // Has to be taken before the pushes below, while the size is still the position where the
        // count will land.
        map[j] = (uint32_t)map.size();
        map.push_back((uint32_t)collected.size());
        for (uint32_t w : collected)
            map.push_back(w);
    }
    return true;
}

// Returns the first group whose range holds the triangle. A group with firstIndex 6 and
// triangleCount 2 covers triangles 2 and 3. Without a mesh or a matching group, the triangle
// becomes a group of its own; its number is not checked against the mesh.
Mesh::PolyGroup MeshEditor::findPolygonGrouping(const Mesh* mesh, uint32_t triangle)
{
    if (mesh) {
        for (const Mesh::PolyGroup& g : mesh->polyGroups) {
            const uint64_t first = g.firstIndex / 3;
            if (triangle >= first && triangle < first + g.triangleCount)
                return g;
        }
    }
    return {3 * triangle, 1};
}

// Finds the neighbour across each edge by looking through the triangles around the edge's end
// position, so edges split into separate vertices still connect. It may build and cache the fused
// and valence maps, which is why the mesh is not const. Edges without a neighbour keep the patch's
// defaults, and the result is still true.
bool MeshEditor::getTrianglePatch(Mesh* mesh, uint32_t triangle, TrianglePatch& patch)
{
    patch = TrianglePatch();
    patch.triangle = triangle;
    if (!mesh || (uint64_t)triangle * 3 + 3 > mesh->indexCount || !mesh->attribs[Mesh::AttribTexCoord] ||
        mesh->attribComponents[Mesh::AttribTexCoord] < 2)
        return false;
    if (!ensureFused(*mesh)) {
        Log::error("Mesh::getTrianglePatch - fusedIndexMap.size() != numVertices");
        return false;
    }
    if (mesh->extras.valenceMap.empty() && !generateVertexValenceMap(mesh, mesh->extras.valenceMap, true)) {
        Log::error("Mesh::getTrianglePatch - !generateVertexValenceMap?");
        return false;
    }
    const Array<uint32_t>& fused = mesh->extras.fusedIndexMap;
    const Array<uint32_t>& valence = mesh->extras.valenceMap;
    const uint32_t V = mesh->vertexCount;
    const uint32_t uvStride = mesh->attribComponents[Mesh::AttribTexCoord];
    const float* uv = mesh->attribs[Mesh::AttribTexCoord];
    auto sameUV = [&](uint32_t x, uint32_t y) {
        const float* p = uv + (uint64_t)x * uvStride;
        const float* q = uv + (uint64_t)y * uvStride;
        return p[0] == q[0] && p[1] == q[1];
    };
    const uint32_t* tri = mesh->indices + 3ull * triangle;
    for (int e = 0; e < 3; ++e) {
        const uint32_t a = tri[e], b = tri[(e + 1) % 3];
        const uint32_t A = fused[a], B = fused[b];
        // The cached valence map was built over fused vertices, so it has to be read at the
        // representative B, not at b.
        const uint32_t count = valence[2ull * B], offset = valence[2ull * B + 1];
        for (uint32_t i = 0; i < count; ++i) {
            if (2ull * V + offset + i >= valence.size())
                break;
            const uint32_t w = valence[2ull * V + offset + i];
            if (w == triangle)
                continue;
            const uint32_t* wc = mesh->indices + 3ull * w;
            // The listed triangle has a corner at B, so if it is neither corner 1 nor corner 2, it
            // is corner 0.
            const int l = fused[wc[1]] == B ? 1 : fused[wc[2]] == B ? 2 : 0;
            // The neighbour must run the edge the other way, from B to A. For triangle 0 1 2 and
            // neighbour 2 1 3, edge 1 goes from 1 to 2; the neighbour has 2 at corner 0 and 1
            // next, so it is accepted with corner 0. A triangle running the edge in the same
            // direction is passed over.
            if (fused[wc[(l + 1) % 3]] != A)
                continue;
            patch.neighbours[e] = (int32_t)w;
            patch.neighbourCorners[e] = l;
            const uint32_t wa = wc[(l + 1) % 3], wb = wc[l];
            // Separate vertices still count as continuous if their texture coordinates are exactly
            // equal at both ends; a difference at either end marks a seam.
            patch.uvContinuous[e] = (a == wa && b == wb) || (sameUV(a, wa) && sameUV(b, wb));
            break;
        }
    }
    return true;
}

// Finds edge neighbours by comparing corner positions with every other triangle, so it needs no
// cached maps but costs a pass over the mesh per call. The result is true only when all three
// edges have a neighbour; otherwise the edges that were found are still filled in, and entries of
// `edges` for the others are not written.
bool MeshEditor::getAttachedTris(const SmartReference<Mesh>& meshRef, uint32_t triangle, uint32_t* neighbours,
                                 uint8_t* edges)
{
    if (!meshRef || (uint64_t)triangle * 3 + 3 > meshRef->indexCount || !meshRef->attribs[0])
        return false;
    const Mesh& mesh = *meshRef;
    neighbours[0] = neighbours[1] = neighbours[2] = 0xFFFFFFFFu;
    const uint32_t stride = mesh.attribComponents[0];
    auto P = [&](uint32_t corner) {
        const float* p = mesh.attribs[0] + (uint64_t)mesh.indices[corner] * stride;
        return vec3(p[0], p[1], p[2]);
    };
    auto distanceSquared = [](const vec3& a, const vec3& b) { return dot(a - b, a - b); };
    auto matches = [&](const vec3& c, const vec3& d) {
        // The limits apply to squared distances, so corners match up to about 0.003 apart. The x
        // and z tests are cheap rejections ahead of the full distance.
        return (c.x - d.x) * (c.x - d.x) <= 1e-5f && (c.z - d.z) * (c.z - d.z) <= 1e-5f &&
               distanceSquared(c, d) < 1e-5f;
    };
    // Expects exactly two flags set: corners 0 and 1 give edge 0, corners 1 and 2 give edge 1, and
    // the remaining pair gives edge 2.
    auto edgeOf = [](bool m0, bool m1, bool m2) { return m0 && m1 ? 0 : m1 && m2 ? 1 : 2; };
    const vec3 t[3] = {P(3 * triangle), P(3 * triangle + 1), P(3 * triangle + 2)};
    int found = 0;
    for (uint32_t j = 0; j < mesh.indexCount / 3 && found < 3; ++j) {
        if (j == triangle)
            continue;
        const vec3 d[3] = {P(3 * j), P(3 * j + 1), P(3 * j + 2)};
        int matchOf[3] = {-1, -1, -1};
        for (int c = 0; c < 3; ++c) {
            // With the first two corners unmatched, the third alone cannot reach the two matches
            // an edge needs.
            if (c == 2 && matchOf[0] < 0 && matchOf[1] < 0)
                break;
            for (int k = 0; k < 3; ++k) {
                if (matches(t[c], d[k])) {
                    matchOf[c] = k;
                    break;
                }
            }
        }
        const int matched = (matchOf[0] >= 0) + (matchOf[1] >= 0) + (matchOf[2] >= 0);
        const bool degenerate = length(d[0] - d[1]) < 1e-5f || length(d[1] - d[2]) < 1e-4f ||
                                length(d[0] - d[2]) < 1e-4f;
        // Three matches mean a triangle lying on top of this one, not beside it, so exactly two
        // are required.
        if (matched != 2 || degenerate)
            continue;
        const int edge = edgeOf(matchOf[0] >= 0, matchOf[1] >= 0, matchOf[2] >= 0);
        bool jm[3] = {false, false, false};
        for (int c = 0; c < 3; ++c)
            if (matchOf[c] >= 0)
                jm[matchOf[c]] = true;
        // Counts edges, not triangles: a second triangle on the same edge replaces the first
        // without raising the count. The scan stops once all three edges are filled, so later
        // triangles are not considered.
        if (neighbours[edge] == 0xFFFFFFFFu)
            ++found;
        neighbours[edge] = j;
        edges[edge] = (uint8_t)edgeOf(jm[0], jm[1], jm[2]);
    }
    return found == 3;
}

} // namespace qorv
