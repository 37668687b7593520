#pragma once

// The renderer of the ray-traced ambient-occlusion view (view mode 21, type 5): each
// sample rasterises a prepass of the traceable scene's meshes (shading normal, linear
// view depth, vertex normal and, on the first sample of an accumulation when the
// temporal GPU denoiser wants them, motion vectors), traces one occlusion ray a pixel
// from it against the scene structure into the main colour, which starts white, then
// draws the wireframe and hands the frame to the denoise back end. The main colour holds the running mean of the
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
        bool packedColor = true;    // R11G11B10 main colour, else RGBA16F
        bool motionVectors = false; // the temporal GPU denoiser reads them
        bool features = false;      // ray-traced method: the denoiser's two feature layers
        bool deviceFlag = false;    // copied into every texture's user flag
        bool operator==(const Options&) const = default;
    };

    rux::Texture* getPrepassDepth() override { return &prepassDepth; }
    // Re-creates the targets when the size or options changed; false when nothing had to
    // change. The outputs over them are made again with them. Targets an option no
    // longer asks for are destroyed.
    bool resize(unsigned width, unsigned height, const Options& options);
    const Options& getOptions() const { return mOptions; }
    // Where the prepass normal lives: layer 1 of the features texture when there is one.
    rux::Texture* getPrepassNormal() { return mOptions.features ? &features : &prepassNormal; }

    // 0 normal (features layer 1 with features), 1 linear depth, 2 vertex normal, 3
    // motion vectors when made; main depth.
    rux::Output prepassOutput;
    rux::Texture prepassDepth;
    rux::Texture prepassNormal;
    rux::Texture prepassVertexNormal;
    // Pixels moved since the previous frame's camera, without the sample jitter.
    rux::Texture prepassMotionVectors;
    // With features: layer 0 the surface colour guide (white where nothing is drawn),
    // layer 1 the prepass normal; the features output holds both, the final output the
    // main colour and layer 0 so the wireframe marks the guide too.
    rux::Output featuresOutput;
    rux::Output finalOutput;
    rux::Texture features;
    // What the wireframe and the denoise back end draw into: the final output with
    // features, else the main output.
    rux::Output* wireframeOutput = &mainOutput;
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
    bool gathersTracedScene() const override { return true; }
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
    // Whether the temporal GPU denoiser reads motion vectors.
    static bool wantsMotionVectors(const SceneRenderOptions& options);

private:
    // The options the backing is made with for these render options.
    FrameBackingRTAO::Options backingOptions(const SceneRenderOptions& options) const;
    void renderPrepass(const SceneRenderOptions& options, RenderState& state, vec2 jitter) const;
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
