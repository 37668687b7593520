/*
 * Checks that the post-task queue finishes tasks in the order they were added, whichever completes
 * first. A test task records its prepare and finish steps as letters in a shared string, so the
 * string shows the order of calls. Its work blocks until the test sets a flag, which lets the test
 * complete the second task before the first.
 */
#include "bake/engine/BakerPostTask.h"

#include "bake/engine/BakerState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace qorv {
namespace {

// A task whose work waits until the test releases it, so completion order is chosen
// by the test rather than by the scheduler.
class BakerPostTaskTestTask : public BakerPostTask {
public:
    BakerPostTaskTestTask(char name, std::string& trace) : mName(name), mTrace(trace) {}
    // The trace needs no lock: prepare() and finish() run on the thread that drives the queue, and
    // execute() leaves the string alone.
    void prepare(BakerState&) override { mTrace += std::string("p") + mName; }
    void execute() override {
        // Until release is set the job cannot complete, so a wait on it, also the one in the
        // queue's destructor, does not return.
        while (!release.load())
            std::this_thread::yield();
        executed.store(true);
    }
    void finish(BakerState&) override { mTrace += std::string("f") + mName; }

    std::atomic<bool> release{false};
    std::atomic<bool> executed{false};

private:
    char mName;
    std::string& mTrace;
};

BakerDesc bakerPostTaskTestDesc() {
    BakerDesc desc;
    desc.outputPath = "/maps/rock.png";
    desc.width = desc.height = 16;
    return desc;
}

// Waits for an event with a generous bound that only fails the test.
bool bakerPostTaskWaitFor(const std::function<bool()>& done) {
    // steady_clock is not moved by changes to the system time, so the bound holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(BakerPostTaskQueue, FinishesInSubmissionOrderWhateverCompletesFirst) {
    // The trace and the state are declared before the queue and so destroyed after it; the queue's
    // destructor may still be waiting for tasks that refer to them.
    std::string trace;
    BakerState state(bakerPostTaskTestDesc(), {}, {});
    BakerPostTaskQueue queue;
    queue.add({}, state);  // null is ignored
    EXPECT_TRUE(queue.empty());

    SmartReference<BakerPostTaskTestTask> a(new BakerPostTaskTestTask('a', trace));
    SmartReference<BakerPostTaskTestTask> b(new BakerPostTaskTestTask('b', trace));
    queue.add(SmartReference<BakerPostTask>(a.get()), state);
    queue.add(SmartReference<BakerPostTask>(b.get()), state);
    EXPECT_EQ(trace, "papb");

    // Task a may be spinning in one worker at this point, so b needs another one to run.
    b->release.store(true);
    ASSERT_TRUE(bakerPostTaskWaitFor([&] { return b->executed.load(); })) << "task b never ran";
    queue.process(state);  // a has not completed: nothing is finished
    EXPECT_EQ(trace, "papb");
    EXPECT_EQ(queue.size(), 2u);

    a->release.store(true);
    // The queue is polled because a task's own executed flag is set before the job counts as
    // complete. The lambda returns as soon as one task is gone, so b is still queued afterwards.
    ASSERT_TRUE(bakerPostTaskWaitFor([&] {
        queue.process(state);
        return queue.size() < 2;
    })) << "task a never completed";
    EXPECT_EQ(trace, "papbfa");
    queue.process(state);
    EXPECT_EQ(trace, "papbfafb");
    EXPECT_TRUE(queue.empty());
}

TEST(BakerPostTaskQueue, StallUntilDoneFinishesEveryTaskInOrder) {
    std::string trace;
    BakerState state(bakerPostTaskTestDesc(), {}, {});
    BakerPostTaskQueue queue;
    SmartReference<BakerPostTaskTestTask> tasks[3] = {
        SmartReference<BakerPostTaskTestTask>(new BakerPostTaskTestTask('a', trace)),
        SmartReference<BakerPostTaskTestTask>(new BakerPostTaskTestTask('b', trace)),
        SmartReference<BakerPostTaskTestTask>(new BakerPostTaskTestTask('c', trace))};
    for (auto& task : tasks) {
        // Released before it is added, so the stall below cannot block on it.
        task->release.store(true);
        queue.add(SmartReference<BakerPostTask>(task.get()), state);
    }
    queue.stallUntilDone(state);
    // The prepare steps come first because add() never finishes a task.
    EXPECT_EQ(trace, "papbpcfafbfc");
    EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace qorv
