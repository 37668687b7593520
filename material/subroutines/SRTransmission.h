#pragma once

// The transmission slot's classes: the shared mask fields and base record, refraction
// and thin surface (see-through, composited after the opaque scene), and the two
// subsurface classes (a diffusion profile, and volumetric scattering).

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialSubroutine.h"
#include "render/MaterialRenderer.h"

#include <cstdint>
#include <memory>

namespace qorv {

class MatFieldFloat;

class SRTransmissionData : public MaterialSubroutineData {
public:
    explicit SRTransmissionData(MaterialSubroutine* owner) : MaterialSubroutineData(owner) {}

    SmartReference<TextureResourceSet> maskMap;
    int maskChannel = 0;
    float mask = 1.0f;
    bool invertMask = false;
    bool useAlbedoAlpha = false;
    bool strictNormals = false;

protected:
    // The mask fields, after the class's own; "Strict Normals" only when offered.
    void initTransmissionBase(bool offerStrictNormals);
};

class SRTransmission : public MaterialSubroutine {
public:
    SRTransmission(const Init& init, bool strictNormals) : MaterialSubroutine(init), mStrictNormals(strictNormals) {}
    // Every transmission class runs this last.
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    // The first 8 bytes of every transmission record: the mask.
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    bool offersStrictNormals() const { return mStrictNormals; }

protected:
    // The base's 8 bytes at the start of a record the class reserved whole (the binder
    // zeroes what it reserves, so classes reserve once and write the base first).
    static void writeBase(Binder& binder, const SRTransmissionData& data, uint8_t* record);

private:
    bool mStrictNormals;
};

// ---- refraction

class SRTransmissionRefractionData : public SRTransmissionData {
public:
    explicit SRTransmissionRefractionData(MaterialSubroutine* owner, bool strictNormals);
    void finalize() override;
    bool getVolumetricHint() const override;
    uint32_t getTraversalFlags() const override { return 4; }
    MatField* getDeprecatedField(const char* name) override;
    // The scatter fields follow the depth, the index fields the derive switch.
    void updateEnabled();

    SmartReference<TextureResourceSet> depthMap;
    bool useAlbedo = true;
    float depth = 0.0f;
    float tint[3] = {1.0f, 1.0f, 1.0f};
    SmartReference<TextureResourceSet> scatterMap;
    float scatter = 0.0f;
    float scatterColor[3] = {1.0f, 1.0f, 1.0f};
    float scatterAnisotropy = 0.0f;
    float roughnessBias = 0.0f;
    float distortionLimit = 0.1f;
    bool deriveIndex = true;
    SmartReference<TextureResourceSet> indexMap;
    int indexChannel = 0;
    float index = 1.5f;

    // Old files kept a volume of absorption, density and scatter; read into this while
    // loading and turned into depth and scatter by finalize.
    struct LegacyVolume {
        float absorption = 1.0f;
        float density = 0.0f;
        float scatter = 0.0f;
    };
    std::unique_ptr<LegacyVolume> legacy;

private:
    MatField* legacyField(const char* name, float& value);
    SmartReference<MatFieldFloat> mLegacyField;
};

class SRTransmissionRefraction : public SRTransmission {
public:
    explicit SRTransmissionRefraction(const Init& init) : SRTransmission(init, true) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    uint32_t getCompositeHint() const override { return 1; }
};

// ---- thin surface

class SRTransmissionThinSurfaceData : public SRTransmissionData {
public:
    explicit SRTransmissionThinSurfaceData(MaterialSubroutine* owner, bool strictNormals);
    uint32_t getTraversalFlags() const override { return 4; }

    SmartReference<TextureResourceSet> translucencyMap;
    float color[3] = {1.0f, 1.0f, 1.0f};
    bool useAlbedo = true;
    float scatter = 0.5f;
};

class SRTransmissionThinSurface : public SRTransmission {
public:
    explicit SRTransmissionThinSurface(const Init& init) : SRTransmission(init, true) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
    uint32_t getCompositeHint() const override { return 1; }
};

// ---- subsurface

class SRTransmissionSubsurfaceData : public SRTransmissionData {
public:
    explicit SRTransmissionSubsurfaceData(MaterialSubroutine* owner) : SRTransmissionData(owner) {}
    bool getVolumetricHint() const override { return true; }
    // Fields a class adds after "Scatter Color".
    virtual void initSubsurfaceAdvanced() {}

    SmartReference<TextureResourceSet> scatterMap;
    float scatterDepth = 1.0f;
    float scatterColor[3] = {1.0f, 0.25f, 0.125f};
    SmartReference<TextureResourceSet> fuzzMap;
    float fuzz = 0.0f;
    float fuzzColor[3] = {1.0f, 1.0f, 1.0f};
    bool maskFuzzWithGloss = false;
    bool useTranslucency = true;

protected:
    // Adds every field; derived constructors call it (a virtual call from the base
    // constructor would not reach them).
    void initSubsurfaceBase();
};

class SRTransmissionSubsurfaceDiffusionData : public SRTransmissionSubsurfaceData {
public:
    explicit SRTransmissionSubsurfaceDiffusionData(MaterialSubroutine* owner);
    uint32_t getTraversalFlags() const override { return 3; }
};

class SRTransmissionSubsurfaceScatterData : public SRTransmissionSubsurfaceData {
public:
    explicit SRTransmissionSubsurfaceScatterData(MaterialSubroutine* owner);
    void initSubsurfaceAdvanced() override;
    float anisotropy = 0.0f;
};

class SRTransmissionSubsurface : public SRTransmission {
public:
    explicit SRTransmissionSubsurface(const Init& init);
    // The shared entries; each class appends its own first.
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    bool getScatterMaskBit() const override { return getLayerDataCount() > 0; }
    // Whether the traced passes add subsurface light: always, except in the first
    // bounces of the direct and diffuse lighting views, which follow their albedo switch.
    static int32_t lightingSwitch(const RenderState* state);

protected:
    // The shared 44 bytes into a reserved record; returns the renderer kind.
    static MaterialRenderer writeSubsurface(SceneRenderer* renderer, Binder& binder, const RenderState* state,
                                            const SRTransmissionSubsurfaceData& data, uint8_t* record);

public:

    SmartReference<TextureResource> black;
};

class SRTransmissionSubsurfaceDiffusion : public SRTransmissionSubsurface {
public:
    explicit SRTransmissionSubsurfaceDiffusion(const Init& init) : SRTransmissionSubsurface(init) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
};

class SRTransmissionSubsurfaceScatter : public SRTransmissionSubsurface {
public:
    explicit SRTransmissionSubsurfaceScatter(const Init& init) : SRTransmissionSubsurface(init) {}
    void build(MaterialPass pass, ShaderResourceDesc& desc) override;
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    const MaterialSubroutineData* data) override;
    SmartReference<MaterialSubroutineData> createNewLayerData(bool firstLayer) override;
};

}  // namespace qorv
