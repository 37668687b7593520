#pragma once

// A unit of background work. Subclasses override execute() and keep their inputs
// and results in their own fields; a JobQueue runs execute() on one of its worker
// threads and the submitter picks the results up after waiting for the job.
//
// Threads: prepare(), waitForCompletion() and hint() belong to the thread that
// submits and waits for the job (normally the main thread); execute() runs on a
// worker; signalCompletion() is called by the worker with its queue's mutex held.
// A job has at most one waiter at a time.

#include "core/SmartReference.h"

namespace qorv {

class Job : public SmartReferenceObject {
public:
    Job() = default;
    ~Job() override;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The work. Runs on a worker thread with no queue lock held.
    virtual void execute() {}

    // Gives the job a fresh completion event. Returns false, changing nothing, when
    // it already has one: the job is pending, running, or finished and not yet
    // waited for, and so cannot be accepted a second time.
    bool prepare();

    // Marks the job done and wakes its waiter. Does nothing without an event.
    void signalCompletion();

    // Blocks until the job is done, then drops the event so the job can be
    // submitted again. Returns at once when the job has no event.
    void waitForCompletion();

    // Never blocks: true when the job has no event or has finished. A true result
    // also makes the job's results visible to the calling thread.
    bool hint() const;

private:
    struct CompletionEvent;

    CompletionEvent* mEvent = nullptr;
};

}  // namespace qorv
