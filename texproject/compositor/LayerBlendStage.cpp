/*
 * Holds what a layer is blended with (backing, mask, carve mask, opacity and mode), predicts
 * properties of the result and binds the shader parameters. Inputs come as plain textures or as
 * graph attachments, and each form has its own binding call and its own test for a one-texel
 * result. Both binding calls choose their textures and then share bindCommon(). The setters keep
 * mode, colour and mask value in step with the attachments, which the predictions rely on.
 */
#include "texproject/compositor/LayerBlendStage.h"

#include "image/texture/TextureResource.h"
#include "material/MaterialLayerCompositor.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

namespace qorv {

namespace {

// A texture larger than one texel: the result cannot shrink to 1 x 1 over it.
bool blendInputLargerThanTexel(const rux::Texture* texture)
{
    // A null texture counts as not larger, so a missing input never forces a full-size result.
    return texture && (texture->getDesc().width > 1 || texture->getDesc().height > 1);
}

} // namespace

void LayerBlendStage::setBacking(const SmartReference<GraphAttachment>& attachment, uint32_t mode)
{
    // Tested first, so an attachment passed along with replace is dropped and the pass gets no
    // dependency on it.
    if (mode == kBlendReplace) {
        backingAttachment = nullptr;
        blendMode = kBlendReplace;
    } else if (attachment) {
        backingAttachment = attachment;
        blendMode = mode;
    } else {
        // Without a backing the requested mode is not kept: the layer fades over transparent black
        // instead.
        backingAttachment = nullptr;
        backingColor = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        blendMode = kBlendFadeReplace;
    }
}

void LayerBlendStage::setMask(const SmartReference<GraphAttachment>& attachment)
{
    if (attachment) {
        maskAttachment = attachment;
    } else {
        // Back to 1 so that a value left from before no longer scales the opacity. With an
        // attachment, maskValue keeps its value and is still bound.
        maskAttachment = nullptr;
        maskValue = 1.0f;
    }
}

// Null clears either one. In the graph path a mask attachment takes the place of the dense
// texture, while the sparse one is bound in both paths.
void LayerBlendStage::setTextureMask(const rux::Texture* dense, const rux::Texture* sparse)
{
    maskTexture = dense;
    sparseMaskTexture = sparse;
}

void LayerBlendStage::setTextureCarveMask(const rux::Texture* dense, const rux::Texture* sparse)
{
    carveMaskTexture = dense;
    sparseCarveMaskTexture = sparse;
}

bool LayerBlendStage::yieldsOpaque(bool contentOpaque) const
{
    // Replace counts as opaque whatever the content, mask or opacity.
    if (blendMode == kBlendReplace)
        return true;
    // The texels of a mask are not known here, so its mere presence means the backing may show
    // through.
    if (maskStack || !contentOpaque || maskTexture || maskAttachment)
        return false;
    const bool covering = blendMode == kBlendStandard || blendMode == kBlendNormal || blendMode == kBlendFadeReplace;
    // Opacity 1 with mask value 1 covers fully; opacity 1 with mask value 0.5 gives 0.5 and does
    // not.
    return covering && opacity * maskValue >= 1.0f;
}

bool LayerBlendStage::yieldsTiny(bool contentTiny, bool contentOpaque) const
{
    if (!contentTiny)
        return false;
    // One-texel content over a 1024 x 1024 backing needs the full size, because the backing's
    // detail shows through, unless the layer hides it completely.
    return (!blendInputLargerThanTexel(maskTexture) && !blendInputLargerThanTexel(backingTexture)) ||
           yieldsOpaque(contentOpaque);
}

bool LayerBlendStage::yieldsTinyGraph(bool contentTiny, bool contentOpaque) const
{
    if (!contentTiny)
        return false;
    const rux::Texture* mask = maskAttachment ? maskAttachment->getTexture() : maskTexture;
    // An attachment's size is read from the attachment itself and not from its texture; the plain
    // mask is measured only when no attachment is set.
    const bool maskLarge = maskAttachment ? (maskAttachment->width() > 1 || maskAttachment->height() > 1)
                                          : blendInputLargerThanTexel(mask);
    const bool backingLarge =
        backingAttachment && (backingAttachment->width() > 1 || backingAttachment->height() > 1);
    return (!maskLarge && !backingLarge) || yieldsOpaque(contentOpaque);
}

void LayerBlendStage::bindCommon(const rux::Texture* mask, const rux::Texture* backing,
                                 const rux::Texture* carveMask) const
{
    if (mask)
        rux::Render::setParamTex(RUX_PARAM("tLayerMask"), mask);
    if (sparseMaskTexture)
        rux::Render::setParamTex(RUX_PARAM("tLayerSparseMask"), sparseMaskTexture);
    if (backing)
        rux::Render::setParamTex(RUX_PARAM("tLayerBacking"), backing);
    // The plain values are set on each call, with or without textures, so values from an earlier
    // layer do not carry over.
    rux::Render::setParam1f(RUX_PARAM("uLayerMaskValue"), maskValue);
    rux::Render::setParam4f(RUX_PARAM("uLayerBackingColor"), &backingColor.x);
    rux::Render::setParam1f(RUX_PARAM("uLayerOpacity"), opacity);
    rux::Render::setParam1f(RUX_PARAM("uLayerMaskStack"), maskStack ? 1.0f : 0.0f);
    rux::Render::setParam3f(RUX_PARAM("uLayerCarveRange"), carveRange);
    // The white texture stands in when no gradient is set. It can be null as well, hence the check
    // that follows.
    SmartReference<TextureResource> gradient = carveGradient ? carveGradient : MaterialLayerCompositor::whiteTexture();
    if (gradient)
        rux::Render::setParamTex(RUX_PARAM("tLayerCarveGradient"), &gradient->getTexture());
    if (carveMask)
        rux::Render::setParamTex(RUX_PARAM("tLayerCarveMask"), carveMask);
    if (sparseCarveMaskTexture)
        rux::Render::setParamTex(RUX_PARAM("tLayerSparseCarveMask"), sparseCarveMaskTexture);
}

void LayerBlendStage::bindShaderParams() const { bindCommon(maskTexture, backingTexture, carveMaskTexture); }

// Needs the attachments to have their textures by now. Both masks fall back to the plain textures,
// but the backing does not: without an attachment only backingColor is bound for it.
void LayerBlendStage::bindGraphShaderParams() const
{
    const rux::Texture* mask = maskAttachment ? maskAttachment->getTexture() : maskTexture;
    const rux::Texture* backing = backingAttachment ? backingAttachment->getTexture() : nullptr;
    const rux::Texture* carveMask = carveMaskAttachment ? carveMaskAttachment->getTexture() : carveMaskTexture;
    bindCommon(mask, backing, carveMask);
}

void LayerBlendStage::registerPassDependencies(RenderPass& pass) const
{
    // These are the same three attachments that bindGraphShaderParams() reads, so an attachment
    // added there has to be registered here too.
    pass.addInput(backingAttachment);
    pass.addInput(maskAttachment);
    pass.addInput(carveMaskAttachment);
}

} // namespace qorv
