// Cost of handing work to the job queue: one submit and the wait for that job
// (the round trip a caller pays for an empty job), and a batch of jobs spread
// over the workers and waited for in order.

#include "core/JobQueue.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct EmptyJob : qorv::Job {
    void execute() override {}
};

void BM_JobSubmitWait(benchmark::State& state)
{
    qorv::JobQueue queue(static_cast<uint32_t>(state.range(0)));
    qorv::SmartReference<EmptyJob> job(new EmptyJob);
    for (auto _ : state) {
        queue.submit(job);
        queue.wait(job);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobSubmitWait)->Arg(1)->Arg(4)->UseRealTime();

void BM_JobBatchSubmitWait(benchmark::State& state)
{
    qorv::JobQueue queue(qorv::JobQueue::hardwareThreads());
    std::vector<qorv::SmartReference<EmptyJob>> jobs;
    for (int64_t i = 0; i < state.range(0); ++i)
        jobs.emplace_back(new EmptyJob);
    for (auto _ : state) {
        for (auto& job : jobs)
            queue.submit(job);
        for (auto& job : jobs)
            queue.wait(job);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JobBatchSubmitWait)->Arg(16)->Arg(256)->UseRealTime();

}  // namespace
