#pragma once
// The paint layer ("PINT", "Paint"): pixels painted by the user, kept per channel and
// tile as paint surfaces, with the gradient tool's colour and opacity ramps per channel.
// Stored as "EfBase", block "EfPaint" (counts, first tile, per-surface records), one
// "PaintSrf" block per channel for the first tile with its sparse image, the sparse
// images of the other tiles, then the ramps of the selected channels. An undo snapshot
// read takes over the surfaces whose counters match the copies gathered before it.
//
// Main thread only.

#include "effects/EffectRasterized.h"
#include "effects/GradientMap.h"

#include <array>

namespace qorv {

// What a paint layer leaves in the stasis store for the undo step that rebuilds it:
// copies of its surfaces (the pixels shared, not copied).
struct PaintStasisPayload {
    std::array<EffectRasterized::SurfaceMap, 24> surfaces;
    bool fullySparsified = true;  // no surface held a full texture when gathered
};

// What a paint layer's pass draws with: whether the transfer tool in hand takes a copy of
// its channel (asked once, while the tile is set up).
struct EffectPaintPayload : EffectRasterizedPayload {
    EffectPaintPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o, bool copy)
        : EffectRasterizedPayload(c, std::move(i), std::move(o)), needCopyTarget(copy)
    {
    }
    bool needCopyTarget = false;
};

class EffectPaint : public EffectRasterized {
public:
    static constexpr uint32_t kChannels = 24;
    // At most this many "PaintSrf" blocks are read; a larger count is a damaged layer.
    static constexpr uint32_t kMaxStoredSurfaces = 256;

    EffectPaint();
    ~EffectPaint() override;

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Paint"; }
    // UV, Tri-Planar, Fit To Brush and Planar.
    uint32_t validMaterialProjectionModes() const override { return 27; }

    // Effect::getHash, then the channel's colour and opacity ramps, then the surface's
    // change counter.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    // The base coverage, cut to the blocks the surface covers when it exists.
    SparseData_t<16, 16> getEffectiveMaskCoverage(const GraphRender* context, uint32_t channel,
                                                  const UDIMTile& tile) const override;

    // The surface (made when missing) changed: its coverage summary back to "full" and
    // its counter raised. The one-argument form does so for every surface of the channel.
    void dirtyChannel(uint32_t channel, const UDIMTile& tile) override;
    void dirtyChannel(uint32_t channel) override;
    void updateLocalData() const override;
    bool reloadChannelFromCPU(uint32_t channel) override;
    // The rasterized pass, asking the transfer tool in hand whether it takes a copy of
    // the channel: then the pass runs even over an empty surface (EffectPaintCompositing.cpp).
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    // The surface composited over the input; for the transfer tool what lies under the
    // layer (captured at full size) is copied before, else the result after.
    void renderTile(const GraphRender* context, const EffectPaintPayload* payload) const;
    // Every ramp back to its defaults (opacity ramps start at white).
    void resetTools();
    void convertChannelGradients(uint32_t channel, bool singleComponent) override;
    // The painter and the eraser (EffectPaintStroke.cpp).
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override;

    // The layer's pass of a (channel, tile): while a smudge stroke on this layer holds the
    // tile open (SmudgeTool::setupTile) it is the smudge pass (renderSmudge), which draws
    // the stroke's merge in place of the layer's texture, the texture keeping what it
    // held before the stroke until the stroke writes the merge into it
    // (EffectPaintSmudge.cpp); otherwise the rasterized pass.
    void render(const GraphRender* context, const EffectRasterizedPayload* payload) const override;
    // The smudge pass's work: the stroke's merge of the payload's channel and tile
    // (SmudgeTool::mergeCompositeDuringStroke) composited over the pass input as the
    // layer's texture would be; the layer's texture when the stroke no longer holds it.
    void renderSmudge(const GraphRender* context, const EffectRasterizedPayload* payload) const;

    // After the project's channel formats or tile sizes changed: every surface holding
    // chunks whose texture no longer has the project's paint size, format or sRGB choice
    // is redrawn (scaled and converted) into a new texture and marked changed.
    void checkFormatChange() override;

    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    // Takes back the ramps' look-up textures gathered for the undo step.
    void readFinalize() override;
    // Before an undo snapshot: copies of the surfaces and the ramps' textures go to the
    // stasis store, for the snapshot's read to take over.
    void stasisGather() const override;
    // The key of the opacity ramps in the stasis store.
    uint64_t alphaStasisToken() const;

    // Channels whose ramps are stored ("selchan"); every channel but Normal.
    uint32_t selectedChannels = 0xFFFFFFu & ~2u;
    GradientMap colorGradients;
    GradientMap alphaGradients;
    bool invertGradient = false;
    // Where the last stroke ended (line strokes); kept in undo snapshots only.
    vec4 lastStrokePos{0.0f, 0.0f, 0.0f, 0.0f};

private:
    void resetGradients();
    // The surface maps read from the stored form; false when the layer is damaged past
    // reading (its other data is then left unread).
    bool readSurfaces(Serializer& serializer, class ReadBlock& block, const PaintStasisPayload* payload);
};

} // namespace qorv
