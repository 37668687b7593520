#pragma once

// The emission slot's classes: an emissive colour map with a glow colour, black-body
// heat driven by a temperature map, and fluorescence that re-emits the sky's short
// wavelengths. None is ever secondary. Main thread only.

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"

#include "core/Function.h"

namespace qorv {

class SkyBoxResource;

class SREmissiveData : public MaterialSubroutineData {
public:
    explicit SREmissiveData(MaterialSubroutine* owner) : MaterialSubroutineData(owner) {}
    // "Under Clearcoat": one value for all layers (only the base layer's is read).
    void initEmissiveBase(bool lineBreak);
    bool underClearcoat = false;
};

class SREmissiveMapData : public SREmissiveData {
public:
    explicit SREmissiveMapData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    float color[3] = {1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float glow[3] = {0.0f, 0.0f, 0.0f};
};

class SREmissiveHeatData : public SREmissiveData {
public:
    explicit SREmissiveHeatData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    float intensity = 1.0f;
    float temperature = 2000.0f;
    float minimumTemperature = 0.0f;
};

class SREmissiveFluorescentData : public SREmissiveData {
public:
    explicit SREmissiveFluorescentData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    float color[3] = {0.4f, 1.0f, 0.05f};
    float strength = 2.0f;
};

class SREmissive : public MaterialSubroutine {
public:
    SREmissive(const Init& init, const char* fallbackTexture);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;

protected:
    virtual const char* entryName() const = 0;
    // Held, never bound.
    SmartReference<TextureResource> mFallback;
};

class SREmissiveMap : public SREmissive {
public:
    static constexpr uint32_t kRecordBytes = 28;
    explicit SREmissiveMap(const Init& init) : SREmissive(init, "data/texture/black.tga") {}
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    // The record from the layer's values; `renderer` is a MaterialRenderer value.
    static void packRecord(const SREmissiveMapData& data, uint32_t renderer, uint32_t textureWord, uint8_t* out);

protected:
    const char* entryName() const override { return "emissive/emissive"; }
};

class SREmissiveHeat : public SREmissive {
public:
    static constexpr uint32_t kRecordBytes = 16;
    explicit SREmissiveHeat(const Init& init);
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    static void packRecord(const SREmissiveHeatData& data, uint32_t textureWord, uint8_t* out);
    TextureResource* getSpectrum() const { return mSpectrum.get(); }

protected:
    const char* entryName() const override { return "emissive/heat"; }
    SmartReference<TextureResource> mSpectrum;
};

class SREmissiveFluorescent : public SREmissive {
public:
    static constexpr uint32_t kRecordBytes = 16;
    explicit SREmissiveFluorescent(const Init& init) : SREmissive(init, "data/texture/white.tga") {}
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    static void packRecord(const SREmissiveFluorescentData& data, uint32_t textureWord, uint8_t* out);
    // The nine sky weights from nine (r, g, b, x) coefficients scaled by (b, b, b, 1):
    // 0.1 r + 0.2 g + 0.6 b each, favouring the blue end of the sky's light.
    static void sphereWeights(const float coefficients[9][4], float brightness, float out[9]);
    // Reads a sky's nine lighting coefficients (r, g, b, x each, unscaled) and its
    // brightness in place of the sky resource's own (tests).
    static inline Function<void(SkyBoxResource*, float (*)[4], float&)> skyCoefficients;

protected:
    const char* entryName() const override { return "emissive/fluorescent"; }
};

}  // namespace qorv
