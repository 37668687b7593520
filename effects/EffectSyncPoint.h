#pragma once
// The sync-point layer's effect ("SYNC", "Sync Point"): it writes no channel. Every
// channel's tile is handed on unchanged; the layer's SyncPoint holds the captured maps.
// A visible layer composited with a sync flag (bring up to date, or recompute all) has
// its sync point record its passes from the composited Normal tiles.
//
// Stored as "EfBase" only; the layer writes its sync point's "SncPnt" block.

#include "effects/Effect.h"

namespace qorv {

class EffectSyncPoint : public Effect {
public:
    static constexpr uint32_t kSyncForceFlag = 0x10;
    static constexpr uint32_t kSyncUpdateFlag = 0x20;

    // No channel is relevant.
    EffectSyncPoint();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Sync Point"; }
    // Every work item keeps what lay below.
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override;
};

}  // namespace qorv
