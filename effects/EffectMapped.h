#pragma once
// The base of the procedural mapped effects (turbulence, cellular, noise, clouds,
// Voronoi): the effect computes a channel-independent scalar field (its math) once per
// tile, keeps it in the render graph's attachment cache under (key, math hash), and
// each channel's pass only maps that field through the channel's gradient ramp. The
// base owns the shader library of the effect's pair, the gradient map (every channel
// but Normal), the per-tile math-cache logic (look-up, declaration, the post pass that
// pads the raw result and, on whole 4 x 4 blocks, packs it into a BC5 cache) and the
// kept-cache state that crosses an undo step through the stasis store.
//
// A shader built with CACHE_WRITE writes the field into the first component of its
// target; CACHE_READ reads it back from "tMathCache" instead of computing it; with
// BCJOR_CACHE as well the cache is BC5 packed by TextureCompressor::compressBCJOR.

#include "effects/Effect3D.h"
#include "effects/GradientMap.h"
#include "effects/PaddingAverageBuffer.h"
#include "rux/src/Buffer.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace rux {
class Shader;
}

namespace qorv {

class TextureCompressor;

// What the stasis store keeps of a mapped effect across an undo step.
struct MathCachePayload : SmartReferenceObject {
    uint64_t keptHashA = 0;
    uint64_t keptHashB = 0;
    SmartReference<SmartReferenceObject> keptCacheA;
    SmartReference<SmartReferenceObject> keptCacheB;
};

// The post pass of a tile's math: pad `source` into `padded`, then (when `compress`)
// pack `padded` into the BC5 `compressed`.
struct PostCachePayload : RenderPassPayload {
    UDIMTile tile;
    SmartReference<GraphAttachment> source;
    ChannelFormat sourceFormat;
    SmartReference<GraphAttachment> padded;
    ChannelFormat paddedFormat;
    SmartReference<GraphAttachment> compressed;
    bool compress = false;
};

// A mapped effect's tile pass: the projected payload and the math cache it reads
// (null: the pass computes the field itself).
struct EffectMappedPayload : Effect3DPayload {
    using Effect3DPayload::Effect3DPayload;
    SmartReference<GraphAttachment> mathCache;
};

// A pass of a field drawn one octave a pass (octaveCount above 1): the two attachments
// the octaves alternate between (the second only from three octaves on) and, for a
// tile pass without a cache, the program and configuration of its inner octaves (the
// math permutation: the running sum, nothing mapped or blended).
struct EffectOctavePayload : EffectMappedPayload {
    using EffectMappedPayload::EffectMappedPayload;
    SmartReference<GraphAttachment> pingPong[2];
    rux::Shader* innerShader = nullptr;
    std::optional<LayerRenderConfig> innerConfig;
};

class EffectMapped : public Effect3D {
public:
    static constexpr uint8_t kPixelFormatR16 = 10;
    static constexpr uint8_t kPixelFormatRG16 = 14;
    static constexpr uint8_t kPixelFormatBC5 = 39;
    // LayerProject::perf entries: block compression of math caches, math caches at all.
    static constexpr int kPerfCompressMathCache = 3;
    static constexpr int kPerfMathCache = 5;
    // Compositor::Config flags that never use a math cache (no sparse paths,
    // thumbnail) and the live-pass flag that only reads one.
    static constexpr uint32_t kNoMathCacheFlags = 0x2 | 0x4;
    static constexpr uint32_t kLivePassFlag = 0x80;

    // Paths under "data/shader/" (literals, not copied). Normal leaves the channel mask
    // and the gradient map is initialised for the rest.
    EffectMapped(const char* vertexPath, const char* fragmentPath);
    ~EffectMapped() override;

    bool canUseComputeShader() const override { return true; }
    // The projector's gizmos outside UV placement.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override { placeToolsUnlessUV(tools); }
    void convertChannelGradients(uint32_t channel, bool singleComponent) override
    {
        gradients.convertChannelGradients(channel, singleComponent);
    }
    void readFinalize() override;
    // What the effect keeps on the device, in the project's GPU memory report.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // The gradient textures and the kept cache state go to the stasis store under the
    // effect's token.
    void stasisGather() const override;
    // Kept references released, kept hashes 0.
    void cleanUpCaches();

    // Changes whenever anything the field depends on changes.
    virtual uint64_t getMathHash(const UDIMTile& tile) const = 0;
    // The permutation of the configuration with CACHE_READ / CACHE_WRITE, and
    // BCJOR_CACHE when reading a cache of pixel format BC5; null while none compiles.
    virtual rux::Shader* getShader(const LayerRenderConfig& config, bool readCache, bool writeCache,
                                   bool compressedCache) const;
    // The tile's math cache: the graph's entry under (key, math hash) when there is
    // one, or the one another channel declared earlier in the frame, else newly
    // declared (with its post pass) and stored there; null when no
    // cache is used (perf switch off, a mask layer, no-sparse or thumbnail renders, a
    // live pass that misses, or the effect declares none).
    GraphRender::Handle checkMathCache(GraphRender& context, const PaintingTile& tile) const;
    // Whether a tile of that size gets a block-compressed cache now.
    virtual bool compressesMathCache(uint32_t width, uint32_t height) const;
    void postMathCacheRender(const GraphRender* context, const PostCachePayload* payload) const;

    // How many times a math pass was declared (a cache miss): tests and benchmarks
    // tell hits from misses with it.
    uint32_t mathPassesDeclared() const { return mMathPassesDeclared; }

    // One pass per channel and tile: the field from the tile's math cache when there is
    // one, else computed in the pass, mapped through the channel's ramp and blended.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    // Declares the math pass, the field alone into the cache target, and answers the
    // attachment holding the result (null: no cache for the tile).
    virtual GraphRender::Handle setupMathCache(GraphRender& context, const PaintingTile& tile,
                                               const GraphRender::Handle& target) const;
    // With several octaves and no cache, the inner octaves into the ping-pong
    // attachments, then the last one mapped and blended; else one pass.
    void render(const GraphRender* context, const EffectOctavePayload* payload) const;
    // Every octave, alternating between the target and the first ping-pong attachment
    // (the last lands in the latter for an even count).
    void renderMathCache(const GraphRender* context, const EffectOctavePayload* payload) const;
    // The octaves the field is drawn in, one pass each; 1 (the default) draws it in one
    // pass. Each pass adds its octave to the previous pass's running sum ("tPrevious",
    // unread on octave 0), and the last ("uFinalPass" 1) finishes the field.
    virtual uint32_t octaveCount() const { return 1; }
    // The derived effect's uniforms of octave `octave` of `count`, after bindFieldParams.
    virtual void bindOctaveParams(uint32_t octave, uint32_t count) const { (void)octave, (void)count; }
    // The edge-smoothing pass the tile passes of Anisotropic Dir. end with: a new
    // attachment of the channel's format for the tile, smoothed from `input` (returned
    // as it is when there is none).
    GraphRender::Handle setupFXAA(GraphRender& context, const PaintingTile& tile, uint32_t channel,
                                  const GraphRender::Handle& input) const;
    void renderFXAA(const GraphRender* context, const Effect3DPayload* payload) const;
    // Edge threshold minimum, edge threshold, sub-texel amount, least blend on an edge;
    // then how many texels the pass looks across an edge.
    static constexpr float kFxaaParams[4] = {0.0312f, 0.125f, 0.75f, 0.25f};
    static constexpr int32_t kFxaaSpan = 1;
    // The derived effect's parameters of the field; `tilePass` is false in the math
    // pass, `cached` true when the tile pass reads the field from a cache.
    virtual void bindFieldParams(bool tilePass, bool cached) const = 0;
    // Binds the channel's ramp and the cache (or nothing) for a tile pass.
    void bindMappedParams(const LayerRenderConfig& config, const GraphAttachment* mathCache) const;
    // The configuration of a math pass: channel 0 in two 16-bit components, no
    // backing, nothing blended, the projector's mode.
    LayerRenderConfig mathConfig(const PaintingTile& tile) const;
    // The configuration of a channel's tile pass.
    LayerRenderConfig tileConfig(GraphRender& context, uint32_t channel, const LayerBlendStage& stage,
                                 const PaintingTile& tile) const;

    GradientMap gradients;
    SmartReference<SmartReferenceObject> keptCacheA;
    SmartReference<SmartReferenceObject> keptCacheB;
    uint64_t keptHashA = 0;
    uint64_t keptHashB = 0;
    uint8_t mathCacheFormat = kPixelFormatR16;

protected:
    // Whether this layer's caches must stay uncompressed whatever the switch says.
    virtual bool forbidsCacheCompression() const { return false; }
    // The owner layer writes Anisotropic Dir., whose directions do not survive the
    // block packing.
    bool ownerWritesDirections() const;
    // A pattern's cells across a tile from its stored count (at least 1): halved in
    // Tri-Planar, quartered in the other placements by position.
    float placedScale(int32_t count) const;
    // The math hash's tail: the compression byte, then for placements by position the
    // linked meshes' hash and the tile.
    uint64_t mathHashTail(uint64_t hash, uint8_t compression, const UDIMTile& tile) const;

    LayerShaderLibrary mLibrary;
    mutable SmartReference<ShaderResource> fxaaShader;
    // "uOctave", "uFinalPass" and "tPrevious" (the white texture without one), then
    // bindOctaveParams.
    void bindOctave(uint32_t octave, uint32_t count, const GraphAttachment* previous) const;
    mutable uint32_t mMathPassesDeclared = 0;

private:
    mutable std::unique_ptr<TextureCompressor> mCompressor;
    // What the math cache's texels beyond the padding's reach hold (the math has no
    // channel average): mid grey.
    PaddingAverageBuffer mMathPaddingAverage{128, 128, 128};
};

} // namespace qorv
