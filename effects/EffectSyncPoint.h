#pragma once
// The sync-point layer's effect ("SYNC", "Sync Point"): it writes no channel. Every
// channel's tile is handed on unchanged; the layer's SyncPoint holds the captured maps.
// A visible layer composited with a sync flag (bring up to date, or recompute all) has
// its sync point record its passes from the composited Normal tiles.
//
// Stored as "EfBase" only; the layer writes its sync point's "SncPnt" block.

#include "effects/Effect.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/InputMap.h"

#include <array>

namespace qorv {

class AutoWindow;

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

    // The sync maps the panel shows, in its order.
    static constexpr std::array<uint32_t, 4> kPanelMaps = {INPUT_NORMAL, INPUT_CURVATURE, INPUT_HEIGHT, INPUT_AO};
    // "Sync Settings" with "Isolate", then "Sync Maps": a slot per map whose switch
    // enables or disables the map; either change asks for a recomposite that brings
    // sync points up to date. Nothing without the layer's sync point.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // The panel's copies of the sync point's maps, by input map id.
    std::array<SmartReference<TextureResourceSet>, 30> mapRefs;
};

}  // namespace qorv
