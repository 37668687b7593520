// How a vector layer hands its pixels to the layer compositor: which of the three
// paths a channel of a tile takes, and the pass it declares.
#include "spline/tools/EffectSpline.h"

#include "core/Log.h"
#include "texproject/Projector.h"

namespace qorv {

EffectSpline::TilePath EffectSpline::tilePath(uint32_t channel, const UDIMTile& tile) const
{
    if (!relevant(channel) || !hasShapes())
        return TilePath::None;
    if (getRenderMode() == SplineRenderMode::Brush)
        return usesChannelBuffers() ? TilePath::ChannelBuffers : TilePath::StrokeMask;
    // Only tiles that some stroke reaches have records; the others are left as they are.
    const auto& tiles = spline->discretized.getTileData();
    const auto found = tiles.find(tile);
    if (found == tiles.end() || found->second.segments.empty())
        return TilePath::None;
    return TilePath::Vector;
}

GraphRender::Handle EffectSpline::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                            const PaintingTile& tile, uint32_t channel,
                                            const LayerBlendStage& stage) const
{
    if (!relevant(channel))
        return Effect::setupTile(context, input, tile, channel, stage);
    updateScaleFactor();
    preprocess();
    switch (tilePath(channel, tile.tile)) {
    case TilePath::None:
        break;
    case TilePath::ChannelBuffers:
        return EffectRasterized::setupTile(context, input, tile, channel, stage);
    case TilePath::StrokeMask:
    case TilePath::Vector:
        // Until the stroke passes are drawn the stack below shows through unchanged,
        // which the log says once rather than drawing an empty layer over it.
        if (!mReportedUndrawn) {
            mReportedUndrawn = true;
            Log::warning("Vector layer: drawing %s strokes is not in this build; the layer is left out",
                         getRenderMode() == SplineRenderMode::Brush ? "brush" : "tube and fill");
        }
        break;
    }
    return Effect::setupTile(context, input, tile, channel, stage);
}

}  // namespace qorv
