// The graph render context's own passes: each set-up declares a pass with its inputs,
// outputs and payload; its render half runs when the built graph executes the pass.
#include "texproject/compositor/GraphRenderPasses.h"

#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"
#include "texproject/Layer.h"
#include "texproject/LayerCacheMask.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/LayerShaderParams.h"

namespace qorv {

namespace {

// Records drawing work in a render graph and supplies the functions that later carry it out.
// Nothing is drawn during set-up: a payload copies the settings and handles, an adapter wraps the
// function, and the render half reads everything back from the payload. Textures of attachments
// are asked for in the render halves, not while passes are declared. Some set-ups write into the
// target the caller passes, while others produce a new attachment or an alias, and later passes
// must use that resulting handle to be ordered after the work.
template <class Payload>
SmartReference<RenderMethod> graphRenderMethod(const GraphRender* owner,
                                               void (GraphRender::*function)(const GraphRender*, const Payload*) const)
{
    // The owner is the object the member runs on; the executing context reaches it separately as
    // the first argument, so the two need not be the same object. The owner is held as a bare
    // pointer and must still exist when the graph executes.
    return SmartReference<RenderMethod>(new RenderMethodFunction<GraphRender, GraphRender, Payload>(owner, function));
}

// For free functions, which have no owner and work through the executing context alone. The
// adapter's template arguments run payload first, then context, the reverse of the member
// adapter's order.
template <class Payload>
SmartReference<RenderMethod> graphRenderStatic(void (*function)(const GraphRender*, const Payload*))
{
    return SmartReference<RenderMethod>(new RenderStaticFunction<Payload, GraphRender>(function));
}

} // namespace

// The source is a plain texture rather than an attachment, so no input is declared for it and the
// graph cannot order this pass after work that fills it. Its contents must be ready by other means
// before execution. The target comes back unchanged, not as an alias.
GraphRender::Handle GraphRender::setupCompositeTexture(Handle target, const rux::Texture* source,
                                                       const LayerRenderConfig& config)
{
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    pass->addOutput(target);
    // The payload takes the config by value, so the caller's config may be a temporary.
    pass->setExecuteCallback(graphRenderMethod(this, &GraphRender::renderCompositeTexture),
                             SmartReference<CompositeTexturePayload>(new CompositeTexturePayload(config, target, source)));
    return target;
}

GraphRender::Handle GraphRender::setupCompositeColor(Handle target, const vec4& color, const LayerRenderConfig& config)
{
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    pass->addOutput(target);
    pass->setExecuteCallback(graphRenderMethod(this, &GraphRender::renderCompositeColor),
                             SmartReference<CompositeColorPayload>(new CompositeColorPayload(config, target, color)));
    return target;
}

// Unlike the plain-texture variant, the source is an attachment and is declared as an input, which
// ties this pass to whichever pass produces it. A null coverage means none was given, and the
// render half then passes null on.
void GraphRender::setupCompositeAttachmentPass(const Handle& target, const Handle& source,
                                               const LayerRenderConfig& config, const SparseData_t<16, 16>* coverage)
{
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    pass->addInput(source);
    pass->addOutput(target);
    config.registerRenderPassDependencies(*pass);
    SmartReference<CompositeAttachmentPayload> payload(new CompositeAttachmentPayload(source, target, config));
    // The flag keeps "no coverage given" apart from a coverage that was given but is empty; the
    // copied data alone could not tell the two.
    if (coverage) {
        payload->hasCoverage = true;
        payload->coverage = *coverage;
    }
    pass->setExecuteCallback(graphRenderMethod(this, &GraphRender::renderCompositeAttachment), payload);
}

// The target is declared as an output only, because the clear does not depend on what was there
// before. The handle comes back as it was passed in.
GraphRender::Handle GraphRender::setupClearAttachment(Handle target, const vec4& color) const
{
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    pass->addOutput(target);
    pass->setExecuteCallback(graphRenderStatic(&renderClearColor),
                             SmartReference<ClearColorPayload>(new ClearColorPayload(target, color)));
    return target;
}

// Here the target is also an input, so the clear takes its place after the pass that wrote it. The
// result is an alias, a new handle on the same texture. A caller that goes on with the old handle
// is not tied to the clear.
GraphRender::Handle GraphRender::setupClearAttachment(Handle target, const LayerRenderConfig& config)
{
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    pass->addInput(target);
    Handle alias = mRenderGraph->declareAttachmentAlias(target, kRenderGraphNoKey);
    pass->addOutput(alias);
    pass->setExecuteCallback(graphRenderMethod(this, &GraphRender::renderClearAttachment),
                             SmartReference<ClearAttachmentCfgPayload>(new ClearAttachmentCfgPayload(config, alias)));
    return alias;
}

// The new attachment's size and format come from the tile and channel, not from the source, so the
// copy may have to convert.
GraphRender::Handle GraphRender::setupCopyAttachment(const PaintingTile& tile, Handle source, uint32_t channel) const
{
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    pass->addInput(source);
    Handle target = requestAttachment(requestAttachmentCreateInfo(tile, channel));
    pass->addOutput(target);
    pass->setExecuteCallback(graphRenderStatic(&renderCopyAttachmentFunc),
                             SmartReference<CopyAttachmentPayload>(new CopyAttachmentPayload(source, target, channel)));
    return target;
}

// Only the source format travels in the payload; the render half reads the target's format back
// from the allocated texture. The source is a plain texture, so no input is declared for it.
GraphRender::Handle GraphRender::setupCopyTexture(const PaintingTile& tile, const rux::Texture* source,
                                                  const ChannelFormat& sourceFormat, const ChannelFormat& targetFormat,
                                                  float offsetX, float offsetY)
{
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    Handle target = mRenderGraph->declareAttachment(requestAttachmentCreateInfo(tile.width, tile.height, targetFormat));
    pass->addOutput(target);
    pass->setExecuteCallback(graphRenderMethod(this, &GraphRender::renderCopyTexture),
                             SmartReference<CopyTexturePayload>(
                                 new CopyTexturePayload(source, sourceFormat, target, offsetX, offsetY, tile)));
    return target;
}

void GraphRender::setupCompositePreview(const Handle& target, const Handle& source, bool linear)
{
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    pass->addInput(source);
    pass->addOutput(target);
    pass->setExecuteCallback(graphRenderMethod(this, &GraphRender::renderCompositePreview),
                             SmartReference<CompositePreviewPayload>(new CompositePreviewPayload(target, source, linear)));
}

// A null attachment gives a null handle and declares no pass, so callers can pass an optional mask
// straight through. Otherwise the work is done in place, and the returned alias stands for the
// masked result.
GraphRender::Handle GraphRender::maskAttachmentToUVArea(Handle attachment, const vec4& color, const UDIMTile& tile)
{
    if (!attachment)
        return Handle();
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    pass->addInput(attachment);
    Handle alias = mRenderGraph->declareAttachmentAlias(attachment, kRenderGraphNoKey);
    pass->addOutput(alias);
    pass->setExecuteCallback(graphRenderStatic(&maskAttachmentToUVAreaRenderFunc),
                             SmartReference<MaskAttachmentPayload>(new MaskAttachmentPayload(alias, color, tile)));
    return alias;
}

// Returns true when a pass was added, and the caller's handle then names the pass's output. On
// false the handle is untouched and no pass exists. All refusals come before the pass is declared,
// so a refused mask leaves nothing behind in the graph.
bool GraphRender::setupSparseMask(Handle& mask, const PaintingTile& tile, const Layer& layer, uint64_t hash,
                                  uint64_t key)
{
    if (!mask || mask->width() < 2)
        return false;
    const ChannelFormat format(mask->getDesc());
    if (format.bits < 8)
        return false;
    // An 8-bit mask qualifies by either test. At 24 x 24, 24 % 16 is 8, so it is not aligned, but
    // 24 % 4 is 0, so it passes when compression is switched on. At 30 x 30, 30 % 4 is 2 and both
    // tests fail.
    const bool aligned = mask->width() % 16 == 0 && mask->height() % 16 == 0;
    const bool compressible =
        LayerProject::perf[kPerfCompressMasks] != 0 && mask->width() % 4 == 0 && mask->height() % 4 == 0;
    // Deeper masks skip the size rule, since the pass has a reduced 8-bit output to make for them
    // whatever their size: 30 x 30 at 16 bits is accepted.
    if (format.bits == 8 && !aligned && !compressible)
        return false;
    // The render half takes just the tile from this config, to tell the layer which tile the mask
    // belongs to.
    LayerRenderConfig config(0, requestFormat(0), tile, 0);
    config.blendStage = LayerBlendStage();
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    Handle output;
    if (format.bits == 8) {
        output = mRenderGraph->declareAttachmentAlias(mask, key);
    } else {
        // A 16-bit mask, for example, becomes a linear one-component 8-bit attachment of the same
        // size. The key is put into the create info before the request, so the output carries it
        // just as the alias does.
        ChannelFormat reduced = format;
        reduced.bits = 8;
        reduced.components = 1;
        reduced.srgb = false;
        GraphAttachment::CreateInfo info = requestAttachmentCreateInfo(mask->width(), mask->height(), reduced);
        info.key = key;
        output = requestAttachment(info);
    }
    pass->addInput(mask);
    pass->addOutput(output);
    pass->setExecuteCallback(graphRenderMethod(this, &GraphRender::renderSparseMask),
                             SmartReference<SparseMaskPayload>(new SparseMaskPayload(config, mask, output, &layer, hash, key)));
    // This must stay after the payload is built. Replacing the handle earlier would store the
    // output as the mask too, and the render half would take the pair for an alias and skip the
    // reduction.
    mask = output;
    return true;
}

// An entry that keeps neither form gives a null handle and no pass, which the caller has to check
// for. The render half relies on this test when it uses the plain texture without a null check.
GraphRender::Handle GraphRender::setupCachedMask(const PaintingTile& tile, const LayerCacheMask& entry)
{
    if (!entry.sparseArray.getArrayTexture() && !entry.cachedMask)
        return Handle();
    Handle target = requestAttachment(tile, ChannelFormat(1, 8, false));
    SmartReference<RenderPass> pass = mRenderGraph->declareRenderPass();
    pass->addOutput(target);
    pass->setExecuteCallback(graphRenderMethod(this, &GraphRender::renderCachedMask),
                             SmartReference<CachedMaskPayload>(
                                 new CachedMaskPayload(target, entry.sparseArray, entry.cachedMask)));
    return target;
}

// ---- Render halves ----

void GraphRender::renderCompositeTexture(const GraphRender*, const CompositeTexturePayload* payload) const
{
    // The adapter delivers null for a payload of another type; the pass then does nothing.
    if (payload)
        compositeTexture(payload->target, payload->source, payload->config, nullptr);
}

void GraphRender::renderCompositeColor(const GraphRender*, const CompositeColorPayload* payload) const
{
    if (payload)
        compositeColor(payload->target, payload->color, payload->config);
}

void GraphRender::renderCompositeAttachment(const GraphRender*, const CompositeAttachmentPayload* payload) const
{
    if (payload)
        compositeTexture(payload->target, payload->source->getTexture(), payload->config,
                         payload->hasCoverage ? &payload->coverage : nullptr);
}

void GraphRender::renderClearAttachment(const GraphRender*, const ClearAttachmentCfgPayload* payload) const
{
    if (!payload)
        return;
    setOutput(payload->target, payload->config);
    rux::Render::clear(kClearEverything, 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(nullptr);
}

// Tries an exact copy first and otherwise draws the source through a converting shader. A missing
// source or a target without a texture ends the pass quietly.
void GraphRender::renderCopyTexture(const GraphRender*, const CopyTexturePayload* payload) const
{
    if (!payload || !payload->source)
        return;
    const rux::TextureDesc& source = payload->source->getDesc();
    const Handle& target = payload->target;
    rux::Texture* targetTexture = const_cast<rux::Texture*>(target->getTexture());
    if (!targetTexture)
        return;
    // An exact copy cannot shift, scale or convert, so offsets, size and format must all agree. A
    // 64 x 64 source for a 64 x 64 target of the same format is copied directly; with an offset of
    // 0.5 it goes through the shader.
    if (source.renderTarget && payload->offsetX == 0.0f && payload->offsetY == 0.0f &&
        target->width() == source.width && target->height() == source.height &&
        target->getDesc().format == source.format) {
        copyExactTexture(targetTexture, payload->source);
        return;
    }
    const ChannelFormat targetFormat(targetTexture->getDesc());
    bindRenderOutput(target);
    const LayerRenderConfig config(kNoChannel, targetFormat, payload->tile, 0);
    uint32_t permutation = 0;
    float offset[2] = {payload->offsetX, payload->offsetY};
    // For a 1 x 1 tile with a non-zero bias, the tile's bias replaces the payload's offsets and
    // selects the offset permutation. With a bias of (0.25, 0.75), those two numbers are uploaded
    // and the caller's are dropped. With a bias of (0, 0), the caller's offsets stay.
    const vec2 centre = payload->tile.getUVScaleBias().second;
    if (payload->tile.width == 1 && payload->tile.height == 1 && (centre.x != 0.0f || centre.y != 0.0f)) {
        permutation = mDefineTexOffset;
        offset[0] = centre.x;
        offset[1] = centre.y;
    }
    rux::Shader* shader = mCopyShader.getShader(permutation);
    if (!shader)
        return;
    setCompositeShader(shader, config);
    FormatStage(payload->sourceFormat, targetFormat).bindShaderParams();
    bindIdentityViewportParams();
    rux::Render::setParam2f(RUX_PARAM("uTexCoordOffset"), offset);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), payload->source);
    // No vertex layout is bound, so the shader gets no vertex attributes and has to form the three
    // corners from the vertex index.
    rux::Render::setVertexLayout(nullptr);
    drawVertices(3);
    rux::Render::setShader(nullptr);
}

void GraphRender::renderSparseMask(const GraphRender* context, const SparseMaskPayload* payload) const
{
    // The context is required here, unlike in the other member render halves, because the copy
    // callback runs on it rather than on the owner.
    if (!context || !payload || !payload->layer || !payload->mask || !payload->output)
        return;
    rux::Texture* mask = const_cast<rux::Texture*>(payload->mask->getTexture());
    rux::Texture* output = const_cast<rux::Texture*>(payload->output->getTexture());
    // Lets the layer make converting copies without knowing about the graph. It captures the
    // context as a bare pointer, so it is usable only while that context lives.
    const LayerCacheMask::MaskCopy copy = [context](rux::Texture* target, const ChannelFormat& targetFormat,
                                                    const rux::Texture* source, const ChannelFormat& sourceFormat) {
        context->copyTexture(target, targetFormat, source, sourceFormat, 0.0f, 0.0f);
    };
    // An alias shares the mask's texture: nothing to reduce into.
    payload->layer->renderSparseMask(payload->config.tile.tile, copy, mask, output != mask ? output : nullptr,
                                     payload->hash, payload->key);
}

void GraphRender::renderCachedMask(const GraphRender*, const CachedMaskPayload* payload) const
{
    if (!payload || !payload->target)
        return;
    rux::Texture* target = const_cast<rux::Texture*>(payload->target->getTexture());
    if (!target)
        return;
    // The sparse array wins when both forms are present; the plain texture is then not looked at.
    if (payload->array.getArrayTexture()) {
        payload->array.reconstitute(target);
        rux::Render::setOutput(nullptr);
        return;
    }
    const rux::Texture& plain = payload->plain->getTexture();
    if (plain.getDesc().width == 1 && plain.getDesc().height == 1) {
        // Kept as one black texel: nothing of the mask was set.
        bindRenderOutput(payload->target);
        // The texel is never read: its 1 x 1 size alone stands for an empty mask, and the target
        // is cleared to zero at its full size.
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::setOutput(nullptr);
        return;
    }
    // The target is always requested as one 8-bit component, so a kept copy in another format or
    // size takes the converting path.
    if (plain.getDesc().width == target->getDesc().width && plain.getDesc().height == target->getDesc().height &&
        plain.getDesc().format == target->getDesc().format)
        copyExactTexture(target, &plain);
    else
        copyTexture(target, ChannelFormat(target->getDesc()), &plain, ChannelFormat(plain.getDesc()), 0.0f, 0.0f);
}

void GraphRender::renderCompositePreview(const GraphRender*, const CompositePreviewPayload* payload) const
{
    if (payload)
        compositePreview(const_cast<rux::Texture*>(payload->target->getTexture()), payload->source->getTexture(),
                         payload->linear);
}

// Works on the executing context, since a static pass has no owner, and does nothing if either
// cast gave null.
void renderClearColor(const GraphRender* context, const ClearColorPayload* payload)
{
    if (!context || !payload)
        return;
    context->setOutput(payload->target, GraphRender::OutputDirect);
    rux::Render::clear(1, payload->color.x, payload->color.y, payload->color.z, payload->color.w);
}

void renderCopyAttachmentFunc(const GraphRender* context, const CopyAttachmentPayload* payload)
{
    if (context && payload)
        context->copyAttachment(payload->target, payload->source, 0, 0.0f, 0.0f);
}

} // namespace qorv
