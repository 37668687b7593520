#include "texproject/compositor/quantum/QuantumCurveFit.h"

#include <algorithm>

namespace qorv {

namespace {

// Errors below this count as it, so that a near-perfect interval does not make every
// ratio huge.
constexpr float kQuantumFitErrorFloor = 0.1f;
constexpr float kQuantumFitMoveRatio = 1.25f;
constexpr float kQuantumFitDoubleStepRatio = 2.0f;
// The search stops once every bin is within one 8-bit step.
constexpr float kQuantumFitConvergedMax = 1.0f;
// Ten tried sets that gain less than a tenth over the first measure: not worth going on.
constexpr size_t kQuantumFitEarlyStopTries = 10;
constexpr float kQuantumFitEarlyStopGain = 0.9f;
constexpr size_t kQuantumFitTriedLimit = 250;
// Badness at or above this was never measured.
constexpr float kQuantumFitUnmeasured = 10000.0f;

} // namespace

bool adjustSampleValues(QuantumCompositor::KeySet& keySet, QCErrorData errorData)
{
    // Largest bin error of each interval: 0 below sample value 0, j from sample value
    // j - 1 up to sample value j, 6 from sample value 5 on.
    float intervalMax[7] = {};
    uint32_t j = 0;
    for (uint32_t v = 0; v < 256; ++v) {
        if (j <= 5 && v == keySet.sampleValues[j])
            ++j;
        intervalMax[j] = std::max(intervalMax[j], errorData.bins[v]);
    }

    const uint64_t oldKey = QuantumCompositor::KeySet::packSampleValues(keySet.sampleValues);
    uint8_t values[6];
    std::copy(keySet.sampleValues, keySet.sampleValues + 6, values);
    for (int i = 0; i < 6; ++i) {
        const float below = intervalMax[i], above = intervalMax[i + 1];
        const float ratio = std::max(below, above) / std::max(kQuantumFitErrorFloor, std::min(below, above));
        if (ratio <= kQuantumFitMoveRatio)
            continue;
        const int lo = i == 0 ? 0 : values[i - 1];
        const int hi = i == 5 ? 255 : values[i + 1];
        int x = values[i];
        const int step = ratio > kQuantumFitDoubleStepRatio && x - 2 > lo && x + 2 < hi ? 2 : 1;
        // Nothing wrong above at all: the boundary may jump half way down at once.
        if (above == 0.0f)
            x += (lo - x) / 2;
        if (below > above) {
            const int limit = i == 0 ? 0 : lo + step;
            if (limit < x)
                x -= step;
        } else if (above > below) {
            const int limit = i == 5 ? 255 : hi - step;
            if (limit > x)
                x += step;
        }
        values[i] = uint8_t(x);
    }

    const uint64_t newKey = QuantumCompositor::KeySet::packSampleValues(values);
    if (newKey == oldKey || keySet.triedSampleValues.count(newKey)) {
        keySet.converged = true;
        return false;
    }
    keySet.setSampleValues(values);
    keySet.triedSampleValues[oldKey] = errorData.badness();
    return true;
}

namespace {

// The best set tried (the first in key order on ties) becomes the key set's.
void quantumFitTakeBest(QuantumCompositor::KeySet& keySet)
{
    keySet.converged = true;
    uint64_t bestKey = 0;
    float best = kQuantumFitUnmeasured;
    for (const auto& [key, tried] : keySet.triedSampleValues) {
        if (tried < best) {
            best = tried;
            bestKey = key;
        }
    }
    if (best < kQuantumFitUnmeasured) {
        uint8_t values[6];
        for (uint32_t i = 0; i < 6; ++i)
            values[i] = uint8_t(bestKey >> (8 * i));
        keySet.setSampleValues(values);
    }
    keySet.bestBadness = best;
}

} // namespace

void searchSampleValues(QuantumCompositor::KeySet& keySet, const std::function<QCErrorData()>& measure,
                        uint32_t stepLimit)
{
    for (uint32_t step = 0; step < stepLimit && !keySet.converged; ++step) {
        if (!keySet.errorData.measured()) {
            keySet.errorData = measure();
            if (keySet.initialBadness == -1.0f)
                keySet.initialBadness = keySet.errorData.badness();
        }
        const float badness = keySet.errorData.badness();
        keySet.bestBadness = std::min(keySet.bestBadness, badness);
        if (keySet.errorData.max < kQuantumFitConvergedMax) {
            keySet.converged = true;
            keySet.triedSampleValues[QuantumCompositor::KeySet::packSampleValues(keySet.sampleValues)] = badness;
        }
        if (keySet.triedSampleValues.size() > kQuantumFitEarlyStopTries &&
            keySet.bestBadness > kQuantumFitEarlyStopGain * keySet.initialBadness) {
            keySet.converged = true;
            return;
        }
        adjustSampleValues(keySet, keySet.errorData);
        if (keySet.converged || keySet.triedSampleValues.size() > kQuantumFitTriedLimit) {
            quantumFitTakeBest(keySet);
            return;
        }
    }
    // Out of steps: the set the last move made was never measured, so the best one
    // measured stays rather than it.
    if (!keySet.converged)
        quantumFitTakeBest(keySet);
}

} // namespace qorv
