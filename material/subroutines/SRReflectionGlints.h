#pragma once

// The glint reflection lobe: sparkling microfacet glints on top of the specular
// response, drawn from a dictionary of glint distributions (a density table and a
// cumulative table, 1024 layers of 64 texels each, shared by every instance through
// the resource registry) and a pre-convolved Fresnel table for Beckmann lobes. In the
// clearcoat slot it is secondary. Main thread only.

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRReflection.h"

#include <vector>

namespace qorv {

class SRReflectionGlintsData : public SRReflectionData {
public:
    explicit SRReflectionGlintsData(MaterialSubroutine* owner);

    SmartReference<TextureResourceSet> glintMap;
    int glintChannel = 0;
    float intensity = 1.0f;
    float density = 1.0f;
    float scale = 1.0f;
    SmartReference<TextureResourceSet> roughnessMap;
    int roughnessChannel = 0;
    float roughness = 0.5f;
    bool invertRoughness = false;
    bool useMicrosurface = false;
    // The dictionary's size, fixed.
    int32_t dictionarySize[2] = {64, 16};
};

class SRReflectionGlints : public SRReflection {
public:
    static constexpr uint32_t kRecordBytes = 32;
    static constexpr uint32_t kDensityBytes = 0x80000;
    static constexpr uint32_t kCumulativeBytes = 0x40000;
    static constexpr uint32_t kLayers = 1024;

    explicit SRReflectionGlints(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    uint32_t getDifferentials() const override { return 2; }

    // Record words 1 to 7 from the values (words 0 and 2 carry the given map handles).
    static void packRecord(const SRReflectionGlintsData& data, uint32_t glintWord, uint32_t roughnessWord,
                           float screenScale, float inverseObjectSize, uint8_t* out);
    // "Glint Scale" at the output size relative to 1920 x 1080.
    static float screenScale(float glintScale, uint32_t width, uint32_t height);
    // 1 / (half the length of the bounds corner turned by the model matrix).
    static float inverseObjectSize(const float corner[3], const float model[16]);
    // Reads the two dictionary files into zeroed buffers of the tables' sizes (a short
    // file leaves the rest zero, a long one is cut). False, with the error logged, when
    // either cannot be opened.
    static bool readDictionary(const char* densityPath, const char* cumulativePath, std::vector<uint8_t>& density,
                               std::vector<uint8_t>& cumulative);

    TextureResource* getDensityTable() const { return mDensity.get(); }
    TextureResource* getCumulativeTable() const { return mCumulative.get(); }

private:
    void buildDictionaryTexture();
    SmartReference<TextureResource> mDensity;
    SmartReference<TextureResource> mCumulative;
    SmartReference<TextureResource> mBeckmannFresnel;
    SmartReference<TextureResource> mWhite;
};

}  // namespace qorv
