// The CPU denoise back end's accumulation on the device: constant frames average with
// weight 1 / (n + 1) in floats and the mean is drawn back into the renderer's colour;
// guides average, depth keeps its largest value; a finished frame adds nothing; no
// accumulation below a target of 2 without denoising; the denoise job's status.

#include "render/DenoiseBackendCPU.h"

#include "core/JobQueue.h"
#include "render/DenoiseBackendFinalFrame.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qorv {
namespace {

using CPUDenoiseBackendGpuTest = rux::test::GpuTest;

constexpr uint32_t kAccumWidth = 16, kAccumHeight = 8;

struct AccumTarget {
    rux::Texture texture;
    rux::Output output;
    bool make(uint8_t format)
    {
        rux::TextureDesc d;
        d.width = kAccumWidth;
        d.height = kAccumHeight;
        d.format = format;
        d.renderTarget = true;
        d.global = false;
        return texture.create(d) && output.create(&texture, nullptr);
    }
    void fill(float r, float g, float b, float a)
    {
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, r, g, b, a);
        rux::Render::setOutput(nullptr);
    }
};

// The first pixel's channels of a float texture.
std::vector<float> accumFirstPixel(rux::Texture& texture, uint32_t channels)
{
    rux::Output output;
    EXPECT_TRUE(output.create(&texture, nullptr));
    const std::vector<float> all = passtest::readBack<float>(output, kAccumWidth, kAccumHeight, channels);
    return std::vector<float>(all.begin(), all.begin() + channels);
}

SceneRenderOptions accumOptions(int32_t target, int32_t denoiseMode)
{
    SceneRenderOptions o;
    o.renderer = 2;
    o.raytraceAccumFrameCount = target;
    o.denoise.rayTraceDenoiseMode = denoiseMode;
    return o;
}

TEST_F(CPUDenoiseBackendGpuTest, ConstantFramesMeetTheirMeanAndTheMeanIsShown)
{
    std::shared_ptr<CPUDenoiseBackend> backend = CPUDenoiseBackend::create();
    ASSERT_NE(backend, nullptr);
    AccumTarget colour, albedo, normal, depth;
    ASSERT_TRUE(colour.make(rux::PIXEL_FORMAT_RGBA_FLOAT32) && albedo.make(rux::PIXEL_FORMAT_RGBA_FLOAT16) &&
                normal.make(rux::PIXEL_FORMAT_RGBA_FLOAT16) && depth.make(rux::PIXEL_FORMAT_R_FLOAT32));
    DenoiseBackendFrameStorage::Input input;
    input.color = &colour.texture;
    input.albedo = &albedo.texture;
    input.normal = &normal.texture;
    input.depth = &depth.texture;
    const SceneRenderOptions o = accumOptions(8, 0);
    SmartReference<DenoiseBackendFrameStorage> storage = backend->createFrameStorage(o, input);
    auto* s = dynamic_cast<CPUDenoiseFrameStorage*>(storage.get());
    ASSERT_TRUE(s && s->accumulates() && s->accumulatesGuides());
    EXPECT_NE(s->getColorImage(), &colour.texture);
    EXPECT_NE(s->getDepthImage(), &depth.texture);

    // Frame n weighs 1 / (n + 1): 0.25, then 0.375, 0.583, 0.9375 as running means.
    const float frames[4] = {0.25f, 0.5f, 1.0f, 2.0f};
    const float depths[4] = {1.0f, 3.0f, 2.0f, 0.5f};
    RenderState state(o);
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        colour.fill(frames[k], frames[k] * 2.0f, -frames[k], 1.0f);
        albedo.fill(frames[k], 0.0f, 0.0f, 1.0f);
        normal.fill(0.0f, frames[k], 0.0f, 1.0f);
        depth.fill(depths[k], 0.0f, 0.0f, 0.0f);
        backend->processFrame(storage.get(), o, state);
        sum += frames[k];
        const float mean = float(sum / (k + 1));
        const std::vector<float> accumulated = accumFirstPixel(*s->getColorImage(), 4);
        EXPECT_NEAR(accumulated[0], mean, 1e-6f);
        EXPECT_NEAR(accumulated[1], 2.0f * mean, 2e-6f);
        EXPECT_NEAR(accumulated[2], -mean, 1e-6f);
        EXPECT_NEAR(accumulated[3], 1.0f, 1e-6f);
        EXPECT_NEAR(accumFirstPixel(colour.texture, 4)[0], mean, 1e-6f) << "the mean is drawn back";
        EXPECT_NEAR(accumFirstPixel(s->getAlbedoImage(), 4)[0], mean, 1e-3f);
        EXPECT_NEAR(accumFirstPixel(s->getNormalImage(), 4)[1], mean, 1e-3f);
        EXPECT_EQ(accumFirstPixel(*s->getDepthImage(), 1)[0], k == 0 ? 1.0f : 3.0f) << "depth keeps the largest";
    }
    EXPECT_EQ(storage->getSampleCount(), 4u);

    // A frame that traced nothing adds nothing, and the mean is shown again over it.
    colour.fill(9.0f, 9.0f, 9.0f, 1.0f);
    state.accumulationComplete = true;
    backend->processFrame(storage.get(), o, state);
    EXPECT_EQ(storage->getSampleCount(), 4u);
    EXPECT_NEAR(accumFirstPixel(colour.texture, 4)[0], 0.9375f, 1e-6f);

    // A restart starts the mean again from the next frame alone.
    backend->restartFrame(storage.get(), true);
    state.accumulationComplete = false;
    colour.fill(0.75f, 0.0f, 0.0f, 1.0f);
    backend->processFrame(storage.get(), o, state);
    EXPECT_NEAR(accumFirstPixel(colour.texture, 4)[0], 0.75f, 1e-6f);
}

// Below a target of 2 without denoising nothing accumulates and the colour is left as
// the renderer drew it; a storage made so is replaced once the target rises. With a
// target of 1 and denoising the job is ready after the first frame and starts on the
// next; with strength 0 its result is never laid over the mean.
TEST_F(CPUDenoiseBackendGpuTest, AccumulatesOnlyWhereAskedAndTheJobFollowsTheTarget)
{
    JobQueue queue(1);
    std::shared_ptr<CPUDenoiseBackend> backend = CPUDenoiseBackend::create(&queue);
    ASSERT_NE(backend, nullptr);
    AccumTarget colour;
    ASSERT_TRUE(colour.make(rux::PIXEL_FORMAT_RGBA_FLOAT16));
    DenoiseBackendFrameStorage::Input input;
    input.color = &colour.texture;

    const SceneRenderOptions single = accumOptions(1, 0);
    SmartReference<DenoiseBackendFrameStorage> plain = backend->createFrameStorage(single, input);
    auto* p = dynamic_cast<CPUDenoiseFrameStorage*>(plain.get());
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->accumulates());
    EXPECT_EQ(p->getColorImage(), &colour.texture);
    colour.fill(0.5f, 0.5f, 0.5f, 1.0f);
    RenderState state(single);
    backend->processFrame(plain.get(), single, state);
    const std::vector<uint16_t> half = passtest::readBack<uint16_t>(colour.output, kAccumWidth, kAccumHeight, 4);
    EXPECT_EQ(half[0], 0x3800u) << "0.5 as the renderer drew it";
    EXPECT_TRUE(p->isCompatible(single, false));
    EXPECT_FALSE(p->isCompatible(accumOptions(8, 0), false));

    SceneRenderOptions denoised = accumOptions(1, 1);
    denoised.denoise.rayTraceDenoiseQuality = 1;
    denoised.denoise.rayTraceDenoiseStrength = 0.0f;
    SmartReference<DenoiseBackendFrameStorage> storage = backend->createFrameStorage(denoised, input);
    auto* s = dynamic_cast<CPUDenoiseFrameStorage*>(storage.get());
    ASSERT_TRUE(s && s->accumulates() && s->hasJob());
    EXPECT_FALSE(s->accumulatesGuides()) << "no guides were given";
    EXPECT_FALSE(s->isCompatible(denoised, false)) << "denoising at a quality above 0 wants guides";
    RenderState first(denoised);
    backend->processFrame(storage.get(), denoised, first);
    EXPECT_EQ(s->getStatus(), CPUDenoiseFrameStorage::Ready);
    RenderState next(denoised);
    next.accumulationComplete = true;
    backend->processFrame(storage.get(), denoised, next);
    EXPECT_EQ(s->getStatus(), CPUDenoiseFrameStorage::Running);
    // Each frame looks at the job once; it finishes on the queue's thread.
    while (s->getStatus() == CPUDenoiseFrameStorage::Running) {
        std::this_thread::yield();
        backend->processFrame(storage.get(), denoised, next);
    }
    EXPECT_EQ(s->getStatus(), CPUDenoiseFrameStorage::Done);
    EXPECT_TRUE(backend->isFrameDone(storage.get()));
    EXPECT_FALSE(s->isComposited()) << "strength 0";
    const std::vector<uint16_t> shown = passtest::readBack<uint16_t>(colour.output, kAccumWidth, kAccumHeight, 4);
    EXPECT_EQ(shown[0], 0x3800u) << "the mean stays shown";
}


// A storage's accumulations go into a final frame at a pixel, at their own size: the
// colour and the depth land in their rectangle (rows from the top), nothing outside it.
TEST_F(CPUDenoiseBackendGpuTest, AccumulationsGoIntoTheFinalFrameAtTheirPlace)
{
    std::shared_ptr<CPUDenoiseBackend> backend = CPUDenoiseBackend::create();
    ASSERT_NE(backend, nullptr);
    AccumTarget colour, depth;
    ASSERT_TRUE(colour.make(rux::PIXEL_FORMAT_RGBA_FLOAT32) && depth.make(rux::PIXEL_FORMAT_R_FLOAT32));
    DenoiseBackendFrameStorage::Input input;
    input.color = &colour.texture;
    input.depth = &depth.texture;
    const SceneRenderOptions o = accumOptions(8, 0);
    SmartReference<DenoiseBackendFrameStorage> storage = backend->createFrameStorage(o, input);
    colour.fill(0.5f, 0.25f, 1.0f, 1.0f);
    depth.fill(2.0f, 0.0f, 0.0f, 0.0f);
    RenderState state(o);
    backend->processFrame(storage.get(), o, state);

    constexpr uint32_t w = 2 * kAccumWidth, h = 2 * kAccumHeight, x0 = 4, y0 = 3;
    DenoiseBackendFinalFrame frame;
    ASSERT_TRUE(frame.resize(w, h, false, false));
    rux::Render::setOutput(&frame.output);
    rux::Render::clear(rux::CLEAR_COLOR0 | (rux::CLEAR_COLOR0 << 1), 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(nullptr);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ASSERT_TRUE(backend->blitAccumBuffers(storage.get(), frame, x0, y0, whole));
    const std::vector<uint16_t> rgba = passtest::readBack<uint16_t>(frame.output, w, h, 4);
    rux::Output depthOutput;
    ASSERT_TRUE(depthOutput.create(&frame.depth, nullptr));
    const std::vector<float> z = passtest::readBack<float>(depthOutput, w, h, 1);
    int wrong = 0;
    // Read-back row k is texture row h - 1 - k.
    for (uint32_t k = 0; k < h; ++k)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t y = h - 1 - k;
            const bool inside = x >= x0 && x < x0 + kAccumWidth && y >= y0 && y < y0 + kAccumHeight;
            const size_t i = size_t(k) * w + x;
            wrong += rgba[i * 4] != (inside ? 0x3800u : 0u) || rgba[i * 4 + 1] != (inside ? 0x3400u : 0u) ||
                     z[i] != (inside ? 2.0f : 0.0f);
        }
    EXPECT_EQ(wrong, 0);

    AccumTarget plainColour;
    ASSERT_TRUE(plainColour.make(rux::PIXEL_FORMAT_RGBA_FLOAT16));
    input.color = &plainColour.texture;
    SmartReference<DenoiseBackendFrameStorage> plain = backend->createFrameStorage(accumOptions(1, 0), input);
    EXPECT_FALSE(backend->blitAccumBuffers(plain.get(), frame, 0, 0, whole)) << "nothing accumulated";
}

}  // namespace
}  // namespace qorv
