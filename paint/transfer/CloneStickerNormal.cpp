// The average surface normal round a clone sticker's centre: the sticker's triangles
// reached from the hit triangle over shared edges without turning more than 45 degrees
// from it, near enough to the centre, weighted by their areas.
#include "paint/transfer/CloneStickerStroke.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <set>
#include <utility>

namespace qorv {

namespace {

vec3 stickerFaceCross(const UVTri& t)
{
    const vec3 a(t.worldPos[0].x, t.worldPos[0].y, t.worldPos[0].z);
    const vec3 b(t.worldPos[1].x, t.worldPos[1].y, t.worldPos[1].z);
    const vec3 c(t.worldPos[2].x, t.worldPos[2].y, t.worldPos[2].z);
    return cross(b - a, c - a);
}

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

}  // namespace

vec4 CloneStickerStroke::computeAverageNormal(const std::vector<UVTri>& tris, int32_t start, const vec4& centre,
                                              float halfSize)
{
    const auto hit = std::find_if(tris.begin(), tris.end(), [start](const UVTri& t) { return t.triangle == start; });
    if (hit == tris.end())
        return vec4();
    // Edges by their corners' welded positions, each with the triangles on it.
    std::unordered_map<std::pair<uint64_t, uint64_t>, std::vector<size_t>, StickerEdgeHash> edges;
    edges.reserve(tris.size() * 3);
    for (size_t i = 0; i < tris.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const uint64_t a = VertexWeld::key(tris[i].worldPos[c]), b = VertexWeld::key(tris[i].worldPos[(c + 1) % 3]);
            edges[{std::min(a, b), std::max(a, b)}].push_back(i);
        }
    const auto neighbours = [&](size_t i) {
        std::vector<size_t> next;
        for (int c = 0; c < 3; ++c) {
            const uint64_t a = VertexWeld::key(tris[i].worldPos[c]), b = VertexWeld::key(tris[i].worldPos[(c + 1) % 3]);
            for (size_t j : edges[{std::min(a, b), std::max(a, b)}])
                if (j != i)
                    next.push_back(j);
        }
        return next;
    };
    const vec3 h = stickerUnit(stickerFaceCross(*hit));
    const auto accepted = [&](size_t j) {
        const vec3 n = stickerFaceCross(tris[j]);
        const float l = length(n);
        if (!(l > 0.0f) || dot(n / l, h) < 0.70710677f)
            return false;
        for (const vec4& p : tris[j].worldPos) {
            const vec4 d = p - centre;
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= halfSize)
                return true;
        }
        return false;
    };
    const size_t first = size_t(hit - tris.begin());
    std::set<size_t> neighbourhood = {first};
    std::vector<size_t> stack = neighbours(first);
    while (!stack.empty()) {
        const size_t i = stack.back();
        stack.pop_back();
        for (size_t j : neighbours(i))
            if (accepted(j) && neighbourhood.insert(j).second)
                stack.push_back(j);
    }
    // Each triangle's unit normal times its area is half its cross product.
    vec3 sum(0.0f, 0.0f, 0.0f);
    float area = 0.0f;
    for (size_t i : neighbourhood) {
        const vec3 n = stickerFaceCross(tris[i]);
        sum = sum + n * 0.5f;
        area += 0.5f * length(n);
    }
    if (!(area > 0.0f))
        return vec4();
    const vec3 mean = stickerUnit(sum / area);
    return vec4(mean.x, mean.y, mean.z, 1.0f);
}

}  // namespace qorv
