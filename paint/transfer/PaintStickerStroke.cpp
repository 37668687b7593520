#include "paint/transfer/PaintStickerStroke.h"

namespace qorv {

void PaintStickerStroke::initialize(float radius, float hardness, float inverseScale)
{
    const float k = 1.0f / TransferPaintTool::hardnessFactor(hardness);
    mScaleFactor = k;
    mRadius = k * radius;
    mHalfSize = k * radius * inverseScale;
    mUVOffset = vec4();
}

void PaintStickerStroke::resetParams()
{
    mScaleFactor = 1.0f;
    mRadius = 0.0f;
    mHalfSize = 0.0f;
    mStartTriangle = -1;
    mCentre = vec4();
    mUp = vec4();
    mUVOffset = vec4();
}

void PaintStickerStroke::resetAll()
{
    mSubmesh = nullptr;
    resetParams();
}

void PaintStickerStroke::unOffsetScaleUVs(float textureScale, const vec4& q, vec4& out) const
{
    const float s = textureScale;
    out = vec4((q.x + 0.5f * s) / s, (q.y + 0.5f * s) / s, (q.z + 0.5f * s) / s, (q.w + 0.5f * s) / s);
}

void PaintStickerStroke::getSingleModeShaderData(TransferPaintTool::SplotType side, bool dynamicAlpha,
                                                 int32_t tileMode, int32_t out[2]) const
{
    out[0] = out[1] = 0;
    if (tileMode < 0)
        return;
    out[0] = tileMode == 0 ? 1 : 0;
    if (side == TransferPaintTool::Destination && tileMode == 0 && !dynamicAlpha && !mTileIslands.empty()) {
        const TransferPaintTool::TileUVIslandsData& first = mTileIslands.begin()->second;
        if (first.ranges.size() == 1)
            out[1] = first.offHitTile ? 1 : 0;
    }
}

}  // namespace qorv
