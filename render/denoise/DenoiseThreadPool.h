#pragma once

// The denoiser's own worker threads. It never uses the program's job queue: the CPU
// denoise job runs on that queue, and waiting there for more queued work could
// deadlock.
//
// `run` hands task indices 0..count-1 to the workers and to the calling thread and
// returns when every task has finished. Runs from several threads are taken one at a
// time. Which thread runs a task is not fixed, so a task must write only its own part
// of the result for the result not to depend on the thread count.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qorv {

class DenoiseThreadPool {
public:
    // Starts `threadCount - 1` workers (the caller of `run` is the last thread);
    // 0 is taken as 1. Throws std::system_error when a thread cannot start.
    explicit DenoiseThreadPool(uint32_t threadCount);
    ~DenoiseThreadPool();
    DenoiseThreadPool(const DenoiseThreadPool&) = delete;
    DenoiseThreadPool& operator=(const DenoiseThreadPool&) = delete;

    uint32_t getThreadCount() const { return uint32_t(mWorkers.size()) + 1; }
    void run(uint32_t count, const std::function<void(uint32_t)>& task);

private:
    void workerLoop();
    // Takes and runs tasks of the current run until none is left.
    void drainTasks();

    std::vector<std::thread> mWorkers;
    std::mutex mRunMutex;  // one run at a time
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mFinished;
    const std::function<void(uint32_t)>* mTask = nullptr;
    uint32_t mCount = 0;
    uint32_t mNext = 0;
    uint32_t mUnfinished = 0;
    uint64_t mGeneration = 0;
    bool mStopping = false;
};

}  // namespace qorv
