#pragma once

// The unit of work of the CPU denoise back end: runs our denoiser (render/denoise/)
// over CPU images on a job-queue worker and blends the result back over the noisy
// image.
//
// Threads: `execute` runs on a job-queue worker and touches only the job's images
// and the denoise device (whose pool it uses: never the job queue itself, where a
// wait could deadlock). Everything else runs on the main thread, which must not
// change the images while `isRunning` (`cancel` waits for the job first). The
// running, done and cancelled flags are atomic; a set cancelled flag stops a running
// filter at its next progress report.
//
// Use: `setBuffers`, then `denoiseAsync` (or `denoise` on the calling thread), then
// `compositeOutput` once `isDone`; `reset` before the run of a restarted frame;
// `cancel` before the inputs change or the job goes away.

#include "core/Job.h"
#include "core/SmartReference.h"
#include "image/Image.h"
#include "rux/src/Texture.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qorv {

class DenoiseDevice;
class DenoiseFilter;
class JobQueue;
class ShaderResource;

// How one run is set up, from the back end's quality, lightmap and fast choices.
struct CPUDenoiseSettings {
    const char* filter = "RT";  // "RT" or "RTLightmap"
    int32_t quality = 6;        // the filter's "quality": 4 fast, 5 balanced, 6 high
    // Albedo and normal are denoised in place first, and the main filter then trusts
    // them as clean ("cleanAux").
    bool prefilter = false;
    bool hdr = true;
    bool cleanAux = false;
    // Lightmaps set "inputScale" 1.
    bool inputScale = false;

    // Quality above 1 prefilters (and so runs balanced, not high); fast runs fast.
    static CPUDenoiseSettings choose(int32_t quality, bool lightmap, bool fast);
};

class CPUDenoiseJob : public Job {
public:
    // Keeps the device (committed by the caller) while the job lives.
    explicit CPUDenoiseJob(std::shared_ptr<DenoiseDevice> device);
    ~CPUDenoiseJob() override;

    // Takes a CPU image (RGBA_FLOAT16 or RGBA_FLOAT32) as the colour input; with
    // `separateOutput` a new image of the same description receives the result,
    // otherwise it overwrites the input. Guides as given (null for none; same size
    // and one of the two formats). False (logged) for another format or size.
    bool setBuffers(const SmartReference<Image>& color, bool separateOutput,
        const SmartReference<Image>& albedo = nullptr, const SmartReference<Image>& normal = nullptr);
    // Reads device textures (RGBA half or float, or packed R11G11B10, which is widened
    // to halves) into the job's images, rows bottom-up as read-backs give them;
    // albedo and normal only with an albedo texture. Drops an earlier result. Main
    // thread; false (logged) for another format or a failed read-back.
    bool setBuffers(const rux::Texture* color, const rux::Texture* albedo, const rux::Texture* normal);
    // Releases albedo and normal; with `keepOutput` releases the colour only when a
    // separate output exists (the result survives either way), else colour and output.
    void freeBuffers(bool keepOutput);

    // Runs the filter on the calling thread. False when cancelled (no log line) or on
    // a denoiser error ("CPU denoise failed: %s"); `isDone` is then false and the
    // previous result stays.
    bool denoise(int32_t quality, bool lightmap, bool fast);
    // Stores the arguments, marks the job running and submits it.
    void denoiseAsync(JobQueue& queue, int32_t quality, bool lightmap, bool fast);
    void execute() override;
    // Sets the cancelled flag and waits until the job has finished.
    void cancel(JobQueue& queue);
    // Clears done and cancelled.
    void reset();

    bool isRunning() const { return mRunning.load(); }
    bool isDone() const { return mDone.load(); }
    bool isCancelled() const { return mCancelled.load(); }

    // Blends the result over `noisy` into `target` on the device, by the rule of the
    // CPU form below; `flip` reads the result upside down (for results read back
    // from the device). The first call uploads the result and drops its CPU copy. In
    // place (target is noisy) it runs as a compute pass, so the target needs
    // load/store use. Main thread; false (logged) without a result or program.
    bool compositeOutput(rux::Texture* target, float blend, bool flip) { return compositeOutput(target, target, blend, flip); }
    bool compositeOutput(rux::Texture* target, const rux::Texture* noisy, float blend, bool flip);

    // Blends the result into `noisy` (both RGBA_FLOAT32 of one size): with luminance
    // L = 0.299 R + 0.587 G + 0.114 B (NaN and below 0 taken as 0), a = min(Ln, 1) of
    // the noisy pixel and b = min(Ld, 1) + 0.1 of the denoised one, a pixel the
    // denoiser darkened by more than 0.1 (b < a) is replaced whole, the others mix by
    // `blend`; alpha stays. False (logged) without a result of that form.
    bool compositeOutput(const SmartReference<Image>& noisy, float blend) const;

    // The image the result is written to: the output, or the colour without one.
    const SmartReference<Image>& getResult() const { return mOutput ? mOutput : mColor; }
    const SmartReference<Image>& getAlbedo() const { return mAlbedo; }
    const SmartReference<Image>& getNormal() const { return mNormal; }

    // Widens packed R11G11B10 float pixels (the first `pixels` 32-bit words of
    // `data`) in place into four half floats each (8 bytes a pixel; `data` holds
    // 8 x `pixels` bytes), walking from the last pixel so none is overwritten before
    // it is read; alpha becomes 0.
    static void widenPackedRadiance(uint8_t* data, size_t pixels);

private:
    bool runFilter(DenoiseFilter& filter);

    std::shared_ptr<DenoiseDevice> mDevice;
    // The result on the device, made by the first composite.
    rux::Texture mDenoisedTexture;
    // Made on first use, so jobs that never composite need no device.
    SmartReference<ShaderResource> mCompositeShader, mCompositeComputeShader;
    SmartReference<Image> mColor, mAlbedo, mNormal, mOutput;
    int32_t mQuality = 0;
    bool mLightmap = false;
    bool mFast = false;
    std::atomic<bool> mRunning{ false };
    std::atomic<bool> mDone{ false };
    std::atomic<bool> mCancelled{ false };
};

}  // namespace qorv
