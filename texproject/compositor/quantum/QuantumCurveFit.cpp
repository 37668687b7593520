#include "texproject/compositor/quantum/QuantumCurveFit.h"

#include <algorithm>

namespace qorv {

namespace {

// Errors below this count as it, so that a near-perfect interval does not make every
// ratio huge.
constexpr float kQuantumFitErrorFloor = 0.1f;
constexpr float kQuantumFitMoveRatio = 1.25f;
constexpr float kQuantumFitDoubleStepRatio = 2.0f;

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

} // namespace qorv
