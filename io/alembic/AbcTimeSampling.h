#pragma once

// When the samples of a property were taken. Uniform: one time per cycle; cyclic:
// several times repeating every timePerCycle seconds; acyclic: an explicit list, marked
// by a timePerCycle of kAcyclic. Sample times are increasing.

#include <cstdint>
#include <vector>

namespace qorv::abc {

class TimeSampling {
public:
    // The marker the format stores as time-per-cycle for acyclic samplings.
    static constexpr double kAcyclic = 1.7976931348623157e308 / 32.0;

    TimeSampling() = default;
    // False (this object unchanged) when timePerCycle is neither finite and above 0
    // nor the acyclic mark, times is empty, or a time is not finite.
    bool set(double timePerCycle, std::vector<double> times, uint32_t maxSample);

    bool isAcyclic() const { return mTimePerCycle == kAcyclic; }
    double timePerCycle() const { return mTimePerCycle; }
    const std::vector<double>& times() const { return mTimes; }
    // The largest sample count of a property using this sampling, as the file says.
    uint32_t maxSample() const { return mMaxSample; }

    // The time of sample index. An acyclic sampling past its list gives its last time.
    double sampleTime(uint32_t index) const;
    // Sample of the numSamples whose time is nearest to time; a tie goes to the earlier
    // sample, a time before the first sample to 0, past the last to numSamples - 1.
    uint32_t nearIndex(double time, uint32_t numSamples) const;
    // The samples at or before and at or after a time (equal on a sample or outside).
    void bracket(double time, uint32_t numSamples, uint32_t& before, uint32_t& after) const;

private:
    double mTimePerCycle = 1.0;
    std::vector<double> mTimes{0.0};
    uint32_t mMaxSample = 0;
};

}  // namespace qorv::abc
