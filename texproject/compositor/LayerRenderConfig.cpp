/*
 * Derives a repeatable dither seed from channel, effect id, tile and the global seed stack, and
 * hands a configuration's state to the layer shader. The constructor fixes the seed, so pushes and
 * pops of sSeedStack matter only for configurations made afterwards. Binding expands the seed into
 * the shader's offset and then lets each stage bind its own parameters, the transform stage last.
 */
#include "texproject/compositor/LayerRenderConfig.h"

#include "image/ColorSpace.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/Projector.h"
#include "texproject/compositor/LayerShaderParams.h"

#include <cstring>

namespace qorv {

std::vector<uint32_t> LayerRenderConfig::sSeedStack;

LayerRenderConfig::LayerRenderConfig(uint32_t channel, const ChannelFormat& format, const PaintingTile& tile, uint64_t id)
    : LayerRenderConfig(channel, format, format, tile, id)
{
}

LayerRenderConfig::LayerRenderConfig(uint32_t channel, const ChannelFormat& input, const ChannelFormat& output,
    const PaintingTile& tile, uint64_t id)
    : formatStage(input, output), channel(channel), tile(tile)
{
    coverage.setFull();
    // Each step multiplies the sum so far by 33 and adds the next term, modulo 2^32; only the low
    // 32 bits of the id count. Channel 2, id 5 and tile 1012 give 2 + 165 = 167, then 1012 + 5511
    // = 6523, so 215259 is added to the stack's seed.
    uint32_t s = channel + 33u * uint32_t(id);
    s = tile.tile.toUDIMIndex() + 33u * s;
    seed = ditherSeed() + 33u * s;
}

uint32_t LayerRenderConfig::ditherSeed()
{
    return sSeedStack.empty() ? kBaseDitherSeed : sSeedStack.back();
}

void LayerRenderConfig::pushGlobalDitherSeed(uint32_t seed)
{
    sSeedStack.push_back(seed);
}

void LayerRenderConfig::popGlobalDitherSeed()
{
    if (!sSeedStack.empty())
        sSeedStack.pop_back();
}

void LayerRenderConfig::ditherOffset(uint32_t seed, float out[2])
{
    uint32_t state = seed;
    for (int component = 0; component < 2; ++component) {
        float sum = 0.0f;
        for (int draw = 0; draw < 5; ++draw) {
            state = state * 214013u + 2531011u;
            // 16 random bits in the mantissa of a float in [1, 2).
            const uint32_t bits = ((state >> 9) & 0xFFFFFF80u) | 0x3F800000u;
            float value;
            std::memcpy(&value, &bits, sizeof value);
            sum += value - 1.0f;
        }
        // A draw is at most 65535/65536, so the mean stays below 1: five zero draws give -4096,
        // five of the largest 4095.875.
        out[component] = (sum / 5.0f) * 8192.0f - 4096.0f;
    }
}

void LayerRenderConfig::tileCoords(int32_t out[2]) const
{
    // The dither seed, unlike these coordinates, takes in the tile's UDIM index even when isUDIM
    // is false.
    out[0] = tile.isUDIM ? int32_t(tile.tile.u) : 0;
    out[1] = tile.isUDIM ? int32_t(tile.tile.v) : 0;
}

void LayerRenderConfig::bindShaderParamsNoTransform() const
{
    float offset[2];
    ditherOffset(seed, offset);
    rux::Render::setParam2f(RUX_PARAM("uLayerDitherSeed"), offset);
    rux::Render::setParam1i(RUX_PARAM("uChannel"), int32_t(channel));
    int32_t coords[2];
    tileCoords(coords);
    rux::Render::setParam2i(RUX_PARAM("uTileCoords"), coords);
    // The colour-space table is filled during static initialisation.
    rux::Render::setParam1f(RUX_PARAM("usRGBToLinearLUT"), ColorSpace::sLinearColorLUT, 256);
    bindIdentityViewportParams();
    bindTextureSamplerParams();
    formatStage.bindShaderParams();
    blendStage.bindGraphShaderParams();
    inputMapStage.bindShaderParams();
}

void LayerRenderConfig::bindShaderParams(const Projector* projector) const
{
    bindShaderParamsNoTransform();
    if (projector)
        transformStage.bindShaderParams(*projector);
    else
        transformStage.bindShaderParams();
}

void LayerRenderConfig::registerRenderPassDependencies(RenderPass& pass) const
{
    blendStage.registerPassDependencies(pass);
    inputMapStage.registerPassDependencies(pass);
}

} // namespace qorv
