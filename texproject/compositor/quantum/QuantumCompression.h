#pragma once
// Background BC7 compression of key-set images. A job takes its CPU copy of the image
// when it is made (on the main thread), runs on the compositor's own single-worker
// queue one image at a time, and spreads the image's blocks over a second queue of
// min(hardware threads, 32) workers. The main thread polls finished jobs and swaps
// their results in; the only field shared with a running job is its cancel flag.
//
// Both queues start on first use and are joined by
// QuantumCompositor::shutdownCompressionQueues, which the program calls before its
// other statics go (queues torn down by static destruction could outlive what their
// jobs use).

#include "core/Job.h"
#include "core/JobQueue.h"
#include "core/SmartReference.h"

#include <atomic>
#include <cstdint>

namespace qorv {

class Image;
class TextureResource;

class TextureCompressJob : public Job {
public:
    // Where the result goes: entry `index` of the key images, or of the curve images.
    struct Meta {
        uint32_t index = 0;
        bool curveData = false;
    };

    // Copies a BGRA8 texture to the processor now; any other texture leaves the job
    // empty (it encodes nothing).
    TextureCompressJob(const SmartReference<TextureResource>& texture, Meta meta);
    // A BGRA8 image made on the processor already (shared, not copied).
    TextureCompressJob(const SmartReference<Image>& source, Meta meta);
    ~TextureCompressJob() override;

    void execute() override;
    // True when it was not cancelled before.
    bool cancel() { return !mCancelled.exchange(true); }
    bool isCancelled() const { return mCancelled.load(); }

    const SmartReference<Image>& getSource() const { return mSource; }
    // Valid once the job has finished; null when encoding failed or did not run.
    const SmartReference<Image>& getResult() const { return mResult; }
    Meta getMeta() const { return mMeta; }

    // The queue that runs the jobs (one worker) and the queue of their block stripes.
    static JobQueue& jobQueue();
    static JobQueue& blockQueue();
    static bool queuesRunning();

private:
    SmartReference<Image> mSource;
    SmartReference<Image> mResult;
    std::atomic<bool> mCancelled{false};
    Meta mMeta;
};

} // namespace qorv
