/*
 * Adjusts local contrast in place, steered by the effect's clarity, with compute passes over
 * luminance pyramids. evaluate readies the shaders and targets, splits the input into luminance
 * and a colour companion, and builds the Gaussian and Laplacian pyramids. For each remap level it
 * then builds the pyramids of a remapped luminance and evaluates them into mOutput, which is
 * finally collapsed to level 0 and written back to the input with the companion. The passes share
 * member textures, and the remapped ones are overwritten for each level, so the order of the
 * passes is fixed.
 */
#include "render/post/LocalLaplacianFilter.h"

#include "render/post/PostEffect.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>
#include <bit>

namespace qorv {

using namespace rux::literals;

namespace internal {

// The bit width of the longer side counts the halvings down to 1, both ends included: 1920 x 1080
// gives 11 levels, 1920, 960, 480 and so on to 7, 3, 1. A size of 0 x 0 gives none.
uint32_t ImagePyramid::levelCount(uint32_t width, uint32_t height)
{
    return (uint32_t)std::bit_width(std::max(width, height));
}

bool ImagePyramid::resize(uint32_t w, uint32_t h, uint8_t format)
{
    if (w == width && h == height && !mLevels.empty())
        return true;
    mLevels.clear();
    width = w;
    height = h;
    const uint32_t count = levelCount(w, h);
    // Reserving the full count keeps the textures from being moved while the vector grows.
    mLevels.reserve(count);
    rux::TextureDesc desc;
    desc.format = format;
    desc.loadStore = true;
    desc.global = true;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    uint32_t lw = w, lh = h;
    for (uint32_t i = 0; i < count; ++i) {
        desc.width = (uint16_t)lw;
        desc.height = (uint16_t)lh;
        mLevels.emplace_back();
        if (!mLevels.back().create(desc)) {
            // A partly built pyramid is dropped and its size zeroed, so the next call tries again
            // instead of taking it for finished.
            mLevels.clear();
            width = height = 0;
            return false;
        }
        // The shorter side stops at 1 while the longer goes on halving: 8 x 2 is followed by 4 x
        // 1, 2 x 1 and 1 x 1.
        lw = std::max(1u, lw / 2);
        lh = std::max(1u, lh / 2);
    }
    return true;
}

// Gives n evenly spaced values with both ends included: 0 to 1 with n = 5 steps by 0.25. One value
// is just a, which also avoids dividing by zero, and n of 0 or less gives an empty list.
std::vector<float> linspace(float a, float b, int n)
{
    std::vector<float> out;
    if (n <= 0)
        return out;
    out.reserve((size_t)n);
    const float step = n > 1 ? (b - a) / (float)(n - 1) : 0.0f;
    for (int i = 0; i < n; ++i)
        out.push_back(a + step * (float)i);
    return out;
}

}  // namespace internal

namespace {

// A null define builds the plain program. That lets llfResample.comp serve as three: downsample
// without a define, Laplacian and reconstruct with one each.
SmartReference<ShaderResource> computeShader(const char* path, const char* define)
{
    ShaderResourceDesc desc;
    if (define)
        desc.defines = {{define, ""}};
    return ShaderResource::create(path, desc);
}

// Null means the shader is missing or did not finalize.
rux::Shader* laplacianShaderReady(ShaderResource* shader)
{
    return shader && shader->finalize() ? &shader->getShader() : nullptr;
}

// Rounds up so a partial group still covers the edge: 1080 pixels in groups of 16 need 68, not 67.
uint32_t groups(uint32_t size, uint32_t group)
{
    return (size + group - 1) / group;
}

// Binds the targets as load/store attachments for one dispatch.
class ComputeOutput {
public:
    // The output is bound only if its creation succeeds, so callers test valid() before they
    // dispatch. The render state is given the address of a member, so the object has to stay in
    // scope until the dispatch is issued.
    ComputeOutput(rux::Texture* first, rux::Texture* second = nullptr)
    {
        rux::OutputDesc desc;
        desc.loadStoreAttachments[0].texture = first;
        desc.loadStoreAttachments[1].texture = second;
        mValid = mOutput.create(desc);
        if (mValid)
            rux::Render::setOutput(&mOutput);
    }
    bool valid() const { return mValid; }

private:
    rux::Output mOutput;
    bool mValid = false;
};

}  // namespace

LocalLaplacianFilter::LocalLaplacianFilter()
{
    mLuma = computeShader("data/shader/post/llfLuma.comp", nullptr);
    mLaplacian = computeShader("data/shader/post/llfResample.comp", "LLF_LAPLACIAN");
    mRemap = computeShader("data/shader/post/llfRemap.comp", nullptr);
    mEvaluate = computeShader("data/shader/post/llfEval.comp", nullptr);
    mReconstruct = computeShader("data/shader/post/llfResample.comp", "LLF_RECONSTRUCT");
    mDownsample = computeShader("data/shader/post/llfResample.comp", nullptr);
    mFinalize = computeShader("data/shader/post/llfFinalize.comp", nullptr);
    // Built by repeated addition so the levels are exactly those the evaluate pass keys on.
    float level = 0.0f;
    mRemapLevels.push_back(level);
    for (int i = 1; i < kRemapLevels; ++i) {
        level += 0.11111111f;
        mRemapLevels.push_back(level);
    }
}

LocalLaplacianFilter::~LocalLaplacianFilter() = default;

// Stops at the first shader that is not ready; later ones are not finalized in that call.
bool LocalLaplacianFilter::shadersReady()
{
    return laplacianShaderReady(mLuma.get()) && laplacianShaderReady(mLaplacian.get()) && laplacianShaderReady(mRemap.get()) && laplacianShaderReady(mEvaluate.get()) &&
           laplacianShaderReady(mReconstruct.get()) && laplacianShaderReady(mDownsample.get()) && laplacianShaderReady(mFinalize.get());
}

bool LocalLaplacianFilter::resize(const rux::Texture* input)
{
    const uint32_t w = input->getDesc().width, h = input->getDesc().height;
    if (mSized && w == mWidth && h == mHeight)
        return true;
    // Cleared before anything is built, so a failure below leaves the filter unsized and the next
    // call retries even at the same size.
    mSized = false;
    mWidth = w;
    mHeight = h;
    ++mCounts.resizes;
    bool ok = mGaussian.resize(w, h, rux::PIXEL_FORMAT_R_FLOAT16) && mOutput.resize(w, h, rux::PIXEL_FORMAT_R_FLOAT16) &&
              mRemappedGaussian.resize(w, h, rux::PIXEL_FORMAT_R_FLOAT16) &&
              mRemappedLaplacian.resize(w, h, rux::PIXEL_FORMAT_R_FLOAT16);
    rux::TextureDesc desc;
    desc.width = (uint16_t)w;
    desc.height = (uint16_t)h;
    desc.loadStore = true;
    desc.format = rux::PIXEL_FORMAT_R_FLOAT16;
    ok = ok && mLuminance.create(desc) && mRemapped.create(desc);
    // Half floats, not R11G11B10: its 5- and 6-bit mantissas, truncated, shift the mean of
    // the rebuilt colour down by over 1% and tint it by up to 3%.
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
    ok = ok && mColorCompanion.create(desc);
    mSized = ok;
    return ok;
}

// Reads the input and writes two targets at once: the luminance that the pyramids work on, and the
// colour companion that finalize needs later. The input must still be unmodified here.
void LocalLaplacianFilter::generateI(rux::Texture* input)
{
    rux::Render::pushProfileGroup("Luma");
    ComputeOutput out(&mLuminance, &mColorCompanion);
    if (out.valid()) {
        rux::Render::setShader(&mLuma->getShader());
        rux::Render::setParamTex("tInput"_sp, input);
        rux::Render::dispatch(groups(mWidth, 16), groups(mHeight, 16), 1);
        ++mCounts.luma;
    }
    rux::Render::popProfileGroup();
}

// Shared by the downsample, Laplacian and reconstruct passes. The dispatch covers the target's
// size, and the shader receives both sizes because source and target are neighbouring levels;
// second is bound only for the Laplacian.
void LocalLaplacianFilter::resample(ShaderResource* shader, rux::Texture* source, rux::Texture* second,
                                    rux::Texture* target)
{
    ComputeOutput out(target);
    if (!out.valid())
        return;
    const rux::TextureDesc &s = source->getDesc(), &t = target->getDesc();
    rux::Render::setShader(&shader->getShader());
    rux::Render::setParamTex("tInput"_sp, source);
    if (second)
        rux::Render::setParamTex("tInputHigh"_sp, second);
    const int32_t resolution[4] = {s.width, s.height, t.width, t.height};
    const float texel[4] = {1.0f / s.width, 1.0f / s.height, 1.0f / t.width, 1.0f / t.height};
    rux::Render::setParam4i("uResolution"_sp, resolution);
    rux::Render::setParam4f("uTexelSize"_sp, texel);
    rux::Render::dispatch(groups(t.width, 8), groups(t.height, 8), 1);
}

// Level 0 is a plain copy of the source, and each further level is made from the one just written,
// so the loop must run from fine to coarse.
void LocalLaplacianFilter::generateGaussianPyr(rux::Texture* source, internal::ImagePyramid& pyramid)
{
    rux::Render::pushProfileGroup("Gaussian Pyramid");
    pyramid.getMip(0)->copyFrom(*source);
    for (uint32_t i = 0; i + 1 < pyramid.getLevelCount(); ++i)
        resample(mDownsample.get(), pyramid.getMip(i), nullptr, pyramid.getMip(i + 1));
    rux::Render::popProfileGroup();
}

// Level i is made from Gaussian level i + 1, passed as the source, and level i as the high input.
// The coarsest level has nothing below it, so it is copied whole; the collapse later starts from
// it.
void LocalLaplacianFilter::generateLaplacianPyr(internal::ImagePyramid& gaussian, internal::ImagePyramid& laplacian)
{
    rux::Render::pushProfileGroup("Laplacian Pyramid");
    for (uint32_t i = 0; i + 1 < gaussian.getLevelCount(); ++i)
        resample(mLaplacian.get(), gaussian.getMip(i + 1), gaussian.getMip(i), laplacian.getMip(i));
    laplacian.getLastMip()->copyFrom(*gaussian.getLastMip());  // the residual
    rux::Render::popProfileGroup();
}

// Remaps the full-size luminance around one level and overwrites mRemapped, which must be turned
// into pyramids before the next call.
void LocalLaplacianFilter::remapI(float clarity, float level)
{
    rux::Render::pushProfileGroup("Remap");
    ComputeOutput out(&mRemapped);
    if (out.valid()) {
        rux::Render::setShader(&mRemap->getShader());
        rux::Render::setParamTex("tInput"_sp, &mLuminance);
        const float params[2] = {level, clarity};
        rux::Render::setParam2f("Params"_sp, params);
        rux::Render::dispatch(groups(mWidth, 16), groups(mHeight, 16), 1);
    }
    rux::Render::popProfileGroup();
}

void LocalLaplacianFilter::evaluate(const PostEffect& effect, const LLFOptions& options)
{
    rux::Texture* input = options.input;
    if (!input || !input->valid(false))
        return;
    // Reset before the checks below, so a call that gives up early reports zero passes; the resize
    // count keeps running.
    mCounts.evaluateMip = mCounts.reconstruct = mCounts.luma = mCounts.finalize = 0;
    if (!shadersReady() || !resize(input))
        return;
    // The passes bind their own shaders and short-lived outputs, so the caller's are saved here
    // and put back at the end.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("Local Laplacian Filter");

    // No separate clear of the output pyramid: the Laplacian below writes every level, and
    // the first remap level's evaluate replaces rather than adds.
    generateI(input);
    generateGaussianPyr(&mLuminance, mGaussian);
    generateLaplacianPyr(mGaussian, mOutput);

    const uint32_t levels = mGaussian.getLevelCount();
    // The distance between neighbouring remap levels over 0 to 1; ten levels, for example, would
    // give 1/9.
    const float spacing = 1.0f / (float)(kRemapLevels - 1);
    rux::Render::pushProfileGroup("Evaluate");
    for (float g : mRemapLevels) {
        remapI(effect.clarity, g);
        generateGaussianPyr(&mRemapped, mRemappedGaussian);
        generateLaplacianPyr(mRemappedGaussian, mRemappedLaplacian);
        // Leaves out the coarsest level: mOutput keeps there the residual copied from the input's
        // own Gaussian pyramid, whatever the remap level.
        for (uint32_t i = 0; i + 1 < levels; ++i) {
            rux::Render::pushProfileGroup("Evaluate Mip");
            rux::Texture* target = mOutput.getMip(i);
            ComputeOutput out(target);
            if (out.valid()) {
                rux::Render::setShader(&mEvaluate->getShader());
                rux::Render::setParamTex("tG"_sp, mGaussian.getMip(i));
                rux::Render::setParamTex("tRemappedLaplacian"_sp, mRemappedLaplacian.getMip(i));
                const float params[2] = {g, spacing};
                rux::Render::setParam2f("Params"_sp, params);
                rux::Render::dispatch(groups(target->getDesc().width, 16), groups(target->getDesc().height, 16), 1);
                ++mCounts.evaluateMip;
            }
            rux::Render::popProfileGroup();
        }
    }
    rux::Render::popProfileGroup();

    rux::Render::pushProfileGroup("Upsample Accumulate");
    // Runs from coarse to fine, as each step reads the level the previous one completed. Stopping
    // at 1 keeps i - 1 valid, and a pyramid of one level skips the loop.
    for (uint32_t i = levels - 1; i >= 1; --i) {
        resample(mReconstruct.get(), mOutput.getMip(i), nullptr, mOutput.getMip(i - 1));
        ++mCounts.reconstruct;
    }
    rux::Render::popProfileGroup();

    rux::Render::pushProfileGroup("Finalize");
    {
        // The input is now the target. Its colour comes from the companion saved by the first
        // pass, not from a second read through a sampler.
        ComputeOutput out(input);
        if (out.valid()) {
            rux::Render::setShader(&mFinalize->getShader());
            rux::Render::setParamTex("tInput"_sp, mOutput.getMip(0));
            rux::Render::setParamTex("tColorCompanion"_sp, &mColorCompanion);
            rux::Render::dispatch(groups(mWidth, 16), groups(mHeight, 16), 1);
            ++mCounts.finalize;
        }
    }
    rux::Render::popProfileGroup();

    rux::Render::popProfileGroup();
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
}

}  // namespace qorv
