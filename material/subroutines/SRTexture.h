#pragma once

// The texture slot (14): how every texture of a material is addressed (a UV set with
// tiling, offset and rotation; UDIM tiles; or a triplanar projector) and the material's
// sampler. Records are read by data/shader/mat/texture/texture.sh (and triplanar.sh).

#include "core/Function.h"
#include "core/Matrix.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineRecords.h"
#include "rux/src/Sampler.h"

#include <cmath>
#include <cstring>

namespace qorv {

struct AxisBounds;
class Scene;

class SRTextureData : public MaterialSubroutineData {
public:
    explicit SRTextureData(MaterialSubroutine* owner);

    // The material sampler for these settings: the cached one when nothing changed,
    // else a re-created one.
    const rux::Sampler& getSampler(float lodBias, float maxLod);
    // The description getSampler would create (also without a device).
    rux::SamplerDesc samplerDesc(float lodBias, float maxLod) const;
    uint32_t getSamplerCreations() const { return mSamplerCreations; }

    // The 12-byte record: tiling, offset and rotation half pairs, "UV 2" in bit 31.
    void packRecord(uint8_t* out) const;
    // (tiling x tile U, tiling x tile V, offset U, offset V) and (cos, sin) of rotation.
    void uvScaleBias(float out[4]) const;
    void uvRotation(float out[2]) const;
    // The UV transform as a matrix, from the same clamped values: scaled by the tiling,
    // turned by the rotation about the UV centre (0.5, 0.5), shifted by the offset.
    // Applied to the point (u, v, 0, 1): as a direction the centre and the offset
    // would drop out.
    matrix getTextureMatrix() const;

    int uvChannel = 0;
    int anisotropy = 4;
    int wrap = 0;
    bool filter = true;
    float tiling = 1.0f;
    float tileU = 1.0f;
    float tileV = 1.0f;
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    float rotation = 0.0f;

protected:
    void addUVField();
    void addTilingFields();
    void addWrapField();
    void addSamplerFields();

private:
    rux::Sampler mSampler;
    rux::SamplerDesc mSamplerDesc;
    bool mSamplerMade = false;
    uint32_t mSamplerCreations = 0;
};

class SRTextureUvData : public SRTextureData {
public:
    explicit SRTextureUvData(MaterialSubroutine* owner);
};

class SRTextureUdimData : public SRTextureData {
public:
    explicit SRTextureUdimData(MaterialSubroutine* owner);
};

class SRTextureTriplanarData : public SRTextureData {
public:
    explicit SRTextureTriplanarData(MaterialSubroutine* owner);

    void finalize() override;
    // The projector transform from position, rotation (y, then x, then z) and scale.
    void updateCachedTransform();
    // The projector placed on the bounds: centred on them, scaled by half their
    // largest extent.
    matrix calculateProjectorToWorldTransform(const AxisBounds& bounds) const;
    void applyDeformation();
    void onProjectionChange();

    float edgeFade = 0.5f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotationXYZ[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    matrix projector;
    // Told when a projector moved (the traceable scene rebuilds its projectors).
    static Function<void()> projectorsChanged;
    // The bounds of the meshes that use a material in a scene; the scene layer sets it.
    // Unset or false: the unit box.
    static Function<bool(const Scene*, const Material*, AxisBounds&)> findMaterialBounds;
    // The lit passes' view and inverse view that the render state's sky holds; the
    // scene layer sets it. Unset or false: identity.
    static Function<bool(const RenderState*, matrix& view, matrix& inverseView)> litPassView;
};

class SRTexture : public MaterialSubroutine {
public:
    explicit SRTexture(const Init& init) : MaterialSubroutine(init) {}

    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;

    // The sampler's LOD bias and maximum LOD for a pass.
    static void samplerLod(MaterialPass pass, const RenderState* state, float& lodBias, float& maxLod);
    static constexpr uint32_t kRecordBytes = 12;
};

class SRTextureUv : public SRTexture {
public:
    using SRTexture::SRTexture;
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    MaterialTextureMode getTextureMode() const override { return TextureModeUV; }
};

class SRTextureUdim : public SRTexture {
public:
    using SRTexture::SRTexture;
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    // The tiles query (isUDIM) follows from the mode: texture sets are tile tables.
    MaterialTextureMode getTextureMode() const override { return TextureModeUDIM; }
};

class SRTextureTriplanar : public SRTexture {
public:
    using SRTexture::SRTexture;
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    MaterialTextureMode getTextureMode() const override { return TextureModeTriplanar; }
    bool needsBarycentrics(MaterialPass) const override { return true; }

    // The 112-byte record (tested without a device).
    static void packRecord(const SRTextureTriplanarData& data, const RenderState* state, const matrix& modelTop,
                           uint8_t* out);
    static constexpr uint32_t kRecordBytes = 112;
};

}  // namespace qorv
