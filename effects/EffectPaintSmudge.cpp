#include "effects/EffectPaint.h"

#include "paint/transfer/SmudgeTool.h"
#include "texproject/compositor/GraphRender.h"

namespace qorv {

GraphRender::Handle EffectPaint::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                           const PaintingTile& tile, uint32_t channel,
                                           const LayerBlendStage& stage) const
{
    if (!SmudgeTool::setupTile(this, tile.tile, channel))
        return EffectRasterized::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    SmartReference<RenderPass> pass;
    GraphRender::Handle result = setupInternal(pass, config, context, input, tile, channel, stage, false);
    if (!result)
        return EffectRasterized::setupTile(context, input, tile, channel, stage);
    setPassRender(*pass, this, &EffectPaint::renderSmudge,
                  SmartReference<EffectRasterizedPayload>(new EffectRasterizedPayload(config, input, result)));
    return result;
}

void EffectPaint::renderSmudge(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    const rux::Texture* merged = SmudgeTool::mergeCompositeDuringStroke(this, config.channel, config.tile.tile);
    if (!merged) {
        render(context, payload);
        return;
    }
    context->compositeTexture(payload->output, merged, config, nullptr);
}

}  // namespace qorv
