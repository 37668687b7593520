#pragma once

// Comparing two images of the same shape (render regression checks), and the options of
// a temporal upscaler, which this platform does not have.

#include "core/SmartReference.h"
#include "image/Image.h"

#include <cstdint>

namespace qorv {

enum ComparisonMetric : int32_t { COMPARISON_MAE = 0, COMPARISON_MSE = 1 };

// Mean absolute or squared error over premultiplied colour and alpha, every face, level
// and pixel. Positive infinity (logged) when the images differ in shape or have no
// comparable converters; 0 (logged) for an unknown metric; 0 for the same image.
float computeComparisonMetric(Image* left, Image* right, int32_t metric);
float computeMae(Image* left, Image* right);
float computeMse(Image* left, Image* right);
// The left image faded to 20 % with differing pixels marked red and the others white;
// null when the images cannot be compared.
SmartReference<Image> generateDifferenceImage(Image* left, Image* right, float threshold);

enum IMAGE_UPSCALE_ALGORITHM : int32_t { IMAGE_UPSCALE_NONE = 0, IMAGE_UPSCALE_DLSS = 1 };

struct ImageUpscaleOptions {
    int32_t mode = 0;  // 0 off, 1 on, 2 on while the accumulated time is at most 500
    int32_t algorithm = IMAGE_UPSCALE_NONE;

    bool isEnabled(float accumulatedTime) const;
};

class ImageUpscaler : public SmartReferenceObject {
public:
    static const char* getImageUpscaleAlgorithmName(int32_t algorithm);
    // No upscaler exists here: never supported, never created, always "none".
    static bool isSupported(int32_t) { return false; }
    static SmartReference<ImageUpscaler> create(int32_t) { return nullptr; }
    static int32_t choose(const ImageUpscaleOptions&) { return IMAGE_UPSCALE_NONE; }
};

}  // namespace qorv
