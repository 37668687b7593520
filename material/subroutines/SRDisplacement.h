#pragma once

// The displacement slot (0): "Height" and "Vector" move vertices (vertex stages and the
// mesh deformation pass); "Parallax" fakes relief in the pixel stages and moves nothing.
// Records are read by data/shader/mat/displacement/.

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineRecords.h"
#include "render/MaterialRenderer.h"
#include "rux/src/Sampler.h"
#include "rux/src/TextureDesc.h"

namespace qorv {

// 1 when the option is off, else the largest extent of the drawn renderable's object
// bounds (1 when those are not known).
float relativeExtent(const RenderState* state, bool relative);
// "R", "G", "B", "A": the choices of channel fields.
extern const char* const kChannelNames[];
// A 1x1 data texture a subroutine keeps for itself, loaded once the device is up (null
// before; a missing file is reported by the texture resource).
SmartReference<TextureResource> loadHeldTexture(const char* path);
// The set holds at least one usable texture.
bool holdsTexture(const TextureResourceSet* set);

class SRDisplacementData : public MaterialSubroutineData {
public:
    using MaterialSubroutineData::MaterialSubroutineData;
    bool generateNormals = false;
};

class SRDisplacementHeightData : public SRDisplacementData {
public:
    SRDisplacementHeightData(MaterialSubroutine* owner, bool firstLayer);
    SmartReference<TextureResourceSet> map;
    int channel = 0;
    float scale = 0.05f;
    float scaleCenter = 0.5f;
    float contrast = 1.0f;
    float contrastCenter = 0.5f;
    float offset = 0.0f;
    bool relativeScale = true;
};

class SRDisplacementVectorData : public SRDisplacementData {
public:
    explicit SRDisplacementVectorData(MaterialSubroutine* owner);
    SmartReference<TextureResourceSet> map;
    bool tangentSpace = false;
    bool flip[3] = {false, false, false};
    float scale = 1.0f;
    float scaleCenter = 0.0f;
    bool relativeScale = false;
};

class SRDisplacementParallaxMapData : public SRDisplacementData {
public:
    explicit SRDisplacementParallaxMapData(MaterialSubroutine* owner);
    // Files that wrote the parallax map as "Displacement Map" still load.
    MatField* getDeprecatedField(const char* name) override;
    SmartReference<TextureResourceSet> map;
    int channel = 0;
    float depth = 0.03f;
    float depthCenter = 0.5f;
    float contrast = 1.0f;
    float contrastCenter = 0.5f;
    float offset = 0.0f;
    int quality = 1;
};

class SRDisplacement : public MaterialSubroutine {
public:
    explicit SRDisplacement(const Init& init);

    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    bool hasDeformation() const override { return true; }


    const rux::Sampler& getSampler() const { return mSampler; }
    // Read by the mesh deformation pass with the base layer's "Generate Normals".
    bool deformPositions = true;
    bool deformNormals = true;

protected:
    rux::Sampler mSampler;
};

class SRDisplacementHeight : public SRDisplacement {
public:
    using SRDisplacement::SRDisplacement;
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    std::string getClassHashName(uint32_t renderer) const override;
    static constexpr uint32_t kRecordBytes = 20;
};

class SRDisplacementVector : public SRDisplacement {
public:
    using SRDisplacement::SRDisplacement;
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    std::string getClassHashName(uint32_t renderer) const override;
    bool isLayerValidBlendMode(MaterialLayerBlendingMode mode) const override
    {
        return mode == 0 || mode == 1 || mode == 4;
    }
    static constexpr uint32_t kRecordBytes = 36;
};

class SRDisplacementParallaxMap : public SRDisplacement {
public:
    explicit SRDisplacementParallaxMap(const Init& init);
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    std::string getClassHashName(uint32_t renderer) const override;
    bool hasDeformation() const override { return false; }
    void bindDisplacement(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                          const MaterialSubroutineData* data) override;
    bool needsBindDisplacement(SceneRenderer* renderer) const override;
    static constexpr uint32_t kRecordBytes = 20;
    static constexpr uint32_t kLayerRecordBytes = 16;

private:
    SmartReference<TextureResource> mFlatNormal;
};

}  // namespace qorv
