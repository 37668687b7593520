/*
 * Draws a paint layer's tile, giving a running smudge stroke the chance to show its unfinished
 * result. When the smudge tool exists and accepts the tile, its merged texture is composited;
 * otherwise the base class draws the stored pixels.
 */
#include "effects/EffectPaint.h"

#include "paint/transfer/SmudgeTool.h"
#include "texproject/compositor/GraphRender.h"

namespace qorv {

void EffectPaint::render(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    const SmudgeTool* smudge = SmudgeTool::peek();
    if (payload && smudge && smudge->setupTile(this, payload->config.tile.tile, payload->config.channel))
        renderSmudge(context, payload);
    else
        EffectRasterized::render(context, payload);
}

void EffectPaint::renderSmudge(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    SmudgeTool* smudge = SmudgeTool::peek();
    const rux::Texture* merged = smudge ? smudge->mergeCompositeDuringStroke(this, config.channel, config.tile.tile)
                                        : nullptr;
    // Without a merged texture the tile still has to be drawn, so the ordinary path takes over.
    if (!merged) {
        EffectRasterized::render(context, payload);
        return;
    }
    context->compositeTexture(payload->output, merged, config, nullptr);
}

}  // namespace qorv
