// Immediate operations of the graph render context: converting, exact and clipped
// copies, clears and previews. Each binds its own output and shader and leaves no
// shader bound.
#include "texproject/compositor/GraphRender.h"

#include "image/ColorSpace.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/compositor/FormatStage.h"
#include "texproject/compositor/LayerShaderParams.h"

namespace qorv {

namespace {

// Previews are displayable 8-bit four-component pictures.
const ChannelFormat kGraphPreviewFormat(4, 8, false);

// A nominal tile, built because LayerRenderConfig needs one and a preview belongs to no project
// tile. Its size is fixed and does not follow the size of the texture being drawn to.
PaintingTile graphPreviewTile()
{
    PaintingTileDesc desc;
    desc.width = desc.height = 4096;
    return PaintingTile(desc, false, nullptr);
}

// Whether the device converts the texture's values through sRGB on read and store:
// only 8-bit formats have sRGB views.
bool graphCopyEncodesSRGB(const rux::TextureDesc& desc)
{
    // The bits per pixel are divided by the channel count: 32 bits over 4 channels give 8 and
    // qualify, 64 over 4 give 16 and do not. Testing the count before the division keeps a format
    // that reports no channels from dividing by zero.
    const uint32_t channels = rux::TextureDesc::getPixelFormatChannelCount(desc.format);
    return desc.sRGB && channels && rux::TextureDesc::getPixelFormatBitSize(desc.format) / channels == 8;
}

} // namespace

// Collects the copy shader's variant bits from the two texture descriptions and the offset;
// drawCopy adds the clip bit itself. Neither pointer is tested here, so callers must have ruled
// out null. An 8-bit sRGB target fed from a 16-bit texture gets the sRGB bit, while two 8-bit sRGB
// textures do not.
uint32_t GraphRender::copyPermutation(const rux::Texture* target, const rux::Texture* source, float offsetX,
                                      float offsetY) const
{
    const rux::TextureDesc& to = target->getDesc();
    uint32_t permutation = 0;
    // Converting to fewer bits dithers.
    if (!ChannelFormat::isLowPrecision(source->getDesc().format) && ChannelFormat::isLowPrecision(to.format))
        permutation |= mDefineCopyDither;
    // The offset variant is chosen for a 1 x 1 target alone. For larger targets an offset does not
    // change the permutation, although drawCopy still sets the offset parameter.
    if ((offsetX != 0.0f || offsetY != 0.0f) && to.width == 1 && to.height == 1)
        permutation |= mDefineTexOffset;
    // A target that encodes on store, from a source that holds plain values (a 16-bit
    // working texture): the values go as they are and a dither works on their encoded
    // form. Both through sRGB views, the stored bytes pass unchanged.
    if (graphCopyEncodesSRGB(to) && !graphCopyEncodesSRGB(source->getDesc()))
        permutation |= mDefineCopySRGB;
    return permutation;
}

// Takes the exact path when the copy needs no shader and draws otherwise. A null target or source
// makes the call do nothing.
void GraphRender::copyTexture(rux::Texture* target, const ChannelFormat& targetFormat, const rux::Texture* source,
                              const ChannelFormat& sourceFormat, float offsetX, float offsetY) const
{
    if (!target || !source)
        return;
    // The exact path binds the source as an output to copy from it, hence the demand that it be a
    // render target. Equal descriptions mean no conversion or scaling is needed. The two channel
    // formats are used by the drawn path alone.
    if (offsetX == 0.0f && offsetY == 0.0f && source->getDesc().renderTarget && source->getDesc() == target->getDesc()) {
        copyExactTexture(target, source);
        return;
    }
    drawCopy(target, targetFormat, source, sourceFormat, nullptr, offsetX, offsetY);
}

// Goes straight to the drawn path even for equal textures, because the mask has to be applied in
// the shader. Without a clip texture nothing is copied at all; it does not turn into a plain copy.
void GraphRender::clipTexture(rux::Texture* target, const ChannelFormat& targetFormat, const rux::Texture* source,
                              const ChannelFormat& sourceFormat, const rux::Texture* clip, float offsetX,
                              float offsetY) const
{
    if (!target || !source || !clip)
        return;
    drawCopy(target, targetFormat, source, sourceFormat, clip, offsetX, offsetY);
}

// The shared body of copyTexture and clipTexture, which have already ruled out null textures. A
// null clip means an unmasked copy. The output is bound first and released last on both paths, so
// callers find none of this method's bindings left.
void GraphRender::drawCopy(rux::Texture* target, const ChannelFormat& targetFormat, const rux::Texture* source,
                           const ChannelFormat& sourceFormat, const rux::Texture* clip, float offsetX,
                           float offsetY) const
{
    bindTextureOutput(target);
    uint32_t permutation = copyPermutation(target, source, offsetX, offsetY);
    if (clip)
        permutation |= mDefineClipMask;
    rux::Shader* shader = mCopyShader.getShader(permutation);
    // If the variant is not available the draw is skipped and the target keeps its contents, but
    // the output still has to be released below.
    if (shader) {
        rux::Render::setShader(shader);
        FormatStage(sourceFormat, targetFormat).bindShaderParams();
        // A copy spans the whole target, so any tile viewport of an earlier composite has to be
        // replaced by the identity.
        bindIdentityViewportParams();
        bindTextureSamplerParams();
        const float offset[2] = {offsetX, offsetY};
        rux::Render::setParam2f(RUX_PARAM("uTexCoordOffset"), offset);
        rux::Render::setParamTex(RUX_PARAM("tTexture"), source);
        if (clip)
            rux::Render::setParamTex(RUX_PARAM("tMask"), clip);
        rux::Render::setVertexLayout(nullptr);
        // One triangle, with no vertex layout: the shader makes its three vertices from their
        // numbers.
        drawVertices(3);
        rux::Render::setShader(nullptr);
    }
    releaseTextureOutput();
}

// Copies without a shader by binding the source as the output and copying from there into the
// target. It compares nothing itself; copyTexture comes here after checking that the descriptions
// match and that the source is a render target.
void GraphRender::copyExactTexture(rux::Texture* target, const rux::Texture* source) const
{
    if (!target || !source)
        return;
    // The const_cast is there because an output is bound through a non-const pointer; the source
    // is read and not drawn to.
    bindTextureOutput(const_cast<rux::Texture*>(source));
    // Read after the bind, so the rectangle is that of the source and not of whatever was bound
    // before.
    const rux::Rect whole = rux::Render::getOutputRect();
    rux::Render::copyOutputToTexture(target, whole, 0, 0, 0);
    ++exactCopyCount;
    releaseTextureOutput();
}

void GraphRender::copyAttachment(const Handle& target, const Handle& source, uint32_t, float offsetX,
                                 float offsetY) const
{
    // The target's format is used for both sides, so the copy performs no channel conversion. The
    // source attachment is expected to hold its values in that same layout, and the unnamed
    // argument plays no part.
    const ChannelFormat format(target->getDesc());
    copyTexture(const_cast<rux::Texture*>(target->getTexture()), format, source->getTexture(), format, offsetX,
                offsetY);
}

// Fills the target from the source with padding across seams if the tile's G-buffer can provide
// it, and falls back to a plain copy otherwise. Given a target and a source, each missing
// precondition therefore leads to an unpadded copy rather than to an untouched target.
void GraphRender::applyPadding(rux::Texture* target, const ChannelFormat& targetFormat, const rux::Texture* source,
                               const ChannelFormat& sourceFormat, const UDIMTile& tile,
                               const rux::Buffer* average) const
{
    if (target && source && mProject && average && average->valid(false) && !(tile == UDIMTile::npos)) {
        const rux::TextureDesc& desc = source->getDesc();
        const GBuffer* gbuffer = mProject->linkedMeshes.getGBuffer(tile);
        // Live rendering takes the level from the project's option; other rendering uses a fixed
        // 1. The project pointer is known to be set at this point.
        const uint32_t level = GBuffer::getLevel((mConfig.flags & kFlagLive) ? mProject->options.usampP : 1u);
        // The order matters: the G-buffer is tested before it is used, and padding is attempted
        // only once the level reports itself available. A 1 x 1 source has no seams to pad. If
        // applyPadding returns false, control drops to the copy below and the counter stays as it
        // is.
        if (gbuffer && (desc.width > 1 || desc.height > 1) && gbuffer->seamlessAvailable(level) &&
            gbuffer->applyPadding(level, *source, *target, tile, *average)) {
            ++seamPaddingCount;
            return;
        }
    }
    copyTexture(target, targetFormat, source, sourceFormat, 0.0f, 0.0f);
}

// Fills the attachment by clearing it, with no shader or draw. Unlike the copies, it does not
// release the output afterwards, so the attachment stays bound on return.
void GraphRender::renderColor(const Handle& attachment, const vec4& color) const
{
    bindRenderOutput(attachment);
    rux::Render::clear(kClearEverything, color.x, color.y, color.z, color.w);
}

// The common end of the preview overloads. Colour and source are both optional and are bound if
// given; a missing target or a shader that fails to finalize leaves everything as it was.
void GraphRender::drawPreview(rux::Texture* target, ShaderResource* shader, const ChannelFormat& input,
                              const ChannelFormat& output, const float* color, const rux::Texture* source) const
{
    if (!target || !shader || !shader->finalize())
        return;
    bindTextureOutput(target);
    const LayerRenderConfig config(kNoChannel, input, output, graphPreviewTile(), 0);
    setCompositeShader(&shader->getShader(), config);
    config.bindShaderParamsNoTransform();
    if (source)
        rux::Render::setParamTex(RUX_PARAM("tTexture"), source);
    if (color)
        rux::Render::setParam4f(RUX_PARAM("uColor"), color);
    rux::Render::setVertexLayout(nullptr);
    drawVertices(3);
    rux::Render::setShader(nullptr);
    releaseTextureOutput();
}

void GraphRender::compositePreview(rux::Texture* target, const rux::Texture* source, bool linear) const
{
    // The null test has to come first, as the format is derived from the source's own description.
    if (source)
        compositePreview(target, source, ChannelFormat(source->getDesc()), linear);
}

void GraphRender::compositePreview(rux::Texture* target, const rux::Texture* source,
                                   const ChannelFormat& sourceFormat, bool linear) const
{
    // drawPreview accepts a null source, since colour previews have none, so an image preview must
    // stop here or it would draw without its picture.
    if (!source)
        return;
    drawPreview(target, linear ? mPreviewLinear.get() : mPreviewSRGB.get(), sourceFormat, kGraphPreviewFormat,
                nullptr, source);
}

void GraphRender::compositePreview(const Handle& target, const rux::Texture* source, bool linear) const
{
    compositePreview(const_cast<rux::Texture*>(target->getTexture()), source, linear);
}

void GraphRender::compositePreview(rux::Texture* target, const vec4& color, const ChannelFormat& format,
                                   bool convert) const
{
    // The shared preview format is constant, so a copy takes over the flip setting. Input and
    // output then agree on it.
    ChannelFormat output = kGraphPreviewFormat;
    output.flipY = format.flipY;
    float rgba[4] = {color.x, color.y, color.z, color.w};
    // Converts a local copy in place, so the caller's colour is not changed.
    if (convert)
        ColorSpace::sRGBToLinear(rgba, rgba);
    drawPreview(target, mPreviewColor.get(), format, output, rgba, nullptr);
}

} // namespace qorv
