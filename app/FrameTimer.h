#pragma once

// How long one piece of per-tick work takes. Every UI frame owns one that brackets the
// drawing of its GUI, and the viewports share one around their rendering.
//
// CPU time only for now: GPU time (timestamp queries read one frame late) joins when the
// device layer offers timer queries; reportsGPUTime says false until then, and
// gpuSeconds stays 0.
//
// Main thread only.

#include <cstdint>

namespace qorv {

class FrameTimer {
public:
    void beginFrame();
    // cpuSeconds = time since beginFrame; no effect outside a frame.
    void endFrame();
    // Both times 0: a frame whose render was skipped reports nothing.
    void clear();
    void reset();

    static bool reportsGPUTime() { return false; }

    double getCPUSeconds() const { return cpuSeconds; }
    double getGPUSeconds() const { return gpuSeconds; }

    uint64_t startTicks = 0;  // timer ticks at beginFrame; 0 outside a frame
    double cpuSeconds = 0.0;
    double gpuSeconds = 0.0;
};

}  // namespace qorv
