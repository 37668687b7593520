#pragma once
// A material surface's own fill of one channel and tile as a graph pass's work: the fill
// and the decal draw the channels they take from a material this way, inside the graph
// and without waiting for the device.

#include "texproject/MaterialSurface.h"
#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/LayerRenderConfig.h"

namespace qorv {

class RenderPass;

// Makes the pass draw `surface`'s fill of the configuration's channel and tile into
// `output`, blended through the configuration's stage (a full-tile quad in the tile's
// texture space; the configuration must place by UV). The surface outlives the graph's
// execution.
void setSurfaceFillRender(RenderPass& pass, const MaterialSurface& surface, const LayerRenderConfig& config,
                          const GraphRender::Handle& output, SurfaceFillParams params);

}  // namespace qorv
