/*
 * Checks index-to-time conversion, the search from a time back to samples, and the input that set
 * refuses, on samplings small enough to work out by hand.
 */
#include "io/alembic/AbcTimeSampling.h"

#include <gtest/gtest.h>

#include <limits>

namespace qorv::abc {
namespace {

TEST(AbcTimeSampling, SampleTimesOfEachKind) {
    TimeSampling uniform;
    ASSERT_TRUE(uniform.set(0.25, {1.0}, 9));
    TimeSampling cyclic;
    ASSERT_TRUE(cyclic.set(1.0, {0.0, 0.25}, 6));
    TimeSampling acyclic;
    ASSERT_TRUE(acyclic.set(TimeSampling::kAcyclic, {0.0, 1.0, 5.0}, 3));
    EXPECT_TRUE(acyclic.isAcyclic());
    // Uniform index 4 is 1.0 + 4 * 0.25 = 2.0. Cyclic index 4 opens the third cycle, 0.0 + 2 *
    // 1.0. Acyclic index 10 lies past the list and gives its last time, 5.0.
    const struct { const TimeSampling* s; uint32_t index; double time; } cases[] = {
        {&uniform, 0, 1.0}, {&uniform, 4, 2.0}, {&cyclic, 1, 0.25}, {&cyclic, 3, 1.25}, {&cyclic, 4, 2.0},
        {&acyclic, 2, 5.0}, {&acyclic, 10, 5.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.s->sampleTime(c.index), c.time) << c.index;
}

// Nearest sample: ties go to the earlier one; outside the samples, the end nearest.
TEST(AbcTimeSampling, NearestAndBracketingSamples) {
    TimeSampling uniform;
    ASSERT_TRUE(uniform.set(0.25, {0.0}, 9));
    TimeSampling acyclic;
    ASSERT_TRUE(acyclic.set(TimeSampling::kAcyclic, {0.0, 1.0, 5.0}, 3));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The time 0.625 is halfway between samples 2 (0.5) and 3 (0.75), and 3.0 halfway between the
    // acyclic times 1.0 and 5.0. These values are exact in binary, so the ties are true ties and
    // not rounding luck.
    const struct {
        const char* name;
        const TimeSampling* s;
        uint32_t count;
        double time;
        uint32_t nearest, before, after;
    } cases[] = {
        {"on a sample", &uniform, 9, 0.5, 2, 2, 2},
        {"tie", &uniform, 9, 0.625, 2, 2, 3},
        {"nearer the later", &uniform, 9, 0.7, 3, 2, 3},
        {"before the first", &uniform, 9, -3.0, 0, 0, 0},
        {"past the last", &uniform, 9, 12.0, 8, 8, 8},
        {"NaN", &uniform, 9, nan, 0, 0, 0},
        {"no samples", &uniform, 0, 1.0, 0, 0, 0},
        {"acyclic tie", &acyclic, 3, 3.0, 1, 1, 2},
        {"acyclic later", &acyclic, 3, 3.1, 2, 1, 2},
    };
    for (const auto& c : cases) {
        // No case expects 99, so bracket has to write both outputs, even with no samples.
        uint32_t before = 99, after = 99;
        c.s->bracket(c.time, c.count, before, after);
        EXPECT_EQ(c.s->nearIndex(c.time, c.count), c.nearest) << c.name;
        EXPECT_EQ(before, c.before) << c.name;
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST(AbcTimeSampling, RefusesTimesThatCannotOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row breaks one rule: a cycle time that is zero, negative or not finite, an empty list,
    // or a time that is not finite, even after a good one.
    const struct { double perCycle; std::vector<double> times; } cases[] = {
        {0.0, {0.0}}, {-1.0, {0.0}}, {nan, {0.0}}, {inf, {0.0}}, {1.0, {}}, {1.0, {nan}}, {1.0, {0.0, inf}},
    };
    for (const auto& c : cases) {
        TimeSampling s;
        EXPECT_FALSE(s.set(c.perCycle, c.times, 1)) << c.perCycle;
        // The default is 1.0, so the first four rows show that a refused cycle time was not
        // stored.
        EXPECT_DOUBLE_EQ(s.timePerCycle(), 1.0);
    }
}

}  // namespace
}  // namespace qorv::abc
