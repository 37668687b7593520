/*
 * Drives a Job's completion event by hand, with no queue: prepare() arms it, signalCompletion()
 * finishes it, and only a wait after that lets prepare() succeed again.
 */
#include "core/Job.h"

#include <gtest/gtest.h>

#include <thread>

namespace qorv {
namespace {

TEST(Job, LifecycleOfTheCompletionEvent)
{
    Job job;
    // No event yet: nothing to wait for.
    EXPECT_TRUE(job.hint());
    job.waitForCompletion();
    job.signalCompletion();  // without an event: no effect
    EXPECT_TRUE(job.hint());

    ASSERT_TRUE(job.prepare());
    EXPECT_FALSE(job.hint());
    EXPECT_FALSE(job.prepare()) << "a job in flight must not be accepted again";

    job.signalCompletion();
    EXPECT_TRUE(job.hint());
    EXPECT_FALSE(job.prepare()) << "finished but not waited for is still in flight";

    job.waitForCompletion();
    EXPECT_TRUE(job.hint());
    EXPECT_TRUE(job.prepare()) << "after the wait the job can be accepted again";
    job.signalCompletion();
    job.waitForCompletion();
}

struct ResultJob : Job {
    int result = 0;
};

TEST(Job, WaiterSeesResultWrittenBeforeSignal)
{
    for (int round = 0; round < 50; ++round) {
        ResultJob job;
        ASSERT_TRUE(job.prepare());
        std::thread worker([&job, round] {
            // A plain int, so only the signal and the wait order this write before the read in the
            // test thread.
            job.result = round + 1;
            job.signalCompletion();
        });
        job.waitForCompletion();
        EXPECT_EQ(job.result, round + 1);
        EXPECT_TRUE(job.hint());
        // Joined after the checks, since an earlier join would itself order the write and hide a
        // missing guarantee in the wait.
        worker.join();
    }
}

TEST(Job, DestroyingAFinishedUnwaitedJobFreesItsEvent)
{
    // Leak checkers report the event if the destructor forgets it.
    Job* job = new Job;
    ASSERT_TRUE(job->prepare());
    // No wait follows, so the event is still the job's when it is deleted.
    job->signalCompletion();
    delete job;
}

}  // namespace
}  // namespace qorv
