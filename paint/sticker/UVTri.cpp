/*
 * Measures a triangle's layout in the sticker square from its three corners: unsigned area,
 * overlap in u, v and winding.
 */
#include "paint/sticker/UVTri.h"

#include "geometry/GeomUtil.h"

namespace qorv {

float UVTri::UVArea() const
{
    const vec3 a(stickerUV[0].x - stickerUV[1].x, stickerUV[0].y - stickerUV[1].y, stickerUV[0].z - stickerUV[1].z);
    const vec3 b(stickerUV[2].x - stickerUV[1].x, stickerUV[2].y - stickerUV[1].y, stickerUV[2].z - stickerUV[1].z);
    return 0.5f * length(cross(a, b));
}

bool UVTri::testUVsIntersection(const UVTri& other) const
{
    auto uv = [](const vec4& p) { return vec2(p.x, p.y); };
    return GeomUtil::trianglesIntersect2D(uv(stickerUV[0]), uv(stickerUV[1]), uv(stickerUV[2]), uv(other.stickerUV[0]),
                                          uv(other.stickerUV[1]), uv(other.stickerUV[2]));
}

// Edges are normalised first, so a tiny triangle is judged by its shape and not its size. Corners
// (0, 0), (0, 1), (1, 0) give n.z of about -0.71, so flipped; a zero-length edge stays a zero
// vector and yields false.
bool UVTri::isFlipped() const
{
    const auto edge = [this](int a, int b) {
        vec3 e(stickerUV[b].x - stickerUV[a].x, stickerUV[b].y - stickerUV[a].y, stickerUV[b].z - stickerUV[a].z);
        const float l = length(e);
        return e / (l > 0.0f ? l : 1.0f);
    };
    const vec3 n = cross(edge(0, 1), edge(1, 2));
    const float l = length(n);
    return l > 0.0f && n.z / l < 0.0f;
}

}  // namespace qorv
