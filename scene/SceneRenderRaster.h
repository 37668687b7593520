#pragma once

// The real-time rasterising scene renderer: each frame sorts the scene's renderables into
// sets, draws a depth and G-buffer prepass, the shadow masks, screen-space reflections and
// subsurface scatter, shades every visible surface once in a forward lighting pass (a
// stencil test keeps coplanar surfaces from being lit twice), adds a screen-space diffuse
// bounce and hands the frame to depth of field, the denoiser's frame storage and lens
// flare. Main thread only.

#include "core/SmartReference.h"
#include "render/FrameBackingRaster.h"
#include "render/LDSampler.h"
#include "render/RayTracingFeatures.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SPLighting.h"
#include "render/SPPrepass.h"
#include "render/SceneRenderer.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace rux {
class BlendState;
class Buffer;
class Sampler;
class VertexLayout;
}  // namespace rux

namespace qorv {

class AmbientOcclusionRender;
class BackdropRender;
class DepthOfFieldRender;
class FogRender;
class LensFlareRender;
class Light;
class ShaderResource;
class ShadowRender;
class TextureResource;

// (mask, strength) of the ambient occlusion composite: which lighting terms the
// occlusion darkens (1 ambient, 2 diffuse, +4 specular) and how much.
struct OcclusionComposite {
    uint32_t mask = 0;
    float strength = 0.0f;
};
OcclusionComposite occlusionCompositeMask(const SceneRenderOptions& options);

class RenderStateRaster : public RenderState {
public:
    RenderStateRaster(const SceneRenderOptions& options, const Scene* scene, uint64_t accumulatedSamples,
                      uint32_t frameOffset);

    bool skipRefraction = false;
    bool indirectSpecular = true;
    bool scatterEnabled = true;
    rux::Texture* depthTexture = nullptr;
    rux::Texture* shadowTexture = nullptr;
    rux::Texture* reflectionTexture = nullptr;
    rux::Texture* occlusionTexture = nullptr;
    uint32_t occlusionMask = 0;
};

class SceneRenderRaster : public SceneRenderer {
public:
    // Material passes and their build masks.
    static constexpr uint32_t kPassPrepass = 0, kPassLight = 5, kPassShadow = 6, kPassScatter = 8;

    explicit SceneRenderRaster(const SceneRendererDesc& desc);
    ~SceneRenderRaster() override;
    static SceneRenderer* createInstance(const SceneRendererDesc& desc) { return new SceneRenderRaster(desc); }

    void update(const Scene& scene, const SceneRenderOptions& options) override;
    bool resizeBuffers(const SceneRenderOptions& options) override;
    void render(const Scene& scene, const SceneRenderOptions& options, float quality) const override;
    Type getType() const override { return Raster; }
    FrameBacking* getBacking() const override { return &mBacking; }
    DepthOfFieldRender* getDepthOfFieldRender() const override { return mDepthOfField.get(); }
    LensFlareRender* getLensFlareRender() const override { return mLensFlare.get(); }
    std::span<const Light* const> getLensFlareLights() const override
    {
        return mLensFlareWillRender ? std::span<const Light* const>(mShadowLights) : std::span<const Light* const>();
    }

    void buildMaterialShaders(const SceneRenderOptions& options);

    // ---- read by tests ----
    const RenderableSet& getAllSet() const { return mAll; }
    const RenderableSet& getShadowCasterSet() const { return mShadowCasters; }
    const RenderableSet& getSolidSet() const { return mSolid; }
    const RenderableSet& getRefractiveSet() const { return mRefractive; }
    const RenderableSet& getShadowCatcherSet() const { return mShadowCatchers; }
    const RenderableSet& getScatterSet() const { return mScatter; }
    const std::vector<const Light*>& getShadowLights() const { return mShadowLights; }
    uint32_t getShadowLightCount() const { return mShadowLightCount; }
    const ShadowRender& getShadowRender() const { return *mShadowRender; }
    AmbientOcclusionRender& getAmbientOcclusionRender() const { return *mAmbientOcclusion; }
    FogRender& getFogRender() const { return *mFog; }
    BackdropRender& getBackdropRender() const { return *mBackdrop; }
    FrameBackingRaster& getRasterBacking() const { return mBacking; }
    uint8_t getPrepassFlags() const { return mPrepassPermutation.flags; }
    uint8_t getLightingFlags() const { return mLightingPermutation.flags; }
    // The advance of the frame seed by one frame: (new seed, frame random word).
    static void advanceSeed(uint32_t& seed, uint32_t& frameRandom);
    // The sampler-constant triple of the screen-space passes.
    static void samplerConstants(uint32_t frameIndex, uint32_t frameCounter, int32_t out[3]);
    static float sampleFloat(uint32_t frameIndex, uint32_t frameRandom);
    static float diffuseDistance(float distance);

private:
    void renderPrepass(const Scene& scene, RenderStateRaster& state) const;
    void renderLighting(const Scene& scene, RenderStateRaster& state) const;
    void renderLightingPass(const Scene& scene, RenderStateRaster& state, bool indirect) const;
    void drawRenderables(uint32_t pass, RenderStateRaster& state, const RenderableSet& set, rux::RasterState* raster,
                         const ShaderPermutation* permutation) const;
    void drawOne(uint32_t pass, RenderStateRaster& state, const RenderableInfo& info, rux::RasterState* raster) const;
    void bindMaterialPass(uint32_t pass, RenderStateRaster& state) const;
    void bindDefaultSamplers() const override;
    void renderAmbientOcclusion(RenderStateRaster& state) const;
    void renderScreenReflections(RenderStateRaster& state) const;
    void compositeScreenReflections(RenderStateRaster& state, rux::Texture* color, rux::Output* output,
                                    bool dual) const;
    void renderScatter(RenderStateRaster& state) const;
    void renderScreenDiffuse(RenderStateRaster& state, rux::Texture* color, rux::Output* output) const;
    void drawFullscreen(ShaderResource* shader) const;
    // Colour slot 0 of `output` (whose colour texture is `source`) into the scratch colour.
    void copyRefractionSource(rux::Texture* source, rux::Output* output, const rux::Rect& rect) const;
    void bindScreenSpaceCommon(RenderStateRaster& state, bool sampler) const;

    mutable FrameBackingRaster mBacking;
    LDSampler mSampler;
    SPPrepass mPrepassPermutation;
    SPLighting mLightingPermutation;
    SmartReference<BackdropRender> mBackdrop;
    std::unique_ptr<ShadowRender> mShadowRender;
    SmartReference<AmbientOcclusionRender> mAmbientOcclusion;
    SmartReference<FogRender> mFog;
    SmartReference<DepthOfFieldRender> mDepthOfField;
    SmartReference<LensFlareRender> mLensFlare;
    bool mLensFlareWillRender = false;

    RenderableSet mAll, mShadowCasters, mSolid, mRefractive, mShadowCatchers, mScatter;

    std::vector<const Light*> mShadowLights;
    std::unique_ptr<rux::Buffer> mLightBuffer;
    uint32_t mShadowLightCount = 0;

    std::unique_ptr<rux::DepthStencilState> mPrepassDepth;
    std::unique_ptr<rux::RasterState> mLightingRaster;
    std::unique_ptr<rux::RasterState> mLightingNoCull;
    std::unique_ptr<rux::DepthStencilState> mDepthTestOnly;
    std::unique_ptr<rux::DepthStencilState> mLightingDepthStencil;
    std::unique_ptr<rux::DepthStencilState> mNoDepth;
    std::unique_ptr<rux::BlendState> mAdditive;
    std::unique_ptr<rux::BlendState> mMultiplyByAlpha;
    std::unique_ptr<rux::BlendState> mPremultipliedOver;

    SmartReference<TextureResource> mWhite, mBlack, mRotationNoise;
    std::unique_ptr<rux::Texture> mWhiteArray;
    std::unique_ptr<rux::Sampler> mMaterialSampler, mClampSampler;

    enum ShaderIndex {
        ReflectionTrace,
        ReflectionGather,
        SingleComposite,
        DualComposite,
        DiffuseBounce,
        ScatterBlur,
        IndirectMask,
        IndirectComposite,
        ShaderCount
    };
    SmartReference<ShaderResource> mShaders[ShaderCount];

    std::unique_ptr<rux::Buffer> mFullscreenVertices;
    std::unique_ptr<rux::VertexLayout> mFullscreenLayout;

    // The trace features the traced occlusion programs were last built with.
    RayTracingFeatures mTraceFeatures;
    bool mTraceFeaturesValid = false;
};

}  // namespace qorv
