#include "texproject/compositor/quantum/QuantumCompression.h"

#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/compression/TextureCompressor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qorv {

namespace {

// Made on first use so that nothing starts threads during static initialisation;
// emptied by the explicit shutdown.
// Members go in reverse order at exit: the job queue is joined first, then its
// abandoned jobs are released, then the block queue its jobs used goes.
struct QuantumCompressionQueues {
    std::unique_ptr<JobQueue> blocks;
    // Cancelled jobs the queue may still hold: reference counts are not atomic, so
    // they are released only after the queue has let go of them.
    std::vector<SmartReference<TextureCompressJob>> abandoned;
    std::unique_ptr<JobQueue> jobs;
};

QuantumCompressionQueues& quantumCompressionQueues()
{
    static QuantumCompressionQueues queues;
    return queues;
}

// Releases the abandoned jobs that have finished.
void reapAbandonedCompressJobs()
{
    QuantumCompressionQueues& queues = quantumCompressionQueues();
    for (size_t n = 0; n < queues.abandoned.size();) {
        if (!queues.abandoned[n]->hint()) {
            ++n;
            continue;
        }
        queues.jobs->wait(queues.abandoned[n].get());
        queues.abandoned.erase(queues.abandoned.begin() + std::ptrdiff_t(n));
    }
}

} // namespace

TextureCompressJob::TextureCompressJob(const SmartReference<TextureResource>& texture, Meta meta) : mMeta(meta)
{
    if (texture && texture->getTexture().getDesc().format == rux::PIXEL_FORMAT_BGRA8)
        mSource = LayerPaintSupport::downloadTexture(texture.get(), true);
}

TextureCompressJob::TextureCompressJob(const SmartReference<Image>& source, Meta meta) : mSource(source), mMeta(meta)
{
}

TextureCompressJob::~TextureCompressJob() = default;

void TextureCompressJob::execute()
{
    if (!mSource || mCancelled.load() || mSource->getDesc().format != ImageFormat::BGRA8)
        return;
    mResult = ImageEditor::encodeBC7(mSource.get(), true, &blockQueue());
}

JobQueue& TextureCompressJob::jobQueue()
{
    QuantumCompressionQueues& queues = quantumCompressionQueues();
    if (!queues.jobs)
        queues.jobs = std::make_unique<JobQueue>(1);
    return *queues.jobs;
}

JobQueue& TextureCompressJob::blockQueue()
{
    // Made by the first job on the job queue's worker, which is the only thread that
    // uses it; the main thread only joins it at shutdown, after the job queue.
    QuantumCompressionQueues& queues = quantumCompressionQueues();
    if (!queues.blocks)
        queues.blocks = std::make_unique<JobQueue>(std::min(JobQueue::hardwareThreads(), 32u));
    return *queues.blocks;
}

bool TextureCompressJob::queuesRunning() { return quantumCompressionQueues().jobs != nullptr; }

void QuantumCompositor::shutdownCompressionQueues()
{
    QuantumCompressionQueues& queues = quantumCompressionQueues();
    // The job queue first: its running job may still hand stripes to the block queue.
    queues.jobs.reset();
    queues.blocks.reset();
    queues.abandoned.clear();
}

void QuantumCompositor::KeySet::cancelJobs()
{
    if (compressJobs.empty())
        return;
    QuantumCompressionQueues& queues = quantumCompressionQueues();
    for (SmartReference<TextureCompressJob>& job : compressJobs) {
        job->cancel();
        queues.abandoned.push_back(job);
    }
    // A queued job stays alive in the queue until it has run (and done nothing).
    compressJobs.clear();
    if (queues.jobs)
        reapAbandonedCompressJobs();
}

void QuantumCompositor::KeySet::compressTextures(QuantumCompositor* compositor)
{
    TextureCompressor gpuCompressor(false, false);
    for (uint32_t i = 0; i < 3; ++i) {
        for (bool curveData : {false, true}) {
            SmartReference<TextureResource>& slot = curveData ? curves[i] : keys[i].image;
            // The lower cache doubles as the transparent key; every render reads it
            // whole as the backing of the layer's composite, so a compressed copy would
            // only add memory. Four-channel curve data packs four levels of one
            // component in a texel: one BC7 endpoint line per block cannot follow them
            // (tens of steps off), so it stays as it is.
            if (!slot || (curveData && fourChannelCurves) || (!curveData && slot == lowerCache))
                continue;
            const rux::TextureDesc& desc = slot->getTexture().getDesc();
            if (desc.format == rux::PIXEL_FORMAT_BGRA8) {
                if (desc.width % 4 != 0 || desc.height % 4 != 0)
                    continue;
                SmartReference<TextureCompressJob> job(new TextureCompressJob(slot, TextureCompressJob::Meta{i, curveData}));
                compressJobs.push_back(job);
                TextureCompressJob::jobQueue().submit(job);
            } else if (desc.format == rux::PIXEL_FORMAT_R8 || desc.format == rux::PIXEL_FORMAT_RG8) {
                const bool bc5 = desc.format == rux::PIXEL_FORMAT_RG8;
                rux::TextureDesc blockDesc = desc;
                blockDesc.format = uint8_t(bc5 ? rux::PIXEL_FORMAT_BC5 : rux::PIXEL_FORMAT_BC4);
                blockDesc.renderTarget = false;
                blockDesc.loadStore = false;
                SmartReference<TextureResource> blocks = TextureResource::create(blockDesc, SmartReference<Image>(), 0,
                                                                                 1001 + slot->getTileIndex());
                if (!blocks)
                    continue;
                TextureCompressor::Location to;
                to.texture = &blocks->getTexture();
                TextureCompressor::Location from;
                from.texture = &slot->getTexture();
                const bool done = bc5 ? gpuCompressor.compressBC5(to, from, -1, -1)
                                      : gpuCompressor.compressBC4(to, from, -1, -1);
                if (done)
                    slot = blocks;
            }
        }
    }
    (void)compositor;
}

void QuantumCompositor::KeySet::checkCompressionFinished(QuantumCompositor* compositor)
{
    (void)compositor;
    if (TextureCompressJob::queuesRunning())
        reapAbandonedCompressJobs();
    for (size_t n = 0; n < compressJobs.size();) {
        SmartReference<TextureCompressJob> job = compressJobs[n];
        if (!job->hint()) {
            ++n;
            continue;
        }
        TextureCompressJob::jobQueue().wait(job.get());
        const TextureCompressJob::Meta meta = job->getMeta();
        if (job->getResult() && meta.index <= 2) {
            SmartReference<TextureResource>& slot = meta.curveData ? curves[meta.index] : keys[meta.index].image;
            const SmartReference<Image>& result = job->getResult();
            rux::TextureDesc desc;
            desc.width = uint16_t(result->getWidth());
            desc.height = uint16_t(result->getHeight());
            desc.format = uint8_t(rux::PIXEL_FORMAT_BC7);
            desc.mipLevels = 1;
            desc.sRGB = slot && slot->getTexture().getDesc().sRGB;
            SmartReference<TextureResource> swapped = TextureResource::create(desc, result, 0, 1001);
            if (swapped)
                slot = swapped;
        } else if (!job->getResult()) {
            Log::error("Texture compression job failed");
        }
        compressJobs.erase(compressJobs.begin() + std::ptrdiff_t(n));
    }
}

} // namespace qorv
