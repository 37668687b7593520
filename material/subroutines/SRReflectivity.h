#pragma once

// Reflectance at normal incidence and the Fresnel behaviour of the reflection lobe
// (slot 7) and of the clearcoat lobe (slot 10): a specular colour, metalness, metalness
// with an explicit dielectric level, and a refractive index.

#include "core/Function.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"

namespace qorv {

class TextureResource;
class TextureResourceSet;

class SRReflectivitySpecularMapData : public MaterialSubroutineData {
public:
    explicit SRReflectivitySpecularMapData(MaterialSubroutine* owner);
    MatField* getDeprecatedField(const char* name) override;
    SmartReference<TextureResourceSet> map;
    int channel = 4;  // "RGB"
    float intensity = 0.04f;
    float color[3] = {1.0f, 1.0f, 1.0f};
    float fresnel = 1.0f;
    float fresnelColor[3] = {1.0f, 1.0f, 1.0f};
    bool conserveEnergy = true;
};

class SRReflectivityMetalnessMapData : public MaterialSubroutineData {
public:
    explicit SRReflectivityMetalnessMapData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    int channel = 0;
    float metalness = 0.0f;
    bool invert = false;
};

class SRReflectivityMetalnessAdvancedData : public SRReflectivityMetalnessMapData {
public:
    explicit SRReflectivityMetalnessAdvancedData(MaterialSubroutine* owner);
    MatField* getDeprecatedField(const char* name) override;
    SmartReference<TextureResourceSet> specularMap;
    int specularChannel = 0;
    float specular = 0.04f;
    bool invertSpecular = false;
    bool specularCurve = false;
    bool conserveEnergy = true;
};

class SRReflectivityIORData : public MaterialSubroutineData {
public:
    SRReflectivityIORData(MaterialSubroutine* owner, bool secondary);
    MatField* getDeprecatedField(const char* name) override;
    SmartReference<TextureResourceSet> indexMap;
    int indexChannel = 0;
    float index = 1.5f;
    SmartReference<TextureResourceSet> metalnessMap;
    int metalnessChannel = 0;
    float metalness = 0.0f;
    bool invertMetalness = false;
};

class SRReflectivitySpecularMap : public MaterialSubroutine {
public:
    explicit SRReflectivitySpecularMap(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    SmartReference<TextureResource> white;

    // The selected texture project's metalness threshold, which the paint and colour
    // sample passes bind: writes its centre and range, and leaves the defaults (0.9,
    // 0.1) when no project is selected. Texture projects sit above this library, so the
    // material editor sets it at start-up; unset, the defaults are bound.
    static Function<void(float& center, float& range)> selectedMetalThreshold;
};

class SRReflectivityMetalnessMap : public MaterialSubroutine {
public:
    explicit SRReflectivityMetalnessMap(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    SmartReference<TextureResource> white;

protected:
    // Bytes 0-7: the metalness scalar and its map.
    static void writeMetalness(uint8_t* record, Binder& binder, const SRReflectivityMetalnessMapData& d);
};

class SRReflectivityMetalnessAdvanced : public SRReflectivityMetalnessMap {
public:
    explicit SRReflectivityMetalnessAdvanced(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    SmartReference<TextureResource> white2;
};

class SRReflectivityIOR : public MaterialSubroutine {
public:
    explicit SRReflectivityIOR(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    SmartReference<TextureResource> white;
};

}  // namespace qorv
