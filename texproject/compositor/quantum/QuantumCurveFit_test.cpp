// The sample-value search of the curve fitting: boundaries move into the interval with
// the larger error, by one or two levels, never crossing a neighbour or 0..255, and
// the search converges when nothing moves or the set was tried already.
#include "texproject/compositor/quantum/QuantumCurveFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// A response with a kink at level 128: the error of the interval holding it grows
// with how far its ends lie from the kink; every other interval is exact.
QCErrorData quantumFitKinkError(const QuantumCompositor::KeySet& keySet)
{
    QCErrorData data;
    const uint8_t* s = keySet.sampleValues;
    float sum = 0.0f;
    for (uint32_t i = 0; i + 1 < 6; ++i) {
        if (s[i] > 128 || s[i + 1] < 128)
            continue;
        const float error = float(128 - s[i]) * float(s[i + 1] - 128) / float(std::max(1, s[i + 1] - s[i])) * 0.5f;
        for (uint32_t v = s[i]; v <= s[i + 1]; ++v) {
            data.bins[v] = error;
            sum += error * error;
        }
        data.max = error;
    }
    data.max = std::max(data.max, 0.0f);
    data.rms = std::sqrt(sum / 256.0f);
    return data;
}

TEST(QuantumCurveFit, SearchEndsByErrorStallOrLimit)
{
    // The search moves a boundary onto the kink and stops once every bin is within
    // one step; the values it keeps are the best it measured.
    {
        QuantumCompositor::KeySet keySet;
        uint32_t measures = 0;
        searchSampleValues(keySet, [&] {
            ++measures;
            return quantumFitKinkError(keySet);
        });
        EXPECT_TRUE(keySet.converged);
        EXPECT_LT(quantumFitKinkError(keySet).max, 1.0f);
        EXPECT_LT(keySet.bestBadness, keySet.initialBadness);
        EXPECT_FLOAT_EQ(keySet.bestBadness, quantumFitKinkError(keySet).badness());
        EXPECT_EQ(measures, keySet.triedSampleValues.size()) << "each set is measured once";
        EXPECT_LE(measures, 250u);
    }
    // Out of steps before it converges: the set the last move made was never
    // measured, so the best measured set stays.
    {
        QuantumCompositor::KeySet keySet;
        uint32_t measures = 0;
        searchSampleValues(
            keySet,
            [&] {
                ++measures;
                return quantumFitKinkError(keySet);
            },
            5);
        EXPECT_EQ(measures, 5u);
        EXPECT_TRUE(keySet.converged);
        const auto best = std::min_element(keySet.triedSampleValues.begin(), keySet.triedSampleValues.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_NE(best, keySet.triedSampleValues.end());
        EXPECT_EQ(QuantumCompositor::KeySet::packSampleValues(keySet.sampleValues), best->first);
        EXPECT_FLOAT_EQ(keySet.bestBadness, best->second);
        EXPECT_LT(keySet.bestBadness, keySet.initialBadness);
    }
    // Already exact: one measure, the defaults stay.
    {
        QuantumCompositor::KeySet keySet;
        searchSampleValues(keySet, [] {
            QCErrorData exact;
            exact.rms = exact.max = 0.0f;
            return exact;
        });
        EXPECT_TRUE(keySet.converged);
        EXPECT_EQ(keySet.sampleValues[2], 102);
        EXPECT_FLOAT_EQ(keySet.bestBadness, 0.0f);
        EXPECT_EQ(keySet.triedSampleValues.size(), 1u);
    }
    // An error no move helps: after ten tried sets without a tenth gained, the search
    // stops where it stands.
    {
        QuantumCompositor::KeySet keySet;
        uint32_t measures = 0;
        searchSampleValues(keySet, [&] {
            ++measures;
            QCErrorData flat;
            for (uint32_t v = 0; v < 256; ++v)
                flat.bins[v] = v < 128 ? 9.0f : 3.0f;
            flat.rms = 5.0f;
            flat.max = 9.0f;
            return flat;
        });
        EXPECT_TRUE(keySet.converged);
        EXPECT_EQ(measures, 12u) << "the twelfth measure finds eleven sets tried";
        EXPECT_EQ(keySet.triedSampleValues.size(), 11u);
        EXPECT_FLOAT_EQ(keySet.bestBadness, 12.0f);
    }
    // Nothing measurable (no reference): badness -2 counts as exact at once.
    {
        QuantumCompositor::KeySet keySet;
        searchSampleValues(keySet, [] { return QCErrorData(); });
        EXPECT_TRUE(keySet.converged);
        EXPECT_EQ(keySet.sampleValues[1], 51);
    }
}

} // namespace
} // namespace qorv
