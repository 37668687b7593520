#pragma once

// How long one piece of per-tick work takes, on the CPU and, where the device has
// timestamp queries, on the GPU. Every UI frame owns one that brackets the drawing of
// its GUI, and the viewports share one around their rendering.
//
// No frame waits for the GPU: a frame's query is only read once a later frame has
// ended and the device reports the result ready, so gpuSeconds lags cpuSeconds by at
// least one frame, at most one result is read per frame, and the query objects are
// recycled.
//
// Main thread only.

#include <cstdint>

#include "core/Array.h"

namespace rux {
class Query;
}

namespace qorv {

class TimingSource;

class FrameTimer {
public:
    // Measures with the machine's clock and the device layer.
    FrameTimer();
    // Measures with the given source, which must outlive the timer.
    explicit FrameTimer(TimingSource& source);
    // Destroys every query the timer holds.
    ~FrameTimer();

    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // Starts a frame: the CPU start, and the GPU query on the device's query stack
    // when GPU timing is available and the stack has room. A second call before
    // endFrame only restarts the CPU time.
    void beginFrame();
    // cpuSeconds = time since beginFrame; ends the GPU query and reads the oldest
    // pending result once it is ready. Does nothing outside a frame.
    void endFrame();
    // Both times 0, so a frame that is not drawn reports nothing.
    void clear();
    // Destroys every query and sets both times to 0.
    void reset();

    // The device supports GPU timing.
    static bool reportsGPUTime();

    double getCPUSeconds() const { return cpuSeconds; }
    double getGPUSeconds() const { return gpuSeconds; }

    // The GPU query of the frame being measured, or the recycled one waiting for the
    // next frame; null when there is none.
    rux::Query* query = nullptr;
    // Timer ticks at beginFrame; 0 outside a frame.
    uint64_t startTicks = 0;
    // Ended GPU queries whose results were not read yet, oldest first.
    Array<rux::Query*> pendingQueries;
    // CPU time of the last measured frame.
    double cpuSeconds = 0.0;
    // GPU time of the oldest frame whose result arrived.
    double gpuSeconds = 0.0;

private:
    void destroyQueries();

    TimingSource* mSource;
    bool mInFrame = false;
    bool mQueryRunning = false;  // `query` was pushed on the device's query stack
};

}  // namespace qorv
