#pragma once

// The occlusion slot's class: baked ambient occlusion from a map or a vertex colour
// channel, and a cavity map that darkens the diffuse and specular terms separately.
// Never secondary. Main thread only.

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"

namespace qorv {

class SROcclusionMapData : public MaterialSubroutineData {
public:
    explicit SROcclusionMapData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> occlusionMap;
    int occlusionChannel = 0;
    float occlusion = 1.0f;
    int vertexChannel = 0;  // 0 none, 1..4 red..alpha
    SmartReference<TextureResourceSet> cavityMap;
    int cavityChannel = 0;
    float diffuseCavity = 1.0f;
    float specularCavity = 1.0f;
};

class SROcclusionMap : public MaterialSubroutine {
public:
    static constexpr uint32_t kRecordBytes = 16;
    explicit SROcclusionMap(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    static void packRecord(const SROcclusionMapData& data, uint32_t occlusionWord, uint32_t cavityWord, uint8_t* out);

private:
    SmartReference<TextureResource> mWhite;  // held, never bound
};

}  // namespace qorv
