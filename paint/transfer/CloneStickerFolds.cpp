// Fold analysis of clone sticker strokes.
#include "paint/transfer/CloneStickerStroke.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qorv {

namespace {

constexpr float kCos45 = 0.70710677f;

float foldDot(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

vec4 foldCross(const vec4& a, const vec4& b)
{
    return vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// The unit vector of x, y, z; a zero (or non-finite) vector becomes zero.
vec4 foldUnit(const vec4& v)
{
    const float length = std::sqrt(foldDot(v, v));
    if (!(length > 0.0f) || !std::isfinite(length))
        return vec4(0, 0, 0, 0);
    return vec4(v.x / length, v.y / length, v.z / length, 0.0f);
}

bool foldNonZero(const vec4& v) { return foldDot(v, v) > 0.0f; }

// The vector of `list` with the smallest dot product with `to`, strictly below 1 (ties
// keep the earlier); `none` when no dot product is below 1.
vec4 foldFarthest(const std::vector<vec4>& list, const vec4& to, const vec4& none)
{
    float best = 1.0f;
    vec4 found = none;
    for (const vec4& n : list) {
        const float d = foldDot(n, to);
        if (d < best) {
            best = d;
            found = n;
        }
    }
    return found;
}

}  // namespace

uint64_t CloneStickerStroke::foldEdgeKey(uint32_t v, uint32_t e)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t index : {v < e ? v : e, v < e ? e : v})
        for (int i = 0; i < 4; ++i)
            h = (h * 0x100000001B3ull) ^ ((index >> (8 * i)) & 0xFFu);
    return h;
}

namespace {

// The borders an end lies on or past (1 u <= lo, 2 u >= hi, 4 v <= lo, 8 v >= hi).
int foldOutcode(const vec2& p, float lo, float hi)
{
    return (p.x <= lo ? 1 : 0) + (p.x >= hi ? 2 : 0) + (p.y <= lo ? 4 : 0) + (p.y >= hi ? 8 : 0);
}

bool foldDropsEdge(const vec2& outside, const vec2& other)
{
    const int code = foldOutcode(outside, 0.0f, 1.0f);
    if (code == 0)
        return false;
    const int otherOutside = foldOutcode(other, 0.0f, 1.0f);
    if (otherOutside != 0)
        return otherOutside == code;
    const int near = foldOutcode(other, 0.01f, 0.99f);
    return near != 0 && near == code;
}

// Whether some stretch of the segment lies inside the open unit square.
bool foldEdgeCrossesSquare(const vec2& a, const vec2& b)
{
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {b.x - a.x, b.y - a.y}, p[2] = {a.x, a.y};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0.0f) {
            if (!(p[k] > 0.0f && p[k] < 1.0f))
                return false;
            continue;
        }
        float lo = (0.0f - p[k]) / d[k], hi = (1.0f - p[k]) / d[k];
        if (lo > hi)
            std::swap(lo, hi);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
    }
    if (!(t1 - t0 > 1e-6f))
        return false;
    const float mx = a.x + (b.x - a.x) * 0.5f * (t0 + t1), my = a.y + (b.y - a.y) * 0.5f * (t0 + t1);
    return mx > 0.0f && mx < 1.0f && my > 0.0f && my < 1.0f;
}

}  // namespace

bool CloneStickerStroke::keepsFoldEdge(const vec2& a, const vec2& b)
{
    return !foldDropsEdge(a, b) && !foldDropsEdge(b, a);
}

float CloneStickerStroke::analyseNormalsPath(const std::vector<vec4>& input)
{
    if (input.size() < 3)
        return 1.0f;
    std::vector<vec4> normals;
    normals.reserve(input.size());
    for (const vec4& n : input)
        normals.push_back(foldUnit(n));
    const vec4 a = foldFarthest(normals, normals.front(), normals.front());
    const vec4 b = foldFarthest(normals, a, a);
    if (foldDot(a, b) >= kCos45)
        return 1.0f;
    vec4 t, r;
    const vec4 across = foldCross(a, b);
    if (foldNonZero(across)) {
        const vec4 c = foldUnit(across);
        const vec4 m = foldUnit((a + b) * 0.5f);
        t = foldUnit(foldCross(m, c));
        r = m;
    } else {
        // Opposite normals: the bend is about any axis across them; the reference is the
        // first normal that leaves their line.
        t = a;
        bool found = false;
        for (const vec4& n : normals) {
            const vec4 off = n - a * foldDot(n, a);
            if (foldNonZero(off)) {
                r = foldUnit(off);
                found = true;
                break;
            }
        }
        if (!found)
            return 1.0f;
    }
    std::vector<vec4> projected;
    projected.reserve(normals.size());
    for (const vec4& n : normals)
        projected.push_back(foldUnit(n - t * foldDot(n, t)));
    const vec4 c = foldFarthest(projected, r, r);
    const vec4 d = foldFarthest(projected, c, c);
    const float p = foldDot(c, d) - kCos45;
    // Rounding can carry a unit dot product a little past 1.
    return p > 0.0f ? std::fmin(p / 0.29289323f, 1.0f) : 0.0f;
}

std::vector<vec4> CloneStickerStroke::foldFadeEdges(const std::vector<UVTri>& triangles)
{
    // Corners welded by position: triangles split along a UV seam share their edge.
    std::unordered_map<uint64_t, uint32_t> weld;
    struct Edge {
        vec2 a, b;
        int uses = 0;
        size_t order = 0;
    };
    std::unordered_map<uint64_t, Edge> edges;
    for (const UVTri& t : triangles) {
        uint32_t ids[3];
        for (int c = 0; c < 3; ++c)
            ids[c] = weld.emplace(VertexWeld::key(t.worldPos[c]), uint32_t(weld.size())).first->second;
        for (int c = 0; c < 3; ++c) {
            const int d = (c + 1) % 3;
            if (ids[c] == ids[d])
                continue;
            Edge& e = edges[foldEdgeKey(ids[c], ids[d])];
            if (e.uses++ == 0) {
                e.a = vec2(t.stickerUV[c].x, t.stickerUV[c].y);
                e.b = vec2(t.stickerUV[d].x, t.stickerUV[d].y);
                e.order = edges.size();
            }
        }
    }
    std::vector<std::pair<size_t, vec4>> kept;
    for (const auto& [key, e] : edges) {
        // NaN places (a damaged layout) mark no border.
        if (e.uses != 1 || !std::isfinite(e.a.x + e.a.y + e.b.x + e.b.y) || !keepsFoldEdge(e.a, e.b))
            continue;
        // The drawn region covers the square; only a border that runs through the square
        // marks where it ends inside it (one round its outside, touching a corner or a
        // side at most, is where the solver stopped growing).
        if (!foldEdgeCrossesSquare(e.a, e.b))
            continue;
        kept.emplace_back(e.order, vec4(e.a.x, e.a.y, e.b.x, e.b.y));
    }
    std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<vec4> out;
    out.reserve(kept.size());
    for (const auto& k : kept)
        out.push_back(k.second);
    return out;
}

std::vector<uint8_t> CloneStickerStroke::foldFadeMask(const std::vector<vec4>& edges, uint32_t side)
{
    std::vector<uint8_t> mask(size_t(side) * side, 255);
    if (edges.empty() || side == 0)
        return mask;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float px = (float(x) + 0.5f) / float(side), py = (float(y) + 0.5f) / float(side);
            float nearest = kFoldFadeWidth;
            for (const vec4& e : edges) {
                const float dx = e.z - e.x, dy = e.w - e.y;
                const float dd = dx * dx + dy * dy;
                const float t = dd > 0.0f ? std::clamp(((px - e.x) * dx + (py - e.y) * dy) / dd, 0.0f, 1.0f) : 0.0f;
                const float ox = px - (e.x + dx * t), oy = py - (e.y + dy * t);
                nearest = std::min(nearest, std::sqrt(ox * ox + oy * oy));
            }
            mask[size_t(y) * side + x] = uint8_t(std::lround(255.0f * nearest / kFoldFadeWidth));
        }
    return mask;
}

}  // namespace qorv
