#pragma once

// Helpers shared by the animation tests: stepping the application clock by hand and
// reading what a step of the test wrote to the log.

#include "core/Log.h"
#include "core/Timer.h"

#include <string>

namespace qorv {

// The clock's friend: ticks at given wall times so that playback advances by exact steps.
class AppClockTest {
public:
    static void reset() { AppClock::reset(); }
    static void tickAt(double current, float maxStep) { AppClock::tickAt(current, maxStep); }
};

// Collects the log lines written between its construction and text().
class AnimLogWatch {
public:
    AnimLogWatch() : mStart(Log::getBufferLength(false)) {}
    std::string text() const
    {
        std::string all;
        Log::getBuffer(all, false);
        return all.size() > mStart ? all.substr(mStart) : std::string();
    }

private:
    uint32_t mStart;
};

}  // namespace qorv
