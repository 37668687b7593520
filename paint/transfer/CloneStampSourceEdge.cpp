// The clone's source when the destination's place in the stroke lies beyond every
// triangle of the source's layout: the edge of the source sticker it would reach going
// back toward the sticker's centre, from where the search for another sub-mesh starts.
#include "paint/transfer/CloneStampTool.h"

#include "paint/transfer/CloneStickerStroke.h"

#include <cmath>
#include <limits>

namespace qorv {

bool CloneStampTool::findClosestTriInUVOffsetDir(const CloneStickerStroke& stroke, const vec4& uv, int32_t& triangle,
                                                 vec4& atUV, vec4& position, vec4& normal, vec4& tangent)
{
    triangle = -1;
    atUV = position = normal = tangent = vec4();
    const vec4 toCentre = stroke.uvOffset() - uv;
    const float length = std::sqrt(toCentre.x * toCentre.x + toCentre.y * toCentre.y + toCentre.z * toCentre.z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    const float du = toCentre.x / length, dv = toCentre.y / length;
    const CloneStickerStroke::CloneUVTri* best = nullptr;
    float nearest = std::numeric_limits<float>::infinity();
    for (uint32_t t : stroke.currentTris()) {
        const CloneStickerStroke::CloneUVTri* clone = stroke.getUVTriPtr(int32_t(t));
        if (!clone)
            continue;
        for (int c = 0; c < 3; ++c) {
            const vec4& a = clone->stickerUV[c];
            const vec4& b = clone->stickerUV[(c + 1) % 3];
            // uv + s d = a + e (b - a), in u and v.
            const float eu = b.x - a.x, ev = b.y - a.y;
            const float det = eu * dv - ev * du;
            if (!(std::fabs(det) > 1e-12f))
                continue;
            const float ou = a.x - uv.x, ov = a.y - uv.y;
            const float s = (eu * ov - ev * ou) / det;
            const float e = (du * ov - dv * ou) / det;
            if (e >= 0.0f && e <= 1.0f && s >= 0.0f && s < nearest) {
                nearest = s;
                best = clone;
            }
        }
    }
    if (!best)
        return false;
    const vec4 at(uv.x + nearest * du, uv.y + nearest * dv, 0.0f, 1.0f);
    // Its weights in the triangle's stroke UVs, unclamped.
    const vec4 &p0 = best->stickerUV[0], &p1 = best->stickerUV[1], &p2 = best->stickerUV[2];
    const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (!(std::fabs(area) > 0.0f))
        return false;
    float w[3];
    w[1] = ((at.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (at.y - p0.y)) / area;
    w[2] = ((p1.x - p0.x) * (at.y - p0.y) - (at.x - p0.x) * (p1.y - p0.y)) / area;
    w[0] = 1.0f - w[1] - w[2];
    triangle = best->triangle;
    atUV = at;
    for (int c = 0; c < 3; ++c) {
        position = position + best->worldPos[c] * w[c];
        normal = normal + best->normal[c] * w[c];
        tangent = tangent + best->tangent[c] * w[c];
    }
    return true;
}

}  // namespace qorv
