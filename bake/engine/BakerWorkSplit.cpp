/*
 * Divides bake work by integer arithmetic alone, keeping no state between calls. Costs and ray
 * shares use the same clamped ray and iteration counts, so a dispatch's price matches the rays it
 * traces; a cost can then be passed to planTiles(), and tileRect() turns the plan into pixels.
 */
#include "bake/engine/BakerWorkSplit.h"

#include <algorithm>

namespace qorv {

static constexpr uint32_t kBakerMaxHemisphereRays = 4096;
static constexpr uint32_t kBakerHemisphereMinIterations = 16;

BakerTilePlan BakerWorkSplit::planTiles(int64_t cost, bool runAtOnce) {
    const int64_t limit = runAtOnce ? 16 : 1;
    BakerTilePlan plan;
    plan.tileCost = cost;
    while (plan.tileCost > limit) {
        plan.tilesPerAxis = (plan.tilesPerAxis + 2) & ~1u;
        // Divides the original cost, rounding down: 100 units at limit 1 go through 25, 6 and 2 to
        // 1 at 8 tiles an axis.
        plan.tileCost = std::max<int64_t>(1, cost / ((int64_t)plan.tilesPerAxis * plan.tilesPerAxis));
    }
    return plan;
}

BakerTileRect BakerWorkSplit::tileRect(uint32_t n, uint32_t tilesPerAxis, uint32_t width, uint32_t height) {
    const uint64_t e = std::max(1u, tilesPerAxis);
    const uint64_t col = n % e, row = n / e;
    BakerTileRect rect;
    // Neighbours compute their shared edge alike, so tiles leave no gap or overlap: width 10 in 4
    // gives 0, 2, 5, 7, 10.
    rect.x0 = (uint32_t)(col * width / e);
    rect.y0 = (uint32_t)(row * height / e);
    rect.x1 = (uint32_t)((col + 1) * width / e);
    rect.y1 = (uint32_t)((row + 1) * height / e);
    return rect;
}

int64_t BakerWorkSplit::hemisphereCost(uint32_t costPerMap, uint32_t sampleStep, uint32_t rayCount, uint32_t samples) {
    const int64_t rays = std::clamp(rayCount, 1u, kBakerMaxHemisphereRays);
    const int64_t iterations = std::max(kBakerHemisphereMinIterations, samples);
    return std::max<int64_t>(1, (int64_t)costPerMap * sampleStep * rays / (8 * iterations));
}

BakerRayRange BakerWorkSplit::hemisphereRays(uint32_t rayCount, uint32_t samples, uint32_t sampleIndex,
                                             uint32_t sampleStep) {
    const uint64_t rays = std::clamp(rayCount, 1u, kBakerMaxHemisphereRays);
    const uint64_t iterations = std::max(kBakerHemisphereMinIterations, samples);
    const uint64_t step = std::max(1u, sampleStep);
    BakerRayRange range;
    range.first = (uint32_t)(rays * sampleIndex / iterations);
    const uint64_t end = rays * (step + sampleIndex) / iterations;
    // With 100 rays, 16 iterations and step 1, index 3 gets rays 18 to 24. An empty share still
    // traces one ray.
    range.count = (uint32_t)std::max<uint64_t>(1, (end > range.first ? end - range.first : 0) / step);
    return range;
}

std::vector<uint32_t> BakerWorkSplit::jumpFloodSteps(int32_t padding) {
    uint32_t h = 1, k = 0;
    for (;;) {
        ++k;
        if ((int64_t)2 * h >= padding)
            break;
        h *= 2;
    }
    // Padding 8 stops at h = 4 with three steps, so a fourth is added: 4, 2, 1, 1.
    if (k & 1)
        ++k;
    std::vector<uint32_t> steps;
    for (; k > 0; --k) {
        steps.push_back(h);
        h = std::max(1u, h / 2);
    }
    return steps;
}

}  // namespace qorv
