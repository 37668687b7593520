/*
 * Keeps running weighted sums of the UVs proposed for a vertex and measures how far a stitched UV
 * strays from the sticker's own. Proposals gather in pending, the simulate methods read a mean
 * without changing the sums, and finalizeStitchData moves pending into final.
 */
#include "paint/transfer/CloneStickerStroke.h"

#include <algorithm>
#include <cmath>

namespace qorv {

float CloneStickerStroke::stitchWeight(const vec4& x, const vec4& offset)
{
    const float du = x.x - offset.x, dv = x.y - offset.y;
    const float d = std::sqrt(du * du + dv * dv);
    return 1.0f / std::max(d, kMinStitchDistance);
}

void CloneStickerStroke::SharedVertexData::addProposal(const vec4& x, const vec4& offset, bool reset,
                                                       bool inNeighbourhood, const vec4& up, const vec4& prevNormal)
{
    // Restarting before the sums below makes this proposal the first one counted.
    if (reset) {
        pending = Block();
        final.weight = 0.0f;
        final.weightedUV = vec4();
    }
    const float w = stitchWeight(x, offset);
    pending.weight += w;
    pending.weightedUV = pending.weightedUV + x * w;
    // Counted apart from weight, since proposals from outside the neighbourhood bring no up vector
    // or normal.
    if (inNeighbourhood) {
        pending.followWeight += w;
        pending.upSum = pending.upSum + up * w;
        pending.normalSum = pending.normalSum + prevNormal * w;
    }
}

vec4 CloneStickerStroke::SharedVertexData::simulateFinalStitch() const
{
    const float a = final.weight + pending.weight;
    if (!(a > 0.0f))
        return vec4();
    const vec4 sum = final.weightedUV + pending.weightedUV;
    return vec4(sum.x / a, sum.y / a, 0.0f, 0.0f);
}

vec4 CloneStickerStroke::SharedVertexData::simulateWithProposal(const vec4& x, const vec4& offset) const
{
    // Pending proposals are left out: weight 5 settled at u 0.3 plus weight 10 at u 0.5 gives 6.5
    // / 15 = 0.433.
    const float w = stitchWeight(x, offset);
    const float a = final.weight + w;
    if (!(a > 0.0f))
        return vec4();
    return (final.weightedUV + x * w) / a;
}

vec4 CloneStickerStroke::SharedVertexData::finalizeStitchData()
{
    final.weight += pending.weight;
    final.weightedUV = final.weightedUV + pending.weightedUV;
    final.normalSum = final.normalSum + pending.normalSum;
    final.upSum = final.upSum + pending.upSum;
    final.followWeight += pending.followWeight;
    // Without this a second call would add the same proposals again.
    pending = Block();
    return final.weight > 0.0f ? final.weightedUV / final.weight : vec4();
}

float CloneStickerStroke::stretchThreshold(float textureScale, float fade, float pathFactor)
{
    // Path factor 0 halves the limit and 1 keeps it whole.
    return textureScale * fade * ((1.0f - pathFactor) * 0.5f + pathFactor);
}

bool CloneStickerStroke::isStretched(const vec4& y, const vec4& current, float threshold)
{
    const float dx = y.x - current.x, dy = y.y - current.y, dz = y.z - current.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // With a fade of 0 the threshold is 0, and rounding differences alone would count as stretch.
    if (threshold <= 0.0001f && d <= 0.0001f)
        return false;
    return d > threshold;
}

}  // namespace qorv
