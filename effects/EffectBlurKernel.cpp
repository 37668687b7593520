/*
 * Turns a size setting and a tile's dimensions into the numbers a blur pass runs with. The
 * constructor clamps the size, derives both radii, picks full or half size, then looks up a spread
 * and a width factor and multiplies them into a UV step per axis. The two functions at the end
 * convert between size and pixels without building a kernel.
 */
#include "effects/EffectBlurKernel.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kBlurBreakpoints[10] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
constexpr float kBlurSpread2DFull[10] = {0.5f, 0.5f, 0.77f, 1.1f, 1.5f, 2.2f, 3.1f, 4.5f, 6.0f, 8.0f};
constexpr float kBlurSpread2DHalf[10] = {0.7f, 0.53f, 0.42f, 0.65f, 1.075f, 1.45f, 2.095f, 3.05f, 4.5f, 6.5f};
constexpr float kBlurSpreadKernelFull[10] = {0.35f, 0.35f, 0.539f, 0.77f, 1.05f, 1.54f, 2.17f, 3.15f, 4.2f, 5.6f};
constexpr float kBlurSpreadKernelHalf[10] = {0.49f,  0.371f,  0.294f, 0.455f, 0.7525f,
                                             1.015f, 1.4665f, 2.135f, 3.15f,  4.55f};
// The factor columns hold one more entry than this list; the tenth serves widths not listed.
constexpr uint32_t kBlurFactorWidths[9] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
constexpr float kBlurFactorFull[10] = {0.1f, 0.16f, 0.233f, 0.333f, 0.48f, 0.7f, 0.975f, 1.333f, 1.79f, 0.5f};
constexpr float kBlurFactorHalf[10] = {0.046f, 0.09f, 0.19f, 0.275f, 0.4f, 0.6f, 0.85f, 1.2f, 2.0f, 0.02f};

float blurTableAt(const float* values, float d, float cap)
{
    if (d <= kBlurBreakpoints[0])
        return values[0];
    // From the first breakpoint at or above cap the value stays flat: at d = 384 in the half 2D
    // column, a cap of 256 gives 4.5, while 512 interpolates to 5.5.
    for (int i = 0; i < 10; ++i)
        if (kBlurBreakpoints[i] >= cap && d >= kBlurBreakpoints[i])
            return values[i];
    for (int i = 1; i < 10; ++i)
        if (d <= kBlurBreakpoints[i]) {
            const float t = (d - kBlurBreakpoints[i - 1]) / (kBlurBreakpoints[i] - kBlurBreakpoints[i - 1]);
            return values[i - 1] + t * (values[i] - values[i - 1]);
        }
    return values[9];
}

}  // namespace

// std::clamp would let a NaN through, and converting that to an integer later is undefined.
float EffBlurKernel::usableSize(float size) { return std::isnan(size) ? 0.0f : std::clamp(size, 0.0f, kMaxSize); }

float EffBlurKernel::spreadAt(float d, Path path)
{
    const bool half = d >= 8.0f;
    if (path == SeamlessAllTiles)
        return blurTableAt(half ? kBlurSpreadKernelHalf : kBlurSpreadKernelFull, d, 256.0f);
    return blurTableAt(half ? kBlurSpread2DHalf : kBlurSpread2DFull, d, path == Plain2D ? 512.0f : 256.0f);
}

float EffBlurKernel::resolutionFactor(uint32_t width, bool half)
{
    const float* column = half ? kBlurFactorHalf : kBlurFactorFull;
    // Exact matches only, with no interpolation: 1000 does not get the factor of 1024.
    for (int i = 0; i < 9; ++i)
        if (kBlurFactorWidths[i] == width)
            return column[i];
    return column[9];
}

EffBlurKernel::EffBlurKernel(uint32_t width, uint32_t height, float size, Path path)
{
    size = usableSize(size);
    radius = std::floor(size * 0.005f * float(width));
    normalisedRadius = std::floor(size * 0.005f * 4096.0f);
    // Decided at 4096, so a size takes the same path at every tile width.
    half = normalisedRadius >= 8.0f;
    passCount = uint32_t(radius);
    spread = spreadAt(normalisedRadius, path);
    if (half) {
        const float r2 = radius / 2.0f;
        // Keeps k at least 1 for the division below: radius 1 gives 0.5, then 1.5, so k = 1.
        const uint32_t k = uint32_t(r2 < 1.0f ? r2 + 1.0f : r2);
        passCount = k + 1;
        spread *= radius / float(k);
    }
    tileSize[0] = width;
    tileSize[1] = height;
    workingSize[0] = half ? width >> 1 : width;
    workingSize[1] = half ? height >> 1 : height;
    const float f = resolutionFactor(width, half);
    step[0] = width ? spread * f / float(width) : 0.0f;
    step[1] = height ? spread * f / float(height) : 0.0f;
}

uint32_t blurPixelSize(float size, uint32_t width)
{
    return uint32_t(std::fabs(std::floor(float(width) * (EffBlurKernel::usableSize(size) * 0.005f))));
}

float blurSizeFromPixels(uint32_t pixels, uint32_t width)
{
    // The floor in blurPixelSize loses the fraction: at width 1024, size 0.5 gives 2 pixels, which
    // come back as 0.390625.
    return width ? EffBlurKernel::usableSize(float(pixels) * 200.0f / float(width)) : 0.0f;
}

}  // namespace qorv
