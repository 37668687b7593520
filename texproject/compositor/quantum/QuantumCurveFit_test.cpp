// The sample-value search of the curve fitting: boundaries move into the interval with
// the larger error, by one or two levels, never crossing a neighbour or 0..255, and
// the search converges when nothing moves or the set was tried already.
#include "texproject/compositor/quantum/QuantumCurveFit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qorv {
namespace {

struct QuantumFitErrorRange {
    uint32_t first, last;
    float error;
};

QCErrorData quantumFitErrorData(const std::vector<QuantumFitErrorRange>& ranges)
{
    QCErrorData data;
    for (const QuantumFitErrorRange& range : ranges)
        for (uint32_t v = range.first; v <= range.last; ++v)
            data.bins[v] = range.error;
    data.rms = 1.0f;
    data.max = 3.0f;  // badness 3
    return data;
}

TEST(QuantumCurveFit, SampleValuesMoveTowardsTheLargerError)
{
    using Values = std::array<uint8_t, 6>;
    struct Case {
        const char* name;
        Values start;
        std::vector<QuantumFitErrorRange> errors;
        Values expected;
    };
    const Case cases[] = {
        // Sample 0 steps up by one (no room for two); sample 1 jumps half way down to
        // it (nothing wrong above) and then two more.
        {"error below sample 1", {0, 51, 102, 153, 204, 255}, {{10, 40, 3.0f}}, {1, 24, 102, 153, 204, 255}},
        // Packed at the bottom: no double step, only the last one moves, by one.
        {"smallest values", {0, 1, 2, 3, 4, 5}, {{100, 200, 2.0f}}, {0, 1, 2, 3, 4, 6}},
        // Sample 4 takes two steps up; sample 5 is at 255 and cannot pass it.
        {"top", {0, 51, 102, 153, 204, 255}, {{204, 254, 1.0f}, {255, 255, 5.0f}}, {0, 51, 102, 153, 206, 255}},
        // Below sample 0: half way to 0, then two down, never below 0.
        {"bottom", {10, 51, 102, 153, 204, 255}, {{0, 9, 4.0f}}, {3, 51, 102, 153, 204, 255}},
        {"bottom again", {3, 51, 102, 153, 204, 255}, {{0, 2, 4.0f}}, {0, 51, 102, 153, 204, 255}},
        // Errors within a factor of 1.25 of each other: no move.
        {"even", {10, 51, 102, 153, 204, 250}, {{0, 255, 2.0f}}, {10, 51, 102, 153, 204, 250}},
        // At 0 the first interval is empty, so any error above it moves sample 0 up.
        {"even from 0", {0, 51, 102, 153, 204, 255}, {{0, 255, 2.0f}}, {1, 51, 102, 153, 204, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuantumCompositor::KeySet keySet;
        keySet.setSampleValues(c.start.data());
        const QCErrorData data = quantumFitErrorData(c.errors);
        const bool moved = adjustSampleValues(keySet, data);
        const Values got = {keySet.sampleValues[0], keySet.sampleValues[1], keySet.sampleValues[2],
                            keySet.sampleValues[3], keySet.sampleValues[4], keySet.sampleValues[5]};
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(moved, c.expected != c.start);
        EXPECT_EQ(keySet.converged, !moved);
        if (moved) {
            ASSERT_EQ(keySet.triedSampleValues.size(), 1u);
            EXPECT_EQ(keySet.triedSampleValues.begin()->first,
                      QuantumCompositor::KeySet::packSampleValues(c.start.data()));
            EXPECT_FLOAT_EQ(keySet.triedSampleValues.begin()->second, 3.0f);
            EXPECT_FALSE(keySet.errorData.measured()) << "the new set is measured anew";
        } else {
            EXPECT_TRUE(keySet.triedSampleValues.empty());
        }
    }
}

TEST(QuantumCurveFit, NoErrorOrATriedSetConverges)
{
    QuantumCompositor::KeySet quiet;
    EXPECT_FALSE(adjustSampleValues(quiet, QCErrorData()));
    EXPECT_TRUE(quiet.converged);
    EXPECT_TRUE(quiet.triedSampleValues.empty());

    QuantumCompositor::KeySet repeated;
    const uint8_t next[6] = {1, 24, 102, 153, 204, 255};
    repeated.triedSampleValues[QuantumCompositor::KeySet::packSampleValues(next)] = 2.0f;
    EXPECT_FALSE(adjustSampleValues(repeated, quantumFitErrorData({{10, 40, 3.0f}})));
    EXPECT_TRUE(repeated.converged);
    EXPECT_EQ(repeated.sampleValues[1], 51) << "keeps its values";
    EXPECT_EQ(repeated.triedSampleValues.size(), 1u);
}

} // namespace
} // namespace qorv
