#pragma once

// Specular lobes of the reflection slot (5) and the clearcoat reflection slot (8): the
// shared base with the pre-convolved Fresnel table, the isotropic GGX lobe, the
// anisotropic GGX lobe with its direction map, and the thin-film (Newton's rings) tint.
// An SRReflection in slot 8 is secondary: its shader names gain the suffix Secondary.

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"

#include <vector>

namespace rux {
class Buffer;
}

namespace qorv {

class TextureResource;
class TextureResourceSet;

class SRReflectionData : public MaterialSubroutineData {
public:
    using MaterialSubroutineData::MaterialSubroutineData;
};

class SRReflection : public MaterialSubroutine {
public:
    explicit SRReflection(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;

    // The caustics strength of the ray-traced hit passes by the options' caustics quality.
    static float causticsFactor(int32_t quality);

protected:
    void buildPreconvoledFresnelLUT();
    SmartReference<TextureResource> mFresnelLUT;
};

class SRReflectionGGXData : public SRReflectionData {
public:
    using SRReflectionData::SRReflectionData;
};

class SRReflectionGGX : public SRReflection {
public:
    explicit SRReflectionGGX(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;

    // N entries of (r, cos 2 pi v, sin 2 pi v): r = sqrt(k / N), v the 16-bit bit
    // reversal of k over 65535.
    static std::vector<float> buildRandomValueTable(uint32_t count);

    static constexpr uint32_t kRandomCount = 24;
    std::vector<float> randomValues;
    SmartReference<TextureResource> ltcMatrix;
    SmartReference<TextureResource> ltcMagnitudeFresnel;
};

class SRReflectionAnisotropicData : public SRReflectionData {
public:
    explicit SRReflectionAnisotropicData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> directionMap;
    bool scaleBias = true;
    bool swapXY = false;
    float anisotropy = 0.5f;
    float direction = 0.0f;
};

class SRReflectionAnisotropic : public SRReflection {
public:
    explicit SRReflectionAnisotropic(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    bool isLayerValidBlendMode(MaterialLayerBlendingMode mode) const override;
    // Fills the 32-entry table once: r = k / 32.
    virtual void buildRandomValueTable();

    // "uAnisoDither": the low byte of the frame's random word, and a second value drawn
    // from it, over the table size.
    static void ditherValue(uint32_t frameRandom, float out[2]);

    static constexpr uint32_t kRandomCount = 32;
    std::vector<float> randomValues;
    SmartReference<TextureResource> defaultDirection;
    SmartReference<TextureResource> lut[3];
    // Shared by every anisotropic lobe: 4096 words of "ltc/AnisotropicMagnitudeFresnel.bin".
    static rux::Buffer& magnitudeFresnelBuffer();
};

class SRReflectionNewtonsRingsData : public MaterialSubroutineData {
public:
    explicit SRReflectionNewtonsRingsData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> thicknessMap;
    int channel = 0;
    float strength = 0.75f;
    float filmThickness = 390.0f;
    float minimumThickness = 1.0f;
    SmartReference<TextureResource> spectrum;
};

class SRReflectionNewtonsRings : public MaterialSubroutine {
public:
    explicit SRReflectionNewtonsRings(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;

    SmartReference<TextureResource> white;
};

}  // namespace qorv
