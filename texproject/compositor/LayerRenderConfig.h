#pragma once
// One render of a layer (or effect, mask or composite step) into one channel of one
// painting tile: its formats, shader stages, projection, sparse coverage and flags. A
// plain value, made per pass and copied into pass payloads; it chooses the layer
// shader's variant and binds the parameters every layer shader shares.
//
// Main thread only: the seed stack is unguarded process-wide state.

#include "geometry/SparseData.h"
#include "image/BufferDesc.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/FormatStage.h"
#include "texproject/compositor/InputMapStage.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/compositor/TransformStage.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Projector;
class RenderPass;

class LayerRenderConfig {
public:
    // The seed the stack yields when nothing is pushed.
    static constexpr uint32_t kBaseDitherSeed = 0xBEEFB015u;
    // Projector mode UV, the default projection.
    static constexpr uint32_t kProjectorUV = 1;

    // One format as input and output.
    LayerRenderConfig(uint32_t channel, const ChannelFormat& format, const PaintingTile& tile, uint64_t id);
    // `id` is the unique identifier of the rendering effect: with the channel, the
    // tile's UDIM index and the seed on top of the stack it makes the dither seed, so a
    // layer's dithering noise is the same in every recomposite.
    LayerRenderConfig(uint32_t channel, const ChannelFormat& input, const ChannelFormat& output,
        const PaintingTile& tile, uint64_t id);

    // The top of the seed stack, or kBaseDitherSeed when it is empty.
    static uint32_t ditherSeed();
    // Tools that render several configurations as one operation push a seed before and
    // pop it after, so every configuration made meanwhile derives from theirs.
    static void pushGlobalDitherSeed(uint32_t seed);
    // Does nothing on an empty stack.
    static void popGlobalDitherSeed();

    // The dither offset "uLayerDitherSeed" of a seed: the means of draws 1-5 and 6-10 of
    // a linear congruential sequence (16 random bits each), scaled to [-4096, 4096).
    static void ditherOffset(uint32_t seed, float out[2]);
    // "uTileCoords": the UDIM tile of a UDIM painting tile, else (0, 0).
    void tileCoords(int32_t out[2]) const;

    // "uLayerDitherSeed", "uChannel", "uTileCoords", "usRGBToLinearLUT", the identity
    // viewport and the layer sampler, then the format, blend (graph form) and input-map
    // stages' parameters.
    void bindShaderParamsNoTransform() const;
    // The same, then the transform stage's with `projector` (a UV projector when null).
    void bindShaderParams(const Projector* projector) const;
    // The blend stage, then the input-map stage add the attachments they read.
    void registerRenderPassDependencies(RenderPass& pass) const;

    FormatStage formatStage;
    LayerBlendStage blendStage;
    TransformStage transformStage;
    InputMapStage inputMapStage;
    // A single projector mode bit: 1 UV, 2 Tri-Planar, 4 3D, 8 Fit To Brush, 16 Planar,
    // 32 Fit To Spline, 64 Tile Strip, 128 Planar, 256 Sticker, 512 spline.
    uint32_t projectorMode = kProjectorUV;
    // The 16 x 16 pixel sectors of the tile the render touches; all by default.
    SparseData_t<16, 16> coverage;
    bool sparse = false;
    uint32_t sparsePadding = 0;
    // Sectors across and down: the tile's width and height over 16.
    uint16_t sectorsX = 0;
    uint16_t sectorsY = 0;
    uint32_t channel = 0;
    PaintingTile tile;
    bool paintComposite = false;
    bool paintFitToBrush = false;
    bool splineComposite = false;
    bool compute = false;
    bool rasterInPlace = false;
    bool generateGeometry = false;
    uint32_t seed = 0;

    static std::vector<uint32_t> sSeedStack;
};

} // namespace qorv
