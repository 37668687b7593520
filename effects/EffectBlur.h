#pragma once
// The blur adjustment layer ("BLUR", "Blur"): each channel it applies to is the layers
// below blurred by a Gaussian of sigma = r / 2 texels, r = floor(size x 0.005 x tile
// width) (size in 1/200 of the width, used within 0 to 25), then blended like any
// effect. Two passes, one per axis (from a normalised radius of 8 on, at half size:
// the input halved, blurred there, scaled back up). A radius below 1, a 1 x 1 input and
// thumbnails hand the input on unblurred. The Normal channel's blurred vectors are made
// unit length again.
//
// The input is padded across the tile's UV seams first (the G-buffer's seam data at
// the tile's size, outside live frames), with "Seamless" on or off, so the blur
// reaches over island borders instead of pulling the background in; without seam data
// or in a live frame each tile's input is blurred as it is, clamped at its border.
// "Seamless" adds two things: the taps are weighed by a scatter mask (the islands and
// the texels the padding filled), so what lies beyond the padding's reach stays out of
// the blur; in a UDIM project of several tiles each tile reads the neighbouring tiles
// beyond its border, weighed by their masks (setupTiles).
//
// Stored as "EfBase" then "EfBLUR" ("size", "scatter"); the projector is neither
// stored nor hashed.

#include "effects/Effect3D.h"
#include "effects/BindlessTextures.h"
#include "effects/EffectBlurKernel.h"
#include "effects/PaddingAverageBuffer.h"
#include "gui/AutoWindow.h"
#include "rux/src/Buffer.h"
#include "texproject/compositor/LayerShaderLibrary.h"

namespace qorv {

struct EffectBlurPayload;
struct EffectBlurSeamlessPayload;

class EffectBlur : public Effect3D {
public:
    static constexpr float kDefaultSize = 0.390625f;

    EffectBlur();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Blur"; }
    bool isAdjustment() const override { return true; }
    bool needsNeighbours() const override { return true; }
    bool dependsOnMesh() const override { return false; }
    // The selection tools alone: the projector is neither stored nor hashed, so there is
    // no box to move.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override;

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    // With Seamless in a UDIM project of several tiles (outside live frames and
    // thumbnails), one pass for all of them: each tile's input padded across its seams
    // and its scatter mask made where it has seam data, then every tile blurred along x
    // (its mask too) reading its left and right neighbours beyond its edges, then along
    // y reading the tiles above and below (their x results), every read through the
    // device's global table (BindlessTextures), so the blur crosses the tiles' borders.
    // Without seam data on any tile it runs at half size from a normalised radius of 8
    // on, as one tile's plain blur does; with it at the tiles' size. A neighbour counts
    // when it is blurred too, at the same size (and so radius). Tiles the blur hands on, and a lone tile left to
    // blur, go one at a time (setupTile); a grid with a tile past the table's 256 slots
    // goes tile by tile whole.
    void setupTiles(GraphRender& context, uint32_t channel, const std::vector<GraphEffectWork*>& tiles) const override;
    void renderScatterSeamless(const GraphRender* context, const EffectBlurSeamlessPayload* payload) const;
    // The all-tile pass at half size (no tile has seam data): each tile's input halved,
    // blurred along x and then y there reading the neighbours' half-size targets, then
    // scaled back up and blended.
    void renderAcrossTilesHalf(const GraphRender* context, const EffectBlurSeamlessPayload* payload) const;
    // The source padded across the tile's UV seams into `padded` (a plain copy without
    // the tile's seam data or average buffer); false when nothing was drawn.
    bool padInputGraph(const GraphRender& context, uint32_t channel, const UDIMTile& tile,
                       const GraphRender::Handle& padded, const rux::Texture& source) const;
    // The scatter mask of the seamless one-tile path into `scatterMask`: 1 on the tile's
    // islands and on the skirt texels the padding fills from them, 0 beyond, where the
    // padding lays the islands' average; `work` is scratch of the same size. False when
    // nothing was drawn.
    bool generateScatterMaskWithPaddedInputGraph(const GraphRender& context, const UDIMTile& tile,
                                                 const GraphRender::Handle& scatterMask,
                                                 const GraphRender::Handle& work) const;
    // Whether a channel's tiles are blurred across their borders (see setupTiles).
    bool acrossTiles(const GraphRender& context, size_t tiles) const;
    // The setting: a seamless blur reads across its tiles' borders, so the compositor
    // makes a seamless mask base's tiles together.
    bool isSeamless() const override { return seamless; }
    // The pass callbacks: the seamless one-tile path (the input padded across the seams,
    // then the chain weighed by the scatter mask) and the plain 2D path (the chain over
    // the input, padded across the seams where the tile has seam data).
    void renderScatterGraph(const GraphRender* context, const EffectBlurPayload* payload) const;
    void renderScatter2DGraph(const GraphRender* context, const EffectBlurPayload* payload) const;

    // Effect::getHash continued over size and seamless.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // A missing block or field keeps the value; the size is kept as stored and used
    // within 0 to 25.
    void read(Serializer& serializer) override;
    void scaleSceneUnits(float) override {}

    // The settings panel in the settings drawer: "Blur Radius" (size, 0 to 25 on a
    // logarithmic scale) with the radius in pixels at the project's width beside it
    // ("px"; each follows the other), "Seamless" (the panel rebuilt) and "Reset
    // Defaults". refreshUI fills the drawer again (nothing before placeGUI).
    void placeGUI(AutoWindow* panel, uint32_t channels);
    void refreshUI();
    // Size, Seamless and the projector back to their defaults; the panel is rebuilt when
    // a control asked (on the layer window's next frame).
    void onResetDefaults(const Control* control);

    float size = kDefaultSize;
    bool seamless = true;
    // The radius in pixels at the project's width, |floor(width x size x 0.005)|; kept in
    // step with size by the panel (Python "px").
    uint32_t pixelSize = 0;

    // How many blurs of a tile ran at half size (from a normalised radius of 8 on, where
    // no scatter mask is used), one tile at a time or all tiles together.
    uint32_t halfSizeChains() const { return mHalfSizeChains; }
    // Whether the tile's input is padded across its UV seams before the blur: where its
    // G-buffer has seam data, outside live frames, whether Seamless is on or off (on,
    // the taps are also weighed by the scatter mask).
    bool paddedFor(const GraphRender& context, const UDIMTile& tile) const;

private:
    void syncPixelSize();
    void requestPanelRebuild();
    SmartReference<AutoWindow> mSettingsDrawer;

    // The two-axis Gaussian over the source into the result, blended like any effect;
    // `masked` weighs the taps by the payload's scatter mask.
    void renderChain(const GraphRender* context, const EffectBlurPayload* payload, const rux::Texture* source,
                     bool masked = false) const;
    // The chain at half size (the payload's half targets): the input halved (2 x 2
    // means), blurred along x and y there, then scaled back up (bilinear) and blended.
    // False without the targets or a shader.
    bool renderHalfChain(const GraphRender* context, const EffectBlurPayload* payload,
                         const rux::Texture* source) const;
    // The black average the scatter mask is padded with.
    PaddingAverageBuffer mMaskAverage{0, 0, 0};
    mutable uint32_t mHalfSizeChains = 0;

    // The Normal channel's vectors are made unit length again after the blur.
    static constexpr uint32_t kNormalChannel = 1;
    const LayerShaderLibrary& libraryFor(uint32_t channel) const
    {
        return channel == kNormalChannel ? mNormalsLibrary : mLibrary;
    }

    LayerShaderLibrary mLibrary;
    LayerShaderLibrary mNormalsLibrary;
};

} // namespace qorv
