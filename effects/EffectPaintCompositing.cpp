/*
 * Builds a paint layer's pass for one channel and tile, and hands that channel to the transfer
 * tool when it wants a copy. The tool's answer is taken at set-up and travels to the draw in the
 * payload, so both steps act on the same one. The draw then picks what is copied: the pass input
 * before compositing, or the output after it.
 */
#include "effects/EffectPaint.h"

#include "paint/transfer/TransferPaintTool.h"
#include "texproject/LayerProject.h"

namespace qorv {

namespace {

// The attachment with the pass's channel, tile and mask, as the transfer tool takes it.
void paintLayerCopyForTransfer(const EffectPaint& paint, const EffectPaintPayload& payload,
                               const GraphRender::Handle& attachment)
{
    const LayerRenderConfig& config = payload.config;
    const LayerBlendStage& stage = config.blendStage;
    TransferPaintTool::CopySource source;
    source.channel = config.channel;
    source.tile = config.tile.tile;
    source.texture = attachment ? attachment->getTexture() : nullptr;
    // The attachment wins when the stage has both; maskTexture is used only without one.
    source.mask = stage.maskAttachment ? stage.maskAttachment->getTexture() : stage.maskTexture;
    source.sparseMask = stage.sparseMaskTexture;
    TransferPaintTool::copyChannelToPaintBuffer(paint.getProject(), &paint, source);
}

}  // namespace

GraphRender::Handle EffectPaint::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                           const PaintingTile& tile, uint32_t channel,
                                           const LayerBlendStage& stage) const
{
    const bool needCopy = TransferPaintTool::needCopyTarget(context.mConfig.flags, getProject(), tile, channel, this);
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    SmartReference<RenderPass> pass;
    GraphRender::Handle result = setupInternal(pass, config, context, input, tile, channel, stage, needCopy);
    // An empty handle leaves no pass to give a callback to, so the tile goes to the base Effect
    // set-up instead.
    if (!result)
        return Effect::setupTile(context, input, tile, channel, stage);
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(
            new RenderMethodFunction<EffectPaint, GraphRender, EffectPaintPayload>(this, &EffectPaint::renderTile)),
        SmartReference<EffectPaintPayload>(new EffectPaintPayload(config, input, result, needCopy)));
    return result;
}

void EffectPaint::renderTile(const GraphRender* context, const EffectPaintPayload* payload) const
{
    if (!context || !payload)
        return;
    // Read once for both tests below, so a wanted copy is made exactly once: true copies the input
    // and skips the output, false the reverse.
    const bool fullSize = TransferPaintTool::inFullSizeScope(getProject());
    if (payload->needCopyTarget && fullSize)
        paintLayerCopyForTransfer(*this, *payload, payload->input);
    const PaintSurfaceData* surface = getSurfaceOrNull(payload->config.channel, payload->config.tile.tile);
    // A surface with a sparse array but no buffer still holds pixels and is rendered.
    if (payload->needCopyTarget && (!surface || (!surface->buffer && !surface->hasSparseArray())))
        // Set up for the copy over a surface that holds nothing: it lays nothing over its
        // input (a pass that draws nothing leaves its result undefined).
        context->compositeColor(payload->output, vec4(0.0f, 0.0f, 0.0f, 0.0f), payload->config);
    else
        render(context, payload);
    // Has to follow the drawing above, which fills the output being copied.
    if (payload->needCopyTarget && !fullSize)
        paintLayerCopyForTransfer(*this, *payload, payload->output);
}

}  // namespace qorv
