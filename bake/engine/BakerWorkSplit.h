#pragma once

// How the ray-tracing passes split their work: the screen tiles of one dispatch and
// the hemisphere rays each sample iteration traces. Pure arithmetic on the budget
// units of the bake state (one unit: one full-size draw of the map).

#include <cstdint>
#include <vector>

namespace qorv {

struct BakerTilePlan {
    uint32_t tilesPerAxis = 1;  // the map is split into tilesPerAxis^2 tiles
    int64_t tileCost = 1;       // budget units each tile takes
};

struct BakerTileRect {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1) in pixels
};

struct BakerRayRange {
    uint32_t first = 0;
    uint32_t count = 1;
};

struct BakerWorkSplit {
    // Tiles for a dispatch of `cost` units: 1 tile while the cost is within the limit
    // (16 units for a modal bake, 1 interactively), else the next even tile count per
    // axis whose tiles cost max(1, cost / tiles^2) within the limit.
    static BakerTilePlan planTiles(int64_t cost, bool runAtOnce);
    // Tile n of tilesPerAxis^2, row by row.
    static BakerTileRect tileRect(uint32_t n, uint32_t tilesPerAxis, uint32_t width, uint32_t height);
    // Units of one hemisphere dispatch: costPerMap * sampleStep * rays / (8 * iterations),
    // at least 1; rays clamped to 1..4096, iterations max(16, samples).
    static int64_t hemisphereCost(uint32_t costPerMap, uint32_t sampleStep, uint32_t rayCount, uint32_t samples);
    // The share of the rays that sample iteration sampleIndex traces.
    static BakerRayRange hemisphereRays(uint32_t rayCount, uint32_t samples, uint32_t sampleIndex, uint32_t sampleStep);
    // The jump-flood steps of a padding of `padding` pixels: from the largest power of
    // two below it down to 1, an even number of steps (extra steps of 1 refine).
    static std::vector<uint32_t> jumpFloodSteps(int32_t padding);
};

}  // namespace qorv
