#include "bake/engine/BakerPostTask.h"

#include "core/JobQueue.h"
#include "core/Log.h"

#include <utility>

namespace qorv {

void BakerPostTask::prepare(BakerState&) {}

void BakerPostTask::finish(BakerState&) {}

BakerPostTaskQueue::~BakerPostTaskQueue() {
    // Tasks still queued reference this state's data: they must not outlive it running.
    for (auto& task : mTasks)
        JobQueue::Main.wait(task.get());
}

void BakerPostTaskQueue::add(const SmartReference<BakerPostTask>& task, BakerState& state) {
    if (!task)
        return;
    mTasks.push_back(task);
    task->prepare(state);
    if (!JobQueue::Main.submit(task)) {
        Log::error("bake post task could not be queued; running it on the main thread");
        task->execute();
    }
}

void BakerPostTaskQueue::process(BakerState& state) {
    if (mTasks.empty() || !mTasks.front()->hint())
        return;
    // Counts change only after the wait (the job queue's rule): moved, not copied.
    JobQueue::Main.wait(mTasks.front().get());
    SmartReference<BakerPostTask> task = std::move(mTasks.front());
    mTasks.erase(mTasks.begin());
    task->finish(state);
}

void BakerPostTaskQueue::stallUntilDone(BakerState& state) {
    // Oldest first, also for tasks that a finish step adds to this queue.
    while (!mTasks.empty()) {
        JobQueue::Main.wait(mTasks.front().get());
        SmartReference<BakerPostTask> task = std::move(mTasks.front());
        mTasks.erase(mTasks.begin());
        task->finish(state);
    }
}

}  // namespace qorv
