#pragma once

// The compositors of a texture project, as the project drives them: gather what must
// be rendered, render it, record the hashes rendered, and the render queue of the next
// render. This base keeps the bookkeeping: it reports as dirty the channels whose
// content version (LayerProject::getContentVersion) changed since it last rendered or
// synchronised them, and records every call in `calls` so the project's scheduling can
// be followed; it renders nothing. The layer compositor (a library above this one)
// derives from it and renders; it is made through the factory that library installs at
// start-up. Without a factory projects get this base.
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Channels.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class Layer;
class LayerEffect;
class LayerProject;
class ProjectVRAMDetails;
class PaintingTile;

class Compositor : public SmartReferenceObject {
public:
    static constexpr uint32_t kGraph = 0x47525048;    // 'GRPH'
    static constexpr uint32_t kQuantum = 0x5155414E;  // 'QUAN'

    struct Config {
        // 0x2 no sparse paths, 0x4 thumbnail render, 0x8 relevance ignores visibility,
        // 0x20 recompute sync points, 0x40 no input maps, 0x80 live pass, 0x100
        // single-item renders share the compositor's graph, 0x200 store nothing new in
        // the graph cache; for renderLayer and renderMask 1 leaves the
        // layer's mask out and 2 renders the mask channel.
        uint32_t flags = 0;
        uint8_t interactive = 0;
        bool sharedGraph = false;
        // From this layer on nothing more is composited; set once it is reached.
        const Layer* skipLayer = nullptr;
        bool stopReached = false;
        // This layer is the last composited, and without its own masks.
        const Layer* stopLayer = nullptr;
        // This layer's blend stages count as isolated, as though its parent were a
        // group (no mask-stack flag): a layer of a mask stack rendered on its own.
        const Layer* isolateLayer = nullptr;
        // Results are not copied into the project's channel textures.
        uint8_t skipOutputCopy = 0;
        // This layer's content is replaced by the texture, or without one the colour.
        const Layer* overrideLayer = nullptr;
        vec4 overrideColor;
        const rux::Texture* overrideTexture = nullptr;
        // The override is composited without a backing.
        bool overrideNoBacking = false;
        // This layer's mask is replaced by the texture (converted to the mask format),
        // or without one by the grey (v, v, v, 1) of the value.
        const Layer* maskOverrideLayer = nullptr;
        float maskOverrideValue = 0.0f;
        const rux::Texture* maskOverrideTexture = nullptr;
        // Single-item renders give their results the project's paint channel format.
        uint8_t usePaintFormat = 1;
        // Single-item results padded beyond their UV islands (a display the viewport
        // samples with filtering); thumbnails leave it off.
        bool pad = false;
    };

    // Makes the compositor of a type for a project; null falls back to this base.
    using Factory = SmartReference<Compositor> (*)(LayerProject* project, uint32_t type);
    static void setFactory(Factory factory);
    static SmartReference<Compositor> create(LayerProject* project, uint32_t type);

    Compositor(LayerProject* project, uint32_t type);
    ~Compositor() override = default;

    uint32_t getType() const { return mType; }

    // Collects what must be rendered: every asked channel when `full`, else those that
    // changed. Returns the dirty channels; the tiles to render are getGatheredTiles.
    ChannelBitmask gather(ChannelBitmask channels, bool full, uint32_t level);
    ChannelBitmask getDirtyChannels() const { return mDirty; }
    const std::set<UDIMTile>& getGatheredTiles() const { return mTiles; }
    // The size shift of the last gather: tiles are rendered at their size >> level.
    uint32_t getGatheredLevel() const { return mLevel; }
    // Takes the current content of the channels as rendered.
    void syncHashes(ChannelBitmask channels);
    // The project's channel textures were made again: what this compositor rendered
    // into the changed channels is gone, so they count as never rendered; the others
    // keep what they were rendered from.
    void overrideChannelHashes(ChannelBitmask changed);
    // Renders the dirty channels; returns the channels that changed. The base takes the
    // dirty channels as rendered and returns them.
    virtual ChannelBitmask render(const TextureResourceSet* target, const Config& config);
    virtual void renderLayer(const std::vector<UDIMTile>& tiles, int32_t channel, uint64_t layerId,
                             const Config& config);
    virtual void renderMask(const std::vector<UDIMTile>& tiles, uint64_t layerId, const Config& config);
    // The layer's mask (channel 0) on the tiles into a set the caller keeps; false,
    // leaving the set as it was, when nothing was rendered (the base renders nothing).
    virtual bool renderMask(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                            Layer& layer, const Config& config);
    // The layer (its masks and children) over the backing set's textures, or one of its
    // effects with the default blend stage and no backing, on the active tiles into a
    // set the caller keeps; false, leaving the set as it was, when nothing was rendered
    // (the base renders nothing).
    virtual bool renderLayer(const std::vector<PaintingTile>& tiles, const TextureResourceSet* backing,
                             SmartReference<TextureResourceSet>& result, Layer& layer, uint32_t channel,
                             const Config& config);
    virtual bool renderEffect(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                              const Layer& owner, const LayerEffect& effect, uint32_t channel, const Config& config);
    // Paints the colour over the texels of the texture that lie outside the UV islands
    // of the tile's G-buffer (the base draws nothing: it owns no shader).
    virtual void maskTextureToUVArea(rux::Texture* texture, const UDIMTile& tile, const vec4& color) const;
    virtual void renderThumb(uint64_t layerId, int32_t channel, const Config& config);
    // Draws `source` as a thumbnail into `target` (converted from linear when `linear`);
    // false when nothing was drawn (the base draws nothing: it owns no preview shader).
    virtual bool renderPreview(rux::Texture* target, const rux::Texture* source, bool linear) const;
    virtual void renderMissingInputMaps();
    virtual void fillAverageColors(ChannelBitmask channels);
    virtual void clearCaches();
    virtual void garbageCollect();
    // Becomes again the one compositor of its kind that tools reach process-wide (only
    // the quantum compositor keeps one; a temporary one takes the place while it lives).
    virtual void makeCurrent() {}
    // Hands derived data to the compositor made after an undo step (StasisLocker);
    // the base keeps none.
    virtual void stasisGather() const {}
    // Adds the textures the compositor keeps to the project's memory report; the base
    // keeps none of its own.
    virtual void collectVRAMDetails(ProjectVRAMDetails* details) const { (void)details; }

    // The render queue of the next render; queued channels count as dirty when their
    // content changed since this compositor rendered them.
    void clearTilesNeeded();
    void queueAllTiles();
    void queueTiles(const std::set<UDIMTile>& tiles);
    void queueChannels(ChannelBitmask channels);
    // Queues the channels on the tiles whatever changed (texture export composites an
    // explicit tile list); with pairNormalBump Normal and Bump go together. The tiles
    // are rendered at their size >> level.
    void gatherCustom(ChannelBitmask channels, const std::set<UDIMTile>& tiles, bool pairNormalBump,
                      uint32_t level = 0);

    // One line per call, "name arguments".
    std::vector<std::string> calls;

protected:
    LayerProject* getProject() const { return mProject; }

private:
    void record(std::string line) { calls.push_back(std::move(line)); }
    void allTiles();

    LayerProject* mProject;  // owns this compositor
    uint32_t mType;
    uint32_t mLevel = 0;
    ChannelBitmask mDirty;
    std::set<UDIMTile> mTiles;
    // No content version is ever this: a channel synced to it is rendered at the next gather.
    static constexpr uint64_t kNeverRendered = ~uint64_t(0);
    uint64_t mSynced[kChannelCount] = {};
};

}  // namespace qorv
