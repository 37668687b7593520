/*
 * Keeps the sample count, seed and denoise storage behind progressive rendering, and turns a view
 * mode and render method into a renderer through a table of creator functions. choose yields a
 * type and create looks it up in the table that setCreator fills, so registration has to come
 * first. The sample count drives the rest: advanceAccumulation raises it, getSampleOffsets turns
 * it into the jitter that pushCamera accepts, and the progress query compares it with the target.
 * resetAccumulation zeroes it and restarts the storage prepareDenoiseFrame made.
 */
#include "render/SceneRenderer.h"

#include "core/Log.h"
#include "core/MathUtil.h"
#include "render/DenoiseBackendASVGF.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "render/View.h"
#include "rux/src/Mat.h"
#include "rux/src/States.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qorv {

namespace {

// Indexed directly by Type, so slot 0 (None) stays null. The table is constant-initialised, which
// lets static initialisers in other source files register creators without a later initialisation
// wiping them.
SceneRenderer::Creator gCreators[6] = {};

const char* typeName(SceneRenderer::Type type)
{
    switch (type) {
    case SceneRenderer::Raster: return "raster";
    case SceneRenderer::ComponentView: return "component view";
    case SceneRenderer::Hybrid: return "hybrid";
    case SceneRenderer::RT: return "ray-traced";
    case SceneRenderer::RTAO: return "ray-traced ambient occlusion";
    default: return "unknown";
    }
}

// The distribution function of a 3-pixel Blackman-Harris window over 2048 bins:
// entry i sums the first i bins, normalised by the sum of all of them.
const std::array<float, 2048>& blackmanHarrisCdf()
{
    // Built once, on the first call; C++ guarantees that concurrent first calls wait for the
    // finished table.
    static const std::array<float, 2048> table = [] {
        constexpr int kBins = 2048;
        constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
        constexpr double kPi = 3.14159265358979323846;
        std::array<double, kBins> bins{};
        double total = 0.0;
        for (int j = 0; j < kBins; ++j) {
            // Bins are sampled at their centres, which keeps the window symmetric about x = 0.5.
            const double x = (j + 0.5) / kBins;
            bins[j] = a0 - a1 * std::cos(2 * kPi * x) + a2 * std::cos(4 * kPi * x) - a3 * std::cos(6 * kPi * x);
            total += bins[j];
        }
        std::array<float, kBins> cdf{};
        double sum = 0.0;
        for (int i = 0; i < kBins; ++i) {
            // Stored before bin i is added, so entry 0 is exactly 0 and the full sum of 1 is not
            // in the table; the lookup supplies that upper end itself.
            cdf[i] = float(sum / total);
            sum += bins[i];
        }
        return cdf;
    }();
    return table;
}

}  // namespace

SceneRenderer::SceneRenderer(MaterialRenderer kind) : mMaterialRenderer(kind) {}

// The body runs before any member is destroyed, so what is reset here goes while mDesc still holds
// its back ends.
SceneRenderer::~SceneRenderer()
{
    mNoDepthState.reset();
    mDepthTestState.reset();
    mNoCullRasterState.reset();
    // Storage before the back end that made it; the back ends drop with the description.
    mDenoiseFrame = nullptr;
    mRenderData.reset();
}

void SceneRenderer::createDeviceStates()
{
    mNoCullRasterState = makeRasterState(0);
    mDepthTestState = makeDepthState(rux::COMPARE_LESS, false);
    mNoDepthState = std::make_shared<rux::DepthStencilState>();
    createNoDepthState(*mNoDepthState);
}

void SceneRenderer::pushCamera(const View& view, float depthParam, const vec2& jitter)
{
    view.pushProjectionMatrix(depthParam, jitter.x, jitter.y);
    view.pushViewMatrix();
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::loadIdentity();
}

void SceneRenderer::popCamera()
{
    // Each pop acts on its own stack, so the model stack comes last only to leave it active. Every
    // pushCamera needs exactly one matching call.
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::pop();
    rux::Mat::setMode(rux::Mat::VIEW);
    rux::Mat::pop();
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::pop();
}

bool SceneRenderer::prepareDenoiseFrame(const SceneRenderOptions& options, const DenoiseBackendFrameStorage::Input& input,
    bool keepsDepth)
{
    if (!mDesc.denoiseBackend) {
        mDenoiseFrame = nullptr;
        return false;
    }
    // Storage is reused only while it fits the options and still wraps the same colour image; a
    // recreated colour image forces new storage. The compatibility test comes first because
    // mDenoiseFrame may be null, and getColorImage must not be reached then.
    if (!DenoiseBackend::isFrameStorageCompatible(mDenoiseFrame, options, keepsDepth) ||
        mDenoiseFrame->getColorImage() != input.color)
        mDenoiseFrame = mDesc.denoiseBackend->createFrameStorage(options, input);
    // Tests the result again, since the back end may have returned nothing or storage that does
    // not fit. Dropping it keeps the rule that a held frame is a usable one.
    if (!DenoiseBackend::isFrameStorageCompatible(mDenoiseFrame, options, keepsDepth))
        mDenoiseFrame = nullptr;
    return bool(mDenoiseFrame);
}

SmartReference<SceneRenderer> SceneRenderer::create(Type type, const SceneRendererDesc& desc)
{
    // Guards the table index. None, which choose returns for unsupported input, ends here as a
    // silent null, while a valid type with an empty slot is logged.
    if (type < Raster || type > RTAO)
        return nullptr;
    if (!gCreators[type]) {
        Log::error("cannot create the %s renderer: it is not available", typeName(type));
        return nullptr;
    }
    return SmartReference<SceneRenderer>(gCreators[type](desc));
}

SceneRenderer::Creator SceneRenderer::setCreator(Type type, Creator creator)
{
    if (type < Raster || type > RTAO)
        return nullptr;
    // Handing back the old entry lets a caller swap a creator temporarily and restore it with a
    // second call.
    Creator old = gCreators[type];
    gCreators[type] = creator;
    return old;
}

SceneRenderer::Type SceneRenderer::choose(int32_t mode, int32_t renderer)
{
    if (mode < 0 || mode > 30)
        return None;
    // Only these modes follow the render method: mode 25 with renderer 2 gives RT, while mode 12
    // gives ComponentView whatever the renderer is.
    if (mode == 0 || (mode >= 22 && mode <= 29)) {
        switch (renderer) {
        case 0: return Raster;
        case 1: return Hybrid;
        case 2: return RT;
        default: return None;
        }
    }
    if (mode == 1)
        return Raster;
    if (mode == 21)
        return RTAO;
    if (mode == 30)
        return Hybrid;
    return ComponentView;  // 2 to 20
}

SceneRenderer::Type SceneRenderer::choose(const SceneRenderOptions& options)
{
    return choose(options.componentViewMode, options.renderer);
}

int32_t SceneRenderer::wantedDenoiseType(Type type, const SceneRenderOptions& options)
{
    int32_t wanted = DenoiseBackend::CPU;
    // ASVGF is tested first, so a ray-traced renderer that wants its filtering gets it even when
    // denoise mode 2 would select the GPU type.
    if (type == Hybrid || (type == RT && ASVGFDenoiseBackend::wantsFiltering(options)))
        wanted = DenoiseBackend::ASVGF;
    else if (options.renderer == 2 && options.denoise.rayTraceDenoiseMode == 2)
        wanted = DenoiseBackend::GPU;
    // The editor serves an unsupported type with the CPU back end; comparing against the
    // raw type would replace the renderer on every frame.
    return DenoiseBackend::resolveType(wanted);
}

void SceneRenderer::resetAccumulation(const SceneRenderOptions& options, uint32_t frameOffset, bool hardRestart)
{
    mAccumulatedSamples = 0;
    mDenoisedSamples = 0;
    mFrameOffset = frameOffset;
    // A noise seed of 0 leaves the current seed in place.
    if (options.noiseSeed != 0)
        mSeed = options.noiseSeed;
    if (mDesc.denoiseBackend && mDenoiseFrame)
        mDesc.denoiseBackend->restartFrame(mDenoiseFrame.get(), hardRestart);
}

// Returns the new count for a progressive state. Otherwise, with N the sample target, a
// completed cycle (count a multiple of N) reloads the seed from the options and returns
// it, else the number of completed cycles. A method without a target (N = 0) returns
// the count.
uint64_t SceneRenderer::advanceAccumulation(const RenderState& state) const
{
    // The counters are mutable so that this can be called from the const render path.
    ++mAccumulatedSamples;
    if (state.countsForDenoise)
        ++mDenoisedSamples;
    if (state.progressive || !state.options)
        return mAccumulatedSamples;
    const int32_t n = state.options->getSampleTarget();
    if (n <= 0)
        return mAccumulatedSamples;
    // With a target of 4, counts 1 to 3 return 0, count 4 returns the seed and count 5 returns 1.
    if (mAccumulatedSamples % uint64_t(n) == 0) {
        mSeed = state.options->noiseSeed;
        return mSeed;
    }
    return mAccumulatedSamples / uint64_t(n);
}

uint32_t SceneRenderer::getAccumulationFrameIndex(const SceneRenderOptions& options) const
{
    const int32_t n = options.getSampleTarget();
    // The index stops at the target: with a target of 16, a count of 20 still gives 16.
    return uint32_t(std::min<uint64_t>(mAccumulatedSamples, uint64_t(n)));
}

float SceneRenderer::getAccumulationProgress(const SceneRenderOptions& options) const
{
    const int32_t n = options.getSampleTarget();
    // A method without a target has nothing to accumulate.
    float progress = 1.0f;
    // The sample in progress counts as well: with a target of 4, a count of 0 gives 0.25 and a
    // count of 3 already gives 1.
    if (n > 0)
        progress = std::min(1.0f, float(std::min<uint64_t>(mAccumulatedSamples, uint64_t(n)) + 1) / float(n));
    // Holds progress just under 1 until the back end has finished, so a caller waiting for 1 does
    // not take the image before it is denoised.
    if (options.renderer == 2 && options.denoise.rayTraceDenoiseMode > 0 && mDesc.denoiseBackend && mDenoiseFrame &&
        !mDesc.denoiseBackend->isFrameDone(mDenoiseFrame.get()))
        progress = std::min(progress, 0.99999f);
    return progress;
}

vec2 SceneRenderer::getSampleOffsets(const SceneRenderOptions& options) const
{
    const int32_t n = options.getSampleTarget();
    // With fewer than two samples there is nothing to spread, so the sample stays unshifted.
    if (n < 2)
        return vec2(0.0f, 0.0f);
    // Limited accumulation stays on the last offset; otherwise the sequence repeats. With a target
    // of 4 and a count of 6, i is 3 when limited and 2 when not.
    const uint64_t i = options.limitAccumulation ? std::min<uint64_t>(mAccumulatedSamples, uint64_t(n - 1))
                                                 : mAccumulatedSamples % uint64_t(n);
    // Indices start at 1 because the radical inverse of 0 is 0 in every base. The first sample
    // gives u = 1/2 and v = 1/3, which filter 0 turns into (0, -1/6).
    const float u = MathUtil::radicalInverse(2, uint32_t(i + 1));
    const float v = MathUtil::radicalInverse(3, uint32_t(i + 1));
    switch (options.sampleFilter) {
    case 0: return vec2(u - 0.5f, v - 0.5f);
    case 1: return vec2(Sample3pxBlackmanHarris(u), Sample3pxBlackmanHarris(v));
    default: return vec2(0.0f, 0.0f);
    }
}

float Sample3pxBlackmanHarris(float u)
{
    const std::array<float, 2048>& cdf = blackmanHarrisCdf();
    // Finds the first entry greater than u, so the bin holding u is k - 1. For u = 0 that is k =
    // 1, which leads to an offset of -1.5.
    const size_t k = size_t(std::upper_bound(cdf.begin(), cdf.end(), u) - cdf.begin());
    // u below 0 would find entry 0 and read before the table.
    if (k == 0)
        return -1.5f;
    const float lo = cdf[k - 1];
    // Past the last entry the upper end is 1, the sum the table leaves out. The test on the next
    // line avoids dividing by zero when two entries are equal.
    const float hi = k < cdf.size() ? cdf[k] : 1.0f;
    const float t = hi > lo ? (u - lo) / (hi - lo) : 0.0f;
    // Interpolates inside the bin and scales to 0..1, so u near 0.5 lands near x = 0.5, an offset
    // of about 0.
    const float x = (float(k - 1) + t) / 2048.0f;
    return std::clamp((x - 0.5f) * 3.0f, -1.5f, 1.5f);
}

}  // namespace qorv
