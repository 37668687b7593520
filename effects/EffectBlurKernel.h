#pragma once
// The numbers of one tile's blur: the radius in texels at the tile's width, the
// normalised radius at 4096, the pass count and spread of the scatter chain, the
// working size (half the tile from a normalised radius of 8 on) and the step. Sizes
// outside 0 to 25 (or not a number) are used as the nearest of 0 and 25.

#include <cstdint>

namespace qorv {

struct EffBlurKernel {
    // Which spread column the kernel reads.
    enum Path { Plain2D = 0, SeamlessOneTile = 1, SeamlessAllTiles = 2 };
    static constexpr float kMaxSize = 25.0f;

    EffBlurKernel(uint32_t width, uint32_t height, float size, Path path);

    // The size as used: clamped to 0..25, a NaN as 0.
    static float usableSize(float size);
    // The spread at normalised radius d, from the path's "full" (d < 8) or "half" column.
    static float spreadAt(float d, Path path);
    // The resolution factor of a width, for d below 8 or not.
    static float resolutionFactor(uint32_t width, bool half);

    float radius = 0.0f;
    float normalisedRadius = 0.0f;
    uint32_t passCount = 0;
    float spread = 0.0f;
    uint32_t tileSize[2] = {0, 0};
    uint32_t workingSize[2] = {0, 0};
    float step[2] = {0.0f, 0.0f};
    bool half = false;
};

// The blur radius in pixels at a width, |floor(width x size x 0.005)|, and back.
uint32_t blurPixelSize(float size, uint32_t width);
float blurSizeFromPixels(uint32_t pixels, uint32_t width);

}  // namespace qorv
