#include "render/DenoiseBackendCPU.h"

#include "core/JobQueue.h"
#include "core/Log.h"
#include "render/DenoiseBackendASVGF.h"
#include "render/RenderState.h"
#include "render/denoise/DenoiseDevice.h"
#include "rux/src/Render.h"

namespace qorv {

CPUDenoiseFrameStorage::CPUDenoiseFrameStorage(const Input& input, SmartReference<CPUDenoiseJob> job, JobQueue& queue)
    : DenoiseBackendFrameStorage(input), mJob(std::move(job)), mQueue(queue)
{
}

CPUDenoiseFrameStorage::~CPUDenoiseFrameStorage()
{
    // The worker must be done with the job's images before they go.
    cancelJob();
}

void CPUDenoiseFrameStorage::cancelJob()
{
    if (mJob && (mStatus == Running || mJob->isRunning()))
        mJob->cancel(mQueue);
    if (mJob) {
        mJob->reset();
        mJob->freeBuffers(false);
    }
    mStatus = Idle;
    mComposited = false;
}

bool CPUDenoiseFrameStorage::isCompatible(const SceneRenderOptions& options, bool keepsDepth) const
{
    return DenoiseBackendFrameStorage::isCompatible(options, keepsDepth) &&
           bool(mJob) == CPUDenoiseBackend::wantsDenoising(options);
}

std::shared_ptr<DenoiseBackend> DenoiseBackend::create(int32_t type)
{
    if (!checkSupport(type)) {
        Log::error("cannot create denoise backend (accumulation/denoising will be disabled)");
        return nullptr;
    }
    if (type == CPU)
        return CPUDenoiseBackend::create();
    return std::make_shared<ASVGFDenoiseBackend>();
}

std::shared_ptr<CPUDenoiseBackend> CPUDenoiseBackend::create(JobQueue* queue)
{
    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    if (!device->commit()) {
        Log::error("cannot create denoise backend (accumulation/denoising will be disabled)");
        return nullptr;
    }
    return std::make_shared<CPUDenoiseBackend>(std::move(device), queue ? *queue : JobQueue::Main);
}

CPUDenoiseBackend::CPUDenoiseBackend(std::shared_ptr<DenoiseDevice> device, JobQueue& queue)
    : DenoiseBackend(CPU), mDevice(std::move(device)), mQueue(queue)
{
}

bool CPUDenoiseBackend::wantsDenoising(const SceneRenderOptions& options)
{
    return options.renderer == 2 && options.denoise.rayTraceDenoiseMode > 0 && !options.finalRender;
}

SmartReference<DenoiseBackendFrameStorage> CPUDenoiseBackend::createFrameStorage(const SceneRenderOptions& options,
    const DenoiseBackendFrameStorage::Input& input)
{
    if (!input.color)
        return nullptr;
    SmartReference<CPUDenoiseJob> job;
    if (wantsDenoising(options))
        job = SmartReference<CPUDenoiseJob>(new CPUDenoiseJob(mDevice));
    return SmartReference<DenoiseBackendFrameStorage>(new CPUDenoiseFrameStorage(input, job, mQueue));
}

void CPUDenoiseBackend::processFrame(DenoiseBackendFrameStorage* base, const SceneRenderOptions& options,
    const RenderState& state) const
{
    if (!base)
        return;
    base->addSample();
    auto* s = dynamic_cast<CPUDenoiseFrameStorage*>(base);
    // The last sample of a frame moves the status on; a frame's earlier samples only count.
    if (!s || !s->mJob || !state.countsForDenoise || !wantsDenoising(options))
        return;
    CPUDenoiseJob& job = *s->mJob;
    const int32_t quality = options.denoise.rayTraceDenoiseQuality;
    switch (s->mStatus) {
    case CPUDenoiseFrameStorage::Running:
        if (job.isRunning())
            return;
        mQueue.wait(&job);
        s->mStatus = job.isDone() ? CPUDenoiseFrameStorage::Done : CPUDenoiseFrameStorage::Failed;
        job.freeBuffers(s->mStatus == CPUDenoiseFrameStorage::Done);
        break;
    case CPUDenoiseFrameStorage::Ready:
        job.denoiseAsync(mQueue, quality, false, true);
        s->mStatus = CPUDenoiseFrameStorage::Running;
        return;
    case CPUDenoiseFrameStorage::Idle: {
        const uint64_t target = uint64_t(options.getSampleTarget());
        if (s->getSampleCount() != target)
            return;
        // The colour holds the mean of all the samples now: it is what gets denoised,
        // guided by the albedo and normal means when the renderer gave them.
        const DenoiseBackendFrameStorage::Input& in = s->getInput();
        const bool guided = in.albedo && in.albedo->valid(false);
        if (!job.setBuffers(s->getColorImage(), guided ? in.albedo : nullptr,
                guided && in.normal && in.normal->valid(false) ? in.normal : nullptr)) {
            s->mStatus = CPUDenoiseFrameStorage::Failed;
            return;
        }
        if (target > 1) {
            job.denoiseAsync(mQueue, quality, false, false);
            s->mStatus = CPUDenoiseFrameStorage::Running;
        } else {
            s->mStatus = CPUDenoiseFrameStorage::Ready;
        }
        return;
    }
    default:
        break;
    }
    const float strength = options.denoise.rayTraceDenoiseStrength;
    if (s->mStatus == CPUDenoiseFrameStorage::Done && !s->mComposited && strength > 0.0f) {
        rux::Render::pushProfileGroup("Denoise Composite");
        // The result was read back bottom-up; blended once, in place.
        s->mComposited = job.compositeOutput(s->getColorImage(), strength, true);
        rux::Render::popProfileGroup();
    }
}

void CPUDenoiseBackend::restartFrame(DenoiseBackendFrameStorage* base, bool /*hard*/) const
{
    if (!base)
        return;
    base->restart();
    if (auto* s = dynamic_cast<CPUDenoiseFrameStorage*>(base))
        s->cancelJob();
}

bool CPUDenoiseBackend::isFrameDone(const DenoiseBackendFrameStorage* base) const
{
    const auto* s = dynamic_cast<const CPUDenoiseFrameStorage*>(base);
    if (!s || !s->hasJob())
        return true;
    // A failed job leaves the accumulated mean shown: nothing more will come.
    return s->getStatus() == CPUDenoiseFrameStorage::Done || s->getStatus() == CPUDenoiseFrameStorage::Failed;
}

}  // namespace qorv
