#pragma once

// The diffusion slot's classes: unlit, Lambert, Lambert with a cloth sheen lobe
// (microfiber), and the shadow catcher (an invisible ground that only takes shadows).

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"

#include <cstdint>

namespace qorv {


class SRDiffusion : public MaterialSubroutine {
public:
    explicit SRDiffusion(const Init& init) : MaterialSubroutine(init) {}
    // Adds "DIFFUSION" in every pass but the deform pass.
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
};

class SRDiffusionUnlit : public SRDiffusion {
public:
    explicit SRDiffusionUnlit(const Init& init) : SRDiffusion(init) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
};

class SRDiffusionLambertian : public SRDiffusion {
public:
    explicit SRDiffusionLambertian(const Init& init) : SRDiffusion(init) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
};

class SRDiffusionMicrofiberData : public MaterialSubroutineData {
public:
    explicit SRDiffusionMicrofiberData(MaterialSubroutine* owner);
    // Files from before the sheen names: "Fuzz", "Fuzz Color", "Fuzz Map".
    MatField* getDeprecatedField(const char* name) override;

    SmartReference<TextureResourceSet> sheenMap;
    float sheen = 1.0f;
    float sheenColor[3] = {1.0f, 1.0f, 1.0f};
    float sheenTint = 0.5f;
    SmartReference<TextureResourceSet> roughnessMap;
    int roughnessChannel = 0;
    float sheenRoughness = 0.5f;
    bool invertRoughness = false;
    bool useMicrosurface = false;
};

class SRDiffusionMicrofiber : public SRDiffusion {
public:
    explicit SRDiffusionMicrofiber(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;

    // The sheen's environment sample directions: entry k is (sqrt u, sqrt(1 - u),
    // cos 2 pi v, sin 2 pi v) with u = k / 32 and v the 16-bit bit reversal of k / 65535.
    static const float* sampleTable();
    static constexpr uint32_t kSampleCount = 32;

    SmartReference<TextureResource> sheenAlbedoLUT;
    SmartReference<TextureResource> ltcMatrix;
    SmartReference<TextureResource> ltcMagnitudeFresnel;
    SmartReference<TextureResource> white;
};

class SRDiffusionShadowCatcherData : public MaterialSubroutineData {
public:
    explicit SRDiffusionShadowCatcherData(MaterialSubroutine* owner);
    bool skyShadow = true;
    bool indirectShadow = false;
};

class SRDiffusionShadowCatcher : public SRDiffusion {
public:
    explicit SRDiffusionShadowCatcher(const Init& init) : SRDiffusion(init) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
};

}  // namespace qorv
