/*
 * Spreads numbered tasks over waiting threads and the calling one. `run` publishes the task and a
 * new generation under `mMutex`, wakes the workers and joins in through `drainTasks`. Tasks
 * execute with that mutex released; it guards only the bookkeeping.
 */
#include "render/denoise/DenoiseThreadPool.h"

namespace qorv {

DenoiseThreadPool::DenoiseThreadPool(uint32_t threadCount)
{
    const uint32_t workers = threadCount > 1 ? threadCount - 1 : 0;
    mWorkers.reserve(workers);
    try {
        for (uint32_t i = 0; i < workers; ++i)
            mWorkers.emplace_back([this] { workerLoop(); });
    } catch (...) {
        {
            // Destroying a joinable std::thread ends the program, so workers already started are
            // stopped and joined before the exception leaves.
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mWake.notify_all();
        for (std::thread& t : mWorkers)
            t.join();
        throw;
    }
}

DenoiseThreadPool::~DenoiseThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    for (std::thread& t : mWorkers)
        t.join();
}

void DenoiseThreadPool::drainTasks()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (mTask && mNext < mCount) {
        const uint32_t index = mNext++;
        const std::function<void(uint32_t)>* task = mTask;
        lock.unlock();
        (*task)(index);
        lock.lock();
        // `mNext` reaching `mCount` only means that the indices are handed out; `mUnfinished` at
        // zero means the tasks have returned.
        if (--mUnfinished == 0)
            mFinished.notify_all();
    }
}

void DenoiseThreadPool::workerLoop()
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // Comparing generations lets a worker that was busy during the notification still
            // notice the new run.
            mWake.wait(lock, [&] { return mStopping || mGeneration != seen; });
            if (mStopping)
                return;
            seen = mGeneration;
        }
        drainTasks();
    }
}

void DenoiseThreadPool::run(uint32_t count, const std::function<void(uint32_t)>& task)
{
    if (count == 0)
        return;
    std::lock_guard<std::mutex> runLock(mRunMutex);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTask = &task;
        mCount = count;
        mNext = 0;
        mUnfinished = count;
        ++mGeneration;
    }
    mWake.notify_all();
    drainTasks();
    std::unique_lock<std::mutex> lock(mMutex);
    // `mTask` points at the caller's function, so `run` must not return while a task still uses
    // it.
    mFinished.wait(lock, [&] { return mUnfinished == 0; });
    mTask = nullptr;
}

}  // namespace qorv
