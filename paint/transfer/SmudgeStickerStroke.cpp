/*
 * Keeps one unwrapped sticker and answers where points lie in it. setSticker fills mUVTris and the
 * index mTriIndex together, and the place lookups, placeInPrevious and unitRangeTriangles all read
 * from them, so a sticker must be set first; without one they find nothing. A dab's place comes
 * from placeOf or placeOfPosition, and unitRangeTriangles then cuts the footprint round that place
 * out of the sticker. checkFullSplot and uAxisAngle work on their arguments alone.
 */
#include "paint/transfer/SmudgeStickerStroke.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void SmudgeStickerStroke::resetAll()
{
    PaintStickerStroke::resetAll();
    restartStroke();
}

void SmudgeStickerStroke::restartStroke()
{
    mTriIndex.clear();
    mUVTris.clear();
    mIslandTexelRatios.clear();
    mComplete = false;
    mHalf = mMargin = 0.0f;
}

// The pointer leads into mUVTris, so it holds only until the next setSticker or restartStroke.
TransferUVTri* SmudgeStickerStroke::getUVTriPtr(uint32_t triangle)
{
    const auto found = mTriIndex.find(triangle);
    return found == mTriIndex.end() ? nullptr : &mUVTris[found->second];
}

// Replaces the triangles and sizes but leaves mComplete and mIslandTexelRatios as they were;
// restartStroke is what clears those.
void SmudgeStickerStroke::setSticker(const std::vector<UVTri>& triangles, float half, float margin)
{
    mTriIndex.clear();
    mUVTris.clear();
    mUVTris.reserve(triangles.size());
    for (const UVTri& t : triangles) {
        // Negative ids would turn into huge keys when cast, and a second copy of a triangle would
        // break the one-to-one match of index and list, so the first copy wins.
        if (t.triangle < 0 || mTriIndex.count(uint32_t(t.triangle)))
            continue;
        TransferUVTri kept;
        static_cast<UVTri&>(kept) = t;
        // The index is the list's size before the push, so these two steps must stay in this
        // order.
        mTriIndex.emplace(uint32_t(t.triangle), uint32_t(mUVTris.size()));
        mUVTris.push_back(kept);
    }
    mHalf = half;
    mMargin = margin;
}

bool SmudgeStickerStroke::placeOf(int32_t triangle, const vec3& barycentric, vec2& place) const
{
    if (triangle < 0)
        return false;
    const auto found = mTriIndex.find(uint32_t(triangle));
    if (found == mTriIndex.end())
        return false;
    const UVTri& t = mUVTris[found->second];
    const float w[3] = {barycentric.x, barycentric.y, barycentric.z};
    float u = 0.0f, v = 0.0f;
    for (int c = 0; c < 3; ++c) {
        u += w[c] * t.stickerUV[c].x;
        v += w[c] * t.stickerUV[c].y;
    }
    place = vec2(u, v);
    return std::isfinite(u) && std::isfinite(v);
}

bool SmudgeStickerStroke::placeOfPosition(const vec4& world, vec2& place) const
{
    const vec3 p(world.x, world.y, world.z);
    // Negative means nothing found yet; 0 will not do, as it is a real distance for a point lying
    // exactly on a plane.
    float best = -1.0f;
    for (const TransferUVTri& t : mUVTris) {
        const vec3 a(t.worldPos[0].x, t.worldPos[0].y, t.worldPos[0].z);
        const vec3 e1 = vec3(t.worldPos[1].x, t.worldPos[1].y, t.worldPos[1].z) - a;
        const vec3 e2 = vec3(t.worldPos[2].x, t.worldPos[2].y, t.worldPos[2].z) - a;
        const vec3 n = cross(e1, e2);
        const float area2 = dot(n, n);
        if (!(area2 > 0.0f) || !std::isfinite(area2))
            continue;
        const vec3 r = p - a;
        // Weights of corners 1 and 2 from the point's projection onto the plane.
        const float w1 = dot(cross(r, e2), n) / area2, w2 = dot(cross(e1, r), n) / area2, w0 = 1.0f - w1 - w2;
        // The small negative allowance keeps a point on a shared edge from falling between two
        // triangles through rounding.
        const float spare = -1e-4f;
        if (!(w0 >= spare && w1 >= spare && w2 >= spare))
            continue;
        const float off = std::fabs(dot(r, n)) / std::sqrt(area2);
        // The limit is a hundredth of the longer edge leaving corner 0: with edges of 0.2 and 0.1
        // a point may lie 0.002 off the plane. Of two equally near triangles the earlier one
        // stays. The negated comparison also rejects a distance that is not a number.
        if (!(off <= 0.01f * std::sqrt(std::max(dot(e1, e1), dot(e2, e2)))) || (best >= 0.0f && off >= best))
            continue;
        best = off;
        place = vec2(w0 * t.stickerUV[0].x + w1 * t.stickerUV[1].x + w2 * t.stickerUV[2].x,
                     w0 * t.stickerUV[0].y + w1 * t.stickerUV[1].y + w2 * t.stickerUV[2].y);
    }
    return best >= 0.0f && std::isfinite(place.x) && std::isfinite(place.y);
}

// Reads this sticker's own triangles, so call it after setSticker and while `previous` still holds
// its sticker.
void SmudgeStickerStroke::placeInPrevious(SmudgeStickerStroke& previous, int32_t startTriangle,
                                          const vec3& barycentric)
{
    mUVOffset = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    mUAxisInPrevious = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    vec2 at;
    if (!previous.placeOf(startTriangle, barycentric, at))
        return;
    mUVOffset = vec4(at.x, at.y, 0.0f, 0.0f);
    for (int r = 1; r <= 8; ++r) {
        // Starts at u = 0.9, far from the centre at 0.5, where the direction is least upset by
        // rounding, and steps inward while no shared triangle is found.
        const vec4 probe(1.0f - 0.1f * float(r), 0.5f, 0.0f, 1.0f);
        for (const TransferUVTri& t : mUVTris) {
            vec4 w;
            const TransferUVTri* there = previous.getUVTriPtr(uint32_t(t.triangle));
            if (!there || !TransferPaintTool::isUVOffsetOnUVTri(t, probe, w, 0.001f))
                continue;
            // Weights on a mesh triangle mean the same point in either sticker, so those found
            // here can be applied to the previous sticker's corners.
            const vec2 p(w.x * there->stickerUV[0].x + w.y * there->stickerUV[1].x + w.z * there->stickerUV[2].x,
                         w.x * there->stickerUV[0].y + w.y * there->stickerUV[1].y + w.z * there->stickerUV[2].y);
            const vec2 d(p.x - at.x, p.y - at.y);
            const float n = std::sqrt(d.x * d.x + d.y * d.y);
            if (n > 0.0f && std::isfinite(n))
                mUAxisInPrevious = vec4(d.x / n, d.y / n, 0.0f, 0.0f);
            // The first shared triangle ends the search, even if its point gave no usable
            // direction and the axis stayed 0.
            return;
        }
    }
}

float SmudgeStickerStroke::uAxisAngle(const vec4& axis)
{
    const float whole = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (!(whole > 0.0f) || !std::isfinite(whole))
        return 0.0f;
    const float flat = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    // Rounding can push a normalised component just past 1, where acos has no value, hence the
    // clamp. For an axis of (0.6, -0.8), acos(0.6) is about 0.927 and the negative y makes the
    // result -0.927.
    const float cx = std::clamp(flat > 0.0f ? axis.x / flat : axis.x, -1.0f, 1.0f);
    const float cy = std::clamp(flat > 0.0f ? axis.y / flat : axis.y, -1.0f, 1.0f);
    const float angle = std::acos(cx);
    return cy < 0.0f ? -angle : angle;
}

void SmudgeStickerStroke::recordTexelRatio(const UVTri& tri, const UDIMTile& tile, uint32_t island)
{
    // The lookup creates the entry at 0, so an island whose edges all have no length is still
    // listed, with ratio 0.
    float& kept = mIslandTexelRatios[tile][island];
    for (int e = 0; e < 3; ++e) {
        const vec4& a = tri.meshUV[e];
        const vec4& b = tri.meshUV[(e + 1) % 3];
        const vec4& p = tri.worldPos[e];
        const vec4& q = tri.worldPos[(e + 1) % 3];
        const float uv = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        const float world = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z));
        const float ratio = uv / world;
        // Dividing before this check does no harm: a zero world length gives infinity or no
        // number, and both are dropped here. An edge of 0.1 in UV over 0.2 in the world gives 0.5.
        if (world > 0.0f && std::isfinite(ratio))
            kept = std::max(kept, ratio);
    }
}

void SmudgeStickerStroke::getUnitRangeUVTri(const UVTri& in, const vec2& offset, float scale, UVTri& out)
{
    out = in;
    for (vec4& p : out.stickerUV)
        p = vec4((p.x - offset.x - 0.5f) * scale + 0.5f, (p.y - offset.y - 0.5f) * scale + 0.5f, p.z * scale,
                 p.w * scale);
}

namespace {

// Whether the triangle's places reach the closed unit square: no axis (the square's two,
// the triangle's three edge normals) separates them.
bool overlapsUnitSquare(const UVTri& t)
{
    const vec2 p[3] = {vec2(t.stickerUV[0].x, t.stickerUV[0].y), vec2(t.stickerUV[1].x, t.stickerUV[1].y),
                       vec2(t.stickerUV[2].x, t.stickerUV[2].y)};
    for (int axis = 0; axis < 2; ++axis) {
        float lo = 1e30f, hi = -1e30f;
        for (const vec2& q : p) {
            const float v = axis == 0 ? q.x : q.y;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Strict on both sides, so a triangle that merely touches the square's border is left out.
        if (!(hi > 0.0f && lo < 1.0f))
            return false;
    }
    const vec2 square[4] = {vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 1)};
    for (int e = 0; e < 3; ++e) {
        const vec2 a = p[e], b = p[(e + 1) % 3], c = p[(e + 2) % 3];
        // Catches triangles whose bounding box overlaps the square while they pass a corner by.
        // For (1.5, 0.9), (0.9, 1.5), (1.5, 1.5) the first edge has normal (0.6, 0.6) and inside
        // 0.36, but the square's nearest corner (1, 1) gives -0.24, so it is rejected. Multiplying
        // by `inside` makes the test independent of winding.
        const vec2 n(b.y - a.y, a.x - b.x);
        // The side of the edge the third corner lies on; the square must reach it.
        const float inside = dot(n, c - a);
        // A triangle without area has no inner side, so its edges cannot rule it out.
        if (inside == 0.0f)
            continue;
        bool reaches = false;
        for (const vec2& q : square)
            reaches = reaches || dot(n, q - a) * inside > 0.0f;
        if (!reaches)
            return false;
    }
    return true;
}

}  // namespace

float SmudgeStickerStroke::unitScale(float reach) const
{
    // With a half-size of 0.15 and a margin of 0.05 the brush's half is 0.1, and the scale 1.5 at
    // reach 1 or 0.75 at reach 2. After restartStroke both sizes are 0, which gives 0 here and an
    // empty footprint.
    const float h = brushHalf() * reach;
    return h > 0.0f && std::isfinite(h) ? mHalf / h : 0.0f;
}

std::vector<UVTri> SmudgeStickerStroke::unitRangeTriangles(const vec2& place, float reach) const
{
    std::vector<UVTri> out;
    const float scale = unitScale(reach);
    if (!(scale > 0.0f))
        return out;
    // Chosen so that `place` itself lands on the square's centre: for a place of 0.6 the offset is
    // 0.1, and (0.6 - 0.1 - 0.5) times any scale, plus 0.5, is 0.5.
    const vec2 offset(place.x - 0.5f, place.y - 0.5f);
    for (const TransferUVTri& t : mUVTris) {
        UVTri laid;
        getUnitRangeUVTri(t, offset, scale, laid);
        // (the w of each place keeps the 1 the passes read)
        for (vec4& p : laid.stickerUV)
            p.w = 1.0f;
        if (overlapsUnitSquare(laid))
            out.push_back(laid);
    }
    return out;
}

bool SmudgeStickerStroke::checkFullSplot(const std::vector<SurfacePath>& rays, float halfSize,
                                         const std::function<bool(uint64_t triangle)>* onIsland)
{
    if (rays.empty())
        return false;
    for (const SurfacePath& ray : rays) {
        if (ray.points.empty())
            return false;
        float walked = ray.points.back().dist;
        if (onIsland) {
            walked = 0.0f;
            for (const SurfaceTracePoint& p : ray.points) {
                // Stops at the first point off the island, even if the ray comes back later. With
                // points at 0, 0.02, 0.04 and 0.06 and the last one off, the ray counts as 0.04
                // and fails a half-size of 0.05.
                if (!(*onIsland)(p.tri))
                    break;
                walked = p.dist;
            }
        }
        if (!(walked >= halfSize))
            return false;
    }
    return true;
}

}  // namespace qorv
