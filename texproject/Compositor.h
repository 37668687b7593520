#pragma once

// The compositors of a texture project, as the project drives them: gather what must
// be rendered, render it, record the hashes rendered, and the render queue of the next
// render. Until the layer compositor arrives this one renders nothing: it reports as
// dirty the channels whose content version (LayerProject::getContentVersion) changed
// since it last rendered or synchronised them, and records every call in `calls` so the
// project's scheduling can be followed.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Channels.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qorv {

class LayerProject;

class Compositor : public SmartReferenceObject {
public:
    static constexpr uint32_t kGraph = 0x47525048;    // 'GRPH'
    static constexpr uint32_t kQuantum = 0x5155414E;  // 'QUAN'

    struct Config {
        // 0x20 recompute sync points, 0x80 live pass; for renderLayer and renderMask 1
        // leaves the layer's mask out and 2 renders the mask channel.
        uint32_t flags = 0;
        uint8_t interactive = 0;
        bool sharedGraph = false;
    };

    Compositor(LayerProject* project, uint32_t type);

    uint32_t getType() const { return mType; }

    // Collects what must be rendered: every asked channel when `full`, else those that
    // changed. Returns the dirty channels; the tiles to render are getGatheredTiles.
    ChannelBitmask gather(ChannelBitmask channels, bool full, uint32_t level);
    ChannelBitmask getDirtyChannels() const { return mDirty; }
    const std::set<UDIMTile>& getGatheredTiles() const { return mTiles; }
    // Takes the current content of the channels as rendered.
    void syncHashes(ChannelBitmask channels);
    // Renders the dirty channels; returns the channels that changed.
    ChannelBitmask render(const TextureResourceSet* target, const Config& config);
    void renderLayer(const std::vector<UDIMTile>& tiles, int32_t channel, uint64_t layerId, const Config& config);
    void renderMask(const std::vector<UDIMTile>& tiles, uint64_t layerId, const Config& config);
    void renderThumb(uint64_t layerId, int32_t channel, const Config& config);
    void renderMissingInputMaps();
    void fillAverageColors(ChannelBitmask channels);
    void clearCaches();
    void garbageCollect();

    // The render queue of the next render; queued channels count as dirty when their
    // content changed since this compositor rendered them.
    void clearTilesNeeded();
    void queueAllTiles();
    void queueTiles(const std::set<UDIMTile>& tiles);
    void queueChannels(ChannelBitmask channels);

    // One line per call, "name arguments".
    std::vector<std::string> calls;

private:
    void record(std::string line) { calls.push_back(std::move(line)); }
    void allTiles();

    LayerProject* mProject;  // owns this compositor
    uint32_t mType;
    ChannelBitmask mDirty;
    std::set<UDIMTile> mTiles;
    uint64_t mSynced[kChannelCount] = {};
};

}  // namespace qorv
