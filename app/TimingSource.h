#pragma once

// The clocks and GPU timer queries that the frame timer and the profiler read.
//
// TimingSource::device() reads the machine's monotonic clock and the device layer: one
// rux::Query per measured piece of work, begun and ended on the device's query stack.
// Tests hand a scripted source to a FrameTimer or Profiler instead, so that clock
// readings, result arrival and the query stack's limits are under their control.
//
// Main thread only, like the device layer.

#include <cstdint>

namespace rux {
class Query;
}

namespace qorv {

class TimingSource {
public:
    virtual ~TimingSource() = default;

    // Monotonic nanoseconds (the rate is Timer::sTicksPerSecond).
    virtual uint64_t ticks() = 0;
    // Monotonic microseconds, for section times.
    virtual int64_t microseconds() = 0;

    // True when GPU timestamp queries can be made now (the device is up and has them).
    virtual bool gpuTiming() = 0;

    // A new elapsed-time query; null when the device refuses one (reported there).
    virtual rux::Query* createQuery() = 0;
    // Destroys a query made by createQuery; a running one is taken off the query stack
    // first. Null is ignored.
    virtual void destroyQuery(rux::Query* query) = 0;
    // Pushes the query on the device's query stack and begins it. False when the stack
    // refused it (full): the query was not begun and nothing was pushed, so the caller
    // must not end it.
    virtual bool startQuery(rux::Query* query) = 0;
    // Pops the innermost query of the stack and ends it.
    virtual void endQuery() = 0;
    // True when the ended query's result can be read without waiting.
    virtual bool resultIsReady(rux::Query* query) = 0;
    // The ended query's GPU time in seconds. Waits for the GPU when the result is not
    // ready, so frame code asks resultIsReady first.
    virtual double resultSeconds(rux::Query* query) = 0;
    // Blocks until the ended query's result exists (submitting recorded work first).
    virtual void waitForResult(rux::Query* query) = 0;

    // Named groups in captures of the GPU command stream.
    virtual void pushDebugGroup(const char* name) = 0;
    virtual void popDebugGroup() = 0;

    // The machine's clock and the device layer. Lives until the process ends, so
    // timers held in statics may release their queries into it at any time.
    static TimingSource& device();
};

}  // namespace qorv
