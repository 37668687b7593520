#pragma once

// The albedo slot's classes: a colour map with a tint, the same with the mesh's vertex
// colours, and a map whose value picks a colour from a gradient.

#include "gui/GradientData.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"

#include <cstdint>
#include <vector>

namespace qorv {


class SRAlbedoMapData : public MaterialSubroutineData {
public:
    explicit SRAlbedoMapData(MaterialSubroutine* owner);
    // Old files named the map "Color Map".
    MatField* getDeprecatedField(const char* name) override;

    SmartReference<TextureResourceSet> albedoMap;
    float color[3] = {1.0f, 1.0f, 1.0f};
};

class SRAlbedoMap : public MaterialSubroutine {
public:
    explicit SRAlbedoMap(const Init& init) : MaterialSubroutine(init) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    void getRenderToTextureShapes(uint32_t layer, std::vector<RenderToTextureShape>& shapes) override;
    void getRenderToTextureSizes(uint32_t layer, std::vector<uint32_t>& sizes, int32_t row, int32_t column) override;

protected:
    // Map word and colour into 16 reserved bytes.
    static void writeRecord(Binder& binder, const SRAlbedoMapData& data, uint8_t* record);
};

class SRAlbedoVertexData : public SRAlbedoMapData {
public:
    explicit SRAlbedoVertexData(MaterialSubroutine* owner);

    bool vertexColor = true;
    bool sRGBColor = true;
    bool vertexAlpha = false;
};

class SRAlbedoVertex : public SRAlbedoMap {
public:
    explicit SRAlbedoVertex(const Init& init) : SRAlbedoMap(init) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
};

class SRAlbedoGradientMapData : public MaterialSubroutineData {
public:
    explicit SRAlbedoGradientMapData(MaterialSubroutine* owner);
    // The gradient's slider touches the gradient when it dies: fields go first.
    ~SRAlbedoGradientMapData() override { fields.clear(); }

    // The gradient's colour ramp on the device (sRGB texels, one row), rebuilt when the
    // gradient changed; null without a device.
    TextureResource* rampTexture() const;

    SmartReference<TextureResourceSet> albedoMap;
    float color[3] = {1.0f, 1.0f, 1.0f};
    GradientData gradient;

private:
    mutable SmartReference<TextureResource> mRamp;
    mutable uint64_t mRampHash = 0;
};

class SRAlbedoGradientMap : public MaterialSubroutine {
public:
    explicit SRAlbedoGradientMap(const Init& init) : MaterialSubroutine(init) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
};

}  // namespace qorv
