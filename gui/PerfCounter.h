#pragma once

// One figure of the performance window: samples summed over a window of frames whose
// length the user sets, the average published when the window closes.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace qorv {

struct PerfCounter {
    double sum = 0.0;
    double average = 0.0;
    int32_t count = 0;

    // Adds a sample above 0 (others are ignored; a frame without a GPU measurement is
    // not a fast frame). When the window of `interval` samples is full the average is
    // published (times `scale`: 1000 for seconds shown as milliseconds), the window
    // restarts and the result is true. An interval of 0 or less counts as 1.
    bool add(double sample, int32_t interval, double scale);
    void clear() { *this = PerfCounter(); }

    // "Frame: 16.67 ms", with a tare above 0 "Frame: 16.67 ms (+0.50 ms)".
    static std::string timeText(const char* name, double averageMs, float tareMs);
    // "VP Quality: 0.75".
    static std::string valueText(const char* name, double average);
};

}  // namespace qorv
