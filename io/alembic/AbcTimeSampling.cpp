/*
 * Turns sample indices into times and times back into samples. set checks all its input before
 * storing any of it, so a refusal changes nothing. bracket bisects over sampleTime, which lets all
 * kinds of sampling share one search, and nearIndex picks the closer of the two samples it finds.
 */
#include "io/alembic/AbcTimeSampling.h"

#include <cmath>

namespace qorv::abc {

bool TimeSampling::set(double timePerCycle, std::vector<double> times, uint32_t maxSample) {
    const bool acyclic = timePerCycle == kAcyclic;
    if (!acyclic && !(std::isfinite(timePerCycle) && timePerCycle > 0.0))
        return false;
    if (times.empty())
        return false;
    for (double t : times)
        if (!std::isfinite(t))
            return false;
    mTimePerCycle = timePerCycle;
    mTimes = std::move(times);
    mMaxSample = maxSample;
    return true;
}

double TimeSampling::sampleTime(uint32_t index) const {
    const size_t n = mTimes.size();
    if (isAcyclic())
        return mTimes[index < n ? index : n - 1];
    // Uniform sampling is the case n = 1. With times {0.0, 0.25} and a cycle of 1.0, index 3 falls
    // in cycle 1, slot 1: 0.25 + 1.0 = 1.25.
    const uint64_t cycle = index / n;
    return mTimes[index % n] + double(cycle) * mTimePerCycle;
}

void TimeSampling::bracket(double time, uint32_t numSamples, uint32_t& before, uint32_t& after) const {
    before = after = 0;
    // Negated so that NaN, which compares false with everything, also ends here and gives 0 for
    // both.
    if (numSamples == 0 || !(time > sampleTime(0)))
        return;
    const uint32_t last = numSamples - 1;
    if (time >= sampleTime(last)) {
        before = after = last;
        return;
    }
    // Largest index with a time at or before the time, by bisection: times increase.
    uint32_t lo = 0, hi = last;
    // At each step the time at lo is at or before the time sought and the time at hi is after it.
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (sampleTime(mid) <= time)
            lo = mid;
        else
            hi = mid;
    }
    before = lo;
    after = sampleTime(lo) == time ? lo : hi;
}

uint32_t TimeSampling::nearIndex(double time, uint32_t numSamples) const {
    uint32_t before = 0, after = 0;
    bracket(time, numSamples, before, after);
    if (before == after)
        return before;
    return time - sampleTime(before) <= sampleTime(after) - time ? before : after;
}

}  // namespace qorv::abc
