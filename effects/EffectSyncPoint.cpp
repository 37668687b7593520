/*
 * Passes each work item through unchanged and, when a sync flag is set on a visible layer, first
 * lets the layer's sync point record its passes.
 */
#include "effects/EffectSyncPoint.h"

#include "effects/EffectFactory.h"
#include "effects/SyncPoint.h"
#include "texproject/Layer.h"

namespace qorv {

EffectSyncPoint::EffectSyncPoint() { channelMask = ChannelBitmask(0u); }

uint32_t EffectSyncPoint::getType() const { return effectTypeCode("SYNC"); }

void EffectSyncPoint::setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const
{
    const Layer* layer = getOwner();
    SyncPoint* sync = layer ? dynamic_cast<SyncPoint*>(layer->syncPoint.get()) : nullptr;
    const uint32_t flags = context.mConfig.flags;
    if (sync && layer->visible && (flags & (kSyncUpdateFlag | kSyncForceFlag))) {
        SyncPoint::TileInputs normals;
        // Only channel 1 items with something below are collected; a tile with nothing below gets
        // no entry.
        for (const GraphEffectWork& item : work)
            if (item.channel == 1 && item.below)
                normals.emplace(item.tile.tile, std::make_pair(item.tile, item.below));
        sync->setupSyncSurface(context, normals, (flags & kSyncForceFlag) != 0);
    }
    // Runs with or without a sync point, so the layer never alters the composite.
    for (GraphEffectWork& item : work)
        item.result = item.below;
}

}  // namespace qorv
