#pragma once
// What both surface maps (CloneSurfaceMap.cpp, CloneSurfaceMapShared.cpp) share: the
// barycentric test of a point in a sticker triangle, the corners' sticker places and
// texture coordinates, and where a sticker starts on a contact's triangle.

#include "core/Vector.h"
#include "paint/StrokePoint.h"
#include "paint/sticker/UVTri.h"

#include <cmath>
#include <cstdint>

namespace qorv {

class SubMeshSceneObject;

namespace clone_map {

// Rays of each sticker: enough that a stroke-sized sticker covers its square.
constexpr int kRays = 60;

// Barycentric weights of p in the triangle (a, b, c); false for a degenerate triangle.
inline bool barycentric(const vec2& p, const vec2& a, const vec2& b, const vec2& c, float w[3])
{
    const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (!(std::fabs(d) > 1e-20f))
        return false;
    w[0] = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / d;
    w[1] = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / d;
    w[2] = 1.0f - w[0] - w[1];
    return true;
}

inline bool inside(const float w[3])
{
    constexpr float kEdge = -1e-4f;  // texels on a shared edge belong to either side
    return w[0] >= kEdge && w[1] >= kEdge && w[2] >= kEdge;
}

inline vec2 sticker(const UVTri& t, int k) { return vec2(t.stickerUV[k].x, t.stickerUV[k].y); }
inline vec2 meshUV(const UVTri& t, int k) { return vec2(t.meshUV[k].x, t.meshUV[k].y); }

// The sticker's start on the contact's triangle: the object-space point and the way the
// texture's u runs across that triangle (its first edge where u does not change).
struct Start {
    SubMeshSceneObject* subMesh = nullptr;
    uint32_t triangle = 0;
    vec4 position, uAxis;
    float scale = 1.0f;
};
bool start(const SurfaceContact& contact, Start& start);

}  // namespace clone_map
}  // namespace qorv
