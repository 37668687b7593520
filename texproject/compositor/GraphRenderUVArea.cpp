// Operations that follow the tile's UV islands through its G-buffer: restricting a
// texture to the islands and filling the texels outside them with the average colour
// (padding the skirt from the islands where the G-buffer has a lookup of that size).
#include "texproject/compositor/GraphRenderPasses.h"

#include "rux/src/Buffer.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/SeamPadding.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"

namespace qorv {

void maskAttachmentToUVAreaRenderFunc(const GraphRender* context, const MaskAttachmentPayload* payload)
{
    if (!context || !payload || !payload->target)
        return;
    context->maskTextureToUVArea(const_cast<rux::Texture*>(payload->target->getTexture()), payload->tile,
                                 payload->color);
}

void GraphRender::maskTextureToUVArea(rux::Texture* texture, const UDIMTile& tile, const vec4& color) const
{
    if (!texture || !mProject)
        return;
    GBuffer* gbuffer = mProject->linkedMeshes.getGBuffer(tile);
    if (!gbuffer)
        return;
    const uint32_t level = gbuffer->getClosestLevel(texture->getDesc().width, texture->getDesc().height);
    if (gbuffer->UVAreaFilled(level))
        return;
    if (!mUVMaskShader) {
        ShaderResourceDesc desc;
        mUVMaskShader = ShaderResource::create("data/shader/paint/quad.vert", "data/shader/paint/layer/uvmask.frag", desc);
        if (mUVMaskShader)
            mUVMaskShader->setDebugName("UV Mask");
    }
    if (!mUVMaskShader || !mUVMaskShader->finalize())
        return;
    bindTextureOutput(texture);
    rux::Render::setShader(&mUVMaskShader->getShader());
    const float rgba[4] = {color.x, color.y, color.z, color.w};
    rux::Render::setParam4f(RUX_PARAM("uMaskColor"), rgba);
    gbuffer->bind(level);
    rux::Render::setVertexLayout(nullptr);
    drawVertices(6);
    rux::Render::setShader(nullptr);
    releaseTextureOutput();
}

void GraphRender::fillAverageColor(rux::Texture* target, const rux::Buffer& average, const UDIMTile& tile) const
{
    if (mProject)
        fillAverageColor(target, average, tile,
                         GBuffer::getLevel((mConfig.flags & kFlagLive) ? mProject->options.usampP : 1u));
}

void GraphRender::fillAverageColor(rux::Texture* target, const rux::Buffer& average, const UDIMTile& tile,
                                   uint32_t level) const
{
    if (!target || !mProject || !average.valid(false))
        return;
    GBuffer* gbuffer = mProject->linkedMeshes.getGBuffer(tile);
    if (!gbuffer || level >= GBuffer::kLevelCount)
        return;
    if (!gbuffer->seamlessAvailable(level))
        return;
    // Where a level of the target's size has a padding lookup, the skirt around the
    // islands copies the island texels it names, so filtering and mip levels at a UV seam
    // read the surface's own colours; only the texels beyond take the average.
    const rux::TextureDesc& desc = target->getDesc();
    if (gbuffer->hasValidLevel(desc.width, desc.height)) {
        const uint32_t exact = gbuffer->getLevel(desc.width, desc.height);
        gbuffer->inflate();
        if (const LayerPaddingLUT* lut = gbuffer->getPaddingLUT(exact))
            if (SeamPadding::applyInPlace(*target, *lut, average, gbuffer->getPaddingReach())) {
                ++seamPaddingCount;
                return;
            }
    }
    rux::Shader* shader = mFillAverageShader.getShader(target->getDesc().sRGB ? mDefineFillSRGB : 0u);
    if (!shader)
        return;
    bindTextureOutput(target);
    rux::Render::setShader(shader);
    const float scaleBias[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), scaleBias);
    gbuffer->bind(level);
    rux::Render::setParamBuf(RUX_PARAM("bAverageColor"), &average);
    rux::Render::setVertexLayout(nullptr);
    drawVertices(6);
    rux::Render::setShader(nullptr);
    rux::Render::setDepthStencilState(nullptr);
    releaseTextureOutput();
}

} // namespace qorv
