/*
 * Answers whether a brush can reach the tile, using the sub-mesh boxes as a cheap first filter. In
 * the two world-space queries the first box that passes hands the decision to the octree, if there
 * is one; the screen-space query works from the boxes alone and is coarser. Without boxes the
 * result is false, even when an octree is set.
 */
#include "texproject/TileVolumetricData.h"

#include <algorithm>
#include <limits>

namespace qorv {

bool TileVolumetricData::intersectsBoundingBox(const AxisBounds& box, float margin) const
{
    // Stopping at the first hit is enough: the octree is asked about the query itself, so a later
    // box would get the same answer.
    for (const auto& entry : boxes)
        if (entry.second.intersectsBounds(box, margin))
            return octree ? octree->intersectsBounds(box, margin) : true;
    return false;
}

bool TileVolumetricData::containsPoint(const vec4& point, float margin) const
{
    const vec3 p(point.x, point.y, point.z);
    for (const auto& entry : boxes)
        if (entry.second.containsPoint(p, margin))
            return octree ? octree->containsPoint(p, margin) : true;
    return false;
}

bool TileVolumetricData::intersectsScreenspaceBoundingBox(const vec2& center, const vec2& halfSize,
                                                          const matrix& viewProjection, float margin) const
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (const auto& entry : boxes) {
        const AxisBounds& b = entry.second;
        vec3 lo(kInf, kInf, kInf);
        vec3 hi(-kInf, -kInf, -kInf);
        // The bits of corner pick max or min per axis: 5 (binary 101) gives max.x, min.y, max.z.
        for (int corner = 0; corner < 8; ++corner) {
            const vec4 p(corner & 1 ? b.max.x : b.min.x, corner & 2 ? b.max.y : b.min.y,
                         corner & 4 ? b.max.z : b.min.z, 1.0f);
            vec4 q = viewProjection * p;
            q.x /= q.w;
            q.y /= q.w;
            q.z /= q.w;
            lo = vec3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
            hi = vec3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
        }
        // Touching counts as overlap: with center.x 0.25, halfSize.x 0.25 and no margin, a box
        // starting at x 0.5 passes.
        if (center.x + halfSize.x + margin >= lo.x && hi.x + margin >= center.x - halfSize.x &&
            center.y + halfSize.y + margin >= lo.y && hi.y + margin >= center.y - halfSize.y &&
            99999.0f + margin >= lo.z && hi.z + margin >= -99999.0f)
            return true;
    }
    return false;
}

}  // namespace qorv
