#include "effects/EffectPaint.h"

#include "paint/transfer/SmudgeTool.h"
#include "texproject/compositor/GraphRender.h"

namespace qorv {

void EffectPaint::render(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    if (payload && SmudgeTool::setupTile(this, payload->config.tile.tile, payload->config.channel))
        renderSmudge(context, payload);
    else
        EffectRasterized::render(context, payload);
}

void EffectPaint::renderSmudge(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    const rux::Texture* merged = SmudgeTool::mergeCompositeDuringStroke(this, config.channel, config.tile.tile);
    if (!merged) {
        EffectRasterized::render(context, payload);
        return;
    }
    context->compositeTexture(payload->output, merged, config, nullptr);
}

}  // namespace qorv
