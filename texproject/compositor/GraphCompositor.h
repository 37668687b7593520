#pragma once
// The graph compositor: composites the queued channels of the queued tiles of a texture
// project by walking its layer tree into a render graph (one frame per render), builds
// the graph and executes it, then copies each channel's result into the project's
// channel textures.
//
// Layers composite bottom-most first; groups composite their children onto their own
// result and blend that over what lies below (Pass-Thru groups at full opacity straight
// onto the stack). What a layer contributes comes from its content effect through
// GraphCompositeEffect; a layer's mask is its mask base and mask children composited
// into the Mask channel. Not yet composited: carve masks, the layers' mask caches,
// input maps as bases and details and padding across UV seams (the base's bookkeeping
// stands in for the project's renderLayer and renderMask calls, which name no result).
//
// Every fourth layer's result of a list (and the last) on a channel and tile is kept
// in the render graph's cache under the version of everything it is made of, so a
// recomposite after one change declares only the passes from the kept result below the
// changed layer up. The render graph, and with
// it that cache, belongs to the compositor.
// Main thread only.

#include "texproject/Compositor.h"
#include "texproject/compositor/GraphEffect.h"
#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/MissingInputMaps.h"

#include <array>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace qorv {

class GraphCompositor : public Compositor {
public:
    // Masks of tiles this wide or high are restricted to the UV islands.
    static constexpr uint32_t kMaskUVAreaMinSide = 512;
    // Per channel, per UDIM tile: the attachment holding the channel's current result.
    using ChannelAttachments = std::array<std::map<UDIMTile, GraphRender::Handle>, kChannelCount>;

    GraphCompositor(LayerProject* project, uint32_t type);
    ~GraphCompositor() override;

    // The factory the program installs (Compositor::setFactory): graph compositors for
    // every type but the key-image one, which keeps the base.
    static SmartReference<Compositor> create(LayerProject* project, uint32_t type);

    // Composites the dirty channels on the gathered tiles; a clip set limits where each
    // tile's result is written. Returns the channels written into the project.
    ChannelBitmask render(const TextureResourceSet* clip, const Config& config) override;
    using Compositor::renderLayer;
    using Compositor::renderMask;
    // Whether an enabled input map is laid over every layer of the channel on the tile
    // (a detail map: ambient occlusion, cavity, the normal detail).
    bool detailsOverLayers(uint32_t channel, const UDIMTile& tile) const;

    // Single-item renders into result sets the caller keeps, one texture per rendered
    // tile carrying its UDIM number (reused when the set already holds one of the
    // description). Each builds a private graph (the compositor's with Config 0x100).
    // False, leaving the set unchanged, without a project or tiles or when the graph
    // fails.
    // The layer as the root of a tree (its content as base, then its children).
    bool render(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result, Layer& layer,
                uint32_t channel, const Config& config);
    // One effect of the layer with the blend stage and no backing, on the active tiles.
    bool renderEffect(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                      const Layer& owner, const GraphCompositeEffect& effect, uint32_t channel, const Config& config,
                      const LayerBlendStage& stage);
    // The layer (with its masks and children) over the backing set's textures, on the
    // active tiles; a backing set of another tile count fails.
    bool renderLayer(const std::vector<PaintingTile>& tiles, const TextureResourceSet* backing,
                     SmartReference<TextureResourceSet>& result, Layer& layer, uint32_t channel,
                     const Config& config) override;
    // The content or mask effect of a layer, when it composites in the graph, with the
    // default blend stage.
    bool renderEffect(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                      const Layer& owner, const LayerEffect& effect, uint32_t channel, const Config& config) override;
    void maskTextureToUVArea(rux::Texture* texture, const UDIMTile& tile, const vec4& color) const override;
    // The layer's mask (channel 0); with skipOutputCopy the graph runs, the set stays.
    bool renderMask(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result, Layer& layer,
                    const Config& config) override;
    // The thumbnails of the layer and its subtree for the channel, each from one tile
    // (the first active one the layer is on): content thumbnails of colour layers for
    // colour channels and of mask layers for the Mask channel, and the mask thumbnail
    // of every layer with a mask.
    void renderThumb(uint64_t layerId, int32_t channel, const Config& config) override;
    bool renderPreview(rux::Texture* target, const rux::Texture* source, bool linear) const override;

    // Per queued channel a set of output textures (one per queued tile, the project's
    // final format) that replaces the project's channel textures as the output of
    // the following renders; old sets' textures are reused by description.
    void allocCustomResources();
    void clearCustomResources();
    // The custom set when the channel has one, else the project's channel set.
    TextureResourceSet* getChannelSet(uint32_t channel) const;

    // The project's generated Curvature, Height and AO maps made again where their
    // sources changed.
    void renderMissingInputMaps() override;
    void clearCaches() override;
    void garbageCollect() override;
    // The render graph's textures: a cached result under "Cache", every other allocation
    // with GPU memory under "Output Buffers".
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // Texels outside the UV islands of each tile's channel textures (larger than one
    // texel, with an average colour written) take the tile's average colour, where the
    // tile's G-buffer has seam data at level 1. A tile without a G-buffer is skipped;
    // the tiles after it are still filled.
    void fillAverageColors(ChannelBitmask channels) override;

    // Declares the layer tree's passes: on return each channel's attachments hold its
    // final result per tile (null where nothing was drawn), marked as graph outputs.
    void setupLayers(GraphRender& context, ChannelAttachments& attachments, const std::vector<PaintingTile>& tiles,
                     Layer* root, ChannelBitmask channels) const;
    // One of the layer's effects records its passes, with the maps of the sync point
    // that feeds the layer bound in the project's sync-map slots meanwhile.
    void setupEffect(GraphRender& context, const Layer& layer, const GraphCompositeEffect& effect,
                     std::vector<GraphEffectWork>& work) const;
    // The attachments after the layer, from those below it; a layer told to ignore
    // masks composites without its own. `keepResult` stores its results in the graph's
    // cache for later frames.
    // `carveMasks`: the parent carve group's mask per tile, which weighs a child by its
    // band.
    ChannelAttachments setupLayer(GraphRender& context, const ChannelAttachments& below, const Layer& layer,
                                  ChannelBitmask channels, bool ignoreMasks = false, bool keepResult = false,
                                  const std::map<UDIMTile, GraphRender::Handle>* carveMasks = nullptr) const;
    // The carve ramp's look-up table as a one-row texture, made once per table content.
    SmartReference<TextureResource> carveGradientTexture(const std::vector<vec4>& table) const;
    // Which results of a list of layers are kept for later frames: every fourth and the
    // last, so one change recomposites at most three layers below it and memory grows
    // by a quarter of the layers.
    static bool keepsLayerResult(size_t index, size_t count) { return index % 4 == 3 || index + 1 == count; }
    // The attachment a channel starts from on the tile: a copy of its base input map in
    // the channel's format where the project has the map enabled there, else `current`.
    GraphRender::Handle setupInput(GraphRender& context, const PaintingTile& tile, const GraphRender::Handle& current,
                                   uint32_t channel) const;
    // The finished attachment with the channel's detail input map blended over it (its
    // own mode per channel), or `finished` without one.
    GraphRender::Handle setupInputPost(GraphRender& context, const PaintingTile& tile,
                                       const GraphRender::Handle& finished, uint32_t channel) const;
    // The layer's mask per UDIM tile: its mask base and mask children composited into
    // the Mask channel (channel 0); no entry where the layer has no mask.
    std::map<UDIMTile, GraphRender::Handle> setupMask(GraphRender& context, const std::vector<UDIMTile>& tiles,
                                                      const Layer& layer) const;
    // Builds the frame and runs its passes; the build's result (0 success, nothing run
    // otherwise, logged).
    uint32_t buildAndExecuteGraph(const GraphRender& context) const;
    // The coverage of the masks made this frame into their layers' mask caches.
    void measureMasks() const;
    // Copies the channel's result into the project's texture of the tile (through the
    // clip texture when given); false when there is none or output copies are off.
    bool pushChannelToProject(const GraphRender& context, uint32_t channel, const UDIMTile& tile,
                              const GraphRender::Handle& output, const rux::Texture* clip) const;

    // With the project's bump-to-normal option on, both channels in the project and
    // either pushed on the tile: the Bump texture's slopes tilt the Normal texture's
    // normals in place (through the clip texture when given). Normal is recomposited
    // with Bump (gather pairs them), so the tilt is applied to a fresh composite once.
    // Returns the pushed channels, with Normal added when the merge applies (also when
    // a texture or the shader is missing and nothing was drawn).
    ChannelBitmask renderDependencies(const GraphRender& context, ChannelBitmask pushed, const UDIMTile& tile,
                                      const rux::Texture* clip);

    const SmartReference<RenderGraph>& getRenderGraph() const { return mGraph; }

private:
    const PaintingTile* findTile(const UDIMTile& tile) const;
    // The texture of the input map (with its sync-map override) on the tile when it is
    // enabled and loaded there, with its tile hash when it was read from a file (0 for
    // a map made in memory); else null.
    const rux::Texture* enabledInputMapTexture(uint32_t id, const UDIMTile& tile, uint64_t* fileHash) const;
    void renderLayerThumb(Layer& layer, uint32_t channel, const Config& config);
    // The thumbnail renders' result texture of the description, made once.
    SmartReference<TextureResource> cachedResultTexture(const rux::TextureDesc& desc) const;
    // The common frame of the single-item renders: `setup` fills the outputs of the
    // channel; they are built, run and copied into the result set.
    bool renderItem(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                    uint32_t channel, const Config& config,
                    const std::function<void(GraphRender&, ChannelAttachments&)>& setup);
    void copyOutputsToResultSet(const GraphRender& context, const std::map<UDIMTile, GraphRender::Handle>& outputs,
                                SmartReference<TextureResourceSet>& result, uint32_t channel) const;
    // The version of what a layer's result on (channel, tile) is made of: everything
    // below it and the layer's own subtree; 0 when it cannot be known (nothing cached).
    uint64_t layerResultVersion(const GraphRender& context, const GraphRender::Handle& below, const Layer& layer,
                                uint32_t channel, const PaintingTile& tile, bool ignoreMasks) const;
    static uint64_t layerResultKey(const Layer& layer, uint32_t channel, const UDIMTile& tile);
    // The same for a layer's mask on a tile: its mask base and mask stack, the tile's
    // size and the Mask channel's format.
    uint64_t layerMaskVersion(const GraphRender& context, const Layer& layer, const PaintingTile& tile) const;
    static uint64_t layerMaskKey(const Layer& layer, const UDIMTile& tile);
    // A layer result of an earlier frame still valid, or null.
    GraphRender::Handle findCachedResult(uint64_t key, uint64_t version) const;
    void storeResult(const GraphRender::Handle& result, uint64_t key, uint64_t version, bool keep) const;

    SmartReference<RenderGraph> mGraph;
    BumpToNormalShaders mBumpToNormal;
    // The Normal texture as it was pushed, read while the merge draws over it; kept
    // between renders and made again when the Normal texture's description changes.
    std::unique_ptr<rux::Texture> mDependencyScratch;
    std::vector<PaintingTile> mTilesNeeded;
    SmartReference<TextureResourceSet> mCustomResources[kChannelCount];
    // Result textures of thumbnail renders (Config 0x4), one per description, reused
    // by every later thumbnail render: the preview is drawn from them at once.
    mutable std::vector<SmartReference<TextureResource>> mResultTextureCache;
    // Carve ramps as textures, by the hash of their tables.
    mutable std::map<uint64_t, SmartReference<TextureResource>> mCarveGradients;
    // Per render: the versions of the layer results declared so far, and whether
    // earlier frames' results may be used (not with overrides or skipped layers).
    mutable std::unordered_map<const GraphAttachment*, uint64_t> mResultVersions;
    mutable bool mUseResultCache = false;
    // Masks made this frame and kept in the graph cache, measured into their layers'
    // mask caches once the frame has run.
    struct MaskToMeasure {
        const Layer* layer;
        UDIMTile tile;
        GraphRender::Handle mask;
    };
    mutable std::vector<MaskToMeasure> mMasksToMeasure;
};

} // namespace qorv
