// The way a clone layout's stickers face: the up vector each next sticker is unwrapped
// along (carried over the surface as the stroke goes and kept to the layout it comes back
// over), and the up vectors the layout hands to the device with its drawn triangles: at
// every corner, the way the stroke's stickers faced there, weighted as the UVs they
// proposed.
#include "core/Matrix.h"
#include "paint/transfer/CloneStickerStroke.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// `v` (xyz) of unit length; a zero length counts as 1.
vec3 upUnit(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : v;
}

vec3 upXYZ(const vec4& v) { return vec3(v.x, v.y, v.z); }

// A normal of no length (no mesh, no area round the centre) leaves the orientation be.
bool upUsable(const vec4& n) { return n.x != 0.0f || n.y != 0.0f || n.z != 0.0f; }

}  // namespace

void CloneStickerStroke::initializeBrushStickerSystem(const vec4& tangent, const vec4& normal)
{
    const vec3 u = upUnit(upXYZ(tangent));
    mUp = vec4(u.x, u.y, u.z, tangent.w);
    if (!upUsable(normal))
        return;
    const vec3 n = upUnit(upXYZ(normal));
    mAverageNormal = mPrevNormal = vec4(n.x, n.y, n.z, 1.0f);
    const vec3 flat = cross(n, cross(u, n));
    mUp = vec4(flat.x, flat.y, flat.z, tangent.w);
}

void CloneStickerStroke::updateBrushStickerSystem(const vec4& normal, float radius)
{
    if (!upUsable(normal))
        return;
    mAverageNormal = normal;
    updateUVUp(normal);
    updateFollowUVUp(radius);
}

void CloneStickerStroke::updateUVUp(const vec4& normal)
{
    const vec3 from = upXYZ(mPrevNormal), to = upXYZ(normal);
    // Turned more than a right angle (a sharp fold), the up turns by a right angle.
    const float c = std::max(0.0f, dot(from, to));
    if (c < 1.0f) {
        const vec3 axis = upUnit(cross(from, to));
        matrix turn;
        turn.setRotation(std::acos(c) * 57.295776f, axis);
        const vec3 u = upUnit(upXYZ(turn.mulVector(vec4(mUp.x, mUp.y, mUp.z, 0.0f))));
        mUp = vec4(u.x, u.y, u.z, mUp.w);
    }
    mPrevNormal = normal;
}

void CloneStickerStroke::updateFollowUVUp(float radius)
{
    // The stitched vertices round the centre, of triangles whose every corner has sums.
    std::set<uint32_t> around;
    float area = 0.0f;
    const auto& vertices = mWeld.vertices();
    const auto summed = [&](uint32_t g) { return g < vertices.size() && vertices[g].data.final.followWeight > 0.0f; };
    for (uint32_t t : mNeighbourhood) {
        const auto found = mProcessedTris.find(t);
        if (found == mProcessedTris.end() || found->second.state != kInLayout)
            continue;
        const uint32_t* v = found->second.vertex;
        if (!summed(v[0]) || !summed(v[1]) || !summed(v[2]))
            continue;
        around.insert(v, v + 3);
        area += found->second.meanArea;
    }
    float weight = 0.0f;
    vec4 normals, ups;
    for (uint32_t g : around) {
        const SharedVertexData::Block& sums = vertices[g].data.final;
        weight += sums.followWeight;
        normals = normals + sums.normalSum;
        ups = ups + sums.upSum;
    }
    if (!(weight > 0.0f))
        return;
    const vec3 p = upUnit(upXYZ(normals) / weight);
    const vec3 q = upUnit(upXYZ(ups) / weight);
    const float cover = std::min(1.0f, area / (3.1415927f * radius * radius));
    const float t = dot(p, upXYZ(mPrevNormal)) * cover;
    if (!std::isfinite(t))
        return;
    mUp = vec4(q.x, q.y, q.z, ups.w / weight) * t + mUp * (1.0f - t);
    mPrevNormal = vec4(p.x, p.y, p.z, normals.w / weight) * t + mPrevNormal * (1.0f - t);
}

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
