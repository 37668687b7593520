#pragma once

// The renderer of the ray-traced ambient-occlusion view (view mode 21, type 5): each
// sample rasterises a prepass of the traceable scene's meshes (shading normal, linear
// view depth, vertex normal), traces one occlusion ray a pixel from it against the scene
// structure into the main colour, which starts white, then draws the wireframe and hands
// the frame to the denoise back end. The main colour holds the running mean of the
// samples so far (the wireframe drawn over it each frame). It draws with the ray-traced
// material path. Main thread only.

#include "render/FrameBacking.h"
#include "render/LDSampler.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderer.h"
#include "render/TraceableScene.h"

#include <cstdint>
#include <memory>

namespace rux {
class DepthStencilState;
class Sampler;
}  // namespace rux

namespace qorv {

class AmbientOcclusionRender;
class ShaderResource;

class FrameBackingRTAO : public FrameBacking {
public:
    struct Options {
        bool packedColor = true;
        bool deviceFlag = false;
    };

    rux::Texture* getPrepassDepth() override { return &prepassDepth; }
    // Re-creates the targets when the size or options changed; false when nothing had to
    // change. The prepass output over them is made again with them.
    bool resize(unsigned width, unsigned height, const Options& options);

    rux::Output prepassOutput;  // 0 normal, 1 linear depth, 2 vertex normal; main depth
    rux::Texture prepassDepth;
    rux::Texture prepassNormal;
    rux::Texture prepassVertexNormal;
    // The running mean of the traced samples (one float a pixel) and the compute output
    // over the main colour and it: each sample is folded in and the mean written back.
    rux::Texture accumulated;
    rux::Output accumulateOutput;

private:
    Options mOptions;
    bool mMade = false;
};

class SceneRenderRTAO : public SceneRenderer {
public:
    static constexpr uint32_t kPassPrepass = 2;  // the material pass of this prepass
    static constexpr int32_t kMaxSamplesPerFrame = 64;

    explicit SceneRenderRTAO(const SceneRendererDesc& desc);
    ~SceneRenderRTAO() override;
    static SceneRenderer* createInstance(const SceneRendererDesc& desc) { return new SceneRenderRTAO(desc); }

    void update(const Scene& scene, const SceneRenderOptions& options) override;
    bool resizeBuffers(const SceneRenderOptions& options) override;
    // Draws max(1, samples) samples.
    void render(const Scene& scene, const SceneRenderOptions& options, float samples) const override;
    void estimateQuality(const SceneRenderOptions& options, FrameBudget& budget, float& quality) const override;
    Type getType() const override { return RTAO; }
    FrameBacking* getBacking() const override { return &mBacking; }

    // ---- read by tests ----
    const RenderableSet& getVisibleSet() const { return mVisible; }
    AmbientOcclusionRender& getAmbientOcclusionRender() const { return *mAmbientOcclusion; }
    FrameBackingRTAO& getRTAOBacking() const { return mBacking; }
    // The key the accumulation history is valid for: FNV-1a over a zero byte, the
    // adaptive-quality setting and the path-traced accumulation target.
    static uint64_t historyKey(const SceneRenderOptions& options);
    // The samples a frame may draw from the budget's measured cost per sample; 1 until
    // the budget is full, without adaptive quality, or with nothing left to accumulate.
    static float samplesForBudget(float averageMs, float averageQuality, float targetMs, int64_t remaining)
    {
        return FrameBudget::samplesForBudget(averageMs, averageQuality, targetMs, remaining, kMaxSamplesPerFrame);
    }
    // Whether the view's occlusion strength traces anything.
    static bool occlusionEnabled(const SceneRenderOptions& options);

private:
    void renderPrepass(const SceneRenderOptions& options, RenderState& state) const;
    // Folds the sample just traced into the mean, which the main colour then shows.
    void accumulate(const SceneRenderOptions& options) const;
    void bindDefaultSamplers() const override;

    mutable FrameBackingRTAO mBacking;
    LDSampler mSampler;
    uint64_t mHistoryKey = 0;
    SmartReference<AmbientOcclusionRender> mAmbientOcclusion;
    SmartReference<ShaderResource> mAccumulateShader;
    RenderableSet mVisible;
    std::unique_ptr<rux::DepthStencilState> mPrepassDepthState;
    std::unique_ptr<rux::Sampler> mMaterialSampler, mClampSampler;
    TraceableScene::TraceFeatures mTraceFeatures;
    bool mTraceFeaturesBuilt = false;
    bool mOcclusionWasEnabled = false;
};

}  // namespace qorv
