#pragma once
// The base of effects whose content is pixels (a paint layer): for each of the 24
// channels, the painted surface of every UDIM tile. It composites the surfaces into the
// layer stack (a full texture, or the sparse blocks of an idle layer), hands out channel
// buffers and whole-channel texture sets, and moves the surfaces between their full and
// sparse forms. Derived effects store the surfaces and say what a changed channel means.
//
// Main thread only.

#include "effects/Effect.h"
#include "paint/ToolPalette.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <array>
#include <functional>
#include <map>

namespace qorv {

class TextureResourceSet;

// What a rasterized effect's pass draws with.
struct EffectRasterizedPayload : RenderPassPayload {
    EffectRasterizedPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o)
        : config(c), input(std::move(i)), output(std::move(o)) {}
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
};

// Points the brush editor at the edited paint layer's tool palette and preset loader.
void installBrushEditorHooks();

class EffectRasterized : public Effect {
public:
    using SurfaceMap = std::map<UDIMTile, SmartReference<PaintSurfaceData>>;
    using SurfaceVisitor = std::function<void(uint32_t channel, const UDIMTile& tile, PaintSurfaceData& surface)>;

    EffectRasterized() = default;
    ~EffectRasterized() override = default;

    bool isRasterized() const override { return true; }
    EffectRasterized* asRasterized() override { return this; }
    bool shouldUseSparseCompute(const UDIMTile&) const override { return true; }
    bool canUseComputeShader() const override { return true; }

    // ---- Surfaces (channels of 24 and above have none) ----
    // The surface, or null.
    PaintSurfaceData* getSurfaceOrNull(uint32_t channel, const UDIMTile& tile) const;
    bool hasSurface(uint32_t channel, const UDIMTile& tile) const { return getSurfaceOrNull(channel, tile) != nullptr; }
    // The surface, made empty when missing; null only for channels of 24 and above.
    PaintSurfaceData* getSurface(uint32_t channel, const UDIMTile& tile);
    // Every entry holding a surface: channels 0 to 23, tiles in map order.
    void forEachSurface(const SurfaceVisitor& visit) const;
    const SurfaceMap& getSurfaces(uint32_t channel) const { return mSurfaces[channel < kEffectChannels ? channel : 0]; }

    // ---- Channel buffers ----
    // The surface's full texture (the surface made when missing); null when it has none.
    SmartReference<TextureResource> getChannelBuffer(uint32_t channel, const UDIMTile& tile);
    // A new texture of the description, cleared, as the surface's texture.
    void initChannelAsBitmap(uint32_t channel, const UDIMTile& tile, const rux::TextureDesc& desc);
    // Clears a full surface; with `markDirty` the channel counts as changed.
    void clearChannelBuffer(uint32_t channel, const UDIMTile& tile, bool markDirty);
    // A rendered texture as the surface's content, at the project's full paint size for
    // the tile (a texture of another size or format is scaled and converted into it);
    // the channel counts as changed. Nothing for a null texture, a channel of 24 and
    // above, or without a project.
    void copyBufferToChannel(uint32_t channel, const UDIMTile& tile,
                             const SmartReference<TextureResource>& texture) override;
    // The full textures of the channel as a set, each carrying its tile's UDIM number;
    // null when there is none.
    SmartReference<TextureResourceSet> getChannelBufferSet(uint32_t channel) const;
    // The channel buffers as the layer's own display, while every surface of the channel
    // is whole (an idle layer's sparse blocks are the compositor's to draw).
    SmartReference<TextureResourceSet> getDisplayBufferSet(uint32_t channel) const override;
    // The channel's surfaces replaced by the set's textures (shared, not copied), each
    // placed at its UDIM number (0 counts as 1001); numbers outside the project's tile
    // range are skipped.
    void setChannelBufferSet(uint32_t channel, const SmartReference<TextureResourceSet>& set);
    void clearChannelBufferSet(uint32_t channel);

    // ---- Full and sparse forms ----
    // At least one surface is sparse / no surface is full.
    bool isSparsified() const;
    bool isFullySparsified() const;
    // Every surface brought up to date on the CPU and then made sparse where it can be.
    void sparsify();
    void desparsify();
    // When the effect stops or starts being the paint target; derived effects that keep
    // their own run-time copies drop them too.
    virtual void unloadSurfaces();
    void loadSurfaces();
    // Every surface emptied and marked changed; derived effects clear what they draw from.
    virtual void clearContents();
    // Drops the surfaces of tiles the project no longer paints.
    void checkTileData() override;
    // What the effect keeps on the device, in the project's GPU memory report.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // The key the derived effects keep their surfaces under in the stasis store.
    uint64_t getMapStasisToken() const { return getEffectStasisToken(); }

    // ---- What derived effects decide ----
    virtual void dirtyChannel(uint32_t channel, const UDIMTile& tile) { (void)channel, (void)tile; }
    virtual void dirtyChannel(uint32_t channel) { (void)channel; }
    virtual void updateLocalData() const = 0;
    virtual bool reloadChannelFromCPU(uint32_t channel) = 0;
    // The projector modes a material surface may use here, as a mask of mode values.
    virtual uint32_t validMaterialProjectionModes() const = 0;
    // The mask coverage of the tile (the channel is not used here).
    virtual SparseData_t<16, 16> getEffectiveMaskCoverage(const GraphRender* context, uint32_t channel,
                                                          const UDIMTile& tile) const;

    // ---- Tool settings and presets ----
    // What each paint tool last painted this layer with; stored with the layer.
    ToolPalette& getToolPalette() { return mToolPalette; }
    const ToolPalette& getToolPalette() const { return mToolPalette; }
    // The active tool's channels that the layer's project has.
    ChannelBitmask getPaintChannelMask() const;
    // Reads a preset document into the active tool's settings, relative references
    // resolving beside the file. False, nothing changed and the file named in the log,
    // when it is not a JSON object.
    bool loadBrushFromFile(const char* path);
    // The preset's "Material", "Active Maps" (within the project's channels), "Vector"
    // and "Brush" into the active tool's settings; an invalid object does nothing.
    virtual void fromJSON(const JSONObject& preset);

    // Shares the other effect's surfaces when it is of the same kind; its id always.
    void copyPreservedData(LayerEffect* previous) override;
    // The tools' surfaces let a deleted reference material go and find a stored one
    // again by name once the scene's materials are read; the layer's pixels do not change.
    void sceneReadFinalize(uint16_t hint) override;
    uint32_t materialChanged(Material* material, bool deleted) override;

    // ---- Compositing ----
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    // Declares the pass and its result into `pass`; null when the layer adds nothing.
    // `force` sets the pass up over the whole tile even for an empty surface.
    GraphRender::Handle setupInternal(SmartReference<RenderPass>& pass, LayerRenderConfig& config,
                                      GraphRender& context, const GraphRender::Handle& input,
                                      const PaintingTile& tile, uint32_t channel, const LayerBlendStage& stage,
                                      bool force) const;
    // Composites the surface of the payload's channel and tile over the pass input.
    virtual void render(const GraphRender* context, const EffectRasterizedPayload* payload) const;

protected:
    std::array<SurfaceMap, kEffectChannels> mSurfaces;
    ToolPalette mToolPalette;
};

} // namespace qorv
