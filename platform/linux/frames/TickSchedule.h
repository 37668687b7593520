#pragma once

// When the repeating update timer fires. Ticks fall on a fixed grid of the period from
// the start; a tick that ran long makes the timer skip the grid points it missed
// instead of firing them back to back, so ticks never burst, and since the loop runs
// one tick at a time they never overlap.
//
// Times are seconds on any monotonic clock. Pure: no clock of its own.

namespace qorv::platform {

class TickSchedule {
public:
    explicit TickSchedule(double period) : mPeriod(period) {}

    // The first tick falls one period after start.
    void start(double now) { mNext = now + mPeriod; }
    bool due(double now) const { return now >= mNext; }
    // Seconds until the next tick (0 when due).
    double waitTime(double now) const { return now >= mNext ? 0.0 : mNext - now; }
    // A tick ran at now: the next one is the first grid point after now.
    void fired(double now);

    double period() const { return mPeriod; }
    double next() const { return mNext; }

private:
    double mPeriod;
    double mNext = 0.0;
};

}  // namespace qorv::platform
