// The average surface normal round a clone sticker's centre: the triangles reached from
// the hit triangle over shared edges without turning more than 45 degrees from it, near
// enough to the centre, weighted by their areas. Over a solved sticker's triangles (the
// normal a brush sticker keeps) or over the mesh itself (the normal the next sticker's
// up vector is carried by, before that sticker is solved).
#include "geometry/MeshEditor.h"
#include "paint/transfer/CloneStickerStroke.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <set>
#include <utility>

namespace qorv {

namespace {

vec3 stickerFaceCross(const vec3* p) { return cross(p[1] - p[0], p[2] - p[0]); }

// An edge by its corners' weld keys, the smaller first.
struct StickerEdgeHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& e) const
    {
        return size_t(e.first * 0x9E3779B97F4A7C15ull ^ e.second);
    }
};

vec3 stickerUnit(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f ? v / l : v;
}

// The flood from triangle `first`: `corners` (i, vec3[3]) fetches a triangle's corners
// (false when it cannot be), `neighbours` (i) lists its edge neighbours. Fills
// `neighbourhood`; the mean unit normal (w = 1), zero without area.
template <class Corners, class Neighbours>
vec4 floodAverageNormal(uint32_t first, const Corners& corners, const Neighbours& neighbours, const vec4& centre,
                        float halfSize, std::set<uint32_t>& neighbourhood)
{
    vec3 p[3];
    neighbourhood = {first};
    if (!corners(first, p))
        return vec4();
    const vec3 h = stickerUnit(stickerFaceCross(p));
    const vec3 c(centre.x, centre.y, centre.z);
    const auto accepted = [&](uint32_t j) {
        vec3 q[3];
        if (!corners(j, q))
            return false;
        const vec3 n = stickerFaceCross(q);
        const float l = length(n);
        if (!(l > 0.0f) || dot(n / l, h) < 0.70710677f)
            return false;
        return std::any_of(q, q + 3, [&](const vec3& v) { return length(v - c) <= halfSize; });
    };
    // The hit's own neighbours enter only when reached again from an accepted triangle.
    std::vector<uint32_t> stack = neighbours(first);
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        for (uint32_t j : neighbours(i))
            if (accepted(j) && neighbourhood.insert(j).second)
                stack.push_back(j);
    }
    // Each triangle's unit normal times its area is half its cross product.
    vec3 sum(0.0f, 0.0f, 0.0f);
    float area = 0.0f;
    for (uint32_t i : neighbourhood) {
        if (!corners(i, p))
            continue;
        const vec3 n = stickerFaceCross(p);
        sum = sum + n * 0.5f;
        area += 0.5f * length(n);
    }
    if (!(area > 0.0f))
        return vec4();
    const vec3 mean = stickerUnit(sum / area);
    return vec4(mean.x, mean.y, mean.z, 1.0f);
}

}  // namespace

vec4 CloneStickerStroke::computeAverageNormal(const std::vector<UVTri>& tris, int32_t start, const vec4& centre,
                                              float halfSize, std::set<uint32_t>* neighbourhood)
{
    const auto hit = std::find_if(tris.begin(), tris.end(), [start](const UVTri& t) { return t.triangle == start; });
    if (hit == tris.end())
        return vec4();
    // Edges by their corners' welded positions, each with the triangles on it.
    std::unordered_map<std::pair<uint64_t, uint64_t>, std::vector<uint32_t>, StickerEdgeHash> edges;
    edges.reserve(tris.size() * 3);
    const auto edgeOf = [&](size_t i, int c) {
        const uint64_t a = VertexWeld::key(tris[i].worldPos[c]), b = VertexWeld::key(tris[i].worldPos[(c + 1) % 3]);
        return std::make_pair(std::min(a, b), std::max(a, b));
    };
    for (size_t i = 0; i < tris.size(); ++i)
        for (int c = 0; c < 3; ++c)
            edges[edgeOf(i, c)].push_back(uint32_t(i));
    const auto neighbours = [&](uint32_t i) {
        std::vector<uint32_t> next;
        for (int c = 0; c < 3; ++c)
            for (uint32_t j : edges[edgeOf(i, c)])
                if (j != i)
                    next.push_back(j);
        return next;
    };
    const auto corners = [&](uint32_t i, vec3* p) {
        for (int c = 0; c < 3; ++c)
            p[c] = vec3(tris[i].worldPos[c].x, tris[i].worldPos[c].y, tris[i].worldPos[c].z);
        return true;
    };
    std::set<uint32_t> indices;
    const vec4 mean =
        floodAverageNormal(uint32_t(hit - tris.begin()), corners, neighbours, centre, halfSize, indices);
    if (neighbourhood) {
        neighbourhood->clear();
        for (uint32_t i : indices)
            if (tris[i].triangle >= 0)
                neighbourhood->insert(uint32_t(tris[i].triangle));
    }
    return mean;
}

bool CloneStickerStroke::computeAverageNormal(SurfaceTracer& tracer, uint32_t start, const vec4& centre,
                                              float halfSize, vec4& normal)
{
    const Mesh* mesh = tracer.getMesh().get();
    if (!mesh || start >= tracer.getTriCount())
        return false;
    const auto corners = [&](uint32_t i, vec3* p) {
        const float* positions[3];
        const float* uvs[3];
        if (!MeshEditor::getTriangle(mesh, i, positions, uvs))
            return false;
        for (int c = 0; c < 3; ++c)
            p[c] = vec3(positions[c][0], positions[c][1], positions[c][2]);
        return true;
    };
    const auto neighbours = [&](uint32_t i) {
        std::vector<uint32_t> next;
        TriNeighborData around;
        if (tracer.getNeighbors(i, around))
            for (uint32_t j : around.neighbors)
                if (j != TriNeighborData::kNone)
                    next.push_back(j);
        return next;
    };
    vec3 p[3];
    if (!corners(start, p))
        return false;
    normal = floodAverageNormal(start, corners, neighbours, centre, halfSize, mNeighbourhood);
    return true;
}

}  // namespace qorv
