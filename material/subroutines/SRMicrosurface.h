#pragma once

// Surface smoothness of the reflection lobe (slot 6) and of the clearcoat lobe (slot 9):
// a gloss value, a roughness value (same shader as gloss; a record bit says which), and
// an advanced map with an output range, a response exponent and horizon smoothing.

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"

namespace qorv {

class TextureResource;
class TextureResourceSet;

class SRMicrosurfaceGlossMapData : public MaterialSubroutineData {
public:
    explicit SRMicrosurfaceGlossMapData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    int channel = 0;
    float gloss = 0.7f;
    bool invert = false;
};

class SRMicrosurfaceRoughnessMapData : public MaterialSubroutineData {
public:
    explicit SRMicrosurfaceRoughnessMapData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    int channel = 0;
    float roughness = 0.3f;
    bool invert = false;
};

class SRMicrosurfaceAdvancedMapData : public MaterialSubroutineData {
public:
    explicit SRMicrosurfaceAdvancedMapData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    int channel = 0;
    int mode = 0;  // 0 smoothness, 1 roughness
    float maximum = 1.0f;
    float minimum = 0.0f;
    float exponent = 1.0f;
    float horizonSmoothing = 0.0f;
};

class SRMicrosurfaceGlossMap : public MaterialSubroutine {
public:
    explicit SRMicrosurfaceGlossMap(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;

    SmartReference<TextureResource> white;
};

class SRMicrosurfaceRoughnessMap : public SRMicrosurfaceGlossMap {
public:
    using SRMicrosurfaceGlossMap::SRMicrosurfaceGlossMap;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    // Shares the gloss shader, so shares its signature.
    std::string getClassHashName(uint32_t) const override { return "SRMicrosurfaceGlossMap"; }
};

class SRMicrosurfaceAdvancedMap : public MaterialSubroutine {
public:
    explicit SRMicrosurfaceAdvancedMap(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;

    SmartReference<TextureResource> white;
};

}  // namespace qorv
