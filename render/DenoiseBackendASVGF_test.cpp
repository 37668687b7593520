// The temporal denoise back end on the device: noisy single samples of a still picture
// come out close to their mean with edges kept, a moving band leaves no ghost behind,
// and a change of light the motion vectors cannot explain drops the history within two
// frames (anti-lag). The pictures vary along x only, so the read-back row order does
// not matter.

#include "render/DenoiseBackendASVGF.h"

#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace qorv {
namespace {

using ASVGFDenoiseGpuTest = rux::test::GpuTest;

constexpr uint32_t kTemporalSize = 64;

SceneRenderOptions temporalFilterOptions()
{
    SceneRenderOptions o;
    o.renderer = 2;
    o.denoise.rayTraceDenoiseMode = 1;
    o.denoise.rayTraceDenoiseTemporal = true;
    return o;
}

rux::TextureDesc temporalTextureDesc(uint8_t format)
{
    rux::TextureDesc d;
    d.width = d.height = kTemporalSize;
    d.format = format;
    d.renderTarget = true;
    d.loadStore = true;
    d.global = false;
    return d;
}

// One value a column, grey, as RGBA floats.
std::vector<float> temporalColumns(const std::function<float(uint32_t)>& column)
{
    std::vector<float> rgba(size_t(kTemporalSize) * kTemporalSize * 4);
    for (uint32_t y = 0; y < kTemporalSize; ++y)
        for (uint32_t x = 0; x < kTemporalSize; ++x) {
            float* p = &rgba[(size_t(y) * kTemporalSize + x) * 4];
            p[0] = p[1] = p[2] = column(x);
            p[3] = 1.0f;
        }
    return rgba;
}

// Each channel times a uniform draw from [0, 2): the mean stays, the noise is that of
// a coarse single sample.
std::vector<float> temporalNoisy(const std::vector<float>& clean, std::mt19937& random)
{
    std::uniform_real_distribution<float> draw(0.0f, 2.0f);
    std::vector<float> out = clean;
    for (size_t i = 0; i < out.size(); ++i)
        if (i % 4 != 3)
            out[i] *= draw(random);
    return out;
}

std::vector<float> temporalRead(rux::Texture& texture)
{
    rux::Output output;
    rux::OutputDesc desc;
    desc.attachments[0].texture = &texture;
    EXPECT_TRUE(output.create(desc));
    return passtest::readBack<float>(output, kTemporalSize, kTemporalSize, 4);
}

double temporalRmse(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) {
            sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
            ++n;
        }
    return std::sqrt(sum / double(n));
}

// Mean of the red channel over the columns [x0, x1).
double temporalBandMean(const std::vector<float>& rgba, uint32_t x0, uint32_t x1)
{
    double sum = 0.0;
    for (uint32_t y = 0; y < kTemporalSize; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            sum += rgba[(size_t(y) * kTemporalSize + x) * 4];
    return sum / double(kTemporalSize * (x1 - x0));
}

// The back end, a colour texture and its storage, with optional depth and motion.
struct TemporalFilterRig {
    std::shared_ptr<DenoiseBackend> backend = DenoiseBackend::create(DenoiseBackend::ASVGF);
    rux::Texture color, depth, motion;
    SmartReference<DenoiseBackendFrameStorage> storage;

    bool make(bool guides)
    {
        if (!backend || !color.create(temporalTextureDesc(rux::PIXEL_FORMAT_RGBA_FLOAT32)))
            return false;
        DenoiseBackendFrameStorage::Input input;
        input.color = &color;
        if (guides) {
            if (!depth.create(temporalTextureDesc(rux::PIXEL_FORMAT_R_FLOAT32)) ||
                !motion.create(temporalTextureDesc(rux::PIXEL_FORMAT_RG_FLOAT32)))
                return false;
            input.depth = &depth;
            input.motion = &motion;
        }
        storage = backend->createFrameStorage(temporalFilterOptions(), input);
        return bool(storage);
    }
    // One frame: upload, filter, read back.
    std::vector<float> frame(const std::vector<float>& rgba)
    {
        // The storage's passes hold the colour texture: its contents are copied in.
        rux::Texture upload;
        EXPECT_TRUE(upload.create(temporalTextureDesc(rux::PIXEL_FORMAT_RGBA_FLOAT32), rgba.data()));
        EXPECT_TRUE(color.copyFrom(upload));
        SceneRenderOptions o = temporalFilterOptions();
        RenderState state(o);
        backend->processFrame(storage.get(), o, state);
        return temporalRead(color);
    }
};

TEST(ASVGFDenoiseBackend, OptionsSelectFilteringAndStoragesFollowThem)
{
    struct Case {
        int32_t renderer, mode;
        bool temporal, finalRender, wanted;
        bool hybridFilter = true;
    } const cases[] = {
        {2, 1, true, false, true},  {2, 2, true, false, true},   {2, 0, true, false, false},
        {2, 1, false, false, false}, {2, 1, true, true, false},  {0, 1, true, false, false},
        // The hybrid follows its own filter switch, whatever the path tracer's say.
        {1, 0, false, false, true},  {1, 0, false, true, false}, {1, 1, true, false, false, false},
        {2, 1, true, false, true, false},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.renderer = c.renderer;
        o.denoise.rayTraceDenoiseMode = c.mode;
        o.denoise.rayTraceDenoiseTemporal = c.temporal;
        o.finalRender = c.finalRender;
        o.hybridFilter.enabled = c.hybridFilter;
        EXPECT_EQ(ASVGFDenoiseBackend::wantsFiltering(o), c.wanted)
            << c.renderer << " " << c.mode << " " << c.temporal << " " << c.finalRender;
    }
    // Without a device no filter storage is made; a counting one serves other options
    // and is incompatible with filtering ones.
    ASVGFDenoiseBackend backend;
    EXPECT_FALSE(backend.acceptsPackedRadiance());
    rux::Texture none;
    DenoiseBackendFrameStorage::Input input;
    input.color = &none;
    SmartReference<DenoiseBackendFrameStorage> counting = backend.createFrameStorage(SceneRenderOptions(), input);
    ASSERT_TRUE(counting);
    EXPECT_TRUE(counting->isCompatible(SceneRenderOptions(), false));
    EXPECT_FALSE(counting->isCompatible(temporalFilterOptions(), false));
    EXPECT_FALSE(backend.createFrameStorage(temporalFilterOptions(), input)) << "an invalid colour has no filter";
}

TEST_F(ASVGFDenoiseGpuTest, StillNoisySamplesComeOutCloseToTheirMeanWithEdgesKept)
{
    // A dark and a bright half (a step at x = 32) with a slope on the bright side.
    const std::vector<float> clean =
        temporalColumns([](uint32_t x) { return x < 32 ? 0.2f : 0.6f + 0.006f * float(x - 32); });
    TemporalFilterRig rig;
    ASSERT_TRUE(rig.make(false));
    std::mt19937 random(1234);
    std::vector<float> noisy = temporalNoisy(clean, random);
    const std::vector<float> first = rig.frame(noisy);
    const double noisyError = temporalRmse(noisy, clean);
    const double firstError = temporalRmse(first, clean);
    EXPECT_LT(firstError * 2.0, noisyError) << "one frame, filtered in space only";
    std::vector<float> last = first;
    for (int f = 1; f < 16; ++f) {
        noisy = temporalNoisy(clean, random);
        last = rig.frame(noisy);
    }
    const double lastError = temporalRmse(last, clean);
    EXPECT_LT(lastError * 5.0, noisyError) << "16 frames: " << lastError << " against " << noisyError;
    auto* storage = static_cast<ASVGFDenoiseBackendFrameStorage*>(rig.storage.get());
    EXPECT_EQ(storage->getFilteredFrames(), 16u);
    // The step keeps at least 80 % of its height between the columns beside it.
    const double step = temporalBandMean(last, 32, 33) - temporalBandMean(last, 31, 32);
    EXPECT_GT(step, 0.8 * (0.6 - 0.2)) << "the edge was blurred";
    passtest::writeJudgedImage(noisy, kTemporalSize, kTemporalSize, "asvgf_noisy");
    passtest::writeJudgedImage(last, kTemporalSize, kTemporalSize, "asvgf_filtered");

    // A non-finite sample counts as black: it reaches neither its neighbours nor the
    // history.
    noisy = temporalNoisy(clean, random);
    noisy[(size_t(10) * kTemporalSize + 10) * 4] = std::nanf("");
    noisy[(size_t(40) * kTemporalSize + 50) * 4 + 1] = INFINITY;
    for (int f = 0; f < 2; ++f) {
        const std::vector<float> out = rig.frame(noisy);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << "frame " << f;
        EXPECT_LT(temporalRmse(out, clean), noisyError / 3.0) << "frame " << f;
    }

    // A soft restart (camera or scene moved) keeps the history, a hard one drops it.
    rig.backend->restartFrame(storage, false);
    EXPECT_EQ(storage->getFilteredFrames(), 18u);
    EXPECT_EQ(storage->getSampleCount(), 0u);
    rig.backend->restartFrame(storage, true);
    EXPECT_EQ(storage->getFilteredFrames(), 0u);
}

TEST_F(ASVGFDenoiseGpuTest, AMovingBandLeavesNoGhostAndChangedLightDropsTheHistory)
{
    TemporalFilterRig rig;
    ASSERT_TRUE(rig.make(true));
    // A near bright band 12 pixels wide moves right 2 pixels a frame over a far dark
    // background; its pixels carry the motion.
    std::vector<float> out;
    std::vector<float> clean;
    for (int f = 0; f < 12; ++f) {
        const uint32_t x0 = 8 + 2 * uint32_t(f), x1 = x0 + 12;
        const auto inBand = [&](uint32_t x) { return x >= x0 && x < x1; };
        clean = temporalColumns([&](uint32_t x) { return inBand(x) ? 1.0f : 0.1f; });
        std::vector<float> depth(size_t(kTemporalSize) * kTemporalSize), motion(depth.size() * 2, 0.0f);
        for (size_t i = 0; i < depth.size(); ++i) {
            const bool band = inBand(uint32_t(i % kTemporalSize));
            depth[i] = band ? 1.0f : 2.0f;
            motion[2 * i] = band && f > 0 ? 2.0f : 0.0f;
        }
        rig.depth.destroy();
        rig.motion.destroy();
        ASSERT_TRUE(rig.depth.create(temporalTextureDesc(rux::PIXEL_FORMAT_R_FLOAT32), depth.data()));
        ASSERT_TRUE(rig.motion.create(temporalTextureDesc(rux::PIXEL_FORMAT_RG_FLOAT32), motion.data()));
        out = rig.frame(clean);
    }
    // Behind the band (where it was over the last frames) and inside it: the picture of
    // this frame, no trail of the band's earlier places.
    const uint32_t x0 = 8 + 2 * 11;
    double worst = 0.0;
    for (uint32_t x = 2; x < kTemporalSize - 2; ++x)
        worst = std::max(worst, std::abs(temporalBandMean(out, x, x + 1) - temporalBandMean(clean, x, x + 1)));
    EXPECT_LT(worst, 0.02) << "ghost of the moving band (it now starts at " << x0 << ")";
    passtest::writeJudgedImage(out, kTemporalSize, kTemporalSize, "asvgf_moving_band");

    // Light change on still geometry: a band goes from 0.2 to 0.8 with no motion and no
    // depth change. Plain accumulation at alpha 0.1 would still show about 0.32 two
    // frames later; the gradient lets the history go.
    TemporalFilterRig still;
    ASSERT_TRUE(still.make(false));
    std::mt19937 random(99);
    const auto lit = [](float band) {
        return temporalColumns([band](uint32_t x) { return x >= 16 && x < 48 ? band : 0.2f; });
    };
    for (int f = 0; f < 10; ++f)
        still.frame(temporalNoisy(lit(0.2f), random));
    still.frame(temporalNoisy(lit(0.8f), random));
    const std::vector<float> after = still.frame(temporalNoisy(lit(0.8f), random));
    EXPECT_NEAR(temporalBandMean(after, 20, 44), 0.8, 0.06) << "the history outlived the change of light";
    EXPECT_NEAR(temporalBandMean(after, 0, 12), 0.2, 0.03) << "the unchanged part keeps its level";
}

}  // namespace
}  // namespace qorv
