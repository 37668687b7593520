#pragma once

// The CPU denoise back end (type 0): counts the samples a renderer hands it and, for
// the path tracer with denoising on, denoises the renderer's colour once its
// accumulation reaches the target: the colour is read back, our denoiser runs as a
// job on the job queue, and the result is blended into the colour in place with the
// denoise strength, once. Other renderers' frames are only counted.
//
// Status of a storage: 0 idle, 1 ready to start, 2 running, 3 done, 4 failed. A
// restart cancels a running job and returns to 0. Main thread only; the job runs on
// its worker (CPUDenoiseJob).

#include "render/CPUDenoiseJob.h"
#include "render/DenoiseBackend.h"

#include <memory>

namespace qorv {

class DenoiseDevice;
class JobQueue;

class CPUDenoiseFrameStorage : public DenoiseBackendFrameStorage {
public:
    enum Status : int32_t { Idle = 0, Ready = 1, Running = 2, Done = 3, Failed = 4 };

    CPUDenoiseFrameStorage(const Input& input, SmartReference<CPUDenoiseJob> job, JobQueue& queue);
    ~CPUDenoiseFrameStorage() override;

    // Compatible while the job exists exactly when the options want denoising.
    bool isCompatible(const SceneRenderOptions& options, bool keepsDepth) const override;

    int32_t getStatus() const { return mStatus; }
    bool hasJob() const { return bool(mJob); }
    // Whether the result has been blended into the colour.
    bool isComposited() const { return mComposited; }

private:
    friend class CPUDenoiseBackend;
    void cancelJob();

    SmartReference<CPUDenoiseJob> mJob;
    JobQueue& mQueue;
    int32_t mStatus = Idle;
    bool mComposited = false;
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

    SmartReference<DenoiseBackendFrameStorage> createFrameStorage(const SceneRenderOptions& options,
        const DenoiseBackendFrameStorage::Input& input) override;
    // Counts the sample, then moves the denoise status on (see the class comment).
    void processFrame(DenoiseBackendFrameStorage* storage, const SceneRenderOptions& options,
        const RenderState& state) const override;
    void restartFrame(DenoiseBackendFrameStorage* storage, bool hard) const override;
    // Done without denoising; with it, once the job has finished or failed.
    bool isFrameDone(const DenoiseBackendFrameStorage* storage) const override;

private:
    std::shared_ptr<DenoiseDevice> mDevice;
    JobQueue& mQueue;
};

}  // namespace qorv
