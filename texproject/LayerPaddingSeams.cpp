#include "texproject/LayerPaddingSeams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

namespace qorv::LayerPaddingSeams {

namespace {

// A position by its float bits: the corners of a shared edge are the same vertex data.
using PositionKey = std::array<uint32_t, 3>;

PositionKey positionKey(const vec3& p)
{
    PositionKey key;
    const float c[3] = {p.x == 0.0f ? 0.0f : p.x, p.y == 0.0f ? 0.0f : p.y, p.z == 0.0f ? 0.0f : p.z};  // -0 is 0
    std::memcpy(key.data(), c, sizeof(c));
    return key;
}

struct EdgeUse {
    uint32_t triangle;  // index into the list
    uint32_t edge;
};

bool sameUV(const vec2& a, const vec2& b)
{
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f;
}

}  // namespace

std::vector<PaddingSeamEdge> findSeamEdges(const std::vector<PaddingUVTriangle>& triangles)
{
    // Every edge by its two corner keys (smaller first), sorted, so shared edges lie
    // side by side; a sort keeps large meshes cheap.
    struct Keyed {
        PositionKey a, b;
        EdgeUse use;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(triangles.size() * 3);
    for (uint32_t i = 0; i < triangles.size(); ++i) {
        const PaddingUVTriangle& t = triangles[i];
        if (!t.positioned)
            continue;
        for (uint32_t e = 0; e < 3; ++e) {
            PositionKey a = positionKey(t.position[e]), b = positionKey(t.position[(e + 1) % 3]);
            if (a == b)
                continue;
            if (b < a)
                std::swap(a, b);
            keyed.push_back({a, b, {i, e}});
        }
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        return std::tie(x.a, x.b, x.use.triangle, x.use.edge) < std::tie(y.a, y.b, y.use.triangle, y.use.edge);
    });
    std::vector<std::vector<EdgeUse>> shared;
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i + 1;
        while (j < keyed.size() && keyed[j].a == keyed[i].a && keyed[j].b == keyed[i].b)
            ++j;
        if (j - i == 2)
            shared.push_back({keyed[i].use, keyed[i + 1].use});
        i = j;
    }
    std::vector<PaddingSeamEdge> out;
    for (const std::vector<EdgeUse>& uses : shared) {
        for (uint32_t side = 0; side < 2; ++side) {
            const PaddingUVTriangle& t = triangles[uses[side].triangle];
            const PaddingUVTriangle& n = triangles[uses[1 - side].triangle];
            const uint32_t e = uses[side].edge, ne = uses[1 - side].edge;
            // The neighbour's corner at this edge's first corner: its edge runs either
            // way round.
            const bool sameWay = positionKey(n.position[ne]) == positionKey(t.position[e]);
            const uint32_t na = sameWay ? ne : (ne + 1) % 3, nb = sameWay ? (ne + 1) % 3 : ne;
            if (sameUV(t.uv[e], n.uv[na]) && sameUV(t.uv[(e + 1) % 3], n.uv[nb]))
                continue;  // the layout runs on across this edge: no seam
            PaddingSeamEdge s;
            s.triangle = t.number;
            s.edge = e;
            s.neighbour = n.number;
            s.neighbourA = n.uv[na];
            s.neighbourB = n.uv[nb];
            s.neighbourInner = n.uv[(ne + 2) % 3];
            out.push_back(s);
        }
    }
    std::sort(out.begin(), out.end(), [](const PaddingSeamEdge& a, const PaddingSeamEdge& b) {
        return std::tie(a.triangle, a.edge) < std::tie(b.triangle, b.edge);
    });
    return out;
}

}  // namespace qorv::LayerPaddingSeams
