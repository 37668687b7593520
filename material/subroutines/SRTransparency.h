#pragma once

// The transparency slot's classes: cutout against a threshold, stochastic (dithered)
// transparency, and the shadow catcher, a dithered surface that in the light pass
// multiplies the image behind it by its shaded colour. They also report traversal
// flags for the ray-tracing structures and render their opacity into the transparency
// atlas. Never secondary. Main thread only.

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"
#include "rux/src/States.h"

#include <memory>

namespace qorv {

class SRTransparencyData : public MaterialSubroutineData {
public:
    explicit SRTransparencyData(MaterialSubroutine* owner);
    // The layer's kind for the transparency atlas: 0 blended, 1 cutout, 2 dither.
    virtual uint32_t getTransparencySubroutineID() const { return 0; }
    bool hasAlphaMapTexture() const;

    bool useAlbedoAlpha = true;
    SmartReference<TextureResourceSet> alphaMap;
    int channel = 3;
    float alpha = 1.0f;
};

class SRTransparencyAlphaTestData : public SRTransparencyData {
public:
    explicit SRTransparencyAlphaTestData(MaterialSubroutine* owner);
    uint32_t getTransparencySubroutineID() const override { return 1; }
    float threshold = 0.5f;
};

class SRTransparencyDitherData : public SRTransparencyData {
public:
    explicit SRTransparencyDitherData(MaterialSubroutine* owner) : SRTransparencyData(owner) {}
    uint32_t getTraversalFlags() const override { return 1; }
    uint32_t getTransparencySubroutineID() const override { return 2; }
};

class SRTransparencyShadowCatcherData : public SRTransparencyDitherData {
public:
    explicit SRTransparencyShadowCatcherData(MaterialSubroutine* owner);
    // See-through only where it can be: a map, the fade-out or an alpha below 1.
    bool isSeeThrough() const;
    uint32_t getTraversalFlags() const override { return isSeeThrough() ? 1 : 0; }
    uint32_t getTransparencySubroutineID() const override { return isSeeThrough() ? 2 : 0; }
    // "uShadowCatcherFadeParams": (1 / radius, falloff); +infinity for radius 0, -1 when
    // the fade-out is off.
    void fadeParams(float out[2]) const;

    bool fadeout = true;
    float fadeoutRadius = 1.0f;
    float fadeoutFalloff = 1.0f;
};

class SRTransparency : public MaterialSubroutine {
public:
    static constexpr uint32_t kRecordBytes = 8;
    // What bindRenderToTexture binds for one layer.
    struct RenderToTextureInputs {
        SmartReference<TextureResource> alphaMap;   // "tAlphaMap"
        float alphaSwizzle[4] = {0, 0, 0, 1};        // "uAlphaSwizzle"
        float useAlbedoAlpha[2] = {0, 1};            // "uUseAlbedoAlpha"
        SmartReference<TextureResource> albedoMap;  // "tAlbedoMap"
    };

    explicit SRTransparency(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    void bindRenderToTexture(uint32_t layer, bool test, int32_t row, int32_t column) override;
    ShaderResource* getRenderToTextureShader() override;
    void getRenderToTextureShapes(uint32_t layer, std::vector<RenderToTextureShape>& shapes) override;
    void getRenderToTextureSizes(uint32_t layer, std::vector<RenderToTextureSize>& sizes, int32_t row,
                                 int32_t column) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;

    static void packRecord(const SRTransparencyData& data, uint32_t textureWord, uint8_t* out);
    RenderToTextureInputs renderToTextureInputs(uint32_t layer, int32_t row, int32_t column) const;
    // The channel selector for a map of that pixel format.
    static void alphaSwizzle(uint8_t pixelFormat, int channel, float out[4]);
    // A texture's size word; halved when its load flags carry 0x100.
    static RenderToTextureSize sizeOf(const TextureResource& texture);
    // The texture of a set for the tile (row, column), or its first valid one when either
    // is negative; null when there is none.
    static TextureResource* tileTexture(const TextureResourceSet* set, int32_t row, int32_t column);

protected:
    virtual const char* renderFragment() const { return nullptr; }
    MaterialSubroutine* albedoSubroutine() const;
    SmartReference<TextureResource> mWhite;
    SmartReference<ShaderResource> mRenderShader;
};

class SRTransparencyAlphaTest : public SRTransparency {
public:
    using SRTransparency::SRTransparency;
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindRenderToTexture(uint32_t layer, bool test, int32_t row, int32_t column) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    // "uTransparencyAlpha" in the render-to-texture pass: the threshold, or -1 (no test).
    static float renderToTextureThreshold(const SRTransparencyAlphaTestData& data, bool test);

protected:
    const char* renderFragment() const override { return "data/shader/mat/transparency/alphatestRender.frag"; }
};

class SRTransparencyDither : public SRTransparency {
public:
    // The fixed dither offset of the render-to-texture pass (19 / 32768).
    static constexpr float kRenderToTextureDitherOffset = 0.000579834f;
    using SRTransparency::SRTransparency;
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindRenderToTexture(uint32_t layer, bool test, int32_t row, int32_t column) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    // "uTransparencyDitherOffset" for a frame's random value: one step of the frame
    // generator as a unit float in [0, 1).
    static float ditherOffset(uint32_t frameRandom);

protected:
    const char* renderFragment() const override { return "data/shader/mat/transparency/ditherRender.frag"; }
};

class SRTransparencyShadowCatcher : public SRTransparencyDither {
public:
    explicit SRTransparencyShadowCatcher(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void unbind(MaterialPass pass, const MaterialSubroutineData* data) override;
    void bindRenderToTexture(uint32_t layer, bool test, int32_t row, int32_t column) override;
    void getRenderToTextureShapes(uint32_t layer, std::vector<RenderToTextureShape>& shapes) override;
    void getRenderToTextureSizes(uint32_t layer, std::vector<RenderToTextureSize>& sizes, int32_t row,
                                 int32_t column) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    uint32_t getCompositeHint() const override { return 2; }
    // The light pass's blend: the image behind times the shader's colour.
    static rux::BlendStateDesc multiplyBlendDesc();

protected:
    const char* renderFragment() const override { return "data/shader/mat/transparency/shadowCatcherRender.frag"; }
    std::unique_ptr<rux::BlendState> mMultiply;
    std::unique_ptr<rux::BlendState> mNoWrite;  // made with the object, not bound here
    bool mPushed = false;
};

}  // namespace qorv
