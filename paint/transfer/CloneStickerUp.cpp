// The up vectors a clone layout hands to the device with its drawn triangles: at every
// corner, the way the stroke's stickers faced there, weighted as the UVs they proposed.
#include "paint/transfer/CloneStickerStroke.h"

#include <cmath>

namespace qorv {

namespace {

// `v` (xyz) of unit length; a zero length counts as 1.
vec3 upUnit(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : v;
}

}  // namespace

std::vector<vec4> CloneStickerStroke::cornerUps(const std::vector<UVTri>& tris) const
{
    std::vector<vec4> ups(tris.size() * 3);
    for (size_t t = 0; t < tris.size(); ++t) {
        const auto found = tris[t].triangle >= 0 ? mProcessedTris.find(uint32_t(tris[t].triangle))
                                                 : mProcessedTris.end();
        if (found == mProcessedTris.end())
            continue;
        for (int c = 0; c < 3; ++c) {
            const uint32_t g = found->second.vertex[c];
            if (g >= mWeld.vertices().size())
                continue;
            const SharedVertexData::Block& sums = mWeld.vertices()[g].data.final;
            if (!(sums.followWeight > 0.0f))
                continue;
            const vec3 n = upUnit(vec3(tris[t].normal[c].x, tris[t].normal[c].y, tris[t].normal[c].z));
            const vec3 u = upUnit(vec3(sums.upSum.x, sums.upSum.y, sums.upSum.z) / sums.followWeight);
            const vec3 tangent = upUnit(u - n * dot(u, n));
            ups[3 * t + size_t(c)] = vec4(tangent.x, tangent.y, tangent.z, 0.0f);
        }
    }
    return ups;
}

}  // namespace qorv
