#pragma once
// The input-map processor's blur prepass as a pass of the compositor's graph: the
// recorder InputMapProcessor::setup reaches through its hook (the processor's library
// lies below the compositor's). registerInputMapPrepass installs it; the program does
// at start, with the effect services.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class GraphAttachment;
class GraphRender;
class InputMapProcessor;
class PaintingTile;

// When the project's map of `id` (a sync map bound for it first) has a texture for the
// tile: declares two half-float attachments of the map's size (the blur along x, then
// along y: the result, into `blurred`), a pass writing them that waits for the map's
// own attachment when it has one, and its execution, the processor's Gaussian taps
// (fillBlurKernel) in data/shader/paint/layer/layerblurprepass.comp, 8 x 8 groups.
// Without a graph, a project, such a texture or the program, `blurred` stays null.
void recordInputMapPrepass(const InputMapProcessor& processor, GraphRender& context, const PaintingTile& tile,
                           uint32_t channel, uint32_t id, SmartReference<GraphAttachment>& blurred);
void registerInputMapPrepass();

}  // namespace qorv
