#pragma once

// A fixed pool of worker threads that run submitted jobs in submission order.
//
// Ownership and threads. Job reference counts are not atomic, so the queue
// changes a job's count only with its mutex held, and callers must do likewise
// with the handles they own: take references before submit() and release them
// after wait() has returned for that job, on the submitting thread. The queue
// keeps every finished job until the next wait() on it; that wait releases them
// on the waiting thread with the queue's mutex held, so a job's destructor never
// runs on a worker and must not call into the queue that ran it.
//
// Lock order: the queue's mutex may be held while a job's completion mutex is
// taken, never the reverse.

#include "core/Job.h"
#include "core/SmartReference.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace qorv {

class JobQueue {
public:
    // Shared by most background work; runs hardwareThreads() workers from static
    // initialisation until the process exits.
    static JobQueue Main;

    // The hardware thread count, or 4 when the system does not report one.
    static uint32_t hardwareThreads();

    // Starts `threads` workers at once; 0 is taken as 1. Failing to start a thread
    // ends the program.
    explicit JobQueue(uint32_t threads);
    // Stops the workers, letting running jobs finish; jobs still pending are
    // released without running, and so is every finished job not yet released.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Queues the job behind those already pending. Returns false for null, and for
    // a job already in flight (pending, running, or finished and not yet waited
    // for), which is left as it was. Keep your own reference across the call: a
    // declined job that nobody references is destroyed.
    bool submit(Job* job);
    bool submit(Job& job) { return submit(&job); }
    template <class T>
        requires std::is_convertible_v<T*, Job*>
    bool submit(const SmartReference<T>& job)
    {
        return submit(static_cast<Job*>(job.get()));
    }
    // A handle given away: the queue takes it over (it is null afterwards), so no
    // count changes outside the queue's mutex when a temporary is passed.
    template <class T>
        requires std::is_convertible_v<T*, Job*>
    bool submit(SmartReference<T>&& job)
    {
        SmartReference<Job> taken(std::move(job));
        return submitTaken(taken);
    }

    // Blocks until the job has finished (at once for null, or for a job that is not
    // in flight), then releases every finished job the queue still holds, whoever
    // submitted it. Afterwards the job may be submitted again.
    void wait(Job* job);

    uint32_t threadCount() const;

    struct Impl;  // defined in core/JobQueueImpl.h

private:
    friend struct JobQueueProbe;  // lets the unit test see the shutdown order

    bool submitTaken(SmartReference<Job>& job);

    Impl* mImpl;
};

}  // namespace qorv
