/*
 * Checks the decisions and bookkeeping of SceneRenderer without drawing: the renderer type and
 * denoiser that a set of options leads to, the sub-pixel jitter, the accumulation counters, the
 * camera's matrix stacks and the denoiser's frame storage. The jitter and accumulation tests drive
 * CountingRenderer, whose sample() advances the counters as a render call would, and then read the
 * getters. Texture pointers here are addresses of local ints, so the code under test may store and
 * compare them but must not follow them. The camera test works on global matrix stacks and has to
 * leave them as it found them.
 */
#include "render/SceneRenderer.h"

#include "render/RenderState.h"
#include "render/View.h"
#include "rux/src/Mat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Both loops run past the ends of the valid ranges, so modes -1, 31 and 32 and methods -1 and 3
// are covered too. Modes 0 and 22 to 29 leave the choice to the method; the other modes fix the
// type whatever the method is. Mode 25 with method 2 gives RT, while mode 5 with method 2 gives
// ComponentView.
TEST(SceneRendererChoose, EveryModeAndMethod)
{
    using T = SceneRenderer::Type;
    for (int32_t mode = -1; mode <= 32; ++mode) {
        for (int32_t method = -1; method <= 3; ++method) {
            T want = T::None;
            const bool byMethod = mode == 0 || (mode >= 22 && mode <= 29);
            if (byMethod)
                want = method == 0 ? T::Raster : method == 1 ? T::Hybrid : method == 2 ? T::RT : T::None;
            else if (mode == 1)
                want = T::Raster;
            else if (mode >= 2 && mode <= 20)
                want = T::ComponentView;
            else if (mode == 21)
                want = T::RTAO;
            else if (mode == 30)
                want = T::Hybrid;
            SceneRenderOptions o;
            o.componentViewMode = mode;
            o.renderer = method;
            EXPECT_EQ(SceneRenderer::choose(o), want) << "mode " << mode << " method " << method;
        }
    }
}

// The casts make enum values just outside the registered range of 1 to 5, for which create must
// return an empty result.
TEST(SceneRendererFactory, UnavailableAndOutOfRangeTypesGiveNull)
{
    // The raster (1), component-view (2), hybrid (3), path-traced (4) and
    // traced-occlusion (5) renderers are registered by the scene library; their own GPU
    // tests make them.
    for (int32_t t : {-1, 0, 6})
        EXPECT_FALSE(SceneRenderer::create(SceneRenderer::Type(t), SceneRendererDesc{})) << t;
    // Registering outside 1 to 5 is refused.
    EXPECT_EQ(SceneRenderer::setCreator(SceneRenderer::Type(6), [](const SceneRendererDesc&) -> SceneRenderer* {
        return nullptr;
    }), nullptr);
    EXPECT_FALSE(SceneRenderer::create(SceneRenderer::Type(6), SceneRendererDesc{}));
}

// Each row gives a renderer type with its options and the back end expected once unsupported
// wishes have been replaced. The hybrid renderer gets ASVGF in both rows, and the path tracer gets
// it with the temporal option alone.
TEST(SceneRendererDenoise, WantedTypeFallsBackFromUnsupported)
{
    struct Case {
        SceneRenderer::Type type;
        int32_t method;
        int32_t denoiseMode;
        int32_t want;
    };
    const Case cases[] = {
        {SceneRenderer::Raster, 0, 2, DenoiseBackend::CPU},
        {SceneRenderer::Hybrid, 1, 1, DenoiseBackend::ASVGF},
        {SceneRenderer::Hybrid, 2, 2, DenoiseBackend::ASVGF},  // mode 30 with the path tracer
        {SceneRenderer::RT, 2, 1, DenoiseBackend::CPU},
        {SceneRenderer::RT, 2, 2, DenoiseBackend::CPU},  // the GPU denoiser is not offered
        {SceneRenderer::RT, 2, -1, DenoiseBackend::ASVGF},  // mode 1 with temporal denoising
        {SceneRenderer::RTAO, 2, 2, DenoiseBackend::CPU},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.renderer = c.method;
        // -1 stands for mode 1 with the temporal option.
        o.denoise.rayTraceDenoiseMode = c.denoiseMode < 0 ? 1 : c.denoiseMode;
        // True just for the row marked -1. That row and the RT row with mode 1 thus differ in this
        // flag alone, and expect ASVGF and CPU.
        o.denoise.rayTraceDenoiseTemporal = c.denoiseMode < 0;
        EXPECT_EQ(SceneRenderer::wantedDenoiseType(c.type, o), c.want) << c.type << " " << c.method << " " << c.denoiseMode;
    }
}

// Renders nothing; counts samples the way a renderer's render call does.
class CountingRenderer : public SceneRenderer {
public:
    using SceneRenderer::SceneRenderer;
    // Builds the state from the options and keeps what advanceAccumulation returns in lastAdvance.
    // With countsForDenoise false the accumulated count still goes up, but the denoised count does
    // not.
    void sample(const SceneRenderOptions& o, bool countsForDenoise = true)
    {
        RenderState state(o);
        state.countsForDenoise = countsForDenoise;
        lastAdvance = advanceAccumulation(state);
    }
    // Puts a storage in place directly, past prepareDenoiseFrame, so a test can use one made by
    // its own back end.
    void setStorage(SmartReference<DenoiseBackendFrameStorage> s) { mDenoiseFrame = std::move(s); }
    void setDenoise(std::shared_ptr<DenoiseBackend> b) { mDesc.denoiseBackend = std::move(b); }
    uint64_t lastAdvance = 0;
};

// Options for method 0 with a target of n samples. With limit false, counting past n begins a new
// cycle; with limit true, the jitter stays at its last offset.
SceneRenderOptions rasterTarget(int32_t n, int32_t filter = 0, bool limit = true)
{
    SceneRenderOptions o;
    o.renderer = 0;
    o.rasterSampleAccumulation = n;
    o.sampleFilter = filter;
    o.limitAccumulation = limit;
    return o;
}

// The offset is a Halton point in bases 2 and 3 less one half. Count 0 takes index 1, so x is 1/2
// - 1/2 = 0 and y is 1/3 - 1/2, about -0.167.
TEST(SceneRendererJitter, HaltonIndexLimitAndWrap)
{
    CountingRenderer r;
    SceneRenderOptions o = rasterTarget(16, 0, true);
    vec2 first = r.getSampleOffsets(o);
    EXPECT_NEAR(first.x, 0.0f, 1e-6f) << "count 0 takes Halton index 1";
    EXPECT_NEAR(first.y, 1.0f / 3.0f - 0.5f, 1e-6f);

    vec2 at15;
    for (int i = 0; i < 20; ++i) {
        // The offset is read before r.sample(o), so at step i the renderer has counted i samples.
        // Step 15 stores the last offset within the target, and steps 16 to 19 must repeat it
        // exactly.
        if (i == 15)
            at15 = r.getSampleOffsets(o);
        if (i >= 16) {
            vec2 j = r.getSampleOffsets(o);
            EXPECT_EQ(j.x, at15.x) << "sample " << i << " reuses index 15 when limited";
            EXPECT_EQ(j.y, at15.y);
        }
        r.sample(o);
    }

    // Without the limit, count 16 wraps to index 0.
    CountingRenderer w;
    // A second renderer is needed because r has already counted 20 samples. Sixteen samples bring
    // this one to its target, where 16 modulo 16 is 0 and the first offset returns.
    SceneRenderOptions wrap = rasterTarget(16, 0, false);
    for (int i = 0; i < 16; ++i)
        w.sample(wrap);
    vec2 wrapped = w.getSampleOffsets(wrap);
    EXPECT_EQ(wrapped.x, first.x);
    EXPECT_EQ(wrapped.y, first.y);
}

TEST(SceneRendererJitter, NoJitterWithoutATargetOfTwo)
{
    struct Case {
        int32_t method;
        int32_t target;
        int32_t filter;
    };
    // Each row lacks something that jitter needs: a target of at least two, a method that has a
    // target (3 and -1 have none), or a filter that jitters (2 does not).
    const Case cases[] = {{0, 1, 0}, {0, 0, 1}, {3, 16, 0}, {-1, 16, 1}, {0, 16, 2}, {1, 1, 1}};
    for (const Case& c : cases) {
        CountingRenderer r;
        SceneRenderOptions o;
        o.renderer = c.method;
        o.rasterSampleAccumulation = c.target;
        // The target goes into both counts, so the row with method 1 has it whichever of the two
        // that method reads.
        o.hAcm = c.target;
        o.sampleFilter = c.filter;
        // One sample is taken first because at count 0 the plain filter's x offset is 0 even with
        // jitter on, and the check on x would prove nothing.
        r.sample(o);
        vec2 j = r.getSampleOffsets(o);
        EXPECT_EQ(j.x, 0.0f) << c.method << " " << c.target << " " << c.filter;
        EXPECT_EQ(j.y, 0.0f);
    }
}

// The function maps u from 0 to 1 onto an offset from -1.5 to 1.5 pixels. The test asks that it
// never decreases, that it is odd about u = 0.5 and that it stays in range for inputs outside 0 to
// 1.
TEST(SceneRendererJitter, BlackmanHarrisInversion)
{
    EXPECT_NEAR(Sample3pxBlackmanHarris(0.5f), 0.0f, 1e-5f) << "the median is the centre";
    EXPECT_NEAR(Sample3pxBlackmanHarris(0.0f), -1.5f, 1e-6f);
    // Starts below the lowest possible result of -1.5, so the first comparison in the loop holds.
    float previous = -2.0f;
    for (int i = 0; i <= 1000; ++i) {
        // The factor keeps the last u at 0.999999, just short of 1.
        const float u = i / 1000.0f * 0.999999f;
        const float x = Sample3pxBlackmanHarris(u);
        EXPECT_GE(x, previous) << u;
        EXPECT_GE(x, -1.5f);
        EXPECT_LE(x, 1.5f);
        EXPECT_NEAR(x, -Sample3pxBlackmanHarris(1.0f - u), 2e-3f) << "the window is symmetric: " << u;
        previous = x;
    }
    // The window concentrates samples near the centre: half of them within a third of
    // the half-width, far more than a box filter's third.
    EXPECT_LT(Sample3pxBlackmanHarris(0.75f), 0.5f);
    // Out-of-range inputs stay in range.
    EXPECT_EQ(Sample3pxBlackmanHarris(-0.5f), -1.5f);
    EXPECT_LE(Sample3pxBlackmanHarris(1.5f), 1.5f);

    CountingRenderer r;
    // Filter 1 takes the same Halton values, 1/2 and 1/3 at count 0, but passes them through the
    // window's inverse instead of subtracting one half.
    SceneRenderOptions o = rasterTarget(8, 1);
    vec2 j = r.getSampleOffsets(o);
    EXPECT_NEAR(j.x, Sample3pxBlackmanHarris(0.5f), 1e-6f);
    EXPECT_NEAR(j.y, Sample3pxBlackmanHarris(1.0f / 3.0f), 1e-6f);
}

// Progress counts the sample about to be taken: it is (count + 1) / target, capped at 1. With a
// target of 4, count 0 gives 0.25 and count 3 already gives 1. The frame index is the count
// itself, capped at the target.
TEST(SceneRendererAccumulation, ProgressAndFrameIndex)
{
    CountingRenderer r;
    SceneRenderOptions o = rasterTarget(4);
    const float want[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(r.getAccumulationProgress(o), want[i]) << "count " << i;
        EXPECT_EQ(r.getAccumulationFrameIndex(o), uint32_t(std::min(i, 4)));
        r.sample(o);
    }
    // A method without a target: frame index 0, progress complete, no division by 0.
    SceneRenderOptions none;
    // The renderer has counted six samples by now, so a frame index of 0 comes from the missing
    // target and not from a fresh counter.
    none.renderer = 5;
    EXPECT_EQ(r.getAccumulationFrameIndex(none), 0u);
    EXPECT_EQ(r.getAccumulationProgress(none), 1.0f);
}

// A back end whose answer to isFrameDone is set by the test, and which records the hardness of
// each restart. The list is mutable because restartFrame is const.
class NeverDoneBackend : public DenoiseBackend {
public:
    NeverDoneBackend() : DenoiseBackend(CPU) {}
    bool isFrameDone(const DenoiseBackendFrameStorage*) const override { return done; }
    void restartFrame(DenoiseBackendFrameStorage*, bool hard) const override { restarts.push_back(hard); }
    bool done = false;
    mutable std::vector<bool> restarts;
};

// Three samples against a target of 2 put the plain ratio at its cap of 1, so a lower value must
// come from the denoiser. With a storage present, denoising on and the back end not done, progress
// is held at 0.99999, and a caller waiting for 1 keeps going.
TEST(SceneRendererAccumulation, PathTracerProgressWaitsForTheDenoiser)
{
    CountingRenderer r;
    auto backend = std::make_shared<NeverDoneBackend>();
    r.setDenoise(backend);
    SceneRenderOptions o;
    o.renderer = 2;
    o.raytraceAccumFrameCount = 2;
    o.denoise.rayTraceDenoiseMode = 1;
    for (int i = 0; i < 3; ++i)
        r.sample(o);
    EXPECT_EQ(r.getAccumulationProgress(o), 1.0f) << "no frame storage: the plain ratio";

    int dummy = 0;
    DenoiseBackendFrameStorage::Input in;
    in.color = reinterpret_cast<rux::Texture*>(&dummy);  // never dereferenced
    r.setStorage(backend->createFrameStorage(o, in));
    EXPECT_FLOAT_EQ(r.getAccumulationProgress(o), 0.99999f);
    o.denoise.rayTraceDenoiseMode = 0;
    EXPECT_EQ(r.getAccumulationProgress(o), 1.0f) << "denoising off";
    o.denoise.rayTraceDenoiseMode = 1;
    backend->done = true;
    EXPECT_EQ(r.getAccumulationProgress(o), 1.0f);

    // A reset restarts the storage with the hardness asked, and resets the counters.
    r.resetAccumulation(o, 7, true);
    r.resetAccumulation(o, 0, false);
    // Two entries, hard and then soft, show that each reset reached the back end once and that
    // nothing else restarted the storage.
    ASSERT_EQ(backend->restarts.size(), 2u);
    EXPECT_TRUE(backend->restarts[0]);
    EXPECT_FALSE(backend->restarts[1]);
    EXPECT_EQ(r.getAccumulatedSamples(), 0u);
    EXPECT_EQ(r.getDenoisedSamples(), 0u);
}

// Without the limit, advanceAccumulation returns the number of completed cycles, count / target in
// whole numbers, except that the sample completing a cycle loads noiseSeed and returns that. With
// target 3 and seed 99, the first sample returns 0, the third 99 and the fourth 4 / 3 = 1.
TEST(SceneRendererAccumulation, AdvanceCountsAndReloadsTheSeed)
{
    CountingRenderer r;
    SceneRenderOptions o = rasterTarget(3, 0, false);  // not progressive
    o.noiseSeed = 0;
    r.resetAccumulation(o, 5, false);
    EXPECT_EQ(r.getSeed(), 0u) << "a zero seed option leaves the seed";
    EXPECT_EQ(r.getFrameOffset(), 5u);
    // Set after the reset, so the 99 seen below must have been loaded by advanceAccumulation and
    // not by resetAccumulation.
    o.noiseSeed = 99;
    r.sample(o, false);
    EXPECT_EQ(r.lastAdvance, 0u) << "1 / 3 completed cycles";
    EXPECT_EQ(r.getDenoisedSamples(), 0u) << "the sample did not count for the denoiser";
    r.sample(o);
    r.sample(o);
    EXPECT_EQ(r.lastAdvance, 99u) << "a completed cycle returns the reloaded seed";
    EXPECT_EQ(r.getSeed(), 99u);
    r.sample(o);
    EXPECT_EQ(r.lastAdvance, 1u);
    EXPECT_EQ(r.getAccumulatedSamples(), 4u);
    // One less than the accumulated count, because the first sample was taken with
    // countsForDenoise false.
    EXPECT_EQ(r.getDenoisedSamples(), 3u);

    // Progressive: the new count itself.
    CountingRenderer p;
    SceneRenderOptions prog = rasterTarget(3, 0, true);
    p.sample(prog);
    p.sample(prog);
    EXPECT_EQ(p.lastAdvance, 2u);
}

TEST(SceneRendererCamera, PushAndPopLeaveTheModelStackActive)
{
    View view;
    view.transform.m[12] = 2.0f;  // camera at x = 2
    // The stacks are global and may already hold entries, so the depths are compared with these
    // starting values and not with fixed numbers.
    const int depths[3] = {rux::Mat::sModelStack.depth(), rux::Mat::sViewStack.depth(), rux::Mat::sProjectionStack.depth()};
    // Starts from a mode other than MODEL, so finding MODEL afterwards proves that pushCamera
    // switched to it.
    rux::Mat::setMode(rux::Mat::VIEW);
    SceneRenderer::pushCamera(view, 0.0f, vec2(0.5f, -0.25f));
    EXPECT_EQ(rux::Mat::getMode(), rux::Mat::MODEL);
    EXPECT_EQ(rux::Mat::sModelStack.depth(), depths[0] + 1);
    EXPECT_EQ(rux::Mat::sViewStack.depth(), depths[1] + 1);
    EXPECT_EQ(rux::Mat::sProjectionStack.depth(), depths[2] + 1);
    // Entries 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rux::Mat::getModel()[i], (i % 5 == 0) ? 1.0f : 0.0f) << "identity model, entry " << i;
    EXPECT_FLOAT_EQ(rux::Mat::getView()[12], -2.0f) << "the view matrix is the camera's inverse";
    SceneRenderer::popCamera();
    EXPECT_EQ(rux::Mat::getMode(), rux::Mat::MODEL);
    EXPECT_EQ(rux::Mat::sModelStack.depth(), depths[0]);
    EXPECT_EQ(rux::Mat::sViewStack.depth(), depths[1]);
    EXPECT_EQ(rux::Mat::sProjectionStack.depth(), depths[2]);
}

// Takes prepareDenoiseFrame through its cases: it fails without a back end, without a colour image
// or without a depth image that was asked for; it keeps a storage that still fits and replaces one
// made for another colour image.
TEST(SceneRendererDenoise, FrameStorageOnlyWithABackEnd)
{
    CountingRenderer r;
    SceneRenderOptions o;
    int colour = 0, other = 0, depth = 0;
    DenoiseBackendFrameStorage::Input in;
    in.color = reinterpret_cast<rux::Texture*>(&colour);
    EXPECT_FALSE(r.prepareDenoiseFrame(o, in, false)) << "no back end";
    EXPECT_EQ(r.getDenoiseFrame(), nullptr);
    r.resetAccumulation(o, 0, true);  // nothing to restart, must not dereference

    r.setDenoise(DenoiseBackend::create(DenoiseBackend::CPU));
    EXPECT_FALSE(r.prepareDenoiseFrame(o, DenoiseBackendFrameStorage::Input{}, false)) << "no colour to wrap";
    ASSERT_TRUE(r.prepareDenoiseFrame(o, in, false));
    DenoiseBackendFrameStorage* first = r.getDenoiseFrame();
    // Makes the count nonzero, so that the 0 expected after the reset below is the work of the
    // reset.
    first->addSample();
    ASSERT_TRUE(r.prepareDenoiseFrame(o, in, false));
    EXPECT_EQ(r.getDenoiseFrame(), first) << "a fitting storage is kept";
    r.resetAccumulation(o, 0, false);
    EXPECT_EQ(first->getSampleCount(), 0u) << "a reset restarts the storage";

    // A new colour address makes the kept storage unfit. The plain pointer first may dangle after
    // the next call, so from here on the storage is read through getDenoiseFrame().
    in.color = reinterpret_cast<rux::Texture*>(&other);  // the backing was resized
    ASSERT_TRUE(r.prepareDenoiseFrame(o, in, false));
    EXPECT_EQ(r.getDenoiseFrame()->getColorImage(), in.color);
    EXPECT_FALSE(r.prepareDenoiseFrame(o, in, true)) << "depth asked, none given";
    in.depth = reinterpret_cast<rux::Texture*>(&depth);
    EXPECT_TRUE(r.prepareDenoiseFrame(o, in, true));

    // Preparing without a back end must also drop the storage that an earlier back end left
    // behind.
    r.setDenoise(nullptr);
    EXPECT_FALSE(r.prepareDenoiseFrame(o, in, false));
    EXPECT_EQ(r.getDenoiseFrame(), nullptr);
}

TEST(DenoiseBackendStandIn, StorageWrapsColourAndKeepsARunningMean)
{
    EXPECT_FALSE(DenoiseBackend::create(DenoiseBackend::GPU));
    EXPECT_FALSE(DenoiseBackend::create(7));
    std::shared_ptr<DenoiseBackend> b = DenoiseBackend::create(DenoiseBackend::CPU);
    ASSERT_TRUE(b);
    SceneRenderOptions o;
    EXPECT_FALSE(b->createFrameStorage(o, {})) << "nothing to wrap";
    EXPECT_FALSE(DenoiseBackend::isFrameStorageCompatible(nullptr, o, false));

    int colour = 0, depth = 0;
    DenoiseBackendFrameStorage::Input in;
    in.color = reinterpret_cast<rux::Texture*>(&colour);
    SmartReference<DenoiseBackendFrameStorage> s = b->createFrameStorage(o, in);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getColorImage(), in.color);
    EXPECT_TRUE(DenoiseBackend::isFrameStorageCompatible(s, o, false));
    EXPECT_FALSE(DenoiseBackend::isFrameStorageCompatible(s, o, true)) << "no depth kept";
    in.depth = reinterpret_cast<rux::Texture*>(&depth);
    EXPECT_TRUE(DenoiseBackend::isFrameStorageCompatible(b->createFrameStorage(o, in), o, true));

    RenderState state(o);
    // Adds one to the sample count without giving any pixels, which matters for the count checked
    // further down.
    b->processFrame(s.get(), o, state);
    EXPECT_EQ(s->getSampleCount(), 1u);
    EXPECT_TRUE(b->isFrameDone(s.get()));
    b->processFrame(nullptr, o, state);  // no storage: nothing happens

    const float samples[3][2] = {{1.0f, 0.0f}, {3.0f, 6.0f}, {8.0f, 3.0f}};
    for (const auto& px : samples)
        s->addSample(px, 2);
    // The count is 4 because processFrame added one sample and the loop three. The mean covers
    // just the three with pixels: (1 + 3 + 8) / 3 = 4 and (0 + 6 + 3) / 3 = 3.
    EXPECT_EQ(s->getSampleCount(), 4u);
    ASSERT_EQ(s->getMean().size(), 2u);
    EXPECT_FLOAT_EQ(s->getMean()[0], 4.0f);
    EXPECT_FLOAT_EQ(s->getMean()[1], 3.0f);
    // A sample of another size starts the mean again.
    const float wide[3] = {2.0f, 2.0f, 2.0f};
    s->addSample(wide, 3);
    EXPECT_EQ(s->getMean(), std::vector<float>(3, 2.0f));
    // A restart clears the mean as well as the count, so the next sample, whatever its size,
    // becomes the whole mean.
    b->restartFrame(s.get(), true);
    EXPECT_EQ(s->getSampleCount(), 0u);
    EXPECT_TRUE(s->getMean().empty());
    const float one[1] = {5.0f};
    s->addSample(one, 1);
    EXPECT_EQ(s->getMean(), std::vector<float>(1, 5.0f));
}

}  // namespace
}  // namespace qorv
