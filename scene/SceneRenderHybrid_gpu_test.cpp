// The hybrid renderer on the device, on the path tracer's scene: a Lambertian sphere of
// albedo 0.5 resting on a plane of 0.5 under a uniform sky of radiance 1, seen straight
// down through an orthographic camera (x, z in [-4, 4], 128 x 128). Without a device:
// the settings its traced passes take from the hybrid's own.

#include "scene/SceneRenderHybrid.h"

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/FrameBacking.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "rux/src/Output.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/TopDownSceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kHybridViewSize = 128;

float hybridHalf(uint16_t h)
{
    const int exponent = (h >> 10) & 31, mantissa = h & 1023;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 31)
        return mantissa ? NAN : sign * INFINITY;
    if (exponent == 0)
        return sign * std::ldexp(float(mantissa), -24);
    return sign * std::ldexp(float(mantissa | 1024), exponent - 25);
}

class SceneRenderHybridTest : public passtest::PassGpuTest {
protected:
    void prepare() override
    {
        trace = SmartReference<TraceBackend>(new TraceBackend());
        trace->setType(TraceBackend::Generic);
        scene = new Scene(trace.get(), false);
        sky = SkyBoxResource::createConstant("hybrid test sky");
        sky->setColor(1.0f, 1.0f, 1.0f);
        sky->brightness = 1.0f;
        sky->backgroundBrightness = 1.0f;
        scene->activeSkyResource = sky;
        options.componentViewMode = 0;
        options.renderer = 1;
        testing::lookStraightDown(options, kHybridViewSize);
        options.hSQ = 2;
        options.hDBC = 4;
        options.hAcm = 4096;
        options.fogEnabled = false;
        desc.traceBackend = trace;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::resolveType(DenoiseBackend::ASVGF));
    }
    void TearDown() override
    {
        objects.clear();
        scene = nullptr;
        if (sky)
            sky->releaseTextures();
        sky = nullptr;
        desc = SceneRendererDesc();
        trace = nullptr;
        passtest::PassGpuTest::TearDown();
    }
    SmartReference<Material> lambert(float albedo)
    {
        SmartReference<Material> material(new Material());
        bool changed = false;
        material->setSubroutine("Albedo", 2, &changed, false);
        const float c[3] = {albedo, albedo, albedo};
        EXPECT_TRUE(material->getSubroutine(2) && material->getSubroutine(2)->setValueColor("Color", c, 0));
        return material;
    }
    void sphereOnPlane()
    {
        objects.push_back(testing::addTopDownObject(*scene, testing::topDownPlane(true), "Plane", lambert(0.5f)));
        objects.push_back(testing::addTopDownObject(*scene, testing::topDownSphere(), "Sphere", lambert(0.5f)));
        scene->update();
        ASSERT_TRUE(scene->updateRayTracing(false, false));
        ASSERT_NE(scene->getTraceableScene(), nullptr);
    }
    // The red channel of the main colour after `frames` frames of a renderer made by
    // the factory for `o`.
    std::vector<double> picture(const SceneRenderOptions& o, uint32_t frames, SceneRenderer::Type expected)
    {
        SmartReference<SceneRenderer> r = SceneRenderer::create(SceneRenderer::choose(o), desc);
        EXPECT_TRUE(r && r->getType() == expected);
        if (!r)
            return {};
        r->update(*scene, o);
        EXPECT_TRUE(r->resizeBuffers(o));
        for (uint32_t f = 0; f < frames; ++f)
            r->render(*scene, o, 1.0f);
        EXPECT_EQ(r->getAccumulatedSamples(), frames);
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, kHybridViewSize, kHybridViewSize, 4);
        std::vector<double> red(size_t(kHybridViewSize) * kHybridViewSize);
        for (size_t k = 0; k < red.size(); ++k)
            red[k] = hybridHalf(half[k * 4]);
        return red;
    }
    static void writeHybridPicture(const std::vector<double>& grey, const char* name)
    {
        std::vector<float> rgba(grey.size() * 4, 1.0f);
        for (size_t i = 0; i < grey.size(); ++i)
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = float(grey[i]);
        passtest::writeJudgedImage(rgba, kHybridViewSize, kHybridViewSize, name);
    }
    // Means over rings 0.1 wide around the contact point, out to radius 4.
    static std::vector<double> ringMeans(const std::vector<double>& p)
    {
        std::vector<double> sum(40, 0.0), count(40, 0.0);
        const double pixel = 8.0 / kHybridViewSize;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double d = std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
                const size_t ring = size_t(d / 0.1);
                if (ring < sum.size()) {
                    sum[ring] += p[size_t(row) * kHybridViewSize + x];
                    count[ring] += 1.0;
                }
            }
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = count[i] > 0.0 ? sum[i] / count[i] : 0.0;
        return sum;
    }

    SmartReference<TraceBackend> trace;
    SmartReference<Scene> scene;
    SmartReference<SkyBoxResource> sky;
    std::vector<SmartReference<MeshSceneObject>> objects;
    SceneRendererDesc desc;
    SceneRenderOptions options;
};

// Method 1 in "Full Quality" makes the hybrid; after 64 frames its picture agrees ring
// by ring with 64 path-traced samples of the same view and bounce count.
TEST_F(SceneRenderHybridTest, MethodOneMatchesThePathTracedPicture)
{
    sphereOnPlane();
    const std::vector<double> hybrid = picture(options, 64, SceneRenderer::Hybrid);
    SceneRenderOptions traced = options;
    traced.renderer = 2;
    traced.raytraceReflectionBounceCount = 4;
    traced.raytraceAccumFrameCount = 4096;
    traced.denoise.rayTraceDenoiseMode = 0;
    const std::vector<double> reference = picture(traced, 64, SceneRenderer::RT);
    ASSERT_EQ(hybrid.size(), reference.size());
    writeHybridPicture(hybrid, "hy_sphere_plane");
    writeHybridPicture(reference, "pt_sphere_plane");
    const std::vector<double> a = ringMeans(hybrid), b = ringMeans(reference);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(std::isfinite(a[i])) << "ring " << i;
        EXPECT_NEAR(a[i], b[i], 0.05 * b[i] + 1e-3) << "ring " << i;
    }
    // The sphere's top sees the open sky; the plane by the contact point is shadowed.
    EXPECT_NEAR(a[0], 0.5, 0.02);
    EXPECT_LT(a[11], 0.45);
}

// A description without a denoise back end gives no frame: the caller skips it rather
// than showing a backing nothing wrote.
TEST_F(SceneRenderHybridTest, NoDenoiseBackEndRefusesTheFrame)
{
    sphereOnPlane();
    desc.denoiseBackend = nullptr;
    SmartReference<SceneRenderer> r(SceneRenderHybrid::createInstance(desc));
    r->update(*scene, options);
    EXPECT_FALSE(r->resizeBuffers(options));
}

// The traced passes' bounce limit is the largest of the hybrid's diffuse and specular
// limits for its view mode, at least one; clamps and the accumulation count are the
// hybrid's.
TEST(SceneRenderHybridOptions, TracedSettingsFollowTheHybridOnes)
{
    struct Case {
        bool gi, reflections;
        int32_t diffuse, specular, mode;
        uint32_t bounces;
    };
    const Case cases[] = {
        {true, true, 3, 1, 0, 3},   {false, true, 5, 2, 0, 2}, {false, false, 5, 5, 0, 1},
        {true, false, 0, 7, 0, 1},  {true, true, 6, 6, 25, 1},  // Diffuse (Direct): one bounce
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.renderer = 1;
        o.hRtGI = c.gi;
        o.hRtR = c.reflections;
        o.hDBC = c.diffuse;
        o.hSBC = c.specular;
        o.componentViewMode = c.mode;
        o.hDClamp = 7.0f;
        o.hIClamp = 3.0f;
        o.hAcm = 33;
        const SceneRenderOptions t = SceneRenderHybrid::tracedOptionsOf(o);
        EXPECT_EQ(t.raytraceReflectionBounceCount, c.bounces) << c.diffuse << " " << c.specular << " " << c.mode;
        EXPECT_EQ(t.raytraceDirectRadianceClamp, 7.0f);
        EXPECT_EQ(t.raytraceIndirectRadianceClamp, 3.0f);
        EXPECT_EQ(t.raytraceAccumFrameCount, 33);
        EXPECT_EQ(t.getSampleTarget(), 33);
    }
}

}  // namespace
}  // namespace qorv
