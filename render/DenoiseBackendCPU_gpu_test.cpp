// The CPU denoise back end's accumulation on the device: constant frames average with
// weight 1 / (n + 1) in floats and the mean is drawn back into the renderer's colour;
// guides average, depth keeps its largest value; a finished frame adds nothing; no
// accumulation below a target of 2 without denoising; the denoise job's status; the
// synchronous denoise forms.

#include "render/DenoiseBackendCPU.h"

#include "core/JobQueue.h"
#include "image/ImageTestSupport.h"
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
    auto* s = dynamic_cast<CPUDenoiseBackendFrameStorage*>(storage.get());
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

// A renderer's 8-bit feature layers (albedo, then the normal as n * 0.5 + 0.5) guide
// the accumulation as the float guides do: their means are kept decoded. Layers of
// another size than the colour's, or a texture of one layer, carry no guides.
TEST_F(CPUDenoiseBackendGpuTest, FeatureLayersAccumulateAsDecodedGuides)
{
    std::shared_ptr<CPUDenoiseBackend> backend = CPUDenoiseBackend::create();
    ASSERT_NE(backend, nullptr);
    AccumTarget colour;
    ASSERT_TRUE(colour.make(rux::PIXEL_FORMAT_RGBA_FLOAT32));
    const auto layered = [](rux::Texture& t, uint16_t w, uint16_t h, uint16_t layers) {
        rux::TextureDesc d;
        d.width = w;
        d.height = h;
        d.depth = layers;
        d.type = layers > 1 ? rux::TEXTURE_2D_ARRAY : rux::TEXTURE_2D;
        d.format = rux::PIXEL_FORMAT_BGRA8;
        d.renderTarget = true;
        d.global = false;
        return t.create(d);
    };
    const SceneRenderOptions o = accumOptions(8, 0);
    struct Case {
        uint16_t width, height, layers;
        bool guides;
    };
    const Case cases[] = {{kAccumWidth, kAccumHeight, 2, true}, {8, 8, 2, false}, {kAccumWidth, kAccumHeight, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << c.layers << " layers");
        rux::Texture features;
        ASSERT_TRUE(layered(features, c.width, c.height, c.layers));
        DenoiseBackendFrameStorage::Input input;
        input.color = &colour.texture;
        input.features = &features;
        SmartReference<DenoiseBackendFrameStorage> storage = backend->createFrameStorage(o, input);
        auto* s = dynamic_cast<CPUDenoiseBackendFrameStorage*>(storage.get());
        ASSERT_TRUE(s && s->accumulates());
        EXPECT_EQ(s->accumulatesGuides(), c.guides);
        if (!c.guides)
            continue;
        const auto fillLayer = [&](uint16_t layer, float r, float g, float b) {
            rux::OutputDesc d;
            d.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &features;
            d.attachments[rux::RENDER_OUTPUT_COLOR0].slice = layer;
            rux::Output out;
            ASSERT_TRUE(out.create(d));
            rux::Render::setOutput(&out);
            rux::Render::clear(rux::CLEAR_COLOR0, r, g, b, 1.0f);
            rux::Render::setOutput(nullptr);
        };
        // Albedo (0.2, 0.4, 0.6) then (0.6, 0.4, 0.2); normal straight up, then along x.
        RenderState state(o);
        colour.fill(0.5f, 0.5f, 0.5f, 1.0f);
        fillLayer(0, 0.2f, 0.4f, 0.6f);
        fillLayer(1, 0.5f, 1.0f, 0.5f);
        backend->processFrame(storage.get(), o, state);
        fillLayer(0, 0.6f, 0.4f, 0.2f);
        fillLayer(1, 1.0f, 0.5f, 0.5f);
        backend->processFrame(storage.get(), o, state);
        const std::vector<float> albedo = accumFirstPixel(s->getAlbedoImage(), 4);
        const std::vector<float> normal = accumFirstPixel(s->getNormalImage(), 4);
        const float step = 1.0f / 255.0f;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(albedo[k], 0.4f, step) << "albedo channel " << k;
        EXPECT_NEAR(normal[0], 0.5f, 2.0f * step);
        EXPECT_NEAR(normal[1], 0.5f, 2.0f * step);
        EXPECT_NEAR(normal[2], 0.0f, 2.0f * step);
    }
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
    auto* p = dynamic_cast<CPUDenoiseBackendFrameStorage*>(plain.get());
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
    auto* s = dynamic_cast<CPUDenoiseBackendFrameStorage*>(storage.get());
    ASSERT_TRUE(s && s->accumulates() && s->hasJob());
    EXPECT_FALSE(s->accumulatesGuides()) << "no guides were given";
    EXPECT_FALSE(s->isCompatible(denoised, false)) << "denoising at a quality above 0 wants guides";
    RenderState first(denoised);
    backend->processFrame(storage.get(), denoised, first);
    EXPECT_EQ(s->getStatus(), CPUDenoiseBackendFrameStorage::Ready);
    RenderState next(denoised);
    next.accumulationComplete = true;
    backend->processFrame(storage.get(), denoised, next);
    EXPECT_EQ(s->getStatus(), CPUDenoiseBackendFrameStorage::Running);
    // Each frame looks at the job once; it finishes on the queue's thread.
    while (s->getStatus() == CPUDenoiseBackendFrameStorage::Running) {
        std::this_thread::yield();
        backend->processFrame(storage.get(), denoised, next);
    }
    EXPECT_EQ(s->getStatus(), CPUDenoiseBackendFrameStorage::Done);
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

// Noise of sigma 0.2 about 0.5 (a fixed hash, so every run sees the same picture).
float syncNoise(uint32_t x, uint32_t y)
{
    uint32_t h = x * 73856093u ^ y * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return 0.5f + 0.2f * (float(h & 0xffffu) / 65535.0f - 0.5f) * 3.46f;
}

double syncVariance(const float* rgba, size_t pixels, double& mean)
{
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < pixels; ++i) {
        sum += rgba[i * 4];
        squares += double(rgba[i * 4]) * rgba[i * 4];
    }
    mean = sum / double(pixels);
    return squares / double(pixels) - mean * mean;
}

// The synchronous forms run their own job on the calling thread and blend the result
// into the colour: a CPU image (separately and in place), the storage's accumulated
// colour into its renderer's colour (the accumulation stays the mean), and a final frame.
TEST_F(CPUDenoiseBackendGpuTest, SynchronousDenoisingBlendsIntoTheColour)
{
    std::shared_ptr<CPUDenoiseBackend> backend = CPUDenoiseBackend::create();
    ASSERT_NE(backend, nullptr);
    constexpr uint32_t n = 32;
    for (const float strength : {1.0f, -1.0f}) {
        SCOPED_TRACE(strength);
        SmartReference<Image> image = Image::create(ImageDesc(n, n, ImageFormat::RGBA_FLOAT32), "noisy");
        float* p = reinterpret_cast<float*>(image->getData());
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    p[(size_t(y) * n + x) * 4 + c] = c == 3 ? 1.0f : syncNoise(x, y);
        double before = 0.0, after = 0.0;
        const double noisy = syncVariance(p, size_t(n) * n, before);
        EXPECT_EQ(backend->denoise(image, 2, strength, false).get(), image.get());
        const double denoised = syncVariance(reinterpret_cast<const float*>(image->getData()), size_t(n) * n, after);
        EXPECT_LT(denoised, noisy / 4.0);
        EXPECT_NEAR(after, before, 0.01);
    }
    {
        testing::LogCapture capture;
        EXPECT_EQ(backend->denoise(SmartReference<Image>(), 2, 1.0f, false).get(), nullptr);
        EXPECT_TRUE(capture.contains("no image to denoise"));
    }

    AccumTarget colour;
    ASSERT_TRUE(colour.make(rux::PIXEL_FORMAT_RGBA_FLOAT32));
    DenoiseBackendFrameStorage::Input input;
    input.color = &colour.texture;
    const SceneRenderOptions o = accumOptions(8, 0);
    SmartReference<DenoiseBackendFrameStorage> storage = backend->createFrameStorage(o, input);
    colour.fill(0.5f, 0.25f, 1.0f, 1.0f);
    RenderState state(o);
    backend->processFrame(storage.get(), o, state);
    colour.fill(0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(backend->denoise(storage.get(), 2, 1.0f));
    std::vector<float> shown = accumFirstPixel(colour.texture, 4);
    EXPECT_NEAR(shown[0], 0.5f, 0.01f);
    EXPECT_NEAR(shown[1], 0.25f, 0.01f);
    auto* cpu = static_cast<CPUDenoiseBackendFrameStorage*>(storage.get());
    EXPECT_EQ(accumFirstPixel(*cpu->getColorImage(), 4)[0], 0.5f) << "the mean is kept";

    DenoiseBackendFinalFrame frame;
    ASSERT_TRUE(frame.resize(kAccumWidth, kAccumHeight, true, false));
    rux::Render::setOutput(&frame.output);
    // Flat colour with flat guides: albedo 0.75 0.5 0.25, the normal the same numbers.
    rux::Render::clear(rux::CLEAR_COLOR0 | (rux::CLEAR_COLOR0 << 2) | (rux::CLEAR_COLOR0 << 3), 0.75f, 0.5f, 0.25f,
                       1.0f);
    rux::Render::setOutput(nullptr);
    ASSERT_TRUE(backend->denoise(frame, 2, 1.0f));
    const std::vector<uint16_t> rgba = passtest::readBack<uint16_t>(frame.output, kAccumWidth, kAccumHeight, 4);
    int wrong = 0;
    for (size_t i = 0; i < rgba.size() / 4; ++i)
        wrong += rgba[i * 4] != 0x3A00u || rgba[i * 4 + 1] != 0x3800u || rgba[i * 4 + 2] != 0x3400u;
    EXPECT_EQ(wrong, 0) << "a flat frame stays flat";
    DenoiseBackendFinalFrame empty;
    testing::LogCapture capture;
    EXPECT_FALSE(backend->denoise(empty, 2, 1.0f));
    EXPECT_TRUE(capture.contains("no colour to denoise"));
}

}  // namespace
}  // namespace qorv
