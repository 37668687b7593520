#include "core/JobQueue.h"

#include "core/JobQueueImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorv {

// Sees the queue's private state, so a test can order itself against shutdown.
struct JobQueueProbe {
    static bool stopping(JobQueue& queue)
    {
        std::lock_guard<std::mutex> lock(queue.mImpl->mutex);
        return queue.mImpl->stop;
    }
};

namespace {

thread_local bool tOnWorker = false;

// Shared counters of a group of jobs; they outlive every job that points at them.
struct Tally {
    std::atomic<int> executed{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> destroyedOnWorker{0};
    std::mutex mutex;
    std::vector<int> order;  // ids in execution order
    std::vector<std::thread::id> destructorThreads;
    std::latch* executions = nullptr;  // counted down by every execute when set
};

struct CountingJob : Job {
    CountingJob(Tally& tally, int id = 0) : mTally(tally), mId(id) {}
    ~CountingJob() override
    {
        mTally.destroyed.fetch_add(1);
        if (tOnWorker)
            mTally.destroyedOnWorker.fetch_add(1);
        std::lock_guard<std::mutex> lock(mTally.mutex);
        mTally.destructorThreads.push_back(std::this_thread::get_id());
    }
    void execute() override
    {
        tOnWorker = true;
        {
            std::lock_guard<std::mutex> lock(mTally.mutex);
            mTally.order.push_back(mId);
        }
        ++mRuns;
        result = mId * 2;
        mTally.executed.fetch_add(1);
        if (mTally.executions)
            mTally.executions->count_down();
    }

    Tally& mTally;
    int mId;
    int mRuns = 0;  // read by the waiter after the wait
    int result = -1;
};

// Occupies a worker until the test opens it.
struct GateJob : Job {
    void execute() override
    {
        tOnWorker = true;
        started.count_down();
        gate.wait();
        finished = true;
    }
    std::latch started{1};
    std::latch gate{1};
    bool finished = false;
};

TEST(JobQueue, HardwareThreadsIsTheReportedCountOrFour)
{
    const unsigned reported = std::thread::hardware_concurrency();
    EXPECT_EQ(JobQueue::hardwareThreads(), reported ? reported : 4u);
    EXPECT_GE(JobQueue::hardwareThreads(), 1u);
    EXPECT_EQ(JobQueue::Main.threadCount(), JobQueue::hardwareThreads());
}

TEST(JobQueue, ThreadCountIsAtLeastOne)
{
    const struct {
        uint32_t requested;
        uint32_t expected;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        JobQueue queue(c.requested);
        EXPECT_EQ(queue.threadCount(), c.expected) << "requested " << c.requested;
        // Every queue must actually run work, the 0-thread one included.
        Tally tally;
        SmartReference<CountingJob> job(new CountingJob(tally));
        ASSERT_TRUE(queue.submit(job));
        queue.wait(job);
        EXPECT_EQ(tally.executed.load(), 1);
    }
}

TEST(JobQueue, OneWorkerRunsJobsInSubmissionOrder)
{
    JobQueue queue(1);
    Tally tally;
    SmartReference<GateJob> gate(new GateJob);
    ASSERT_TRUE(queue.submit(gate));
    gate->started.wait();

    // All are pending together behind the gate, so the order is the queue's.
    std::vector<SmartReference<CountingJob>> jobs;
    for (int id = 0; id < 6; ++id) {
        jobs.emplace_back(new CountingJob(tally, id));
        ASSERT_TRUE(queue.submit(jobs.back()));
    }
    gate->gate.count_down();
    queue.wait(jobs.back());
    queue.wait(gate);

    EXPECT_EQ(tally.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(JobQueue, WorkersRunJobsAtTheSameTime)
{
    // Each job waits for all the others, so this finishes only when every
    // worker has taken a job at once.
    constexpr uint32_t kWorkers = 4;
    JobQueue queue(kWorkers);
    std::latch allRunning(kWorkers);
    struct MeetingJob : Job {
        explicit MeetingJob(std::latch& latch) : mLatch(latch) {}
        void execute() override { mLatch.arrive_and_wait(); }
        std::latch& mLatch;
    };
    std::vector<SmartReference<MeetingJob>> jobs;
    for (uint32_t i = 0; i < kWorkers; ++i) {
        jobs.emplace_back(new MeetingJob(allRunning));
        ASSERT_TRUE(queue.submit(jobs.back()));
    }
    for (auto& job : jobs)
        queue.wait(job);
}

TEST(JobQueue, SubmitDeclinesNullAndJobsInFlightWithoutTouchingThem)
{
    JobQueue queue(1);
    Tally tally;
    SmartReference<GateJob> gate(new GateJob);
    ASSERT_TRUE(queue.submit(gate));
    gate->started.wait();

    EXPECT_FALSE(queue.submit(static_cast<Job*>(nullptr)));
    EXPECT_FALSE(queue.submit(SmartReference<Job>()));

    SmartReference<CountingJob> job(new CountingJob(tally));
    ASSERT_TRUE(queue.submit(job));
    // The worker is held by the gate, so the job is pending and nothing but
    // this thread touches its count.
    ASSERT_EQ(job->refCount, 2) << "the caller's reference and the queue's";

    const struct {
        const char* form;
        std::function<bool()> submitAgain;
    } forms[] = {
        {"pointer", [&] { return queue.submit(job.get()); }},
        {"reference", [&] { return queue.submit(*job); }},
        {"handle", [&] { return queue.submit(job); }},
        {"base handle", [&] { return queue.submit(SmartReference<Job>(job)); }},
    };
    for (const auto& f : forms) {
        EXPECT_FALSE(f.submitAgain()) << f.form;
        EXPECT_EQ(job->refCount, 2) << f.form;
    }

    gate->gate.count_down();
    queue.wait(job);
    EXPECT_EQ(job->mRuns, 1);
    EXPECT_EQ(job->refCount, 1) << "the wait released the queue's reference";
    queue.wait(gate);
}

TEST(JobQueue, DeclinedJobThatNobodyHoldsIsDestroyed)
{
    // A job in flight elsewhere is declined; passing it by pointer without a
    // reference leaves the decision to the queue, which must not leak it.
    Tally tally;
    CountingJob* job = new CountingJob(tally);
    ASSERT_TRUE(job->prepare());  // stands for "accepted by some queue"
    JobQueue queue(1);
    EXPECT_FALSE(queue.submit(job));
    EXPECT_EQ(tally.destroyed.load(), 1);
}

TEST(JobQueue, WaitedJobCanBeSubmittedAgain)
{
    JobQueue queue(2);
    Tally tally;
    SmartReference<CountingJob> job(new CountingJob(tally, 7));
    for (int round = 1; round <= 5; ++round) {
        ASSERT_TRUE(queue.submit(job)) << "round " << round;
        queue.wait(job);
        EXPECT_TRUE(job->hint());
        EXPECT_EQ(job->mRuns, round);
        EXPECT_EQ(job->result, 14);
    }
    EXPECT_EQ(job->refCount, 1);
}

TEST(JobQueue, PollingHintSeesTheResults)
{
    JobQueue queue(1);
    Tally tally;
    SmartReference<CountingJob> job(new CountingJob(tally, 21));
    ASSERT_TRUE(queue.submit(job));
    while (!job->hint())
        std::this_thread::yield();
    EXPECT_EQ(job->result, 42);
    queue.wait(job);
}

TEST(JobQueue, FinishedJobLivesUntilAWaitAndDiesOnTheWaitingThread)
{
    // Fire-and-forget submissions: the queue's reference is the only one.
    const struct {
        const char* form;
        std::function<bool(JobQueue&, Job*)> submit;
    } forms[] = {
        {"pointer", [](JobQueue& q, Job* j) { return q.submit(j); }},
        {"reference", [](JobQueue& q, Job* j) { return q.submit(*j); }},
        {"temporary handle", [](JobQueue& q, Job* j) { return q.submit(SmartReference<Job>(j)); }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        JobQueue queue(2);
        Tally tally;
        CountingJob* job = new CountingJob(tally);
        ASSERT_TRUE(f.submit(queue, job));

        // Waiting on the job itself (not through the queue) leaves the queue's
        // reference in place.
        job->waitForCompletion();
        EXPECT_EQ(tally.executed.load(), 1);
        EXPECT_EQ(tally.destroyed.load(), 0);

        // Any wait on the queue releases it, even for a job never submitted.
        Job neverSubmitted;
        queue.wait(&neverSubmitted);
        EXPECT_EQ(tally.destroyed.load(), 1);
        ASSERT_EQ(tally.destructorThreads.size(), 1u);
        EXPECT_EQ(tally.destructorThreads[0], std::this_thread::get_id());
    }
}

TEST(JobQueue, WaitOnNullReturnsAtOnce)
{
    JobQueue queue(1);
    queue.wait(nullptr);
}

TEST(JobQueue, DestroyingTheQueueFinishesRunningJobsAndDropsPendingOnes)
{
    Tally tally;
    SmartReference<GateJob> gate(new GateJob);
    JobQueue* queue = new JobQueue(1);
    ASSERT_TRUE(queue->submit(gate));
    gate->started.wait();
    for (int id = 0; id < 3; ++id)
        ASSERT_TRUE(queue->submit(new CountingJob(tally, id)));

    std::thread destroyer([queue] { delete queue; });
    // The gate opens only once the queue is stopping, so the worker cannot
    // reach the pending jobs before it sees the stop. The destructor cannot
    // get past joining the worker until then, so the queue is still there.
    while (!JobQueueProbe::stopping(*queue))
        std::this_thread::yield();
    gate->gate.count_down();
    destroyer.join();

    EXPECT_TRUE(gate->finished) << "the destructor must join running jobs";
    EXPECT_TRUE(gate->hint());
    EXPECT_EQ(gate->refCount, 1) << "the queue released its reference to the finished job";
    EXPECT_EQ(tally.executed.load(), 0);
    EXPECT_EQ(tally.destroyed.load(), 3) << "pending jobs are released, not leaked";
}

TEST(JobQueue, ManySubmittersShareOneQueue)
{
    // Each thread submits and waits for its own jobs, mixing held and
    // fire-and-forget ones; any thread's wait may release the others' jobs.
    // Under a thread checker this covers every count change the queue makes.
    constexpr int kThreads = 3;
    constexpr int kJobsPerThread = 200;
    Tally tally;
    std::latch allExecuted(kThreads * kJobsPerThread);
    tally.executions = &allExecuted;
    {
        JobQueue queue(4);
        std::vector<std::thread> submitters;
        for (int t = 0; t < kThreads; ++t) {
            submitters.emplace_back([&queue, &tally, t] {
                std::vector<SmartReference<CountingJob>> held;
                for (int i = 0; i < kJobsPerThread; ++i) {
                    const int id = t * kJobsPerThread + i;
                    switch (i % 3) {
                    case 0:
                        held.emplace_back(new CountingJob(tally, id));
                        EXPECT_TRUE(queue.submit(held.back()));
                        break;
                    case 1:
                        EXPECT_TRUE(queue.submit(SmartReference<Job>(new CountingJob(tally, id))));
                        break;
                    default:
                        EXPECT_TRUE(queue.submit(new CountingJob(tally, id)));
                        break;
                    }
                }
                for (auto& job : held) {
                    queue.wait(job);
                    EXPECT_EQ(job->mRuns, 1);
                    EXPECT_EQ(job->result, job->mId * 2);
                }
                held.clear();
            });
        }
        for (auto& s : submitters)
            s.join();
        // Fire-and-forget jobs may still be pending; destroying the queue now
        // would drop them.
        allExecuted.wait();
    }
    EXPECT_EQ(tally.executed.load(), kThreads * kJobsPerThread);
    EXPECT_EQ(tally.destroyed.load(), kThreads * kJobsPerThread);
    EXPECT_EQ(tally.destroyedOnWorker.load(), 0);
}

TEST(JobQueue, MainQueueRunsJobs)
{
    Tally tally;
    SmartReference<CountingJob> job(new CountingJob(tally, 3));
    ASSERT_TRUE(JobQueue::Main.submit(job));
    JobQueue::Main.wait(job);
    EXPECT_EQ(job->result, 6);
}

}  // namespace
}  // namespace qorv
