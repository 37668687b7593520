#pragma once
// The input-map processor's blur prepass as a pass of the compositor's graph: the
// recorder InputMapProcessor::setup reaches through its hook (the processor's library
// lies below the compositor's). registerInputMapPrepass installs it; the program does
// at start, with the effect services.

#include "core/SmartReference.h"

#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

class GraphAttachment;
class GraphRender;
class InputMapProcessor;
class PaintingTile;
class RenderPass;

// When the project's map of `id` (a sync map bound for it first) has a texture for the
// tile: declares two half-float attachments of the map's size (the blur along x, then
// along y: the result, into `blurred`), a pass writing them that waits for the map's
// own attachment when it has one, and its execution, the processor's Gaussian taps
// (fillBlurKernel) in data/shader/paint/layer/layerblurprepass.comp, 8 x 8 groups.
// Without a graph, a project, such a texture or the program, `blurred` stays null.
void recordInputMapPrepass(const InputMapProcessor& processor, GraphRender& context, const PaintingTile& tile,
                           uint32_t channel, uint32_t id, SmartReference<GraphAttachment>& blurred);
// The blur itself, inside a pass's execution: `source` along x into `across`, that along
// y into `target` (both load/store textures of the source's size), with the processor's
// taps for the source's size. False without the program or an output. This is what
// InputMapProcessor::preRender runs once registered.
bool runInputMapBlur(const InputMapProcessor& processor, const rux::Texture& source, rux::Texture* across,
                     rux::Texture* target);
// For a pass that blurs a mask it draws itself (the dirt and scratch generators): when
// the processor blurs (sharpen < 0, finite) and the blur is installed, two 32-bit float
// load/store attachments of that size become the pass's temporaries, `across` and
// `target`, for preRender. False, and both untouched, otherwise.
bool declareMaskBlur(const InputMapProcessor& processor, GraphRender& context, RenderPass& pass, uint32_t width,
                     uint32_t height, SmartReference<GraphAttachment>& across, SmartReference<GraphAttachment>& target);
// Installs recordInputMapPrepass (InputMapProcessor::setup) and runInputMapBlur
// (InputMapProcessor::preRender).
void registerInputMapPrepass();

}  // namespace qorv
