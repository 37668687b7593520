/*
 * Recovers polygons from triangle lists by looking at which edges the triangles share.
 * groupsFromWireframe cuts a mesh into runs of consecutive triangles, and getPolygonIndices turns
 * one such run into its corner loop. Both compare vertices by index alone, so getFusedVertices
 * supplies a map that gives vertices at one position the same index. The functions keep no state
 * between calls.
 */
#include "geometry/subdivision/WireframeSubdivision.h"

#include "core/Log.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qorv {

namespace {

// Compares raw bits, not float values: 0.0 and -0.0 stay separate vertices, while two NaNs with
// the same bits do fuse.
struct WireframePositionKey {
    uint32_t bits[3];
    bool operator==(const WireframePositionKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};

struct WireframePositionKeyHash {
    size_t operator()(const WireframePositionKey& k) const
    {
        uint64_t h = 1469598103934665603ull;
        // Unsigned wraparound is well defined here. A collision only costs time, because
        // operator== makes the final decision.
        for (uint32_t b : k.bits)
            h = (h ^ b) * 1099511628211ull;
        return (size_t)h;
    }
};

}  // namespace

std::vector<uint32_t> WireframeSubdivision::getFusedVertices(const float* positions, uint32_t count)
{
    std::vector<uint32_t> fused(count);
    std::unordered_map<WireframePositionKey, uint32_t, WireframePositionKeyHash> first;
    first.reserve(count);
    for (uint32_t v = 0; v < count; ++v) {
        WireframePositionKey key;
        // Positions are packed three floats per vertex. Widening v first keeps the product from
        // wrapping at 32 bits.
        std::memcpy(key.bits, positions + 3 * (size_t)v, sizeof key.bits);
        // emplace leaves an existing entry alone and returns it, so with v ascending the lowest
        // index wins. Positions A, B, A give 0, 1, 0.
        fused[v] = first.emplace(key, v).first->second;
    }
    return fused;
}

uint32_t WireframeSubdivision::getPolygonIndices(std::vector<uint32_t>& corners, const uint32_t* indices,
                                                 uint32_t firstTriangle, uint32_t triangleCount, bool verbose)
{
    corners.clear();
    if (!indices || triangleCount == 0)
        return 0;
    // Directed edges of the run; an edge met in both directions is inside the
    // polygon, the rest form its outline. Runs are small (a polygon), so sorted
    // vectors beat hashing here.
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    edges.reserve(3 * (size_t)triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t) {
        const uint32_t* tri = indices + 3 * ((size_t)firstTriangle + t);
        // A repeated corner would produce an edge from a vertex to itself, which would count as
        // its own reverse in the test below.
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0]) {
            if (verbose)
                Log::warn("WireframeSubdivision::getPolygonIndices - degenerate triangle %u in polygon at %u",
                          firstTriangle + t, firstTriangle);
            return 0;
        }
        for (int k = 0; k < 3; ++k)
            edges.emplace_back(tri[k], tri[(k + 1) % 3]);
    }
    // The copy is sorted for searching, while edges keeps triangle order, which decides where the
    // loop starts.
    std::vector<std::pair<uint32_t, uint32_t>> sorted = edges;
    std::sort(sorted.begin(), sorted.end());
    // Neighbours with matching winding run along their shared edge in opposite directions. A
    // repeated directed edge therefore means flipped or overlapping triangles.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        if (verbose)
            Log::warn("WireframeSubdivision::getPolygonIndices - polygon at triangle %u uses an edge twice in one "
                      "direction",
                      firstTriangle);
        return 0;
    }
    auto hasEdge = [&sorted](uint32_t a, uint32_t b) {
        return std::binary_search(sorted.begin(), sorted.end(), std::make_pair(a, b));
    };
    std::vector<std::pair<uint32_t, uint32_t>> outline;  // by start corner
    // Triangles (0,1,2) and (0,2,3) hold both 2-0 and 0-2, so those drop out and 0-1, 1-2, 2-3,
    // 3-0 remain.
    for (const auto& e : edges)
        if (!hasEdge(e.second, e.first))
            outline.push_back(e);
    // T chained triangles have 3T edges and T-1 shared ones, each removing two: 3T - 2(T-1) = T +
    // 2. Two triangles give 4 corners.
    const uint32_t expected = triangleCount + 2;
    // The loop starts where the run's first outline edge does.
    const uint32_t start = outline.empty() ? 0 : outline[0].first;
    std::sort(outline.begin(), outline.end());
    bool simple = outline.size() == expected;
    for (size_t i = 1; simple && i < outline.size(); ++i)
        simple = outline[i].first != outline[i - 1].first;  // each corner starts one outline edge
    if (!simple) {
        if (verbose)
            Log::warn("WireframeSubdivision::getPolygonIndices Polyfan start %u with triangle count %u - outline is "
                      "not one loop",
                      firstTriangle, triangleCount);
        return 0;
    }
    uint32_t at = start;
    for (uint32_t n = 0; n < expected; ++n) {
        // Zero is the smallest possible end corner, so the search lands on the one edge that
        // starts at this corner.
        auto it = std::lower_bound(outline.begin(), outline.end(), std::make_pair(at, 0u));
        if (it == outline.end() || it->first != at)
            break;
        corners.push_back(at);
        at = it->second;
        if (at == start)
            break;
    }
    // The size test alone can't tell one loop from several. A walk that is back at start after 3
    // of 6 corners has found a separate loop.
    if (corners.size() != expected || at != start) {
        if (verbose)
            Log::warn("WireframeSubdivision::getPolygonIndices Can't close polygon fan at triangle %u - outline "
                      "splits into loops",
                      firstTriangle);
        corners.clear();
        return 0;
    }
    return expected;
}

std::vector<Mesh::PolyGroup> WireframeSubdivision::groupsFromWireframe(const Mesh& mesh)
{
    std::vector<Mesh::PolyGroup> groups;
    if (!mesh.wireframeIndices || mesh.wireframeIndexCount < 2 || !mesh.indices)
        return groups;
    // The smaller index goes in the upper half, so a line stored as 5-2 or 2-5 gets the same key.
    auto lineKey = [](uint32_t a, uint32_t b) { return a < b ? ((uint64_t)a << 32) | b : ((uint64_t)b << 32) | a; };
    std::unordered_set<uint64_t> lines;
    lines.reserve(mesh.wireframeIndexCount / 2);
    for (uint32_t i = 0; i + 1 < mesh.wireframeIndexCount; i += 2)
        lines.insert(lineKey(mesh.wireframeIndices[i], mesh.wireframeIndices[i + 1]));
    // Does triangle t share an undrawn edge with triangle t - 1 .. first?
    auto joins = [&](uint32_t first, uint32_t t) {
        const uint32_t* tri = mesh.indices + 3 * (size_t)t;
        // Looks at the whole run, not just the previous triangle, so a triangle may attach to any
        // earlier one.
        for (uint32_t o = first; o < t; ++o) {
            const uint32_t* other = mesh.indices + 3 * (size_t)o;
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j)
                    if (tri[k] == other[(j + 1) % 3] && tri[(k + 1) % 3] == other[j] &&
                        !lines.count(lineKey(tri[k], tri[(k + 1) % 3])))
                        return true;
        }
        return false;
    };
    const uint32_t triangles = mesh.indexCount / 3;
    // A polygon of more triangles than this is left as triangles; it keeps the
    // search linear in the mesh size.
    constexpr uint32_t kLongestRun = 64;
    for (uint32_t t = 0; t < triangles;) {
        uint32_t end = t + 1;
        while (end < triangles && end - t < kLongestRun && joins(t, end))
            ++end;
        // The group's first value counts indices, not triangles: a run of triangles 4 and 5 is
        // stored as {12, 2}. getPolygonIndices takes a triangle number instead.
        if (end - t > 1)
            groups.push_back(Mesh::PolyGroup{3 * t, end - t});
        t = end;
    }
    return groups;
}

}  // namespace qorv
