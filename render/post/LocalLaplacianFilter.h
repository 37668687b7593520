#pragma once

// The "clarity" of the post effect: a local Laplacian filter on luminance, run on the
// device as compute passes. It boosts (clarity > 0) or softens (< 0) local contrast while
// edges keep theirs, and writes the result over its input texture.

#include "core/SmartReference.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <vector>

namespace qorv {

class PostEffect;
class ShaderResource;

namespace internal {

// Levels of halving size, level 0 full size, down to 1 x 1.
class ImagePyramid {
public:
    // floor(log2(max(width, height))) + 1; 0 for an empty size.
    static uint32_t levelCount(uint32_t width, uint32_t height);
    // Does nothing when the size is unchanged; otherwise remakes every level. False when a
    // level could not be made (the pyramid is then empty).
    bool resize(uint32_t width, uint32_t height, uint8_t format);
    rux::Texture* getMip(uint32_t i) { return i < mLevels.size() ? &mLevels[i] : nullptr; }
    rux::Texture* getLastMip() { return mLevels.empty() ? nullptr : &mLevels.back(); }
    uint32_t getLevelCount() const { return (uint32_t)mLevels.size(); }
    uint32_t width = 0;
    uint32_t height = 0;

private:
    std::vector<rux::Texture> mLevels;
};

// n values from a to b inclusive; {a} for n = 1, none for n <= 0.
std::vector<float> linspace(float a, float b, int n);

}  // namespace internal

struct LLFOptions {
    rux::Texture* input = nullptr;  // filtered in place: needs load/store use
};

class LocalLaplacianFilter : public SmartReferenceObject {
public:
    static constexpr int kRemapLevels = 10;

    // What the last evaluate did, for the tests and the profiler's readers.
    struct Counts {
        uint32_t evaluateMip = 0;  // evaluate dispatches
        uint32_t reconstruct = 0;  // pyramid collapse dispatches
        uint32_t resizes = 0;      // since construction
        uint32_t luma = 0, finalize = 0;
    };

    LocalLaplacianFilter();
    ~LocalLaplacianFilter() override;

    // Filters the input in place with strength effect.clarity. Nothing happens for a null
    // or invalid input, or when the shaders or textures cannot be made.
    void evaluate(const PostEffect& effect, const LLFOptions& options);

    const std::vector<float>& getRemapLevels() const { return mRemapLevels; }
    const Counts& getCounts() const { return mCounts; }
    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    uint32_t getLevelCount() const { return mGaussian.getLevelCount(); }

private:
    bool resize(const rux::Texture* input);
    bool shadersReady();
    void generateI(rux::Texture* input);
    void generateGaussianPyr(rux::Texture* source, internal::ImagePyramid& pyramid);
    void generateLaplacianPyr(internal::ImagePyramid& gaussian, internal::ImagePyramid& laplacian);
    void remapI(float clarity, float level);
    void resample(ShaderResource* shader, rux::Texture* source, rux::Texture* second, rux::Texture* target);

    uint32_t mWidth = 1, mHeight = 1;
    SmartReference<ShaderResource> mLuma, mLaplacian, mRemap, mEvaluate, mReconstruct, mDownsample, mFinalize;
    std::vector<float> mRemapLevels;
    internal::ImagePyramid mGaussian;           // of the input luminance
    internal::ImagePyramid mOutput;             // the filtered Laplacian pyramid
    internal::ImagePyramid mRemappedGaussian;   // of one remapped luminance
    internal::ImagePyramid mRemappedLaplacian;
    rux::Texture mLuminance, mColorCompanion, mRemapped;
    bool mSized = false;
    Counts mCounts;
};

}  // namespace qorv
