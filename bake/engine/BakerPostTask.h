#pragma once

// Work that follows the rendering of a map (file writes, denoising, layer resolves):
// jobs on the main job queue, prepared and finished on the main thread. A bake state
// keeps two queues; each finishes its tasks strictly in submission order, so a later
// task that completes first waits for the ones before it.

#include "core/Job.h"
#include "core/SmartReference.h"

#include <vector>

namespace qorv {

class BakerState;

class BakerPostTask : public Job {
public:
    using Job::prepare;
    // Main thread, before submission: gathers what execute() needs.
    virtual void prepare(BakerState& state);
    // Main thread, after execute() has completed: hands the results back.
    virtual void finish(BakerState& state);
};

class BakerPostTaskQueue {
public:
    BakerPostTaskQueue() = default;
    // Waits for every task still queued; their finish steps are not run.
    ~BakerPostTaskQueue();
    BakerPostTaskQueue(const BakerPostTaskQueue&) = delete;
    BakerPostTaskQueue& operator=(const BakerPostTaskQueue&) = delete;

    // Ignores null. Otherwise appends the task, prepares it with the state and submits
    // it to the main job queue (a task the queue refuses runs here and now).
    void add(const SmartReference<BakerPostTask>& task, BakerState& state);
    // Finishes the oldest task when it has completed; at most one per call.
    void process(BakerState& state);
    // Waits for every task in order and finishes each; the queue is empty after.
    void stallUntilDone(BakerState& state);

    bool empty() const { return mTasks.empty(); }
    size_t size() const { return mTasks.size(); }

private:
    std::vector<SmartReference<BakerPostTask>> mTasks;
};

}  // namespace qorv
