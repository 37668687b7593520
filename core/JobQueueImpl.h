#pragma once

// Private state of a JobQueue. Only JobQueue.cpp and the queue's unit test
// include this header.

#include "core/JobQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qorv {

struct JobQueue::Impl {
    uint32_t threadCount = 1;
    std::vector<std::thread> threads;
    bool stop = false;
    // Guards stop, pending and completed, and every change of a job's reference
    // count that the queue makes.
    std::mutex mutex;
    // Signalled once per submitted job, and for everyone at shutdown.
    std::condition_variable condition;
    // Accepted jobs not yet taken by a worker, oldest first.
    std::deque<SmartReference<Job>> pending;
    // Finished jobs that no wait() has released yet.
    std::deque<SmartReference<Job>> completed;
};

}  // namespace qorv
