// The traced-occlusion view's renderer on the device: a unit sphere resting on a plane,
// seen straight down through an orthographic camera, darkens the plane by the sphere's
// cosine-weighted visibility, 1 - 1 / (d² + 1)^1.5 at distance d from the contact point;
// with strength 0 nothing is traced and the picture stays white.

#include "scene/SceneRenderRTAO.h"

#include "geometry/Mesh.h"
#include "render/OneThreadRerunTestSupport.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "rux/src/Output.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TopDownSceneTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kRTAOViewSize = 128;

class SceneRenderRTAOTest : public passtest::PassGpuTest {
protected:
    void prepare() override
    {
        trace = SmartReference<TraceBackend>(new TraceBackend());
        trace->setType(TraceBackend::Generic);
        scene = new Scene(trace.get(), false);
        if (withMeshes) {
            addMesh(testing::topDownPlane(false), "Plane");
            addMesh(testing::topDownSphere(), "Sphere");
        }
        scene->update();
        ASSERT_TRUE(scene->updateRayTracing(false, false));
        ASSERT_NE(scene->getTraceableScene(), nullptr);

        options.componentViewMode = 21;
        options.renderer = 2;
        testing::lookStraightDown(options, kRTAOViewSize);
        options.componentOptions.aoStr = 1.0f;
        desc.traceBackend = trace;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::CPU);
    }
    void TearDown() override
    {
        renderer = nullptr;
        objects.clear();
        scene = nullptr;
        desc = SceneRendererDesc();
        trace = nullptr;
        passtest::PassGpuTest::TearDown();
    }
    void addMesh(const SmartReference<Mesh>& mesh, const char* name)
    {
        objects.push_back(testing::addTopDownObject(*scene, mesh, name, nullptr));
    }
    // The main colour's red channel after `samples` frames, in read-back order: the
    // renderer's own mean of its samples.
    std::vector<double> accumulatedPicture(uint32_t samples)
    {
        const std::vector<uint16_t> half = renderSamples(samples);
        std::vector<double> picture(size_t(kRTAOViewSize) * kRTAOViewSize, 0.0);
        size_t notGrey = 0;
        for (size_t k = 0; k < picture.size(); ++k) {
            picture[k] = halfToFloat(half[k * 4]);
            // The viewport shows the colour as it is: the picture is grey.
            if (half[k * 4 + 1] != half[k * 4] || half[k * 4 + 2] != half[k * 4])
                ++notGrey;
        }
        EXPECT_EQ(notGrey, 0u) << "pixels whose colour is not grey";
        return picture;
    }
    // The main colour as half floats (four a pixel) after `samples` frames.
    std::vector<uint16_t> renderSamples(uint32_t samples)
    {
        renderer = SmartReference<SceneRenderer>(SceneRenderRTAO::createInstance(desc));
        // The factory makes this renderer for the view's type.
        SmartReference<SceneRenderer> made = SceneRenderer::create(SceneRenderer::choose(options), desc);
        EXPECT_NE(dynamic_cast<SceneRenderRTAO*>(made.get()), nullptr);
        renderer->update(*scene, options);
        EXPECT_TRUE(renderer->resizeBuffers(options));
        for (uint32_t i = 0; i < samples; ++i) {
            options.frameCounter = i;
            renderer->render(*scene, options, 1.0f);
        }
        return passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, kRTAOViewSize, kRTAOViewSize, 4);
    }
    static float halfToFloat(uint16_t h)
    {
        const int exponent = (h >> 10) & 31, mantissa = h & 1023;
        const float sign = (h & 0x8000) ? -1.0f : 1.0f;
        if (exponent == 0)
            return sign * std::ldexp(float(mantissa), -24);
        return sign * std::ldexp(float(mantissa | 1024), exponent - 25);
    }
    static void writePicture(const std::vector<double>& grey, const char* name)
    {
        std::vector<float> rgba(grey.size() * 4, 1.0f);
        for (size_t i = 0; i < grey.size(); ++i)
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = float(grey[i]);
        passtest::writeJudgedImage(rgba, kRTAOViewSize, kRTAOViewSize, name);
    }

    SmartReference<TraceBackend> trace;
    SmartReference<Scene> scene;
    std::vector<SmartReference<MeshSceneObject>> objects;
    SceneRendererDesc desc;
    SceneRenderOptions options;
    SmartReference<SceneRenderer> renderer;
    bool withMeshes = true;
};

class SceneRenderRTAOEmptyTest : public SceneRenderRTAOTest {
protected:
    void prepare() override
    {
        withMeshes = false;
        SceneRenderRTAOTest::prepare();
    }
};

// 256 samples (the sampler's whole table): the plane outside the sphere's shadow disc
// follows the form factor within 0.03 on average and within 0.02 on every ring.
TEST_F(SceneRenderRTAOTest, SphereOnAPlaneFollowsItsFormFactor)
{
    const std::vector<double> picture = accumulatedPicture(256);
    ASSERT_EQ(picture.size(), size_t(kRTAOViewSize) * kRTAOViewSize);
    writePicture(picture, "rtao_sphere_plane");
    constexpr int kRings = 12;  // quarter units of distance from 1 to 4
    double ringGot[kRings] = {}, ringWant[kRings] = {}, totalError = 0.0;
    int ringCount[kRings] = {}, counted = 0;
    const float pixel = 8.0f / float(kRTAOViewSize);
    for (uint32_t row = 0; row < kRTAOViewSize; ++row)
        for (uint32_t x = 0; x < kRTAOViewSize; ++x) {
            // The picture is symmetric about its centre: read-back order does not matter.
            const double wx = -4.0 + (x + 0.5) * pixel, wz = -4.0 + (row + 0.5) * pixel;
            const double d = std::hypot(wx, wz);
            if (d < 1.05 || d >= 4.0)
                continue;  // the sphere itself, and the corners past the rings
            const double got = picture[size_t(row) * kRTAOViewSize + x];
            const double want = 1.0 - 1.0 / std::pow(d * d + 1.0, 1.5);
            totalError += std::fabs(got - want);
            ++counted;
            const int ring = int((d - 1.0) * 4.0);
            ringGot[ring] += got;
            ringWant[ring] += want;
            ++ringCount[ring];
        }
    ASSERT_GT(counted, 0);
    EXPECT_LE(totalError / counted, 0.03);
    for (int ring = 0; ring < kRings; ++ring) {
        if (ringCount[ring] == 0)
            continue;
        EXPECT_NEAR(ringGot[ring] / ringCount[ring], ringWant[ring] / ringCount[ring], 0.02)
            << "ring at " << 1.0 + ring * 0.25 << " units";
    }
    // Seen from above, the sphere's top is open sky.
    EXPECT_GT(picture[size_t(kRTAOViewSize / 2) * kRTAOViewSize + kRTAOViewSize / 2], 0.9);
}

TEST_F(SceneRenderRTAOTest, StrengthZeroTracesNothingAndStaysWhite)
{
    options.componentOptions.aoStr = 0.0f;
    const std::vector<double> picture = accumulatedPicture(2);
    ASSERT_EQ(picture.size(), size_t(kRTAOViewSize) * kRTAOViewSize);
    writePicture(picture, "rtao_white");
    for (size_t i = 0; i < picture.size(); ++i)
        ASSERT_EQ(picture[i], 1.0) << "pixel " << i;
    // A fraction of a sample still draws one; three draw three.
    const uint64_t before = renderer->getAccumulatedSamples();
    renderer->render(*scene, options, 0.3f);
    EXPECT_EQ(renderer->getAccumulatedSamples(), before + 1);
    renderer->render(*scene, options, 3.0f);
    EXPECT_EQ(renderer->getAccumulatedSamples(), before + 4);
}

// Seen at an angle through a perspective camera with the sub-pixel jitter of
// accumulation, the plane in front of the sphere still follows the form factor: the
// occlusion rays start where the jittered prepass saw the surface, not beneath it.
TEST_F(SceneRenderRTAOTest, AJitteredPerspectiveViewFollowsTheFormFactor)
{
    constexpr float kTanHalfFov = 0.267949f;   // tan 15°
    const float c = 0.894427f, s = 0.447214f;  // a pitch of atan(1/2) down
    for (const int32_t method : {0, 2}) {
        SCOPED_TRACE(method);
        options.renderer = method;
        options.sampleFilter = 1;
        options.view.projection = View::kPerspective;
        options.view.fieldOfView = 30.0f;
        // Eight units back along +z and five up, looking down at the sphere.
        matrix& m = options.view.transform;
        m[5] = c, m[6] = -s;
        m[9] = s, m[10] = c;
        m[12] = 0.0f, m[13] = 5.0f, m[14] = 8.0f;
        const std::vector<double> picture = accumulatedPicture(16);
        ASSERT_EQ(picture.size(), size_t(kRTAOViewSize) * kRTAOViewSize);
        writePicture(picture, method ? "rtao_perspective_rt" : "rtao_perspective_raster");
        // Read-back rows start at the bottom: the lowest eighth of the picture is plane,
        // about 2.4 units and more from the contact point.
        double error = 0.0;
        int counted = 0;
        for (uint32_t row = 0; row < kRTAOViewSize / 8; ++row)
            for (uint32_t x = 0; x < kRTAOViewSize; ++x) {
                const double ndcX = (x + 0.5) / kRTAOViewSize * 2.0 - 1.0;
                const double ndcY = (row + 0.5) / kRTAOViewSize * 2.0 - 1.0;
                const double dx = ndcX * kTanHalfFov, dy = ndcY * kTanHalfFov;
                // The camera's axes in the world: x, (0, c, -s) up and (0, s, c) back.
                const double wy = dy * c - s, wz = -dy * s - c;
                const double t = -5.0 / wy;
                const double d = std::hypot(dx * t, 8.0 + wz * t);
                const double want = 1.0 - 1.0 / std::pow(d * d + 1.0, 1.5);
                error += picture[size_t(row) * kRTAOViewSize + x] - want;
                ++counted;
            }
        EXPECT_NEAR(error / counted, 0.0, 0.02);
    }
}

// Without a traceable mesh the scene structure holds only the traceable scene's
// placeholder, a triangle that covers no pixel: the view still renders, white.
TEST_F(SceneRenderRTAOEmptyTest, ASceneWithoutMeshesRendersWhite)
{
    ASSERT_NE(trace->getSceneAS(), nullptr);
    EXPECT_EQ(trace->getSceneAS()->getInstances().size(), 1u);
    const std::vector<double> picture = accumulatedPicture(2);
    ASSERT_EQ(picture.size(), size_t(kRTAOViewSize) * kRTAOViewSize);
    for (size_t i = 0; i < picture.size(); ++i)
        ASSERT_EQ(picture[i], 1.0) << "pixel " << i;
}

// lavapipe with one thread traces the same picture, bit for bit: the child process
// renders under LP_NUM_THREADS=1 and hands back its pixels.
TEST_F(SceneRenderRTAOTest, OneDeviceThreadTracesTheSamePicture)
{
    const std::vector<uint16_t> picture = renderSamples(8);
    ASSERT_EQ(picture.size(), size_t(kRTAOViewSize) * kRTAOViewSize * 4);
    if (testing::handPictureToParent("RTAO_DETERMINISM_OUT", picture.data(), picture.size() * 2))
        return;
    std::vector<uint16_t> other(picture.size());
    testing::rerunOnOneDeviceThread("RTAO_DETERMINISM_OUT", other.data(), other.size() * 2);
    EXPECT_EQ(0, std::memcmp(other.data(), picture.data(), other.size() * 2));
}

// The backing follows the render method and the denoiser: the ray-traced method keeps
// its prepass normal in layer 1 of a two-layer features texture instead of a texture of
// its own, and the wireframe then draws through the final output; the temporal GPU
// denoiser adds the motion vectors. What a frame storage is handed follows the same.
// One renderer goes through the cases, each changing the backing (so the storage is
// made anew): switching methods drops the other method's targets.
TEST_F(SceneRenderRTAOTest, TheBackingFollowsTheMethodAndTheDenoiser)
{
    const struct {
        int32_t method, denoiseMode, quality;
        bool temporal;
        bool features, motion, storageFeatures;
    } cases[] = {
        {0, 1, 2, false, false, false, false},
        {2, 1, 2, false, true, false, true},
        {0, 2, 2, true, false, true, false},
        {2, 2, 2, false, true, false, true},   // the GPU denoiser without its temporal filter
        {2, 2, 2, true, true, true, true},
        {2, 0, 2, false, true, false, false},  // no denoising
        {0, 1, 2, false, false, false, false},
        {2, 1, 0, false, true, false, false},  // lowest quality: the denoiser takes no guides
    };
    // The wireframe draws through whichever output the backing offers.
    options.drawWireframe = true;
    renderer = SmartReference<SceneRenderer>(SceneRenderRTAO::createInstance(desc));
    auto& rtao = static_cast<SceneRenderRTAO&>(*renderer);
    FrameBackingRTAO& backing = rtao.getRTAOBacking();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "method " << c.method << ", denoise " << c.denoiseMode << " quality "
                                        << c.quality << (c.temporal ? " temporal" : ""));
        options.renderer = c.method;
        options.denoise.rayTraceDenoiseMode = c.denoiseMode;
        options.denoise.rayTraceDenoiseQuality = c.quality;
        options.denoise.rayTraceDenoiseTemporal = c.temporal;
        renderer->update(*scene, options);
        ASSERT_TRUE(renderer->resizeBuffers(options));
        EXPECT_EQ(backing.features.valid(false), c.features);
        EXPECT_EQ(backing.prepassNormal.valid(false), !c.features);
        EXPECT_EQ(backing.featuresOutput.valid(false), c.features);
        EXPECT_EQ(backing.wireframeOutput, c.features ? &backing.finalOutput : &backing.mainOutput);
        if (c.features) {
            EXPECT_EQ(backing.features.getDesc().type, rux::TEXTURE_2D_ARRAY);
            EXPECT_EQ(backing.features.getDesc().depth, 2u);
            EXPECT_EQ(backing.features.getDesc().format, rux::PIXEL_FORMAT_BGRA8);
        }
        EXPECT_EQ(backing.prepassMotionVectors.valid(false), c.motion);
        if (c.motion) {
            EXPECT_EQ(backing.prepassMotionVectors.getDesc().format, rux::PIXEL_FORMAT_RG_FLOAT16);
        }
        const DenoiseBackendFrameStorage* storage = renderer->getDenoiseFrame();
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->getInput().color, &backing.mainColor);
        EXPECT_EQ(storage->getInput().features, c.storageFeatures ? &backing.features : nullptr);
        EXPECT_EQ(storage->getInput().motion, c.motion ? &backing.prepassMotionVectors : nullptr);
        // Every kind of backing draws a frame (the validation run checks its outputs).
        renderer->render(*scene, options, 1.0f);
    }
}

// On the first sample of an accumulation the prepass writes the pixels each surface
// moved since the previous view, x to the right and y down the rows the denoiser reads:
// a pan of two pixels to the right moves what stands still two pixels to the left, a pan
// up moves it two rows down, and a discarded history means no motion at all.
TEST_F(SceneRenderRTAOTest, TheFirstSampleWritesMotionInPixelsSinceThePreviousView)
{
    options.denoise.rayTraceDenoiseMode = 2;
    options.denoise.rayTraceDenoiseTemporal = true;
    const float pixel = 8.0f / float(kRTAOViewSize);
    const struct {
        const char* name;
        int axis;  // translation element panned: 12 along the camera's x, 14 along its up (-z)
        float by;
        bool discard;
        float wantX, wantY;
    } cases[] = {
        {"pan right", 12, 2.0f * pixel, false, -2.0f, 0.0f},
        {"pan up", 14, -2.0f * pixel, false, 0.0f, 2.0f},
        {"history discarded", 12, 2.0f * pixel, true, 0.0f, 0.0f},
    };
    const SceneRenderOptions still = options;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options = still;
        options.previousView = options.view;
        options.view.transform[c.axis] += c.by;
        options.discardHistory = c.discard;
        renderSamples(1);
        auto& rtao = static_cast<SceneRenderRTAO&>(*renderer);
        rux::Texture& motionTexture = rtao.getRTAOBacking().prepassMotionVectors;
        ASSERT_TRUE(motionTexture.valid(false));
        rux::Output output;
        rux::OutputDesc d;
        d.attachments[0].texture = &motionTexture;
        ASSERT_TRUE(output.create(d));
        const std::vector<uint16_t> motion = passtest::readBack<uint16_t>(output, kRTAOViewSize, kRTAOViewSize, 2);
        // A plane corner, the sphere's top and a plane pixel beside the sphere.
        const size_t n = kRTAOViewSize;
        for (size_t k : {size_t(0), n * n / 2 + n / 2, n * n / 2 + n / 8}) {
            EXPECT_NEAR(halfToFloat(motion[2 * k]), c.wantX, 0.01f) << "pixel " << k;
            EXPECT_NEAR(halfToFloat(motion[2 * k + 1]), c.wantY, 0.01f) << "pixel " << k;
        }
    }
}

TEST(SceneRenderRTAOBudget, SamplesPerFrameFollowTheMeasuredCostPerSample)
{
    const float nan = std::nanf("");
    const struct {
        float ms, quality, target;
        int64_t remaining;
        float want;
    } cases[] = {
        {10.0f, 1.0f, 20.0f, 100, 2.0f},   // two samples fit the target
        {4.0f, 1.0f, 10.0f, 100, 3.0f},    // 2.5 rounds away from zero
        {1.0f, 1.0f, 1000.0f, 100, 64.0f}, // at most 64 a frame
        {1.0f, 1.0f, 1000.0f, 10, 10.0f},  // never past what is left to accumulate
        {100.0f, 1.0f, 16.0f, 100, 1.0f},  // at least one
        {0.0f, 1.0f, 16.0f, 100, 1.0f},    // a frame measured at no time says nothing
        {nan, 1.0f, 16.0f, 100, 1.0f},
        {10.0f, 1.0f, 20.0f, 0, 1.0f},     // accumulation done
    };
    for (const auto& c : cases)
        EXPECT_EQ(SceneRenderRTAO::samplesForBudget(c.ms, c.quality, c.target, c.remaining), c.want)
            << c.ms << " ms at " << c.quality << ", target " << c.target << ", " << c.remaining << " left";
}

TEST(SceneRenderRTAOBudget, HistoryKeyHashesAZeroByteAndTheTwoSettings)
{
    const auto fnv = [](const std::vector<uint8_t>& bytes) {
        uint64_t h = 14695981039346656037ull;
        for (uint8_t b : bytes) {
            h ^= b;
            h *= 1099511628211ull;
        }
        return h;
    };
    SceneRenderOptions o;
    o.rtAcmM = 2;
    o.raytraceAccumFrameCount = 0x01020304;
    EXPECT_EQ(SceneRenderRTAO::historyKey(o), fnv({0, 2, 0, 0, 0, 4, 3, 2, 1}));
    SceneRenderOptions other = o;
    other.rtAcmM = 1;
    EXPECT_NE(SceneRenderRTAO::historyKey(other), SceneRenderRTAO::historyKey(o));
}

}  // namespace
}  // namespace qorv
