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
