/*
 * Measures how far two images differ and draws a picture of where they do. Both the error metrics
 * and the difference image first pass through compatible, then walk all levels pixel by pixel,
 * converting each side to four floats with an ImageReader for its own format. Colour is multiplied
 * by alpha before it is compared, so colour hidden under zero alpha does not count. The upscaler
 * helpers at the end are independent of this and only evaluate options and name algorithms.
 */
#include "image/ImageCompare.h"

#include "core/Log.h"
#include "image/ImagePixels.h"

#include <cmath>
#include <limits>

namespace qorv {

namespace {

// Channels counted by the comparison, by pixel format (unlike the device layer's counts
// for depth-stencil, block and packed formats).
const uint8_t kChannels[45] = {1, 1, 1, 2, 2, 2, 4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 1,
                               1, 1, 2, 2, 2, 4, 4, 4, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 4, 3, 3};

// Reports the first mismatch only. Formats may differ as long as both have readers and equal
// channel counts: RGBA8 against BGRA8 can pass, R8 against RGBA8 cannot. Null images and images
// with missing blocks are refused without a message.
bool compatible(Image* left, Image* right)
{
    if (!left || !right)
        return false;
    const ImageDesc& l = left->getDesc();
    const ImageDesc& r = right->getDesc();
    const char* problem = nullptr;
    if (l.width != r.width)
        problem = "Images for comparison have different width";
    else if (l.height != r.height)
        problem = "Images for comparison have different height";
    else if (l.depth != r.depth)
        problem = "Images for comparison have different depth";
    else if (l.faceCount != r.faceCount)
        problem = "Images for comparison have different layer count";
    else if (l.mipCount != r.mipCount)
        problem = "Images for comparison have different mip count";
    else if (!ImageReader(l.format, false))
        problem = "LHS image is not in a format viable for comparison";
    else if (!ImageReader(r.format, false))
        problem = "RHS image is not in a format viable for comparison";
    else if (kChannels[l.format] != kChannels[r.format])
        problem = "Images have different channel counts";
    if (problem) {
        Log::error("%s", problem);
        return false;
    }
    // The pixel loops read each level's data without testing it, so every block must exist on both
    // sides.
    return left->isAllocated() && right->isAllocated();
}

float metric(Image* left, Image* right, bool squared)
{
    if (!compatible(left, right))
        return std::numeric_limits<float>::infinity();
    // Comes after the compatibility check, so an image in an unreadable format yields infinity
    // even when compared with itself.
    if (left == right)
        return 0.0f;
    const ImageReader readL(left->getFormat(), false), readR(right->getFormat(), false);
    // Each side advances by its own pixel size, because the two formats may differ in width.
    const uint32_t sizeL = left->getPixelSize(), sizeR = right->getPixelSize();
    float acc[4] = {0, 0, 0, 0};
    uint64_t pixels = 0;
    for (uint32_t i = 0; i < left->getLevelCount(); ++i) {
        const Image::MipLevel& a = left->getLevel(i);
        const Image::MipLevel& b = right->getLevel(i);
        const uint64_t count = (uint64_t)a.width * a.height * a.depth;
        for (uint64_t k = 0; k < count; ++k) {
            float L[4], R[4];
            readL(a.data + k * sizeL, L);
            readR(b.data + k * sizeR, R);
            for (int c = 0; c < 3; ++c) {
                // For a pixel reading (1, 0, 0, 0.5) against (0, 0, 0, 0.5) the red difference is
                // 0.5, not 1. With four channels and one pixel that gives an MAE of 0.125 and an
                // MSE of 0.0625.
                const float d = L[c] * L[3] - R[c] * R[3];
                acc[c] += squared ? d * d : std::fabs(d);
            }
            const float d = L[3] - R[3];
            acc[3] += squared ? d * d : std::fabs(d);
        }
        pixels += count;
    }
    // Averages over pixels times channels across all faces and levels, so each pixel of a small
    // mip weighs as much as one of level 0.
    return (((acc[0] + acc[1]) + acc[2]) + acc[3]) / (float)(pixels * kChannels[left->getFormat()]);
}

}  // namespace

float computeMae(Image* left, Image* right) { return metric(left, right, false); }

float computeMse(Image* left, Image* right) { return metric(left, right, true); }

float computeComparisonMetric(Image* left, Image* right, int32_t which)
{
    switch (which) {
    case COMPARISON_MAE: return computeMae(left, right);
    case COMPARISON_MSE: return computeMse(left, right);
    default: Log::error("Invalid comparison metric"); return 0.0f;
    }
}

SmartReference<Image> generateDifferenceImage(Image* left, Image* right, float threshold)
{
    if (!compatible(left, right))
        return nullptr;
    // The result uses the left image's format, so that format needs a writer as well as the reader
    // already checked.
    const ImageWriter write(left->getFormat(), false);
    if (!write)
        return nullptr;
    SmartReference<Image> result(Image::create(left->getDesc(), "generateDifferenceImage"));
    if (!result)
        return nullptr;
    const ImageReader readL(left->getFormat(), false), readR(right->getFormat(), false);
    const uint32_t sizeL = left->getPixelSize(), sizeR = right->getPixelSize();
    for (uint32_t i = 0; i < left->getLevelCount(); ++i) {
        const Image::MipLevel& a = left->getLevel(i);
        const Image::MipLevel& b = right->getLevel(i);
        uint8_t* out = result->getLevel(i).data;
        const uint64_t count = (uint64_t)a.width * a.height * a.depth;
        for (uint64_t k = 0; k < count; ++k) {
            float L[4], R[4];
            readL(a.data + k * sizeL, L);
            readR(b.data + k * sizeR, R);
            // The threshold applies to the squared difference of a single channel: 0.01 marks
            // differences above about 0.1. The test is strict, so a threshold of 0 leaves equal
            // pixels unmarked.
            bool differs = (L[3] - R[3]) * (L[3] - R[3]) > threshold;
            for (int c = 0; c < 3; ++c) {
                const float d = L[c] * L[3] - R[c] * R[3];
                differs = differs || d * d > threshold;
            }
            // The marker makes up 80 % of the output. Over opaque black, an equal pixel becomes
            // 0.8 grey and a differing one about (0.76, 0, 0.096). Alpha is lifted the same way,
            // so an alpha of 0 is written as 0.8.
            const float marker[3] = {differs ? 0.95f : 1.0f, differs ? 0.0f : 1.0f, differs ? 0.12f : 1.0f};
            float pixel[4];
            for (int c = 0; c < 3; ++c)
                pixel[c] = marker[c] * 0.8f + L[c] * L[3] * 0.19999999f;
            pixel[3] = L[3] * 0.19999999f + 0.8f;
            write(pixel, out + k * sizeL);
        }
    }
    return result;
}

bool ImageUpscaleOptions::isEnabled(float accumulatedTime) const
{
    if (mode == 0 || algorithm == IMAGE_UPSCALE_NONE)
        return false;
    // Only mode 2 looks at the time: 500 is still enabled and 500.5 is not. Any other non-zero
    // mode stays on whatever the time.
    return mode != 2 || accumulatedTime <= 500.0f;
}

const char* ImageUpscaler::getImageUpscaleAlgorithmName(int32_t algorithm)
{
    switch (algorithm) {
    case IMAGE_UPSCALE_NONE: return "OFF";
    case IMAGE_UPSCALE_DLSS: return "DLSS";
    default: return "UNKNOWN";
    }
}

}  // namespace qorv
