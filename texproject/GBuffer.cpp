#include "texproject/GBuffer.h"

#include "geometry/ProjectVRAMDetails.h"

#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/PaddingLimiter.h"
#include "texproject/SeamPadding.h"

#include <algorithm>
#include <cstdlib>

namespace qorv {

std::function<SmartReference<GBuffer>(LinkedMeshes&, uint32_t, uint32_t, const UDIMTile&, int32_t)>
    GBuffer::generator;

uint32_t GBuffer::getLevel(uint32_t undersample)
{
    uint32_t level = 0;
    while (level + 1 < kLevelCount && UNDERSAMPLE[level] < undersample)
        ++level;
    return level;
}

uint32_t GBuffer::getClosestLevel(uint32_t levelWidth, uint32_t levelHeight) const
{
    (void)levelHeight;
    uint32_t best = 0;
    int64_t bestDistance = -1;
    for (uint32_t level = 0; level < kLevelCount; ++level) {
        const int64_t distance = std::llabs(int64_t(width / UNDERSAMPLE[level]) - int64_t(levelWidth));
        if (bestDistance < 0 || distance < bestDistance) {
            best = level;
            bestDistance = distance;
        }
    }
    return best;
}

uint32_t GBuffer::getLevel(uint32_t w, uint32_t h) const
{
    for (uint32_t level = 0; level < kLevelCount; ++level)
        if (levelWidth(level) == w && levelHeight(level) == h)
            return level;
    return 0;
}

uint32_t GBuffer::levelWidth(uint32_t level) const
{
    return std::max(1u, width / UNDERSAMPLE[std::min(level, kLevelCount - 1)]);
}

uint32_t GBuffer::levelHeight(uint32_t level) const
{
    return std::max(1u, height / UNDERSAMPLE[std::min(level, kLevelCount - 1)]);
}

void GBuffer::bind(uint32_t level)
{
    if (level >= kLevelCount)
        return;
    if (getState() != kInflated)
        inflate();
    rux::Render::setParamTex(RUX_PARAM("tGBuffer"), getTexture(level));
    const int32_t size[2] = {int32_t(levelWidth(level)), int32_t(levelHeight(level))};
    rux::Render::setParam2i(RUX_PARAM("uGBufferSize"), size);
}

void GBuffer::bindSurface(uint32_t level)
{
    if (level >= kLevelCount)
        return;
    if (getState() != kInflated)
        inflate();
    if (rux::Texture* position = getPositionTexture(level))
        rux::Render::setParamTex(RUX_PARAM("tGBufferPosition"), position);
    if (rux::Texture* normal = getNormalTexture(level))
        rux::Render::setParamTex(RUX_PARAM("tGBufferNormal"), normal);
}

void GBuffer::bindSkirtPadding(uint32_t level)
{
    if (level >= kLevelCount || !seamlessAvailable(level))
        return;
    if (getState() != kInflated)
        inflate();
    if (const LayerPaddingLUT* lut = getPaddingLUT(level))
        lut->bindSkirtPadding();
}

bool GBuffer::applyPadding(uint32_t level, const rux::Texture& source, rux::Texture& destination, const UDIMTile&,
                           const rux::Buffer& average) const
{
    if (level >= kLevelCount || !seamlessAvailable(level))
        return false;
    if (getState() != kInflated)
        const_cast<GBuffer*>(this)->inflate();
    if (const rux::Texture* mask = getLimiterMask(level))
        return PaddingLimiter::apply(destination, source, *mask, average);
    const LayerPaddingLUT* lut = getPaddingLUT(level);
    return lut && SeamPadding::apply(destination, source, *lut, average, getPaddingReach());
}

void GBuffer::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details || getState() != kInflated)
        return;
    constexpr uint32_t kGBuffers = 12, kSeamlessData = 13;
    for (uint32_t level = 0; level < kLevelCount; ++level) {
        details->countTexture(getTexture(level), kGBuffers, false);
        details->countTexture(getSkirtTexture(level), kSeamlessData, false);
        for (uint32_t i = 0; i < kSkirtBufferCount; ++i)
            if (const rux::Buffer* buffer = getSkirtBuffer(level, i))
                details->countBuffer(*buffer, kSeamlessData, false);
    }
}

SmartReference<GBuffer> GBuffer::generateGBuffer(LinkedMeshes& meshes, uint32_t width, uint32_t height,
                                                 const UDIMTile& tile, int32_t tileMode)
{
    if (!generator)
        return SmartReference<GBuffer>();
    SmartReference<GBuffer> made = generator(meshes, width, height, tile, tileMode);
    if (made) {
        made->tile = tile;
        made->width = width;
        made->height = height;
    }
    return made;
}

}  // namespace qorv
