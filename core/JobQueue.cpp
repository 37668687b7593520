#include "core/JobQueue.h"

#include "core/JobQueueImpl.h"
#include "core/Log.h"

#include <cstdlib>
#include <system_error>

namespace qorv {

JobQueue JobQueue::Main(JobQueue::hardwareThreads());

namespace {

void runWorker(JobQueue::Impl* impl)
{
    for (;;) {
        SmartReference<Job> job;
        {
            std::unique_lock<std::mutex> lock(impl->mutex);
            // Stop is tested before pending, so a queue being destroyed starts
            // nothing new and its pending jobs are released unrun.
            for (;;) {
                if (impl->stop)
                    return;
                if (!impl->pending.empty())
                    break;
                impl->condition.wait(lock);
            }
            job = std::move(impl->pending.front());
            impl->pending.pop_front();
        }

        job->execute();

        std::lock_guard<std::mutex> lock(impl->mutex);
        job->signalCompletion();
        // Moved, not copied: the worker's handle must be empty before the unlock,
        // because the job's count may only change under the mutex.
        impl->completed.push_back(std::move(job));
    }
}

}  // namespace

uint32_t JobQueue::hardwareThreads()
{
    const unsigned reported = std::thread::hardware_concurrency();
    return reported ? static_cast<uint32_t>(reported) : 4u;
}

JobQueue::JobQueue(uint32_t threads) : mImpl(new Impl)
{
    mImpl->threadCount = threads ? threads : 1u;
    mImpl->threads.reserve(mImpl->threadCount);
    try {
        for (uint32_t i = 0; i < mImpl->threadCount; ++i)
            mImpl->threads.emplace_back(runWorker, mImpl);
    } catch (const std::system_error& e) {
        Log::error("JobQueue::JobQueue - cannot start worker thread %u of %u: %s", static_cast<unsigned>(mImpl->threads.size()),
                   static_cast<unsigned>(mImpl->threadCount), e.what());
        std::abort();
    }
}

JobQueue::~JobQueue()
{
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        mImpl->stop = true;
    }
    mImpl->condition.notify_all();
    for (std::thread& thread : mImpl->threads)
        thread.join();
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        mImpl->pending.clear();
        mImpl->completed.clear();
    }
    delete mImpl;
}

bool JobQueue::submit(Job* job)
{
    if (!job)
        return false;
    if (!job->prepare()) {
        // A declined job that nobody references is destroyed, as if a temporary
        // handle had been passed. The count is touched under the mutex because a
        // worker may be holding the job.
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        SmartReference<Job> temporary(job);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        mImpl->pending.emplace_back(job);
    }
    mImpl->condition.notify_one();
    return true;
}

bool JobQueue::submitTaken(SmartReference<Job>& job)
{
    if (!job)
        return false;
    const bool accepted = job->prepare();
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        if (accepted)
            mImpl->pending.push_back(std::move(job));
        else
            job = nullptr;
    }
    if (accepted)
        mImpl->condition.notify_one();
    return accepted;
}

void JobQueue::wait(Job* job)
{
    if (!job)
        return;
    job->waitForCompletion();
    std::lock_guard<std::mutex> lock(mImpl->mutex);
    mImpl->completed.clear();
}

uint32_t JobQueue::threadCount() const
{
    return mImpl->threadCount;
}

}  // namespace qorv
