#pragma once

// The hair and fibre lobe: a curve scattering model whose longitudinal terms are tilted
// by the cuticle angle and whose azimuthal term comes from a pre-integrated table.

#include "material/subroutines/SRReflection.h"

namespace qorv {

class SRHairData : public SRReflectionData {
public:
    SRHairData(MaterialSubroutine* owner, bool secondary);
    bool secondary;
    float radialRoughness = 0.3f;
    float highlightShift = 2.0f;
    int channel = 0;
    bool invert = false;
    SmartReference<TextureResourceSet> radialRoughnessMap;
    SmartReference<TextureResourceSet> directionMap;
    bool scaleBias = true;
    bool swapXY = false;
    float direction = 0.0f;
};

class SRReflectionHair : public SRReflection {
public:
    explicit SRReflectionHair(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;

    // Sines and cosines of a, 2a and 4a for a cuticle angle a in degrees.
    static void alphaScaleFromAlpha(float degrees, float s[3], float c[3]);

    SmartReference<TextureResource> defaultDirection;
    SmartReference<TextureResource> npLUT;
};

}  // namespace qorv
