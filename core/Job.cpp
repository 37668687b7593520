#include "core/Job.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qorv {

struct Job::CompletionEvent {
    std::mutex mutex;
    std::condition_variable condition;
    std::atomic<bool> done{false};
};

Job::~Job()
{
    delete mEvent;
}

bool Job::prepare()
{
    if (mEvent)
        return false;
    mEvent = new CompletionEvent;
    return true;
}

void Job::signalCompletion()
{
    if (!mEvent)
        return;
    // Notify before unlocking: the waiter destroys the event as soon as it can
    // take the mutex, so nothing of it may be touched after the unlock.
    std::lock_guard<std::mutex> lock(mEvent->mutex);
    mEvent->done.store(true);
    mEvent->condition.notify_one();
}

void Job::waitForCompletion()
{
    if (!mEvent)
        return;
    {
        std::unique_lock<std::mutex> lock(mEvent->mutex);
        mEvent->condition.wait(lock, [this] { return mEvent->done.load(); });
    }
    delete mEvent;
    mEvent = nullptr;
}

bool Job::hint() const
{
    return !mEvent || mEvent->done.load();
}

}  // namespace qorv
