#pragma once

// The CPU denoise back end (type 0). The path tracer hands it one sample at a time; when
// it accumulates (a sample target above 1, denoising, or a final render) each sample is
// blended into float accumulations of the colour, the albedo and normal guides and the
// depth it was given, with weight 1 / (n + 1) for the n-th, and the running mean is
// drawn back into the renderer's colour. With denoising on, once the target is reached
// the accumulated colour and guides are read back, our denoiser runs as a job on the job
// queue, and its result is laid over the mean with the denoise strength from then on.
// Other renderers' frames are only counted.
//
// Status of a storage: 0 idle, 1 ready to start, 2 running, 3 done, 4 failed. A
// restart cancels a running job, forgets the accumulation and returns to 0. Main
// thread only; the job runs on its worker (CPUDenoiseJob).

#include "render/CPUDenoiseJob.h"
#include "render/DenoiseBackend.h"
#include "rux/src/Output.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <functional>
#include <memory>

namespace qorv {

class DenoiseDevice;
struct DenoiseBackendFinalFrame;
class JobQueue;
class ShaderResource;

class CPUDenoiseBackendFrameStorage : public DenoiseBackendFrameStorage {
public:
    enum Status : int32_t { Idle = 0, Ready = 1, Running = 2, Done = 3, Failed = 4 };

    CPUDenoiseBackendFrameStorage(const Input& input, SmartReference<CPUDenoiseJob> job, JobQueue& queue);
    ~CPUDenoiseBackendFrameStorage() override;

    // Compatible while the job exists exactly when the options want denoising and the
    // accumulations (with guides when denoising at a quality above 0) exactly when the
    // options accumulate.
    bool isCompatible(const SceneRenderOptions& options, bool keepsDepth) const override;
    // The accumulated colour and depth while accumulating, else the renderer's own.
    rux::Texture* getColorImage() const override;
    rux::Texture* getDepthImage() const override;

    int32_t getStatus() const { return mStatus; }
    bool hasJob() const { return bool(mJob); }
    // Whether the result has been blended into the colour.
    bool isComposited() const { return mComposited; }
    bool accumulates() const override { return mAccumulates; }
    bool accumulatesGuides() const { return mAlbedoAccumulation.valid(false); }
    // The accumulated guides (RGBA floats; invalid without them).
    rux::Texture& getAlbedoImage() const { return mAlbedoAccumulation; }
    rux::Texture& getNormalImage() const { return mNormalAccumulation; }

private:
    friend class CPUDenoiseBackend;
    void cancelJob();
    // Makes the accumulations the input asks for; false (logged) when one cannot be made.
    bool makeAccumulations();

    SmartReference<CPUDenoiseJob> mJob;
    JobQueue& mQueue;
    int32_t mStatus = Idle;
    bool mComposited = false;
    bool mAccumulates = false;
    mutable rux::Texture mColorAccumulation, mAlbedoAccumulation, mNormalAccumulation, mDepthAccumulation;
    rux::Output mColorOutput, mGuidesOutput, mDepthOutput;
    rux::Output mBlitBackOutput;  // onto the renderer's colour
};

class CPUDenoiseBackend : public DenoiseBackend {
public:
    // The back end over a committed device, or null (logged) when the device cannot
    // start. `queue` runs the jobs (the shared queue unless a test gives its own).
    static std::shared_ptr<CPUDenoiseBackend> create(JobQueue* queue = nullptr);
    CPUDenoiseBackend(std::shared_ptr<DenoiseDevice> device, JobQueue& queue);

    // Whether the options ask the back end to denoise: the path tracer with a denoise
    // mode above 0, outside final renders.
    static bool wantsDenoising(const SceneRenderOptions& options);
    // Whether the path tracer's denoising (in the view or in a final render) is guided by
    // the first surfaces' albedo and normal: a denoise mode and a quality above 0.
    static bool wantsGuides(const SceneRenderOptions& options);
    // Whether it accumulates the path tracer's samples: a sample target above 1, a denoise
    // mode above 0, or a final render.
    static bool accumulatesFor(const SceneRenderOptions& options);
    // Samples are summed in floats here: a packed colour would lose its precision first.
    bool acceptsPackedRadiance() const override { return false; }

    SmartReference<DenoiseBackendFrameStorage> createFrameStorage(const SceneRenderOptions& options,
        const DenoiseBackendFrameStorage::Input& input) override;
    // Counts the sample, then moves the denoise status on (see the class comment).
    void processFrame(DenoiseBackendFrameStorage* storage, const SceneRenderOptions& options,
        const RenderState& state) const override;
    void restartFrame(DenoiseBackendFrameStorage* storage, bool hard) const override;
    // Draws the storage's accumulations (colour, depth and, when the frame has features,
    // the albedo and normal guides; white where one is missing) into the final frame's
    // targets at pixel (x, y); `source` is the window of them read (offset and size in
    // 0..1; (0, 0, 1, 1) the whole), drawn at its own pixel size. False when the storage
    // does not accumulate, and (logged) when the frame or the programs are missing.
    bool blitAccumBuffers(DenoiseBackendFrameStorage* storage, DenoiseBackendFinalFrame& frame, uint32_t x,
                          uint32_t y, const float source[4]) const override;
    // Denoise on the calling thread with a job of their own and, on success, blend the
    // result by `strength` into the colour: the storage's accumulated colour (its
    // renderer's own without an accumulation) guided by its guides, or the final
    // frame's colour guided by its features. False (logged) when there is nothing to
    // denoise or the denoiser fails; the colour is then left as it was.
    bool denoise(DenoiseBackendFrameStorage* storage, int32_t quality, float strength) const override;
    bool denoise(DenoiseBackendFinalFrame& frame, int32_t quality, float strength) const override;
    // Denoises a CPU image: with `strength` >= 0 into a separate result blended back
    // into the image by that strength (float images), otherwise in place. The image on
    // success, null (logged) on failure.
    SmartReference<Image> denoise(const SmartReference<Image>& image, int32_t quality, float strength,
                                  bool lightmap) const;
    // Done without denoising; with it, once the job has finished or failed.
    bool isFrameDone(const DenoiseBackendFrameStorage* storage) const override;

private:
    // Blends the renderer's sample (the n-th since the restart) into the accumulations.
    void accumulateFrame(CPUDenoiseBackendFrameStorage& storage, uint64_t n) const;
    // Draws the accumulated mean back into the renderer's colour.
    void blitBack(CPUDenoiseBackendFrameStorage& storage) const;
    // Moves the denoise status on at a frame's last sample; true when the denoised
    // picture was laid over the renderer's colour.
    bool denoiseFrame(CPUDenoiseBackendFrameStorage& storage, const SceneRenderOptions& options,
                      const RenderState& state) const;
    // One full-screen triangle of `program` into `output`, under `blend` when set, with
    // the parameters `bindParams` sets.
    void drawFullScreen(const rux::Output& output, ShaderResource* program, const rux::BlendState* blend,
                        const std::function<void()>& bindParams) const;
    // The programs and states, made on first use (they need the device).
    bool preparePrograms() const;

    std::shared_ptr<DenoiseDevice> mDevice;
    JobQueue& mQueue;
    mutable SmartReference<ShaderResource> mBlitProgram, mAccumulateDepthProgram, mAccumulateFeaturesProgram;
    // The feature layers of a renderer's 8-bit feature texture into the guides' means.
    mutable SmartReference<ShaderResource> mAccumulateLayersProgram;
    mutable SmartReference<ShaderResource> mRectBlitProgram[2];  // without and with the guides
    mutable rux::Texture mWhite;  // in place of a missing accumulation
    mutable rux::BlendState mColorBlend, mFeaturesBlend, mDepthBlend;
    mutable rux::DepthStencilState mNoDepth;
    mutable bool mProgramsTried = false, mProgramsReady = false;
};

}  // namespace qorv
