#pragma once
// What a layer's content effect does for the graph compositor: declare, for each
// channel and tile it is asked for, the passes that composite its content over the
// backing its blend stage names. Effect kinds implement this beside LayerEffect; a
// content effect without it contributes nothing (the tile keeps what lay below).

#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/LayerBlendStage.h"

#include <vector>

namespace qorv {

// One (channel, tile) an effect composites: the attachment below, the blend stage it
// composites with (backing, mode, opacity, masks), and the result it declares.
struct GraphEffectWork {
    GraphEffectWork(uint32_t c, const PaintingTile& t) : channel(c), tile(t) {}
    uint32_t channel;
    PaintingTile tile;
    GraphRender::Handle below;
    LayerBlendStage stage;
    GraphRender::Handle result; // null: the tile keeps what lay below
};

class GraphCompositeEffect {
public:
    virtual ~GraphCompositeEffect() = default;
    // Declares the passes of every work item and sets its result.
    virtual void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const = 0;
};

// A sync point, as the graph sees it: the attachments through which the current frame
// writes its maps, so that the passes of the layers it feeds read them after.
class GraphSyncMapSource {
public:
    virtual ~GraphSyncMapSource() = default;
    // The attachment writing map `id` on the tile in this frame; null when none does.
    virtual GraphRender::Handle getSyncAttachment(uint32_t id, const UDIMTile& tile) const = 0;
};

// A solid colour, or a texture when one is given, composited with the work's blend
// stage into a new attachment of the channel's format; `id` seeds the dither.
GraphRender::Handle compositeGraphEffectWork(GraphRender& context, const GraphEffectWork& work, const vec4& color,
                                             const rux::Texture* texture, uint64_t id);

} // namespace qorv
