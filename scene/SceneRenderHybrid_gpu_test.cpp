// The hybrid renderer on the device, on the path tracer's scene: a Lambertian
// sphere of albedo 0.5 resting on a plane of 0.5 under a uniform sky of
// radiance 1, seen straight down through an orthographic camera (x, z in [-4,
// 4], 128 x 128). Without a device: the settings its traced passes take from
// the hybrid's own.

#include "scene/SceneRenderHybrid.h"

#include "core/Slice.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRAlbedo.h"
#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRReflectivity.h"
#include "render/DenoiseBackendASVGF.h"
#include "render/FrameBacking.h"
#include "render/Light.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "render/VPDrawParams.h"
#include "render/VPGuides.h"
#include "render/hybrid/HybridTraceHelper.h"
#include "render/hybrid/RenderStateHybrid.h"
#include "render/hybrid/ReservoirResampler.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/BackdropSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TopDownSceneTestSupport.h"
#include "scene/TopDownTracedGpuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kHybridViewSize = 128;

Light hybridLowSun();
SmartReference<Material> hybridScattering(float depthMm);

class SceneRenderHybridTest : public testing::TopDownTracedGpuTest {
protected:
    void prepare() override
    {
        prepareTopDown("hybrid test sky", kHybridViewSize);
        options.renderer = 1;
        options.hSQ = 2;
        options.hDBC = 4;
        options.hAcm = 4096;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::resolveType(DenoiseBackend::ASVGF));
    }
    // An empty scene under the fixture's sky, for a case that builds a scene of its own.
    // The sphere whose light scatters 100 mm beneath its surface on the Lambertian plane,
    // lit by `sun` (hybridLowSun) under the sky; false when the material refuses.
    bool scatteringSphereLitBy(Light& sun)
    {
        SmartReference<Material> sphere = hybridScattering(100.0f);
        if (!sphere)
            return false;
        sun = hybridLowSun();
        sphereOnPlane(lambert(true), sphere);
        scene->lights.push_back(&sun);
        return true;
    }
    void freshScene()
    {
        objects.clear();
        scene = new Scene(trace.get(), false);
        scene->activeSkyResource = sky;
    }
    // A fresh scene lit by `sun` (and the sky): the plane, a shadow catcher's (the
    // catcher returned) or a white Lambertian's (null returned), with the sphere of
    // 0.5 on it or not.
    SmartReference<ShadowCatcherSceneObject> catcherScene(Light& sun, bool catches, bool sphere)
    {
        freshScene();
        scene->lights.push_back(&sun);
        SmartReference<ShadowCatcherSceneObject> catcher =
            catches ? new ShadowCatcherSceneObject(scene.get()) : nullptr;
        EXPECT_TRUE(!catches || catcher->material);
        if (catches && !catcher->material)
            return catcher;
        add(testing::topDownPlane(true), "Plane", catches ? catcher->material : testing::topDownLambert(1.0f));
        if (sphere)
            add(testing::topDownSphere(), "Sphere", testing::topDownLambert(0.5f));
        traceScene();
        return catcher;
    }
    // The plane and the sphere on it, Lambertian of 0.5 unless given.
    void sphereOnPlane(SmartReference<Material> plane = {}, SmartReference<Material> sphere = {})
    {
        add(testing::topDownPlane(true), "Plane", plane ? plane : testing::topDownLambert(0.5f));
        add(testing::topDownSphere(), "Sphere", sphere ? sphere : testing::topDownLambert(0.5f));
        traceScene();
    }
    // Under a black sky, a sphere that glows (1, with a plain albedo of 0.5) on the
    // Lambertian plane of 0.5: all of the plane's light comes by its bounces.
    void glowingSphereOnPlane()
    {
        sky->setColor(0.0f, 0.0f, 0.0f);
        SmartReference<Material> glowing(new Material());
        ASSERT_TRUE(glowing->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n"
                                        "@Sub SREmission = SREmissiveMap\n    Color = 1 1 1\n    Intensity = 1\n@End\n"
                                        "@Sub SRMerge = SRMerge\n@End\n"));
        add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
        add(testing::topDownSphere(), "Sphere", glowing);
        ASSERT_NO_FATAL_FAILURE(traceScene());
    }
    // A Lambertian of 0.5; with `merge`, with the slot that lets the G-buffer prepass
    // draw it.
    static SmartReference<Material> lambert(bool merge)
    {
        SmartReference<Material> m = testing::topDownLambert(0.5f);
        bool changed = false;
        if (merge)
            m->setSubroutine("Merge", 15, &changed, true);
        return m;
    }
    // A ray queue's length (at the word of its ray type's dispatch record in the hybrid's
    // counters) and that record (its three group counts), as the last frame left them.
    static void rayQueue(SceneRenderer& r, HybridTraceHelper::RayType type, uint32_t& length, uint32_t groups[3])
    {
        rayQueueAt(r, HybridTraceHelper::rayType(type).argumentOffset / 4, length, groups);
    }
    // The same for the queue at `word`.
    static void rayQueueAt(SceneRenderer& r, uint32_t word, uint32_t& length, uint32_t groups[3])
    {
        FrameBackingHybrid& backing = static_cast<SceneRenderHybrid&>(r).getHybridBacking();
        rux::Render::finish();
        for (const auto& [buffer, words, into] :
             {std::tuple{&backing.counters, 1u, &length}, std::tuple{&backing.arguments, 3u, groups}}) {
            const auto* mapped = static_cast<const uint32_t*>(buffer->map(rux::BUFFER_MAP_READ));
            ASSERT_NE(mapped, nullptr);
            std::memcpy(into, mapped + word, words * 4);
            buffer->unmap();
        }
    }
    // The main colour as half floats, four a pixel.
    static std::vector<uint16_t> mainHalves(SceneRenderer& r)
    {
        return passtest::readBack<uint16_t>(r.getBacking()->mainOutput, kHybridViewSize, kHybridViewSize, 4);
    }
    // The main colour after `frames` frames of a fresh renderer for `o` (empty when none
    // could be made).
    std::vector<uint16_t> colourAfter(const SceneRenderOptions& o, uint32_t frames)
    {
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        if (!r)
            return {};
        for (uint32_t f = 0; f < frames; ++f)
            r->render(*scene, o, 1.0f);
        return mainHalves(*r);
    }
    // The red channel of the main colour.
    static std::vector<double> red(SceneRenderer& r)
    {
        const std::vector<uint16_t> half = mainHalves(r);
        std::vector<double> out(size_t(kHybridViewSize) * kHybridViewSize);
        for (size_t k = 0; k < out.size(); ++k)
            out[k] = testing::topDownHalf(half[k * 4]);
        return out;
    }
    // The picture after `frames` frames of a fresh renderer for `o`.
    std::vector<double> picture(const SceneRenderOptions& o, uint32_t frames, SceneRenderer::Type expected)
    {
        return pictures(o, {frames}, expected)[0];
    }
    // The pictures of one fresh renderer for `o` after each of the rising frame counts
    // of `frames` (a renderer's frames depend on nothing but the frames before them).
    std::vector<std::vector<double>> pictures(const SceneRenderOptions& o, std::initializer_list<uint32_t> frames,
                                              SceneRenderer::Type expected)
    {
        std::vector<std::vector<double>> out;
        SmartReference<SceneRenderer> r = made(o, expected);
        uint32_t drawn = 0;
        for (const uint32_t count : frames) {
            if (!r) {
                out.emplace_back(size_t(kHybridViewSize) * kHybridViewSize, NAN);
                continue;
            }
            for (; drawn < count; ++drawn)
                r->render(*scene, o, 1.0f);
            EXPECT_EQ(r->getAccumulatedSamples(), count);
            out.push_back(red(*r));
        }
        return out;
    }
    // The path tracer's picture of the same view and bounce count, unfiltered.
    std::vector<double> pathTraced(uint32_t samples)
    {
        SceneRenderOptions traced = options;
        traced.renderer = 2;
        traced.raytraceReflectionBounceCount = uint32_t(options.hDBC);
        traced.raytraceAccumFrameCount = 4096;
        traced.denoise.rayTraceDenoiseMode = 0;
        return picture(traced, samples, SceneRenderer::RT);
    }
    // After eight still frames of a fresh renderer for `o` the camera slides 4 pixels
    // across and 2 down a frame for six frames: the last picture agrees ring by ring
    // around the sphere (within 10 %) with fourteen still frames of the final view and
    // stays within an RMSE of `bound` of it. `image`: where the picture goes, if
    // anywhere; `gbuffer`: whether the G-buffer prepass drew.
    void slideAgainstStillFrames(SceneRenderOptions o, double bound, const char* image, bool gbuffer)
    {
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        slide(*r, o);
        ASSERT_EQ(static_cast<SceneRenderHybrid&>(*r).gBufferDrawn(), gbuffer);
        const double cx = o.view.transform[12], cz = o.view.transform[14];
        const std::vector<double> moved = red(*r);
        if (image)
            writeHybridPicture(moved, image);
        const std::vector<double> reference = picture(o, 14, SceneRenderer::Hybrid);
        const std::vector<double> got = ringMeans(moved, cx, cz), want = ringMeans(reference, cx, cz);
        for (size_t i = 0; i < 24; ++i)
            EXPECT_NEAR(got[i], want[i], 0.1 * want[i] + 1e-3) << "ring " << i;
        EXPECT_LE(rmse(moved, reference), bound) << rmse(moved, reference);
    }
    // Eight still frames, then the camera slides 4 pixels across and 2 down a frame for
    // six frames (`o` ends at the final view).
    void slide(SceneRenderer& r, SceneRenderOptions& o)
    {
        const double pixel = 8.0 / kHybridViewSize;
        for (uint32_t f = 0; f < 14; ++f) {
            if (f >= 8) {
                o.view.transform[12] += float(4.0 * pixel);
                o.view.transform[14] += float(2.0 * pixel);
                r.update(*scene, o);
            }
            r.render(*scene, o, 1.0f);
        }
    }
    static double rmse(const std::vector<double>& a, const std::vector<double>& b)
    {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return std::sqrt(sum / double(a.size()));
    }
    static double meanChange(const std::vector<double>& a, const std::vector<double>& b)
    {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::fabs(a[i] - b[i]);
        return sum / double(a.size());
    }
    // Mean over the pixels whose world x, z lie within `r` (a square) of (x, z).
    static double around(const std::vector<double>& p, double wx, double wz, double r)
    {
        double sum = 0.0;
        int n = 0;
        const double pixel = 8.0 / kHybridViewSize;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double px = -4.0 + (x + 0.5) * pixel, pz = -4.0 + (row + 0.5) * pixel;
                if (std::fabs(px - wx) <= r && std::fabs(pz - wz) <= r) {
                    sum += p[size_t(row) * kHybridViewSize + x];
                    ++n;
                }
            }
        return n ? sum / n : -1.0;
    }
    static void writeHybridPicture(const std::vector<double>& grey, const char* name)
    {
        std::vector<float> rgba(grey.size() * 4, 1.0f);
        for (size_t i = 0; i < grey.size(); ++i)
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = float(grey[i]);
        passtest::writeJudgedImage(rgba, kHybridViewSize, kHybridViewSize, name);
    }
    // Means over rings 0.1 wide around the contact point, out to radius 4.
    // (cx, cz): where the camera stands over the plane.
    static std::vector<double> ringMeans(const std::vector<double>& p, double cx = 0.0, double cz = 0.0)
    {
        std::vector<double> sum(40, 0.0), count(40, 0.0);
        const double pixel = 8.0 / kHybridViewSize;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double d = std::hypot(cx - 4.0 + (x + 0.5) * pixel, cz - 4.0 + (row + 0.5) * pixel);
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
};

// Method 1 in "Full Quality" makes the hybrid. After 32 frames its mean agrees ring by
// ring with a converged path-traced picture of the same view and bounce count, and its
// filtered picture stays within 10 % (the temporal filter fills in the sphere's dark
// rim, where jittered samples alternate between the sphere and the plane and each
// switch drops the pixel's history). At frame 8 the filter brings the picture at
// least twice as close as the unfiltered mean of 8 samples. The reference's own noise
// only makes that harder (it adds to both distances alike): against 64 samples the
// filter brings frame 8 2.8 times closer (3.1 against 128). The farthest ring uses
// 0.30 of its bound unfiltered and 0.51 filtered at frame 32 (0.22 and 0.53 at frame
// 64, against 128 samples; the filtered rim's distance grows with its history, so
// frame 32 still shows most of it), which costs half the frames of 64 and 128.
TEST_F(SceneRenderHybridTest, MethodOneConvergesToThePathTracedPictureAndItsFilterHelps)
{
    sphereOnPlane();
    const std::vector<double> reference = pathTraced(64);
    SceneRenderOptions unfiltered = options;
    unfiltered.hybridFilter.enabled = false;
    const std::vector<std::vector<double>> means = pictures(unfiltered, {8, 32}, SceneRenderer::Hybrid);
    const std::vector<std::vector<double>> filters = pictures(options, {8, 32}, SceneRenderer::Hybrid);
    const std::vector<double>& mean = means[1];
    const std::vector<double>& hybrid = filters[1];
    writeHybridPicture(hybrid, "hy_sphere_plane");
    writeHybridPicture(reference, "pt_sphere_plane");
    const std::vector<double> a = ringMeans(mean), f = ringMeans(hybrid), b = ringMeans(reference);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(std::isfinite(a[i]) && std::isfinite(f[i])) << "ring " << i;
        EXPECT_NEAR(a[i], b[i], 0.05 * b[i] + 1e-3) << "ring " << i;
        EXPECT_NEAR(f[i], b[i], 0.1 * b[i] + 1e-3) << "ring " << i;
    }
    // The sphere's top sees the open sky; the plane by the contact point is shadowed.
    EXPECT_NEAR(f[0], 0.5, 0.02);
    EXPECT_LT(f[11], 0.45);

    const std::vector<double>& filtered = filters[0];
    const std::vector<double>& plain = means[0];
    writeHybridPicture(filtered, "hy_filter_f8");
    writeHybridPicture(plain, "hy_nofilter_f8");
    const double withFilter = rmse(filtered, reference), without = rmse(plain, reference);
    EXPECT_LE(2.0 * withFilter, without) << withFilter << " " << without;
}

// A distant light in the x-y plane `degrees` from straight up (towards +x), of
// `brightness`.
void hybridTiltedSun(Light& sun, float brightness, float degrees = 45.0f)
{
    sun.type = Light::Directional;
    sun.brightness = brightness;
    const float s = std::sin(degrees * float(M_PI) / 180.0f), c = std::cos(degrees * float(M_PI) / 180.0f);
    float* m = sun.transform.m;
    m[0] = 0.0f, m[1] = 0.0f, m[2] = -1.0f;
    m[4] = -c, m[5] = s, m[6] = 0.0f;
    m[8] = s, m[9] = c, m[10] = 0.0f;
}

// The filter's history follows a moving view: after eight still frames the camera
// slides 4 pixels across and 2 down a frame for six frames; the last picture agrees
// ring by ring around the sphere with one of fourteen still frames of the final view,
// and its history has been carried along (the renderer kept no previous view before, so every
// frame reprojected as if the camera stood still). The same with materials the G-buffer
// prepass draws, whose motion then carries the history.
TEST_F(SceneRenderHybridTest, TheFiltersHistoryFollowsAMovingView)
{
    for (const bool gbuffer : {false, true}) {
        SCOPED_TRACE(gbuffer ? "G-buffer prepass" : "camera rays");
        freshScene();
        ASSERT_NO_FATAL_FAILURE(sphereOnPlane(lambert(gbuffer), lambert(gbuffer)));
        // History carried along the motion: 0.004 here; 0.020 when each pixel's history is
        // its own pixel's of the last frame (mostly dropped as another surface), as when the
        // renderer kept no previous view.
        slideAgainstStillFrames(options, 0.01, gbuffer ? "hy_moving_view_gbuffer" : "hy_moving_view", gbuffer);
    }
}

// A moving object's history follows the object: under a sun from 45 degrees the sphere
// (drawn by the G-buffer prepass) stands still for eight frames, then slides 2 pixels
// along x a frame for six; over its disc the last picture stays within an RMSE of 0.035
// of fourteen still frames of the sphere where it ended (0.026 here). Taken back through
// the camera alone, each pixel's history is the light of the sphere's point that lay
// there a frame before and the temporal gradient sees the sphere's light change under
// every pixel, so the history is dropped and smeared in turn (0.063).
TEST_F(SceneRenderHybridTest, AMovingObjectsHistoryFollowsItsMotion)
{
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    const double pixel = 8.0 / kHybridViewSize;
    const float end = float(12.0 * pixel);
    // The sphere's disc where it ended, inside its rim.
    const auto disc = [&](const std::vector<double>& p, std::vector<double>& out) {
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double wx = -4.0 + (x + 0.5) * pixel - end, wz = -4.0 + (row + 0.5) * pixel;
                if (std::hypot(wx, wz) < 0.8)
                    out.push_back(p[size_t(row) * kHybridViewSize + x]);
            }
    };
    std::vector<double> sides[2];
    for (const bool moving : {true, false}) {
        freshScene();
        scene->lights.push_back(&sun);
        ASSERT_NO_FATAL_FAILURE(sphereOnPlane(lambert(true), lambert(true)));
        SmartReference<MeshSceneObject> sphere = objects[1];
        if (!moving) {
            sphere->setPosition(vec4(end, 0.0f, 0.0f, 1.0f));
            // A second update: the move is over before the first frame.
            ASSERT_NO_FATAL_FAILURE(traceScene());
            ASSERT_NO_FATAL_FAILURE(traceScene());
        }
        SmartReference<SceneRenderer> r = made(options, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        for (uint32_t f = 0; f < 14; ++f) {
            if (moving && f >= 8) {
                sphere->setPosition(vec4(float(2.0 * pixel * (f - 7)), 0.0f, 0.0f, 1.0f));
                ASSERT_NO_FATAL_FAILURE(traceScene());
                r->update(*scene, options);
            }
            r->render(*scene, options, 1.0f);
        }
        ASSERT_TRUE(static_cast<SceneRenderHybrid&>(*r).gBufferDrawn());
        const std::vector<double> p = red(*r);
        writeHybridPicture(p, moving ? "hy_moving_sphere" : "hy_moved_sphere");
        disc(p, sides[moving ? 0 : 1]);
        scene->lights.clear();
    }
    ASSERT_GT(sides[0].size(), 500u);
    const double off = rmse(sides[0], sides[1]);
    EXPECT_LE(off, 0.035) << off;
}

// The direct and bounce light's reservoirs follow a moving object as its filter history
// does: the sphere of the test above, under the same sun, stands still for eight frames
// and then slides 2 pixels a frame for six; over its disc the last frame's reservoirs
// hold the history of all fourteen frames (one sample a frame). Looked for through the
// camera alone, the pixel's last reservoir lay on another point of the sphere, so most
// of the disc started its history again (6.6 frames on the direct light's).
TEST_F(SceneRenderHybridTest, AMovingObjectsReservoirsFollowIt)
{
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    const double pixel = 8.0 / kHybridViewSize;
    const double end = 12.0 * pixel;
    scene->lights.push_back(&sun);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane(lambert(true), lambert(true)));
    SmartReference<MeshSceneObject> sphere = objects[1];
    SmartReference<SceneRenderer> r = made(options, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    for (uint32_t f = 0; f < 14; ++f) {
        if (f >= 8) {
            sphere->setPosition(vec4(float(2.0 * pixel * (f - 7)), 0.0f, 0.0f, 1.0f));
            ASSERT_NO_FATAL_FAILURE(traceScene());
            r->update(*scene, options);
        }
        r->render(*scene, options, 1.0f);
    }
    scene->lights.clear();
    auto& hybrid = static_cast<SceneRenderHybrid&>(*r);
    ASSERT_TRUE(hybrid.gBufferDrawn());
    rux::Render::finish();
    // The sample counts of the last frame's reservoirs over the disc: the direct light's
    // (this frame's two records first, four floats each, the count third), the bounce
    // light's (three records, the count first in the third).
    const uint32_t set = (hybrid.getFrameCounter() - 1) & 1u;
    struct Reservoirs {
        const char* name;
        rux::Buffer* buffer;
        size_t floatsPerPixel, at;
    };
    for (const Reservoirs& kind : {Reservoirs{"direct", &hybrid.getHybridBacking().missRay, 16, 2},
                                   Reservoirs{"bounce", &hybrid.getGIReservoirs(set), 12, 8}}) {
        SCOPED_TRACE(kind.name);
        const auto* records = static_cast<const float*>(kind.buffer->map(rux::BUFFER_MAP_READ));
        ASSERT_NE(records, nullptr);
        double sum = 0.0;
        int n = 0;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x)
                if (std::hypot(-4.0 + (x + 0.5) * pixel - end, -4.0 + (row + 0.5) * pixel) < 0.8) {
                    sum += records[(size_t(row) * kHybridViewSize + x) * kind.floatsPerPixel + kind.at];
                    ++n;
                }
        kind.buffer->unmap();
        ASSERT_GT(n, 500);
        EXPECT_GT(sum / n, 12.0);
    }
}

// Below Full Quality too (the pixels that trace no path this frame carry their reservoirs
// along the motion): the same slide, filtered, at quality 1 and 0 agrees ring by ring
// with as many still frames of the final view (within 10 %), and the picture stays
// within an RMSE of 0.012 of it.
TEST_F(SceneRenderHybridTest, BelowFullQualityAMovingViewKeepsItsHistory)
{
    sphereOnPlane();
    for (const int32_t quality : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality);
        SceneRenderOptions o = options;
        o.hSQ = quality;
        // 0.006 at quality 1 and 0.008 at 0 here (0.004 at Full Quality, 0.020 when the
        // histories are dropped at each move).
        slideAgainstStillFrames(o, 0.012, nullptr, false);
    }
}

// A still view settles: the mean change from frame to frame over frames 14 to 16 is at
// most a quarter of that over frames 1 to 3 (0.09 of it here; 0.06 over frames 30 to 32).
TEST_F(SceneRenderHybridTest, AStillViewSettles)
{
    sphereOnPlane();
    SmartReference<SceneRenderer> r = made(options, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    std::vector<std::vector<double>> frames;
    for (uint32_t f = 1; f <= 16; ++f) {
        r->render(*scene, options, 1.0f);
        if (f <= 3 || f >= 14)
            frames.push_back(red(*r));
    }
    const double early = (meanChange(frames[0], frames[1]) + meanChange(frames[1], frames[2])) / 2.0;
    const double late = (meanChange(frames[3], frames[4]) + meanChange(frames[4], frames[5])) / 2.0;
    EXPECT_GT(early, 0.0);
    EXPECT_LE(late, 0.25 * early) << late << " " << early;
}

// Anti-lag: under a black sky a distant light from 45 degrees doubles its brightness
// at frame 16; by frame 24 the open plane is within 10 % of the level it converges to
// (the light it gives a plane of 0.5: where the plane lies open, the bounces off the
// sphere add less than 5 %; the plane stood there at frame 80 as well), as it stood
// within 5 % of the old level before the jump.
TEST_F(SceneRenderHybridTest, ALightThatJumpsIsFollowedWithinEightFrames)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    sphereOnPlane();
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 2.0f;
    const float a = float(M_SQRT1_2);
    float* m = sun.transform.m;
    m[0] = 0.0f, m[1] = 0.0f, m[2] = -1.0f;
    m[4] = -a, m[5] = a, m[6] = 0.0f;
    m[8] = a, m[9] = a, m[10] = 0.0f;
    scene->lights.push_back(&sun);
    SmartReference<SceneRenderer> r = made(options, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    double at15 = 0.0;
    for (uint32_t f = 1; f <= 24; ++f) {
        if (f == 16) {
            sun.brightness = 4.0f;
            r->update(*scene, options);
        }
        r->render(*scene, options, 1.0f);
        if (f == 15)
            at15 = around(red(*r), 3.0, 3.0, 0.4);
    }
    const double at24 = around(red(*r), 3.0, 3.0, 0.4);
    scene->lights.clear();
    const double level = 0.5 / M_PI * 4.0 * a;
    EXPECT_NEAR(at15, 0.5 * level, 0.05 * 0.5 * level);
    EXPECT_NEAR(at24, level, 0.1 * level);
}

// What the history was built from: a material's new name drops it (the next frame
// starts a new history and reuses no reservoir), an update that changes nothing keeps it.
TEST_F(SceneRenderHybridTest, AMaterialRenameResetsTheHistory)
{
    SmartReference<Material> named = scene->materials.create("Hybrid grey", nullptr, true);
    ASSERT_TRUE(named);
    sphereOnPlane();
    SmartReference<SceneRenderer> r = made(options, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    auto* hybrid = static_cast<SceneRenderHybrid*>(r.get());
    EXPECT_FALSE(hybrid->historyWasReset());
    EXPECT_EQ(hybrid->getShadingStatistic().primary, 2u);
    r->render(*scene, options, 1.0f);
    r->render(*scene, options, 1.0f);
    r->update(*scene, options);
    EXPECT_FALSE(hybrid->historyWasReset());
    const uint64_t before = hybrid->getShadingStatistic().materialNames;
    scene->materials.rename(named.get(), "Hybrid grey 2");
    r->update(*scene, options);
    EXPECT_TRUE(hybrid->historyWasReset());
    EXPECT_NE(hybrid->getShadingStatistic().materialNames, before);
    EXPECT_EQ(r->getAccumulatedSamples(), 0u);
    // The next frame reuses no reservoir, the frames after it do again (also without
    // another update, as in a final render).
    EXPECT_EQ(hybrid->getHistoryLimit(), 0);
    r->render(*scene, options, 1.0f);
    EXPECT_EQ(hybrid->getHistoryLimit(), 20);
    r->update(*scene, options);
    EXPECT_FALSE(hybrid->historyWasReset());
    EXPECT_EQ(hybrid->getHistoryLimit(), 20);
}

// Small and odd sizes, filtered and not: every pixel of the tenth frame is finite and
// the view (the sphere, the plane and the sky around them) is not black.
TEST_F(SceneRenderHybridTest, SmallAndOddFramesAreFinite)
{
    sphereOnPlane();
    struct Case {
        uint32_t width, height;
        bool filter;
        int32_t quality;  // below 2 the diffuse paths and reflections are checkerboarded
    };
    const Case cases[] = {{64, 64, true, 2}, {17, 9, true, 2}, {17, 9, false, 2}, {1, 1, true, 2},
                          {17, 9, true, 1}, {1, 1, false, 1}, {17, 9, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << (c.filter ? " filtered" : "")
                                          << " quality " << c.quality);
        SceneRenderOptions o = options;
        o.hSQ = c.quality;
        o.view.width = c.width;
        o.view.height = c.height;
        o.hybridFilter.enabled = c.filter;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        for (uint32_t f = 0; f < 10; ++f)
            r->render(*scene, o, 1.0f);
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, c.width, c.height, 4);
        double sum = 0.0;
        bool finite = true;
        for (size_t k = 0; k < half.size(); ++k)
            if (k % 4 != 3) {
                const float v = testing::topDownHalf(half[k]);
                finite = finite && std::isfinite(v);
                sum += v;
            }
        EXPECT_TRUE(finite);
        EXPECT_GT(sum / double(c.width * c.height), 0.1);
    }
}

// A tile of a larger picture (the view's crop, as final renders tile it) traces its
// part of the view: over a dark plane (0.1) a bright patch (0.9) covers world x and z in
// [0, 4], the quarter of the view at device x > 0 and y < 0 (the view's up is -z). Only
// the tile cropped to that quarter shows the patch, all over.
TEST_F(SceneRenderHybridTest, ATileTracesItsPartOfTheView)
{
    add(testing::topDownPlane(false), "Plane", testing::topDownLambert(0.1f));
    const std::vector<float> p = {0, 0.01f, 0, 0, 0.01f, 4, 4, 0.01f, 4, 4, 0.01f, 0};
    const std::vector<float> n = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    add(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}), "Patch", testing::topDownLambert(0.9f));
    ASSERT_NO_FATAL_FAILURE(traceScene());
    for (const float ox : {-0.5f, 0.5f})
        for (const float oy : {-0.5f, 0.5f}) {
            SCOPED_TRACE(::testing::Message() << "offset " << ox << ", " << oy);
            SceneRenderOptions o = options;
            o.hybridFilter.enabled = false;
            o.view.width = o.view.height = kHybridViewSize / 2;
            o.view.cropScale[0] = o.view.cropScale[1] = 2.0f;
            o.view.cropOffset[0] = ox;
            o.view.cropOffset[1] = oy;
            SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
            ASSERT_TRUE(r);
            for (uint32_t f = 0; f < 4; ++f)
                r->render(*scene, o, 1.0f);
            const std::vector<uint16_t> half =
                passtest::readBack<uint16_t>(r->getBacking()->mainOutput, o.view.width, o.view.height, 4);
            double sum = 0.0;
            for (size_t k = 0; k < half.size(); k += 4)
                sum += testing::topDownHalf(half[k]);
            const double mean = sum / double(half.size() / 4);
            EXPECT_NEAR(mean, ox < 0.0f && oy > 0.0f ? 0.9 : 0.1, 0.05);
        }
}

class HybridPassNames : public rux::Render::ProfileListener {
public:
    void onPushProfileGroup(const char* name, int depth) override
    {
        names.push_back(std::string(size_t(depth) * 2, ' ') + name);
    }
    void onPopProfileGroup(const char*, int) override {}
    std::vector<std::string> names;
};

// The profile groups of one frame of `r`, one a line indented by depth.
std::vector<std::string> hybridFramePasses(SceneRenderer& r, const Scene& scene, const SceneRenderOptions& o)
{
    HybridPassNames names;
    rux::Render::ProfileListener* before = rux::Render::setProfileListener(&names);
    r.render(scene, o, 1.0f);
    rux::Render::setProfileListener(before);
    return names.names;
}

// The profile groups of one frame of `r` named in `keys`, indented by depth.
std::vector<std::string> hybridFramePassesAmong(SceneRenderer& r, const Scene& scene, const SceneRenderOptions& o,
                                                const std::vector<std::string>& keys)
{
    std::vector<std::string> got;
    for (const std::string& n : hybridFramePasses(r, scene, o))
        if (std::find(keys.begin(), keys.end(), n.substr(n.find_first_not_of(' '))) != keys.end())
            got.push_back(n);
    return got;
}

// The filter smooths the direct light, the sky's bounce light and the reflections in
// layers of their own: a sun's sharp shadow keeps its edge under the noisy light of the
// bounces and reflections. A Lambertian sphere on a plane under a sky of 3 and a sun
// from 45 degrees (hybridTiltedSun): a point (x, 0, z) of the plane lies in the sphere's
// shadow where x^2 + z^2 < (1 - x)^2 / 2. Over the pixels one or two pixels inside and
// outside the shadow's edge (beyond the sphere's outline), the filtered fourth frame
// keeps at least 80 % of the contrast the unfiltered direct light of four frames shows
// (view 22; the sky's light differs little across the edge):
// - a Lambertian plane (0.22, the sun's light; the filter keeps 0.90 of it): with the
//   bounce light in the direct light's layer, its noise let the wavelet blur across
//   the edge (0.71);
// - a rough metal plane (GGX 0.6) with reflections on (0.29; kept 0.84): with the
//   reflected light in the direct light's layer, 0.55.
TEST_F(SceneRenderHybridTest, TheSunsShadowKeepsItsEdgeUnderTheFilteredBounceLight)
{
    sky->setColor(3.0f, 3.0f, 3.0f);
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    struct Case {
        bool metalPlane;
        double contrast;  // what the plane shows of the sun, about
    };
    for (const Case c : {Case{false, 0.22}, Case{true, 0.28}}) {
        // A scene of its own each case (as the fixture makes one).
        freshScene();
        ASSERT_NO_FATAL_FAILURE(sphereOnPlane(c.metalPlane ? metal : SmartReference<Material>()));
        Light sun;
        hybridTiltedSun(sun, 2.0f);
        scene->lights.push_back(&sun);
        SceneRenderOptions o = options;
        o.hRtR = c.metalPlane;
        o.hSBC = 1;
        SceneRenderOptions direct = o;
        direct.hybridFilter.enabled = false;
        direct.componentViewMode = 22;
        const std::vector<double> mean = picture(direct, 4, SceneRenderer::Hybrid);
        const std::vector<double> filtered = picture(o, 4, SceneRenderer::Hybrid);
        scene->lights.clear();
        writeHybridPicture(filtered, c.metalPlane ? "hy_shadow_edge_metal_f4" : "hy_shadow_edge_f4");
        const double pixel = 8.0 / kHybridViewSize;
        const auto world = [&](int i) { return -4.0 + (i + 0.5) * pixel; };
        const int n = int(kHybridViewSize);
        const auto shadowed = [&](int x, int row) {
            const double wx = world(x), wz = world(row);
            return wx * wx + wz * wz < 0.5 * (1.0 - wx) * (1.0 - wx);
        };
        double sums[2][2] = {{0.0, 0.0}, {0.0, 0.0}};  // [filtered][shadowed]
        int counts[2] = {0, 0};
        for (int row = 0; row < n; ++row)
            for (int x = 0; x < n; ++x) {
                if (std::hypot(world(x), world(row)) < 1.0 + 4.0 * pixel)
                    continue;
                // Whether a pixel on the edge's other side lies within two pixels.
                const bool in = shadowed(x, row);
                bool near = false;
                for (int dy = -2; dy <= 2 && !near; ++dy)
                    for (int dx = -2; dx <= 2 && !near; ++dx) {
                        const int qx = x + dx, qy = row + dy;
                        near = qx >= 0 && qy >= 0 && qx < n && qy < n && shadowed(qx, qy) != in;
                    }
                if (!near)
                    continue;
                const size_t k = size_t(row) * kHybridViewSize + size_t(x);
                sums[0][in ? 1 : 0] += mean[k];
                sums[1][in ? 1 : 0] += filtered[k];
                counts[in ? 1 : 0] += 1;
            }
        ASSERT_GT(counts[0], 50);
        ASSERT_GT(counts[1], 50);
        const double sharp = sums[0][0] / counts[0] - sums[0][1] / counts[1];
        const double kept = sums[1][0] / counts[0] - sums[1][1] / counts[1];
        // A little less than the sun's light on the plane (on the Lambertian one
        // 0.5 / pi * 2 * cos 45): the jittered pixels next to the edge see both sides.
        EXPECT_NEAR(sharp, c.contrast, 0.03) << c.metalPlane;
        EXPECT_GE(kept, 0.8 * sharp) << c.metalPlane << " " << kept << " " << sharp;
    }
}

// The hybrid's shadow offset lifts the start of every ray off a surface along its
// normal: under the sun from 45 degrees (hybridTiltedSun) and a black sky, the plane at
// (-1.6, 0, 0) lies in the sphere's shadow (radius 1 on the plane, so its top at 2). An
// offset of a hundredth keeps the shadow; one of 2.5 starts the plane's shadow rays above
// the sphere, so the plane is lit there as beside the sphere (0.5 / pi * 2 * cos 45). The
// offset was passed to the frame but read by no pass: both kept the shadow.
TEST_F(SceneRenderHybridTest, TheShadowOffsetLiftsTheRaysOffTheSurface)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    sphereOnPlane();
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    scene->lights.push_back(&sun);
    const double sunLit = 0.5 / M_PI * 2.0 * M_SQRT1_2;
    struct Case {
        float offset;
        double shadow;  // the plane's light inside the shadow
    };
    for (const Case c : {Case{0.0f, 0.0}, Case{0.01f, 0.0}, Case{2.5f, sunLit}}) {
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hShdBias = c.offset;
        o.componentViewMode = 22;  // the direct light alone: no bounce light in the shadow
        const std::vector<double> p = picture(o, 4, SceneRenderer::Hybrid);
        if (c.offset == 0.0f || c.shadow > 0.0)
            writeHybridPicture(p, c.offset == 0.0f ? "hy_shadow_offset_none" : "hy_shadow_offset_lifted");
        EXPECT_NEAR(around(p, -1.6, 0.0, 0.15), c.shadow, 0.03) << c.offset;
        // The light beside the sphere does not depend on the offset.
        EXPECT_NEAR(around(p, 2.5, 2.5, 0.3), sunLit, 0.03) << c.offset;
    }
    scene->lights.clear();
}

// The lights are drawn by what each sends to the camera through the surface's lobes: a
// metal plane of roughness 0.2 under a weak sun straight above (its highlight fills the
// plane in the orthographic view) and one 20 times brighter 75 degrees off, whose light
// the lobe turns away (a 4e-4th of the first's). One unfiltered frame of direct light
// (no history) equals the weak sun's alone within 10 %, with a spread over the plane
// below a fifth of its mean, and the mean of eight frames (their reservoirs reused) within
// 5 %. Drawn by the light a white Lambertian surface would get, the highlight's sun was
// drawn one time in six and carried six times its light (the first frame's mean 8.0
// against 49.8, clamped, with a spread of 18).
TEST_F(SceneRenderHybridTest, AGlossySurfaceDrawsTheLightOfItsHighlight)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    SmartReference<Material> metal = testing::topDownRoughMetal(0.2f);
    ASSERT_TRUE(metal);
    add(testing::topDownPlane(true), "Plane", metal);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    Light above, aside;
    hybridTiltedSun(above, 1.0f, 0.0f);
    hybridTiltedSun(aside, 20.0f, 75.0f);
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    o.componentViewMode = 22;
    const auto stats = [](const std::vector<double>& p, double& mean, double& spread) {
        double sum = 0.0, squares = 0.0;
        for (const double v : p)
            sum += v, squares += v * v;
        mean = sum / double(p.size());
        spread = std::sqrt(std::max(squares / double(p.size()) - mean * mean, 0.0));
    };
    scene->lights.push_back(&above);
    double alone = 0.0, aloneSpread = 0.0;
    stats(picture(o, 1, SceneRenderer::Hybrid), alone, aloneSpread);
    scene->lights.push_back(&aside);
    const std::vector<std::vector<double>> both = pictures(o, {1, 8}, SceneRenderer::Hybrid);
    scene->lights.clear();
    writeHybridPicture(both[0], "hy_highlight_light_f1");
    double mean = 0.0, spread = 0.0;
    stats(both[0], mean, spread);
    EXPECT_GT(alone, 0.2);
    EXPECT_NEAR(mean, alone, 0.1 * alone);
    EXPECT_LT(spread, 0.2 * mean) << mean;
    // The history's reservoirs are weighed by the same lobes: the mean of eight frames
    // keeps the weak sun's light.
    stats(both[1], mean, spread);
    EXPECT_NEAR(mean, alone, 0.05 * alone);
}

// The light samples' shadow rays are queued on the device and traced over their queue:
// only a hit whose candidate can light it is queued (pixels that see the sky, and hits
// turned from every light, trace none), and the dispatch record covers the queue in
// 64-thread groups. A 128 x 128 view (16,384 pixels): the plane and sphere under a sun
// straight above queue every hit but a few on the sphere's rim; a patch over the left
// half of the view alone queues half the pixels (up to a column, by the jitter); a sun
// from below queues none and lights nothing; in a 17 x 9 view too each queued ray lights
// its own pixel (the queue holds pixel indices across the width). Before, the shadow
// rays ran over every pixel and the queue's counter stayed as it was made.
TEST_F(SceneRenderHybridTest, TheShadowRaysRunOverTheirQueue)
{
    sky->setColor(0.0f, 0.0f, 0.0f);  // the sun's light alone
    struct Case {
        bool patch;     // the patch alone, else the plane and sphere
        float degrees;  // the sun from straight above
        uint32_t size;  // the view's width (height: its half at 17)
        double least, most;  // queued rays, of the view's pixels
    };
    const double column = 1.0 / 128.0;  // of the 128 x 128 view's pixels
    for (const Case c : {Case{false, 0.0f, 128, 0.97, 1.0}, Case{true, 0.0f, 128, 0.5 - column, 0.5 + column},
                         Case{false, 180.0f, 128, 0.0, 0.0},
                         // The wider view sees the sky beyond the plane's sides (about a
                         // third of it).
                         Case{false, 0.0f, 17, 0.55, 0.75}}) {
        SCOPED_TRACE(::testing::Message() << (c.patch ? "patch" : "sphere on plane") << ", sun at " << c.degrees
                                          << ", " << c.size << " wide");
        freshScene();
        if (c.patch) {
            const std::vector<float> p = {-5, 0, -5, -5, 0, 5, 0, 0, 5, 0, 0, -5};
            const std::vector<float> n = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
            add(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}), "Patch", testing::topDownLambert(0.5f));
            ASSERT_NO_FATAL_FAILURE(traceScene());
        } else {
            ASSERT_NO_FATAL_FAILURE(sphereOnPlane());
        }
        Light sun;
        hybridTiltedSun(sun, 2.0f, c.degrees);
        scene->lights.push_back(&sun);
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.componentViewMode = 22;
        o.view.width = c.size;
        o.view.height = c.size == 17 ? 9 : c.size;
        const uint32_t pixels = o.view.width * o.view.height;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        r->render(*scene, o, 1.0f);
        const std::vector<uint16_t> colour =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, o.view.width, o.view.height, 4);
        scene->lights.clear();
        uint32_t queued = 0, groups[3] = {0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(rayQueue(*r, HybridTraceHelper::PrimaryShadow, queued, groups));
        EXPECT_GE(queued, c.least * pixels);
        EXPECT_LE(queued, c.most * pixels);
        EXPECT_EQ(groups[0], (queued + 63) / 64);
        EXPECT_EQ(groups[1] * groups[2], 1u);
        // Each queued ray lights its own pixel: as many pixels lit as rays queued, up to
        // the sphere's rim (lit by the sun grazing it, too dark to count).
        uint32_t lit = 0;
        for (uint32_t k = 0; k < pixels; ++k)
            lit += testing::topDownHalf(colour[k * 4]) > 0.02f ? 1 : 0;
        EXPECT_LE(lit, queued);
        EXPECT_GE(lit, c.least * pixels);
    }
}

// The diffuse paths run over their queue too: a pass over every pixel queues the hits
// that trace a path this frame and writes the others' records, and the paths are traced
// one a thread over the queue. Under the fixture's sky, 128 x 128: the plane and sphere
// at Full Quality queue every pixel; below it (the paths checkerboarded) exactly half,
// and at the lowest quality (one pixel of each 2 x 2 block) exactly a quarter;
// the patch over the left half of the view half the pixels (up to a column); with the
// diffuse bounce off no pixel. The pictures agree with the pixels traced (the sky's
// light on the plane; the checkerboard's other half resolved). Before, one pass traced
// every pixel's path and the queue's counter stayed as it was made.
TEST_F(SceneRenderHybridTest, TheDiffusePathsRunOverTheirQueue)
{
    const uint32_t pixels = kHybridViewSize * kHybridViewSize;
    struct Case {
        bool patch;
        int32_t quality;
        bool gi;
        uint32_t least, most;  // queued paths
        double lit;            // the picture's mean at least
    };
    for (const Case c : {Case{false, 2, true, pixels, pixels, 0.3}, Case{false, 1, true, pixels / 2, pixels / 2, 0.3},
                         Case{false, 0, true, pixels / 4, pixels / 4, 0.3},
                         Case{true, 2, true, pixels / 2 - kHybridViewSize, pixels / 2 + kHybridViewSize, 0.1},
                         Case{false, 2, false, 0, 0, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << (c.patch ? "patch" : "sphere on plane") << ", quality " << c.quality
                                          << (c.gi ? "" : ", no diffuse bounce"));
        freshScene();
        if (c.patch) {
            const std::vector<float> p = {-5, 0, -5, -5, 0, 5, 0, 0, 5, 0, 0, -5};
            const std::vector<float> n = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
            add(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}), "Patch", testing::topDownLambert(0.5f));
            ASSERT_NO_FATAL_FAILURE(traceScene());
        } else {
            ASSERT_NO_FATAL_FAILURE(sphereOnPlane());
        }
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hSQ = c.quality;
        o.hRtGI = c.gi;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        r->render(*scene, o, 1.0f);
        const std::vector<double> p = red(*r);
        uint32_t queued = 0, groups[3] = {0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(rayQueue(*r, HybridTraceHelper::Indirect, queued, groups));
        EXPECT_GE(queued, c.least);
        EXPECT_LE(queued, c.most);
        EXPECT_EQ(groups[0], (queued + 63) / 64);
        EXPECT_EQ(groups[1] * groups[2], 1u);
        double mean = 0.0;
        for (const double v : p)
            mean += v / double(p.size());
        if (c.lit > 0.0)
            EXPECT_GT(mean, c.lit);
        else
            EXPECT_LT(mean, 0.01);
    }
}

// The camera rays run over a queue, and the first hits' resampling over the surface
// queue the camera rays fill: a pass over every pixel writes what the pixels the raster
// saw nothing at see and queues the others' rays; each ray that meets a surface queues
// its pixel; the direct light's "LightSample", "Temporal" and "Spatial" (and the bounce
// light's and reflections' resampling) run one thread a queued surface. Direct light alone (view 22)
// under a sun straight above and a black sky, 128 x 128 unless said: the plane and
// sphere fill the view (every pixel queued both times); a patch over the left half of
// the view queues half the pixels (up to a column, by the jitter) and lights them by the
// sun (0.5 / pi x 2) with the right half black; a 17 x 9 view sees the sky beyond the
// plane's sides, and each queued surface lights its own pixel; a scene without
// renderables (no raster prepass) traces every camera ray and finds no surface, and shows
// the sky. The pixels that see no surface are queued for the miss pass: with the
// surfaces, every pixel once. Before, the camera rays and the resampling ran over every
// pixel, the camera rays shaded their misses themselves and the queues' counters stayed
// as they were made.
TEST_F(SceneRenderHybridTest, TheCameraRaysAndTheFirstHitsResamplingRunOverQueues)
{
    const double sunLit = 0.5 / M_PI * 2.0;
    const double column = 1.0 / 128.0;
    enum Contents { SphereOnPlane, Patch, Empty };
    struct Case {
        Contents contents;
        uint32_t size;                // the view's width (height: 9 at 17)
        double least, most;           // camera rays queued, of the view's pixels
        double surfacesLeast, surfacesMost;
        double skyRed;                // the sky's radiance
    };
    for (const Case c : {Case{SphereOnPlane, 128, 1.0, 1.0, 1.0, 1.0, 0.0},
                         Case{Patch, 128, 0.5 - column, 0.5 + column, 0.5 - column, 0.5 + column, 0.0},
                         Case{SphereOnPlane, 17, 0.55, 0.75, 0.55, 0.75, 0.0},
                         Case{Empty, 128, 1.0, 1.0, 0.0, 0.0, 0.75}}) {
        SCOPED_TRACE(::testing::Message() << "contents " << int(c.contents) << ", " << c.size << " wide");
        freshScene();
        sky->setColor(float(c.skyRed), float(c.skyRed), float(c.skyRed));
        if (c.contents == Patch) {
            const std::vector<float> p = {-5, 0, -5, -5, 0, 5, 0, 0, 5, 0, 0, -5};
            const std::vector<float> n = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
            add(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}), "Patch", testing::topDownLambert(0.5f));
            ASSERT_NO_FATAL_FAILURE(traceScene());
        } else if (c.contents == SphereOnPlane) {
            ASSERT_NO_FATAL_FAILURE(sphereOnPlane());
        } else {
            ASSERT_NO_FATAL_FAILURE(traceScene());
        }
        Light sun;
        hybridTiltedSun(sun, 2.0f, 0.0f);
        scene->lights.push_back(&sun);
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        // The lit view shows the sky; the direct light's view (22) leaves it black.
        o.componentViewMode = c.contents == Empty ? options.componentViewMode : 22;
        o.view.width = c.size;
        o.view.height = c.size == 17 ? 9 : c.size;
        const uint32_t pixels = o.view.width * o.view.height;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        // Two frames: the second resamples the first's reservoirs.
        r->render(*scene, o, 1.0f);
        r->render(*scene, o, 1.0f);
        EXPECT_EQ(static_cast<SceneRenderHybrid&>(*r).rasteredPrimaryHits(), c.contents != Empty);
        const std::vector<uint16_t> colour =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, o.view.width, o.view.height, 4);
        scene->lights.clear();
        uint32_t cameraRays = 0, surfaces = 0, groups[3] = {0, 0, 0}, surfaceGroups[3] = {0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(rayQueueAt(*r, SceneRenderHybrid::kCameraQueueWord, cameraRays, groups));
        ASSERT_NO_FATAL_FAILURE(rayQueueAt(*r, SceneRenderHybrid::kSurfaceQueueWord, surfaces, surfaceGroups));
        EXPECT_GE(cameraRays, c.least * pixels);
        EXPECT_LE(cameraRays, c.most * pixels);
        EXPECT_GE(surfaces, c.surfacesLeast * pixels);
        EXPECT_LE(surfaces, c.surfacesMost * pixels);
        EXPECT_LE(surfaces, cameraRays);
        EXPECT_EQ(groups[0], (cameraRays + 63) / 64);
        EXPECT_EQ(surfaceGroups[0], (surfaces + 63) / 64);
        EXPECT_EQ(groups[1] * groups[2], 1u);
        EXPECT_EQ(surfaceGroups[1] * surfaceGroups[2], 1u);
        // Each queued surface lights its own pixel (the sphere's rim, grazed by the sun,
        // too dark to count); the sky shows where no surface is.
        uint32_t lit = 0, sky = 0;
        for (uint32_t k = 0; k < pixels; ++k) {
            const float red = testing::topDownHalf(colour[k * 4]);
            lit += red > 0.02f ? 1 : 0;
            sky += c.skyRed > 0.0 && std::fabs(red - c.skyRed) < 0.01 ? 1 : 0;
        }
        if (c.contents == Empty) {
            EXPECT_EQ(sky, pixels);
        } else {
            EXPECT_LE(lit, surfaces);
            EXPECT_GE(lit, c.surfacesLeast * pixels * 0.97);
        }
        if (c.contents == Patch) {
            const std::vector<double> p = red(*r);
            EXPECT_NEAR(around(p, -2.0, 0.0, 1.5), sunLit, 0.02);
            EXPECT_LT(around(p, 2.0, 0.0, 1.5), 0.005);
        }
        // Without lights the light samples leave the miss queue's word alone: every pixel
        // is a surface or a miss.
        r->update(*scene, o);
        r->render(*scene, o, 1.0f);
        uint32_t misses = 0, missGroups[3] = {0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(rayQueueAt(*r, SceneRenderHybrid::missQueueWord(), misses, missGroups));
        ASSERT_NO_FATAL_FAILURE(rayQueueAt(*r, SceneRenderHybrid::kSurfaceQueueWord, surfaces, surfaceGroups));
        EXPECT_EQ(misses + surfaces, pixels);
        EXPECT_EQ(missGroups[0], (misses + 63) / 64);
    }
}

// At the lowest quality the diffuse paths go from one pixel of each 2 x 2 block (a
// different one each frame over four frames) and the resolve fills the other three from
// the traced pixels around them on the same surface: under the fixture's sky the first
// frame's open plane (beyond 1.5 of the contact point) is as bright as Full Quality's
// first frame (within 3 %; a pixel left without its bounce light would be black), and the
// mean of 32 unfiltered frames agrees ring by ring with Full Quality's (within 5 %), as
// the checkerboard's (quality 1) does. Before, the lowest quality traced half the pixels,
// as the checkerboard does.
TEST_F(SceneRenderHybridTest, TheLowestQualityTracesAQuarterOfThePathsAndAgrees)
{
    sphereOnPlane();
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    const auto openPlane = [](const std::vector<double>& p) {
        const double pixel = 8.0 / kHybridViewSize;
        double sum = 0.0;
        uint32_t n = 0;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x)
                if (std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel) > 1.5) {
                    sum += p[size_t(row) * kHybridViewSize + x];
                    ++n;
                }
        return sum / double(std::max(n, 1u));
    };
    const std::vector<std::vector<double>> full = pictures(o, {1, 32}, SceneRenderer::Hybrid);
    const std::vector<double> want = ringMeans(full[1]);
    const double open = openPlane(full[0]);
    for (const int32_t quality : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality);
        o.hSQ = quality;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        r->render(*scene, o, 1.0f);
        uint32_t queued = 0, groups[3] = {0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(rayQueue(*r, HybridTraceHelper::Indirect, queued, groups));
        EXPECT_EQ(queued, kHybridViewSize * kHybridViewSize / (quality == 0 ? 4 : 2));
        EXPECT_NEAR(openPlane(red(*r)), open, 0.03 * open);
        for (uint32_t f = 1; f < 32; ++f)
            r->render(*scene, o, 1.0f);
        const std::vector<double> p = red(*r);
        if (quality == 0)
            writeHybridPicture(p, "hy_lowest_quality");
        const std::vector<double> got = ringMeans(p);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 0.05 * want[i] + 1e-3) << "ring " << i;
    }
}

// So do the reflection rays (last in the frame to use the traced rays' queue): only the
// glossy first hits queue one. A rough metal sphere on the Lambertian plane, seen from
// above (its disc of radius 1 is about pi 16^2 = 804 pixels of the 128 x 128 view): at
// Full Quality the sphere's pixels alone are queued (less those near the rim whose drawn
// reflection points into the sphere), below it (checkerboarded) half of them; the sphere
// shows the sky it reflects. Before, the counter held the diffuse paths' queue.
TEST_F(SceneRenderHybridTest, TheReflectionRaysRunOverTheirQueue)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    const double disc = M_PI * 16.0 * 16.0;
    for (const int32_t quality : {2, 1}) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality);
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hRtR = true;
        o.hSBC = 1;
        o.hSQ = quality;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        r->render(*scene, o, 1.0f);
        const std::vector<double> p = red(*r);
        uint32_t queued = 0, groups[3] = {0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(rayQueue(*r, HybridTraceHelper::Indirect, queued, groups));
        // Near the rim some drawn reflections point into the sphere and go nowhere.
        const double most = quality == 2 ? disc : disc / 2.0;
        EXPECT_GE(double(queued), 0.8 * most);
        EXPECT_LE(double(queued), most);
        EXPECT_EQ(groups[0], (queued + 63) / 64);
        EXPECT_GT(around(p, 0.0, 0.0, 0.3), 0.2);
    }
}

// The frame's passes, one profile group a line indented by depth: the resampling of
// direct light only with lights, the cache's ageing only with the cache on, the
// temporal filter's passes only with the filter on. The frame with all three is kept as
// "hy_passes.txt".
TEST_F(SceneRenderHybridTest, AFramesPassesFollowItsLightsAndCache)
{
    sphereOnPlane();
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    // Solid meshes: the raster prepass says which sub-mesh each pixel sees.
    // The camera rays: the pixels that trace one queued, then traced over the queue, and
    // those that leave the scene shaded over theirs.
    const std::vector<std::string> head = {"Hybrid Clear", "Prepass",        "  Prepass RT",    "  Camera Rays",
                                           "    Queue Rays", "    Rays", "    Miss Shader", "  Primary Hit"};
    // The filter's guides and the first half of its gradient come before the light.
    const std::vector<std::string> filterHead = {"Pack SVGF GBuffer", "Gradient Reprojection"};
    const std::vector<std::string> direct = {"  LightSample", "  Shadow ray", "  ReSTIR DI", "    Temporal",
                                             "    Spatial"};
    const std::vector<std::string> levels = {"  Atrous Wavelet Filter", "    Filter Pass 0", "    Filter Pass 1",
                                             "    Filter Pass 2", "    Filter Pass 3", "    Filter Pass 4"};
    struct Case {
        bool light;
        float cache;
        bool filter;
    };
    for (const Case c : {Case{true, 0.5f, true}, Case{false, 0.5f, true}, Case{true, 0.0f, true},
                         Case{true, 0.5f, false}}) {
        scene->lights.clear();
        if (c.light)
            scene->lights.push_back(&sun);
        SceneRenderOptions o = options;
        o.hrcr = c.cache;
        o.hybridFilter.enabled = c.filter;
        // As the viewport does: the update inside a compile transaction, waited for, then
        // the frame. The update asks for every program the frame runs, so they compile
        // side by side where the viewport counts them (its "Compiling Shaders..."
        // dialog); the frame itself starts no compile (one would stall the program
        // unannounced).
        SmartReference<SceneRenderer> r = SceneRenderer::create(SceneRenderer::choose(o), desc);
        ASSERT_TRUE(r && r->getType() == SceneRenderer::Hybrid);
        ShaderCompileJob::beginTransaction();
        r->update(*scene, o);
        ShaderCompileJob::waitForTransaction(ShaderCompileJob::endTransaction(), true);
        HybridPassNames names;
        ShaderCompileJob::beginTransaction();
        ASSERT_TRUE(r->resizeBuffers(o));
        rux::Render::ProfileListener* before = rux::Render::setProfileListener(&names);
        r->render(*scene, o, 1.0f);
        rux::Render::setProfileListener(before);
        EXPECT_EQ(ShaderCompileJob::endTransaction(), 0u)
            << "the frame compiled programs the update did not ask for: " << c.light << " " << c.cache << " "
            << c.filter;
        std::vector<std::string> expected = head;
        if (c.filter)
            expected.insert(expected.end(), filterHead.begin(), filterHead.end());
        expected.push_back("Lighting Hybrid");
        if (c.light)
            expected.insert(expected.end(), direct.begin(), direct.end());
        // These materials shade as their plain colours, and their bounces take the same
        // steps as mapped ones (DeeperBouncesSeeTheMaterialsMaps): each bounce traced,
        // shaded by the materials, lit in steps of its own with lights
        // (EachShadedBounceIsLitInAStepOfItsOwn), taken into the paths' sums and its
        // misses shown the sky.
        expected.push_back("  Diffuse GI Ray");
        expected.push_back("    Render Indirect Lighting");
        for (int32_t b = 0; b < o.hDBC; ++b) {
            expected.insert(expected.end(), {"      Bounce Rays", "        Queue Rays", "        Rays",
                                             "      Secondary hit", "        Secondary Hit"});
            if (c.light)
                expected.insert(expected.end(), {"        Queue Light Rays", "      Indirect Light Ray"});
            expected.insert(expected.end(), {"      Indirect Ray", "        Queue Paths", "        Paths",
                                             "      Miss Shader", "        Misses"});
        }
        // No reflection rays: no material here has a reflection lobe (the metal tests
        // run them: "Reflection Rays", "Secondary Hit", "Reflected Light").
        // The bounce light's reservoirs follow its paths (at Full Quality), then take
        // their neighbours', twice.
        expected.insert(expected.end(),
                        {"  Indirect Resample", "    ReSTIR GI", "      GI Temporal", "      GI Spatial",
                         "      GI Spatial 2", "  Copy Direct Reservoir"});
        if (c.filter) {
            // The gradient's samples and their filter, then the diffuse bounce's
            // accumulation, variance and five levels in a layer of their own, and the
            // direct channel's (no material here reflects: no specular layer), before the
            // cache takes the frame's light.
            expected.insert(expected.end(), {"  Create + Filter Gradient Samples", "    Gradient Sample Create"});
            for (const std::string& level : levels)
                expected.push_back("  " + level);
            for (const char* channel : {"  Diffuse GI SVGF", "  Direct ASVGF"}) {
                expected.insert(expected.end(), {channel, "    Temporal Reprojection", "    Variance Estimation"});
                for (const std::string& level : levels)
                    expected.push_back("  " + level);
            }
        }
        expected.push_back("  SpatialHashPropagate");
        if (c.cache > 0.0f)
            expected.push_back("  SpatialHashDecay");
        expected.push_back("Composite Hybrid");
        ASSERT_GE(names.names.size(), expected.size());
        const std::vector<std::string> frame(names.names.begin(), names.names.begin() + ptrdiff_t(expected.size()));
        EXPECT_EQ(frame, expected) << c.light << " " << c.cache << " " << c.filter;
        EXPECT_TRUE(static_cast<SceneRenderHybrid&>(*r).rasteredPrimaryHits());
        if (c.light && c.cache > 0.0f && c.filter)
            if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
                std::ofstream out(std::string(folder) + "/hy_passes.txt");
                for (const std::string& line : names.names)
                    out << line << "\n";
            }
    }
    scene->lights.clear();
}

// Below Full Quality the bounce light goes on at half resolution once it is resampled:
// at the lowest quality the guides' second mips come first (before any reflection is
// resampled); each 2 x 2 block's traced pixels go into the reduced frame ("Downscale
// Checkerboard Reservoir"), which is written as radiance ("Write Reservoir"), filtered
// at that size and upsampled after the filter ("Upsample Radiance Buffer"). Full
// Quality keeps its frame. Before, every quality resampled, filtered and composed the
// bounce light at full resolution. The specular lighting view (27, which keeps the
// quality) filters no bounce light: it has no layer to filter at half resolution, and the
// bounce light stays at full resolution there.
TEST_F(SceneRenderHybridTest, BelowFullQualityTheBounceLightGoesOnAtHalfResolution)
{
    sphereOnPlane();
    const std::vector<std::string> keys = {"Generate GBuffer Mipmaps",
                                           "Indirect Resample",
                                           "GI Temporal",
                                           "GI Spatial",
                                           "GI Spatial 2",
                                           "Downscale Checkerboard Reservoir",
                                           "Downsample Reservoir",
                                           "ReSTIR GI",
                                           "Write Reservoir",
                                           "Copy GI Reservoir",
                                           "Diffuse GI SVGF",
                                           "Upsample Radiance Buffer",
                                           "Composite Hybrid"};
    struct Case {
        int32_t quality;
        bool filter;
        int32_t view = 0;
    };
    for (const Case c : {Case{2, true}, Case{1, true}, Case{0, true}, Case{1, false}, Case{0, false},
                         Case{1, true, 27}}) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << (c.filter ? ", filtered" : "") << ", view "
                                          << c.view);
        SceneRenderOptions o = options;
        o.hSQ = c.quality;
        o.hybridFilter.enabled = c.filter;
        o.componentViewMode = c.view;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        const std::vector<std::string> got = hybridFramePassesAmong(*r, *scene, o, keys);
        const bool lowRes = c.quality < 2 && c.view == 0;
        std::vector<std::string> want;
        if (c.quality == 0)
            want.push_back("  Generate GBuffer Mipmaps");
        want.push_back("  Indirect Resample");
        // Without the half-resolution chain every pixel's reservoir is resampled with the
        // last frame's and its neighbours'.
        if (!lowRes)
            want.insert(want.end(),
                        {"    ReSTIR GI", "      GI Temporal", "      GI Spatial", "      GI Spatial 2"});
        // Below Full Quality the block's samples are resampled at half resolution with
        // the last frame's and then with the neighbours', written, and the temporal
        // result kept for the next frame.
        if (lowRes)
            want.insert(want.end(), {"    Downscale Checkerboard Reservoir", "    ReSTIR GI", "      GI Temporal",
                                     "      GI Spatial", "      GI Spatial 2", "    Write Reservoir",
                                     "    Copy GI Reservoir"});
        if (c.filter && c.view == 0)
            want.push_back("  Diffuse GI SVGF");
        if (lowRes)
            want.push_back("  Upsample Radiance Buffer");
        want.push_back("Composite Hybrid");
        EXPECT_EQ(got, want);
        const FrameBackingHybrid& backing = static_cast<SceneRenderHybrid&>(*r).getHybridBacking();
        EXPECT_EQ(backing.downsample0.getDesc().width, kHybridViewSize / 2);
        EXPECT_EQ(backing.giUpsample.valid(false), c.quality < 2);
    }
}

// Below Full Quality the reflections are resampled at half resolution alone, before the
// bounce light: the block's reflection samples of the pixels on the checkerboard are
// merged into one reservoir of the reduced frame ("Downscale Checkerboard Reservoir"),
// merged with the last frame's and then with its neighbours' in two iterations
// ("ReSTIR Specular"), given to the pixels ("Write Reservoir") and kept for the next
// frame ("Copy Specular Reservoir"); no per-pixel reflection pass runs. The pixels off
// the checkerboard take their traced neighbours' samples before that ("Resolve
// Specular Checkerboard"), the bounce light's after it ("Resolve Diffuse
// Checkerboard": it takes their resampled light). Full Quality resamples its
// reflections at full resolution alone; the specular lobe's view (27) takes its
// reflections at half resolution and its bounce light at full resolution.
TEST_F(SceneRenderHybridTest, BelowFullQualityTheReflectionsGoOnAtHalfResolution)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    const std::vector<std::string> keys = {"Generate GBuffer Mipmaps",
                                           "Post Indirect Resolve",
                                           "Resolve Specular Checkerboard",
                                           "Resolve Diffuse Checkerboard",
                                           "Indirect Resample",
                                           "Downscale Checkerboard Reservoir",
                                           "Specular Temporal",
                                           "Specular Spatial",
                                           "Specular Spatial 2",
                                           "ReSTIR Specular",
                                           "ReSTIR GI",
                                           "Write Reservoir",
                                           "Copy Specular Reservoir",
                                           "Copy GI Reservoir"};
    struct Case {
        int32_t quality;
        bool gi;
        int32_t view = 0;
    };
    for (const Case c : {Case{2, true}, Case{1, true}, Case{0, true}, Case{2, false}, Case{1, false}, Case{0, false},
                         Case{1, true, 27}}) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << (c.gi ? ", bounce light" : "") << ", view "
                                          << c.view);
        SceneRenderOptions o = options;
        o.hSQ = c.quality;
        o.hRtR = true;
        o.hSBC = 1;
        o.hssr = true;
        o.hRtGI = c.gi;
        o.componentViewMode = c.view;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        // The second frame: the first has no history to write the reflections from.
        r->render(*scene, o, 1.0f);
        const std::vector<std::string> got = hybridFramePassesAmong(*r, *scene, o, keys);
        const bool half = c.quality < 2;
        std::vector<std::string> want;
        if (c.quality == 0 && (half || c.gi))
            want.push_back("  Generate GBuffer Mipmaps");
        if (half)
            want.insert(want.end(), {"  Post Indirect Resolve", "    Resolve Specular Checkerboard"});
        // At Full Quality the reflections' per-pixel temporal and spatial passes ("ReSTIR
        // Specular"); below it their half-resolution chain alone: the temporal pass, then
        // the two spatial iterations there.
        want.push_back("  Indirect Resample");
        if (!half)
            want.insert(want.end(),
                        {"    ReSTIR Specular", "      Specular Temporal", "      Specular Spatial",
                         "      Specular Spatial 2"});
        if (half)
            want.insert(want.end(), {"    Downscale Checkerboard Reservoir", "    ReSTIR Specular",
                                     "      Specular Temporal", "      Specular Spatial",
                                     "      Specular Spatial 2", "    Write Reservoir",
                                     "    Copy Specular Reservoir"});
        if (c.gi && half && c.view == 0)
            want.insert(want.end(), {"    Downscale Checkerboard Reservoir", "    ReSTIR GI",
                                     "    Write Reservoir", "    Copy GI Reservoir"});
        // At Full Quality, and in the specular view, the bounce light's per-pixel passes.
        if (c.gi && (!half || c.view == 27))
            want.push_back("    ReSTIR GI");
        if (half)
            want.push_back("  Resolve Diffuse Checkerboard");
        EXPECT_EQ(got, want);
    }
}

// Below Full Quality the picture's bounce light is the half-resolution reservoirs',
// which take each block's samples of the frame and carry the last frame's reservoirs of
// the same surfaces on, along the camera's motion. A sphere that glows (1) over a plane
// of 0.5 under a black sky: all of the plane's light comes by its bounces. Unfiltered
// and without spatial reuse, after eight still frames the camera slides 4 pixels across
// and 2 down a frame for six frames (each move restarts the picture's accumulation, not
// the reservoirs): over the plane (beyond 1.25 of the sphere's centre) the last picture
// stays within an RMSE of 0.045 of fourteen still frames of the final view (0.029 at
// quality 1, 0.035 at 0 here; 0.055 and 0.074 when the history is dropped each frame).
TEST_F(SceneRenderHybridTest, BelowFullQualityTheHalfResolutionReservoirsKeepTheirHistory)
{
    ASSERT_NO_FATAL_FAILURE(glowingSphereOnPlane());
    const double pixel = 8.0 / kHybridViewSize;
    for (const int32_t quality : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality);
        SceneRenderOptions o = options;
        o.hSQ = quality;
        o.hDBC = 1;
        o.hrcr = 0.0f;
        o.hybridFilter.enabled = false;
        o.hybridSpatialSamples.gi[quality] = 0;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        slide(*r, o);
        const std::vector<double> moved = red(*r);
        const std::vector<double> still = picture(o, 14, SceneRenderer::Hybrid);
        // The sphere's centre sits where the camera's offset puts it.
        const double cx = o.view.transform[12], cz = o.view.transform[14];
        double sum = 0.0;
        uint32_t n = 0;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x)
                if (std::hypot(-4.0 + (x + 0.5) * pixel + cx, -4.0 + (row + 0.5) * pixel + cz) > 1.25) {
                    const size_t k = size_t(row) * kHybridViewSize + x;
                    sum += (moved[k] - still[k]) * (moved[k] - still[k]);
                    ++n;
                }
        ASSERT_GT(n, 0u);
        EXPECT_LE(std::sqrt(sum / n), 0.045) << std::sqrt(sum / n);
    }
}

// Each trace mode's resampling passes run the programs made for it: the second spatial
// iteration's at Full Quality traces every pixel's neighbours, the checkerboard's half
// below it, the quarter pixels' at the lowest quality for the bounce light (the
// reflections keep the checkerboard). Below Full Quality the picture's bounce light
// comes from the half-resolution reservoirs, whose own temporal and spatial passes run
// in place of the per-pixel ones, unless the view has no half-resolution chain; the
// reflections' half-resolution chain replaces their per-pixel passes in both views. A
// glossy sphere on a plane under a sun, the bounce light and the reflections resampled
// with their neighbours; the update asks for the programs and the frame runs those
// alone.
TEST_F(SceneRenderHybridTest, EachTraceModeRunsItsOwnResamplingPrograms)
{
    using RR = ReservoirResampler;
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    scene->lights.push_back(&sun);
    const std::vector<RR::Program> always = {RR::DirectTemporal, RR::DirectSpatial};
    // Below Full Quality the bounce light's traced pixels go into the half-resolution
    // frame, are resampled there with the last frame's and their neighbours', written and
    // kept; the pixels' own reservoirs are not resampled.
    const std::vector<RR::Program> halfResolution = {RR::GICheckerboardResolve, RR::WriteSplitGI,
                                                     RR::GITemporalHalf,        RR::GICopy,
                                                     RR::GISpatialHalf,         RR::GISpatial2Half};
    // Below Full Quality the reflections' likewise, in either view (their copy is the
    // bounce light's program).
    const std::vector<RR::Program> halfResolutionReflections = {
        RR::SpecularCheckerboardResolve, RR::SpecularTemporalHalf, RR::WriteSpecular,
        RR::GICopy,                      RR::SpecularSpatialHalf,  RR::SpecularSpatial2Half};
    struct Case {
        int32_t quality;
        // The second iterations' (ProgramCount: the channel's at half resolution).
        RR::Program gi, specular;
        int32_t view = 0;  // filtered: the reflections' lobe view has no half-resolution bounce light
    };
    for (const Case c : {Case{2, RR::GISpatial2, RR::SpecularSpatial2}, Case{1, RR::ProgramCount, RR::ProgramCount},
                         Case{0, RR::ProgramCount, RR::ProgramCount},
                         Case{1, RR::GISpatial2Checkerboard, RR::ProgramCount, 27},
                         Case{0, RR::GISpatial2QuarterPixel, RR::ProgramCount, 27}}) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << ", view " << c.view);
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = c.view != 0;
        o.componentViewMode = c.view;
        o.hRtR = true;
        o.hSBC = 1;
        o.hSQ = c.quality;
        o.hstr = o.hssr = o.hgisr = true;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        const std::vector<std::string> names = hybridFramePasses(*r, *scene, o);
        for (const char* pass : {"GI Spatial", "GI Spatial 2", "Specular Spatial 2"})
            EXPECT_NE(std::find_if(names.begin(), names.end(),
                                   [&](const std::string& n) {
                                       return n.substr(n.find_first_not_of(' ')) == pass;
                                   }),
                      names.end())
                << pass;
        std::vector<RR::Program> expected = always;
        if (c.gi != RR::ProgramCount)
            expected.insert(expected.end(), {RR::GITemporal, RR::GISpatial1, c.gi});
        else
            expected.insert(expected.end(), halfResolution.begin(), halfResolution.end());
        if (c.specular != RR::ProgramCount)
            expected.insert(expected.end(), {RR::SpecularTemporal, RR::SpecularSpatial1, c.specular});
        else
            for (const RR::Program p : halfResolutionReflections)
                if (std::find(expected.begin(), expected.end(), p) == expected.end())
                    expected.push_back(p);
        std::vector<RR::Program> madePrograms;
        const RR& resampler = static_cast<SceneRenderHybrid&>(*r).getResampler();
        for (uint32_t k = 0; k < RR::ProgramCount; ++k)
            if (resampler.programMade(RR::Program(k)))
                madePrograms.push_back(RR::Program(k));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(madePrograms, expected);
    }
    scene->lights.clear();
}

// Counts what the renderer asks of a scene guide.
class HybridGuideCount : public VPGuide {
public:
    void drawScene(const VPDrawParams& p) override
    {
        if (p.flagA && p.flagB)
            ++depthDrawn;
        else if (!p.flagA && !p.flagB)
            ++drawn;
        else
            mixed = true;
    }
    int drawn = 0;       // after the light, without depth
    int depthDrawn = 0;  // in the prepass: prepass and depth-only flags both set
    bool mixed = false;  // one flag without the other
};

// The viewport guides lay their depth in each traced frame's raster prepass and lie
// over the frame after its light (depth-tested against the prepass's surfaces, writing
// none); a finished picture holds them and draws them no more.
TEST_F(SceneRenderHybridTest, EachTracedFrameDrawsTheGuides)
{
    sphereOnPlane();
    SceneRenderOptions o = options;
    o.view.width = o.view.height = 16;
    o.hAcm = 2;
    o.hybridFilter.enabled = false;
    SmartReference<HybridGuideCount> guide(new HybridGuideCount());
    VPGuide::sceneGuides().push_back(guide);
    SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    for (int f = 0; f < 4; ++f)
        r->render(*scene, o, 1.0f);
    VPGuide::sceneGuides().clear();
    EXPECT_EQ(guide->drawn, 2) << "once a traced frame after its light";
    EXPECT_EQ(guide->depthDrawn, 2) << "once a traced frame in its prepass";
    EXPECT_FALSE(guide->mixed);
}

// Height fog over the frame by the first hits' depth, after the composite: it changes
// the picture, stays finite, and lies thicker over the plane (5 units from the camera)
// than over the sphere's top (3 units); a frame without fog volumes draws no fog pass.
TEST_F(SceneRenderHybridTest, FogLiesOverTheFrameByTheFirstHitsDepth)
{
    sphereOnPlane();
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    const std::vector<double> plain = picture(o, 4, SceneRenderer::Hybrid);
    Fog fog;
    fog.density = 0.2f;
    fog.color[0] = fog.color[1] = fog.color[2] = 0.0f;
    scene->addFog(&fog);
    o.fogEnabled = true;
    SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    HybridPassNames names;
    rux::Render::ProfileListener* before = rux::Render::setProfileListener(&names);
    for (int f = 0; f < 4; ++f)
        r->render(*scene, o, 1.0f);
    rux::Render::setProfileListener(before);
    const std::vector<double> fogged = red(*r);
    scene->removeFog(&fog);
    writeHybridPicture(fogged, "hy_fog");
    bool finite = true;
    for (double v : fogged)
        finite = finite && std::isfinite(v);
    EXPECT_TRUE(finite);
    const auto change = [&](double x, double z) {
        return std::fabs(around(fogged, x, z, 0.25) - around(plain, x, z, 0.25)) /
               std::max(around(plain, x, z, 0.25), 1e-6);
    };
    const double top = change(0.0, 0.0), plane = change(3.0, 3.0);
    EXPECT_GT(plane, 0.02) << "the fog shows";
    EXPECT_GT(plane, top * 1.2) << "thicker further away: " << plane << " against " << top;
    EXPECT_EQ(std::count(names.names.begin(), names.names.end(), std::string("Fog")), 4);
}

// Where camera rays leave the scene (the sphere alone, the sky all round) the black fog
// lies over the sky too, as in the raster renderer, instead of leaving it untouched as
// if the rays' no-hit distance were a surface beyond the fog's reach.
TEST_F(SceneRenderHybridTest, FogLiesOverTheSkyToo)
{
    add(testing::topDownSphere(), "Sphere", testing::topDownLambert(0.5f));
    ASSERT_NO_FATAL_FAILURE(traceScene());
    Fog fog;
    fog.density = 0.2f;
    fog.color[0] = fog.color[1] = fog.color[2] = 0.0f;
    scene->addFog(&fog);
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    o.fogEnabled = true;
    const std::vector<double> p = picture(o, 2, SceneRenderer::Hybrid);
    scene->removeFog(&fog);
    for (const double x : {3.5, -3.5}) {
        const double sky = around(p, x, 3.5, 0.3);
        EXPECT_TRUE(std::isfinite(sky));
        EXPECT_LT(sky, 0.5) << x;
    }
}

// An emitting sphere (radiance 1, radius 1) resting on the plane under a black sky, no
// lights: one diffuse bounce brings the plane at distance d from the contact point
// 0.5 / (d^2 + 1)^1.5 (a sphere's irradiance pi L sin^2 cos, times albedo / pi). All of
// the plane's light is indirect, so below Full Quality, where half the pixels trace a
// diffuse path each frame, the resolved other half must bring the same light (without
// the resolve the rings read half of it). At Full Quality the sphere has no albedo slot,
// so the materials' programs shade the bounces' hits; below it the sphere has a plain
// albedo too, so the indirect pass traces the bounce itself and reads the sub-mesh's
// emission record: both must bring the same light. At the lowest quality too.
// The plane is lit by the sphere alone and the sphere by nothing (the plane it sees
// emits nothing), so the sphere shows its emission, 1: below Full Quality, where the
// bounce light goes on at half resolution, a texel of the reduced frame must lend
// neither surface the other's light at the silhouette. In the pixels from 3/4 to 1 1/4
// of a pixel outside the rim (clear of the jittered samples that land on the sphere)
// the plane agrees with the closed form within 6 % (2 % here at quality 1 and 0; an
// upsample by position alone leaves 14 % less), and from 3/4 to 1 1/2 pixels inside it
// the sphere shows 1 within 0.4 % (exactly 1 here; by position alone 1.2 % more).
TEST_F(SceneRenderHybridTest, BouncesSeeWhatSurfacesEmit)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    const char* const emission = "@Sub SREmission = SREmissiveMap\n    Color = 1 1 1\n    Intensity = 1\n@End\n"
                                 "@Sub SRMerge = SRMerge\n@End\n";
    SmartReference<Material> glowing(new Material()), plainGlowing(new Material());
    ASSERT_TRUE(glowing->fromString(emission));
    ASSERT_TRUE(plainGlowing->fromString(
        (std::string("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n") + emission).c_str()));
    ASSERT_NE(glowing->getSubroutine(11), nullptr);
    add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
    add(testing::topDownSphere(), "Sphere", glowing);
    auto* sphere = static_cast<SubMeshSceneObject*>(objects[1]->children[0].get());
    const double pixel = 8.0 / kHybridViewSize;
    // The picture's and the closed form's means over the pixels from `from` to `to`
    // pixels off the rim (negative: inside it).
    const auto band = [&](const std::vector<double>& p, double from, double to, double& got, double& want) {
        got = want = 0.0;
        uint32_t n = 0;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double d = std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
                if (d >= 1.0 + from * pixel && d < 1.0 + to * pixel) {
                    got += p[size_t(row) * kHybridViewSize + x];
                    want += 0.5 / std::pow(d * d + 1.0, 1.5);
                    ++n;
                }
            }
        got /= double(std::max(n, 1u));
        want /= double(std::max(n, 1u));
    };
    for (const int32_t quality : {2, 1, 0}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        sphere->setMaterial(quality == 2 ? glowing : plainGlowing, false);
        ASSERT_NO_FATAL_FAILURE(traceScene());
        SceneRenderOptions o = options;
        o.hSQ = quality;
        o.hDBC = 1;
        o.hrcr = 0.0f;
        o.hybridFilter.enabled = false;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        EXPECT_EQ(static_cast<SceneRenderHybrid&>(*r).bouncesReadMaterials(), quality == 2);
        for (int f = 0; f < 32; ++f)
            r->render(*scene, o, 1.0f);
        const std::vector<double> p = red(*r);
        writeHybridPicture(p, quality == 2   ? "hy_emission"
                              : quality == 1 ? "hy_emission_checkerboard"
                                             : "hy_emission_lowest_quality");
        const std::vector<double> rings = ringMeans(p);
        for (const size_t ring : {size_t(15), size_t(20), size_t(25)}) {
            const double d = 0.1 * double(ring) + 0.05;
            const double expected = 0.5 / std::pow(d * d + 1.0, 1.5);
            EXPECT_NEAR(rings[ring], expected, 0.1 * expected) << "at " << d;
        }
        if (quality == 2)
            continue;
        double got = 0.0, want = 0.0;
        band(p, 0.75, 1.25, got, want);
        EXPECT_NEAR(got, want, 0.06 * want) << "the plane outside the rim";
        band(p, -1.5, -0.75, got, want);
        EXPECT_NEAR(got, 1.0, 0.004) << "the sphere inside the rim";
    }
}

// The fixture's sphere (radius 1 on the plane) with texture coordinates: the maps of
// its material apply only where the mesh has some.
SmartReference<Mesh> hybridTexturedSphere()
{
    constexpr uint32_t rings = 32, segments = 64;
    std::vector<float> p, n, uv;
    std::vector<uint32_t> idx;
    for (uint32_t r = 0; r <= rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const float theta = float(M_PI) * float(r) / float(rings);
            const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
            const float d[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            p.insert(p.end(), {d[0], d[1] + 1.0f, d[2]});
            n.insert(n.end(), {d[0], d[1], d[2]});
            uv.insert(uv.end(), {float(s) / float(segments), float(r) / float(rings)});
        }
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
            idx.insert(idx.end(), {a, b, a + segments, b, b + segments, a + segments});
        }
    return testing::topDownMesh(p, n, idx, uv);
}

// A white material whose albedo map is a flat 4 x 4 grey of `level` (what the sub-mesh's
// colour would not tell), with the map and its image kept alive beside it; with
// `namedDiffusion` its diffusion is named (Lambertian, as by default), which makes it a
// material of another shading group.
struct HybridMappedMaterial {
    SmartReference<Image> image;
    SmartReference<TextureResource> texture;
    SmartReference<Material> material;
};
HybridMappedMaterial hybridFlatMapMaterial(uint8_t level, bool namedDiffusion = false)
{
    HybridMappedMaterial m;
    m.image = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "hybrid flat albedo");
    if (!m.image)
        return m;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint8_t* p = m.image->getData() + size_t(y) * m.image->getRowSize() + x * 4;
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }
    rux::TextureDesc textureDesc;
    textureDesc.width = textureDesc.height = 4;
    textureDesc.format = rux::PIXEL_FORMAT_BGRA8;
    m.texture = TextureResource::create(textureDesc, m.image, 0, 1001);
    SmartReference<Material> mapped(new Material());
    const std::string text = std::string("@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n") +
                             (namedDiffusion ? "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n" : "") +
                             "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    if (!m.texture || !mapped->fromString(text.c_str()))
        return m;
    auto* albedo = dynamic_cast<SRAlbedoMapData*>(mapped->getSubroutine(2)->getLayerData(0));
    if (!albedo)
        return m;
    albedo->albedoMap = TextureResourceSet::create(m.texture);
    m.material = mapped;
    return m;
}

// A sphere whose albedo map is black (its colour white) resting on the plane under the
// sky: the paths that meet the sphere end there whatever the bounce count, so the plane
// at distance d from the contact point shows 0.5 (1 - 1 / (d^2 + 1)^1.5), the part of
// its sky the sphere leaves open. Read from the colour alone the sphere would pass the
// sky's light on.
TEST_F(SceneRenderHybridTest, BouncesSeeTheMaterialsMaps)
{
    const HybridMappedMaterial black = hybridFlatMapMaterial(0);
    ASSERT_TRUE(black.material);
    add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
    add(hybridTexturedSphere(), "Sphere", black.material);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    SceneRenderOptions o = options;
    o.hDBC = 2;
    o.hrcr = 0.0f;
    o.hybridFilter.enabled = false;
    const std::vector<double> p = picture(o, 32, SceneRenderer::Hybrid);
    writeHybridPicture(p, "hy_bounce_maps");
    EXPECT_LT(around(p, 0.0, 0.0, 0.3), 0.02) << "the map darkens the sphere's own first hits";
    const std::vector<double> rings = ringMeans(p);
    for (const size_t ring : {size_t(12), size_t(15), size_t(20)}) {
        const double d = 0.1 * double(ring) + 0.05;
        const double expected = 0.5 * (1.0 - 1.0 / std::pow(d * d + 1.0, 1.5));
        EXPECT_NEAR(rings[ring], expected, 0.05 * expected) << "at " << d;
    }
}

// A white sphere on a plane whose albedo map is grey (its colour white), under the sky,
// four diffuse bounces: the plane's light that comes back off the sphere's underside
// was reflected by the plane once more at the second bounce (and again at the fourth),
// so those bounces must read the plane's map as the first does. The hybrid's unfiltered
// mean agrees ring by ring with the path tracer's, which shades every bounce; read from
// the plane's colour the deeper bounces would brighten the rings near the sphere.
TEST_F(SceneRenderHybridTest, DeeperBouncesSeeTheMaterialsMaps)
{
    const HybridMappedMaterial mapped = hybridFlatMapMaterial(128);
    ASSERT_TRUE(mapped.material);
    add(testing::topDownPlane(true), "Plane", mapped.material);
    add(testing::topDownSphere(), "Sphere", testing::topDownLambert(1.0f));
    ASSERT_NO_FATAL_FAILURE(traceScene());
    SceneRenderOptions o = options;
    o.hrcr = 0.0f;
    o.hybridFilter.enabled = false;
    const std::vector<double> hybrid = picture(o, 8, SceneRenderer::Hybrid);
    const std::vector<double> reference = pathTraced(16);
    writeHybridPicture(hybrid, "hy_deep_bounce_maps");
    const std::vector<double> got = ringMeans(hybrid), want = ringMeans(reference);
    // Rings of the plane next to the sphere, where its underside fills most of the view
    // (read from the colour, the first two groups come out 9 % and 5 % bright).
    for (const size_t first : {size_t(10), size_t(13), size_t(16)}) {
        double g = 0.0, w = 0.0;
        for (size_t ring = first; ring < first + 3; ++ring)
            g += got[ring], w += want[ring];
        EXPECT_NEAR(g, w, 0.02 * w) << "rings from " << first;
    }

    // The first frame of a renderer for the scene as it stands: its picture, how many
    // bounces the materials shaded, how many of those over hits sorted by shading group,
    // and whether the renderer saw a material needing it.
    struct Frame {
        std::vector<double> picture;
        long bounces = 0, sorted = 0, shaded = 0;
        bool readMaterials = false;
    };
    const auto firstFrame = [&] {
        Frame f;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        if (!r)
            return f;
        HybridPassNames names;
        rux::Render::ProfileListener* before = rux::Render::setProfileListener(&names);
        r->render(*scene, o, 1.0f);
        rux::Render::setProfileListener(before);
        f.bounces = std::count(names.names.begin(), names.names.end(), "      Bounce Rays");
        f.sorted = std::count(names.names.begin(), names.names.end(), "        Sorting");
        f.shaded = std::count(names.names.begin(), names.names.end(), "      Secondary hit");
        f.readMaterials = static_cast<SceneRenderHybrid&>(*r).bouncesReadMaterials();
        f.picture = red(*r);
        return f;
    };
    const Frame mappedFrame = firstFrame();
    EXPECT_TRUE(mappedFrame.readMaterials);
    EXPECT_EQ(mappedFrame.bounces, o.hDBC);
    // Two materials, two shading groups: each bounce's hits are sorted by group before
    // the materials shade them (the rings above agree only when every hit was shaded).
    EXPECT_EQ(mappedFrame.sorted, o.hDBC);
    // Each bounce's sort and shading form one step.
    EXPECT_EQ(mappedFrame.shaded, o.hDBC);
    // A white map under a colour of 0.5 shades as a plain 0.5 does, and only the mapped
    // one needs the materials at the bounces; both take every bounce through the
    // materials' shading step all the same: the pictures agree.
    auto* plane = static_cast<SubMeshSceneObject*>(objects[0]->children[0].get());
    const HybridMappedMaterial white = hybridFlatMapMaterial(255);
    ASSERT_TRUE(white.material);
    float* tint = static_cast<SRAlbedoMapData*>(white.material->getSubroutine(2)->getLayerData(0))->color;
    tint[0] = tint[1] = tint[2] = 0.5f;
    Frame frames[2];
    for (int plain = 0; plain < 2; ++plain) {
        plane->setMaterial(plain ? testing::topDownLambert(0.5f) : white.material, false);
        ASSERT_NO_FATAL_FAILURE(traceScene());
        frames[plain] = firstFrame();
        EXPECT_EQ(frames[plain].readMaterials, !plain);
        EXPECT_EQ(frames[plain].bounces, o.hDBC);
        EXPECT_EQ(frames[plain].shaded, o.hDBC);
    }
    ASSERT_EQ(frames[0].picture.size(), frames[1].picture.size());
    double largest = 0.0;
    for (size_t i = 0; i < frames[0].picture.size(); ++i)
        largest = std::max(largest, std::fabs(frames[0].picture[i] - frames[1].picture[i]));
    // They differ in a few pixels by a step of the half-float picture (2.4e-4 at 0.5).
    EXPECT_LT(largest, 1e-3);
    EXPECT_LT(meanChange(frames[0].picture, frames[1].picture), 1e-5);
}

// A white sphere on a plane whose albedo map is grey (its colour white), under a sun
// low from one side (75 degrees from the zenith, hybridTiltedSun) and a black sky, two
// diffuse bounces: every bounce the materials shade is lit in a step of its own, its
// hits queued after the shading ("Queue Light Rays") and their lights' shadow rays
// traced over the queue ("Indirect Light Ray"); then the paths take the bounce into
// their sums ("Indirect Ray"), and the rays of it that left the scene see the sky
// ("Miss Shader"), before the next bounce goes on (the sums are not walked again after
// the bounces); a bounce hit whose light scatters beneath its surface takes it in by
// probes in a step before the lights' ("SSS Ray"), and the reflection rays' hits are
// lit as the bounces' are. Without lights no light step runs; the paths' steps do. On the sunlit plane beside the
// sphere about a quarter of the light comes back off the sphere's sunlit side (the sun
// alone gives 0.5 / pi * 2 * cos 75 = 0.082), lit in that step: there the hybrid's
// unfiltered mean agrees with the path tracer's (0.109; within 3 %).
TEST_F(SceneRenderHybridTest, EachShadedBounceIsLitInAStepOfItsOwn)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    const HybridMappedMaterial mapped = hybridFlatMapMaterial(128);
    ASSERT_TRUE(mapped.material);
    sphereOnPlane(mapped.material, testing::topDownLambert(1.0f));
    Light sun;
    hybridTiltedSun(sun, 2.0f, 75.0f);
    options.hDBC = 2;
    SceneRenderOptions o = options;
    o.hrcr = 0.0f;
    o.hybridFilter.enabled = false;
    const std::vector<std::string> keys = {"Bounce Rays",        "Secondary hit", "Queue Light Rays",
                                           "Indirect Light Ray", "Indirect Ray",  "Miss Shader",
                                           "Indirect Light"};
    const std::vector<std::string> pathStep = {"      Indirect Ray", "      Miss Shader"};
    for (const bool lit : {false, true}) {
        scene->lights.clear();
        if (lit)
            scene->lights.push_back(&sun);
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        // The camera rays' misses first (a step of the first hits').
        std::vector<std::string> expected = {"    Miss Shader"};
        for (int b = 0; b < o.hDBC; ++b) {
            expected.insert(expected.end(), {"      Bounce Rays", "      Secondary hit"});
            if (lit)
                expected.insert(expected.end(), {"        Queue Light Rays", "      Indirect Light Ray"});
            expected.insert(expected.end(), pathStep.begin(), pathStep.end());
        }
        EXPECT_EQ(hybridFramePassesAmong(*r, *scene, o, keys), expected) << lit;
    }
    const std::vector<double> hybrid = picture(o, 8, SceneRenderer::Hybrid);
    const std::vector<double> reference = pathTraced(16);
    scene->lights.clear();
    writeHybridPicture(hybrid, "hy_bounce_light_step");
    // The sunlit plane beside the sphere on the sun's side, off its outline.
    const double pixel = 8.0 / kHybridViewSize;
    double sums[2] = {0.0, 0.0};
    int count = 0;
    for (uint32_t row = 0; row < kHybridViewSize; ++row)
        for (uint32_t x = 0; x < kHybridViewSize; ++x) {
            const double wx = -4.0 + (x + 0.5) * pixel, wz = -4.0 + (row + 0.5) * pixel;
            const double d = std::hypot(wx, wz);
            if (wx <= 0.0 || d <= 1.0 + 2.0 * pixel || d >= 2.0)
                continue;
            const size_t k = size_t(row) * kHybridViewSize + x;
            sums[0] += hybrid[k];
            sums[1] += reference[k];
            ++count;
        }
    ASSERT_GT(count, 100);
    EXPECT_NEAR(sums[0] / count, sums[1] / count, 0.03 * sums[1] / count);
    // What the reflection rays meet is shaded and lit the same way, before the reflected
    // step reads it.
    SmartReference<Material> metal = testing::topDownRoughMetal(0.3f);
    ASSERT_TRUE(metal);
    freshScene();
    scene->lights.push_back(&sun);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane(mapped.material, metal));
    o.hRtR = true;
    o.hSBC = 1;
    SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    std::vector<std::string> expected = {"    Miss Shader"};
    for (int b = 0; b < o.hDBC; ++b) {
        expected.insert(expected.end(), {"      Bounce Rays", "      Secondary hit", "        Queue Light Rays",
                                         "      Indirect Light Ray"});
        expected.insert(expected.end(), pathStep.begin(), pathStep.end());
    }
    expected.insert(expected.end(), {"      Reflection Rays", "      Secondary hit",
                                     "        Queue Light Rays", "      Indirect Light Ray", "      Reflected Light"});
    std::vector<std::string> reflectionKeys = keys;
    reflectionKeys.insert(reflectionKeys.end(), {"Reflection Rays", "Reflected Light"});
    EXPECT_EQ(hybridFramePassesAmong(*r, *scene, o, reflectionKeys), expected);
    // The hits whose light scatters beneath them take it in by their probes in a step
    // before the lights' ("SSS Ray"; the first hits' own is a step of the lighting).
    SmartReference<Material> scattering = hybridScattering(10.0f);
    ASSERT_TRUE(scattering);
    freshScene();
    scene->lights.push_back(&sun);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane(scattering, lambert(true)));
    o.hRtR = false;
    r = made(o, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    expected.clear();
    for (int b = 0; b < o.hDBC; ++b) {
        expected.insert(expected.end(), {"      Bounce Rays", "      Secondary hit", "        Queue Light Rays",
                                         "      SSS Ray", "      Indirect Light Ray"});
        expected.insert(expected.end(), pathStep.begin(), pathStep.end());
    }
    std::vector<std::string> bounceRows;
    std::vector<std::string> subsurfaceKeys = keys;
    subsurfaceKeys.push_back("SSS Ray");
    for (const std::string& row : hybridFramePassesAmong(*r, *scene, o, subsurfaceKeys))
        if (row.rfind("      ", 0) == 0)
            bounceRows.push_back(row);
    EXPECT_EQ(bounceRows, expected);
    scene->lights.clear();
}

// A white sphere whose albedo map is black in its two finest levels and white in its
// last (1 x 1), on a plane whose map is a flat grey of 128 (its colour white), under the
// sky, three diffuse bounces. The bounces read their maps at the hybrid's indirect
// detail bias, the first hits at the textures' own, so the first hits on the sphere's
// flank stay black at any bias. Without a bias the bounces see the sphere black too and
// the plane shows the part of its sky the sphere leaves open (as in
// BouncesSeeTheMaterialsMaps); with a bias of 2 they see it white, and the plane agrees
// ring by ring with the path tracer's picture of a white-mapped sphere. The two
// materials are of two shading groups, so each bounce's hits are sorted by group before
// they are shaded; with the plane's material of the sphere's group (one program over
// every pixel) the picture is the same.
TEST_F(SceneRenderHybridTest, BouncesReadTheirMapsAtTheIndirectDetailBias)
{
    // Levels of 4 x 4, 2 x 2 and 1 x 1 texels (BGRA).
    const std::vector<uint8_t> levels[3] = {std::vector<uint8_t>(64, 0), std::vector<uint8_t>(16, 0),
                                            std::vector<uint8_t>(4, 255)};
    rux::TextureDesc textureDesc;
    textureDesc.width = textureDesc.height = 4;
    textureDesc.mipLevels = 3;
    textureDesc.format = rux::PIXEL_FORMAT_BGRA8;
    rux::TextureData data;
    for (uint32_t level = 0; level < 3; ++level) {
        data.mips[level] = levels[level].data();
        data.rowPitch[level] = (4u >> level) * 4u;
        data.slicePitch[level] = uint32_t(levels[level].size());
    }
    const rux::TextureData slices[1] = {data};
    SmartReference<TextureResource> texture =
        TextureResource::createFromData(textureDesc, Slice<const rux::TextureData>(slices, 1), 0, 1001);
    ASSERT_TRUE(texture);
    // Its diffusion named (Lambertian, as by default): a shading group of its own.
    SmartReference<Material> mapped(new Material());
    ASSERT_TRUE(mapped->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n"
                                   "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n"
                                   "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    auto* albedo = dynamic_cast<SRAlbedoMapData*>(mapped->getSubroutine(2)->getLayerData(0));
    ASSERT_TRUE(albedo);
    albedo->albedoMap = TextureResourceSet::create(texture);
    const HybridMappedMaterial grey = hybridFlatMapMaterial(128), white = hybridFlatMapMaterial(255),
                               greyOfTheSpheresGroup = hybridFlatMapMaterial(128, true);
    ASSERT_TRUE(grey.material && white.material && greyOfTheSpheresGroup.material);
    add(testing::topDownPlane(true), "Plane", grey.material);
    add(hybridTexturedSphere(), "Sphere", mapped);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    options.hDBC = 3;
    auto* plane = static_cast<SubMeshSceneObject*>(objects[0]->children[0].get());
    auto* sphere = static_cast<SubMeshSceneObject*>(objects[1]->children[0].get());
    // Eight frames of a fresh renderer at a bias, and how many of its first frame's
    // bounces were sorted.
    const auto frames = [&](float bias, long& sorted) {
        SceneRenderOptions o = options;
        o.hrcr = 0.0f;
        o.hybridFilter.enabled = false;
        o.hybridIndirectLodBias = bias;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        if (!r)
            return std::vector<double>();
        HybridPassNames names;
        rux::Render::ProfileListener* before = rux::Render::setProfileListener(&names);
        r->render(*scene, o, 1.0f);
        rux::Render::setProfileListener(before);
        sorted = std::count(names.names.begin(), names.names.end(), "        Sorting");
        for (int f = 1; f < 8; ++f)
            r->render(*scene, o, 1.0f);
        return red(*r);
    };
    std::vector<double> pictures[2], rings[2];
    for (int k = 0; k < 2; ++k) {
        long sorted = 0;
        pictures[k] = frames(k == 0 ? 0.0f : 2.0f, sorted);
        ASSERT_FALSE(pictures[k].empty());
        EXPECT_EQ(sorted, options.hDBC);
        // The sphere's flank, where the first hits' texture coordinates step finely (at
        // its pole they sweep the whole map and read its last level).
        for (const double x : {-0.6, 0.6})
            EXPECT_LT(around(pictures[k], x, 0.0, 0.1), 0.02) << "the first hits on the flank read the black level";
        rings[k] = ringMeans(pictures[k]);
    }
    // One shading group: no sort, the same numbers, the same picture (within a step of
    // the half-float picture).
    plane->setMaterial(greyOfTheSpheresGroup.material, false);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    long sorted = 0;
    const std::vector<double> unsorted = frames(2.0f, sorted);
    EXPECT_EQ(sorted, 0);
    ASSERT_EQ(unsorted.size(), pictures[1].size());
    double largest = 0.0;
    for (size_t i = 0; i < unsorted.size(); ++i)
        largest = std::max(largest, std::fabs(unsorted[i] - pictures[1][i]));
    EXPECT_LT(largest, 1e-3) << "the hits sorted by group against one group's program over every pixel";
    // The same sphere white in every level, path traced.
    plane->setMaterial(grey.material, false);
    sphere->setMaterial(white.material, false);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    const std::vector<double> reference = ringMeans(pathTraced(16));
    for (const size_t first : {size_t(11), size_t(14), size_t(17)}) {
        double got[2] = {0.0, 0.0}, black = 0.0, traced = 0.0;
        for (size_t ring = first; ring < first + 3; ++ring) {
            const double d = 0.1 * double(ring) + 0.05;
            got[0] += rings[0][ring];
            got[1] += rings[1][ring];
            black += 128.0 / 255.0 * (1.0 - 1.0 / std::pow(d * d + 1.0, 1.5));
            traced += reference[ring];
        }
        EXPECT_NEAR(got[0], black, 0.04 * black) << "no bias, rings from " << first;
        EXPECT_NEAR(got[1], traced, 0.02 * traced) << "bias 2, rings from " << first;
        // What the white sphere passes on stands out of the noise.
        EXPECT_GT(traced, 1.05 * black) << "rings from " << first;
    }
}

// A rough metal sphere on a plane seen from above: the outer part of its disc (beyond
// 45 degrees of slope) reflects the sunlit plane. A plane whose albedo map is black (its
// colour white) must look in the reflections as a black plane does, with the same random
// numbers the same picture; read from the colour the mapped plane would shine in them.
TEST_F(SceneRenderHybridTest, ReflectionsSeeTheMaterialsMaps)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.3f);
    ASSERT_TRUE(metal);
    const HybridMappedMaterial mapped = hybridFlatMapMaterial(0);
    ASSERT_TRUE(mapped.material);
    SceneRenderOptions o = options;
    o.hRtR = true;
    o.hSBC = 1;
    o.hDBC = 1;
    o.hrcr = 0.0f;
    o.hybridFilter.enabled = false;
    // The reflected plane is lit by the sun (the sky reaches it through the cache alone,
    // which is off).
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    double rim[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        freshScene();
        scene->lights.push_back(&sun);
        ASSERT_NO_FATAL_FAILURE(sphereOnPlane(k == 0 ? mapped.material : testing::topDownLambert(0.0f), metal));
        const std::vector<double> p = picture(o, 4, SceneRenderer::Hybrid);
        if (k == 0)
            writeHybridPicture(p, "hy_reflected_maps");
        const std::vector<double> rings = ringMeans(p);
        for (size_t ring = 8; ring < 10; ++ring)
            rim[k] += rings[ring];
    }
    EXPECT_NEAR(rim[0], rim[1], 0.02 * rim[1] + 1e-3) << "the mapped plane against the black one";
}

// Direct light resampled over 24 distant lights (more than one frame's candidates) of
// different brightness and slant: the
// unshadowed open plane's mean is their sum at every frame (the weights are unbiased),
// and reuse across frames and neighbours makes each frame's own sample closer to it
// than the first frame's was.
TEST_F(SceneRenderHybridTest, ResampledDirectLightIsUnbiasedAndReuseCutsItsNoise)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
    ASSERT_NO_FATAL_FAILURE(traceScene());
    std::vector<Light> lights(24);
    double expected = 0.0;
    for (size_t i = 0; i < lights.size(); ++i) {
        Light& l = lights[i];
        l.type = Light::Directional;
        l.brightness = 0.05f * float(1 + (i * 7) % 24);
        // Tilted by 10 to 79 degrees from the zenith, each towards its own side.
        const float t = float(10 + 3 * i) * float(M_PI) / 180.0f, phi = float(i) * float(M_PI) / 12.0f;
        const float d[3] = {std::sin(t) * std::cos(phi), std::cos(t), std::sin(t) * std::sin(phi)};
        float* m = l.transform.m;
        const float up[3] = {0.0f, 0.0f, 1.0f};
        float x[3] = {up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
        const float xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (float& v : x)
            v /= xl;
        const float y[3] = {d[1] * x[2] - d[2] * x[1], d[2] * x[0] - d[0] * x[2], d[0] * x[1] - d[1] * x[0]};
        m[0] = x[0], m[1] = x[1], m[2] = x[2];
        m[4] = y[0], m[5] = y[1], m[6] = y[2];
        m[8] = d[0], m[9] = d[1], m[10] = d[2];
        scene->lights.push_back(&l);
        expected += 0.5 / M_PI * l.brightness * d[1];
    }
    SceneRenderOptions o = options;
    o.componentViewMode = 22;  // direct light alone
    SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    auto* hybrid = static_cast<SceneRenderHybrid*>(r.get());
    double first = 0.0, later = 0.0;
    for (uint32_t f = 0; f < 12; ++f) {
        r->render(*scene, o, 1.0f);
        // This frame's own direct light off the plane, and the running mean.
        rux::Buffer& lighting = hybrid->getHybridBacking().sssProbeRays;
        const auto* texels = static_cast<const float*>(lighting.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(texels, nullptr);
        const size_t n = size_t(kHybridViewSize) * kHybridViewSize;
        double error = 0.0;
        for (size_t k = 0; k < n; ++k) {
            const double sample = texels[16 * k];
            error += (sample - expected) * (sample - expected);
        }
        lighting.unmap();
        const std::vector<double> mean = red(*r);
        double sum = 0.0;
        for (const double v : mean)
            sum += v;
        error = std::sqrt(error / double(n));
        EXPECT_NEAR(sum / double(n), expected, 0.03 * expected) << "frame " << f;
        if (f == 0)
            first = error;
        if (f == 11)
            later = error;
    }
    scene->lights.clear();
    EXPECT_GT(first, 0.0);
    EXPECT_LT(later, 0.67 * first) << later << " " << first;
}

// The noise of one frame's picture over the plane where it sees both the sky and the
// sphere (1.1 to 2.5 from the contact point): its RMSE against the mean of many frames.
double hybridFrameNoise(const std::vector<double>& frame, const std::vector<double>& converged)
{
    double sum = 0.0, n = 0.0;
    const double pixel = 8.0 / kHybridViewSize;
    for (uint32_t row = 0; row < kHybridViewSize; ++row)
        for (uint32_t x = 0; x < kHybridViewSize; ++x) {
            const double d = std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
            const size_t k = size_t(row) * kHybridViewSize + x;
            if (d >= 1.1 && d < 2.5)
                sum += (frame[k] - converged[k]) * (frame[k] - converged[k]), n += 1.0;
        }
    return std::sqrt(sum / n);
}

// The mean and the spread within rings 0.1 wide about the contact point (`rings` of them
// from radius `inner` out) of a value per pixel; false when no pixel lies in them.
struct HybridRingSpread {
    double mean = 0.0, spread = 0.0;
};
bool hybridRings(const std::vector<double>& values, double inner, size_t rings, HybridRingSpread& out)
{
    std::vector<double> sum(rings, 0.0), squares(rings, 0.0), count(rings, 0.0);
    const double pixel = 8.0 / kHybridViewSize;
    for (uint32_t row = 0; row < kHybridViewSize; ++row)
        for (uint32_t x = 0; x < kHybridViewSize; ++x) {
            const double d = std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
            if (d < inner || d >= inner + 0.1 * double(rings))
                continue;
            const size_t ring = std::min(size_t((d - inner) / 0.1), rings - 1);
            const double v = values[size_t(row) * kHybridViewSize + x];
            sum[ring] += v;
            squares[ring] += v * v;
            count[ring] += 1.0;
        }
    double mean = 0.0, spread = 0.0, n = 0.0;
    for (size_t i = 0; i < rings; ++i) {
        mean += sum[i];
        n += count[i];
        const double m = count[i] > 0.0 ? sum[i] / count[i] : 0.0;
        spread += squares[i] - count[i] * m * m;
    }
    if (n <= 0.0)
        return false;
    out.mean = mean / n;
    out.spread = std::sqrt(std::max(spread, 0.0) / n);
    return true;
}

// The same over one float of each pixel's lighting records (16 floats a pixel,
// hybridFrame.h's bHybridLighting), as the last frame left them; false also when the
// records cannot be read.
bool hybridLightingRings(rux::Buffer& lighting, size_t component, double inner, size_t rings, HybridRingSpread& out)
{
    const auto* texels = static_cast<const float*>(lighting.map(rux::BUFFER_MAP_READ));
    if (!texels)
        return false;
    std::vector<double> values(size_t(kHybridViewSize) * kHybridViewSize);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = texels[16 * k + component];
    lighting.unmap();
    return hybridRings(values, inner, rings, out);
}

// Layer `layer` of the last frame's radiance, four half floats a pixel in the records'
// order (top row first); empty for a negative layer or where it cannot be read.
std::vector<uint16_t> hybridRadianceLayer(const SceneRenderHybrid& hybrid, int32_t layer)
{
    if (layer < 0)
        return {};
    FrameBackingHybrid& backing = const_cast<FrameBackingHybrid&>(hybrid.getHybridBacking());
    rux::Output view;
    rux::OutputDesc d;
    d.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &backing.radianceTexture[(hybrid.getFrameCounter() - 1) & 1u];
    d.attachments[rux::RENDER_OUTPUT_COLOR0].slice = uint16_t(layer);
    if (!view.create(d))
        return {};
    const std::vector<uint16_t> rows = passtest::readBack<uint16_t>(view, kHybridViewSize, kHybridViewSize, 4);
    std::vector<uint16_t> out(rows.size());
    const size_t row = size_t(kHybridViewSize) * 4;
    for (size_t y = 0; y < kHybridViewSize; ++y)
        std::copy_n(rows.begin() + std::ptrdiff_t((kHybridViewSize - 1 - y) * row), row,
                    out.begin() + std::ptrdiff_t(y * row));
    return out;
}

// The radiance layer the last frame laid its reflections in (as hybridRadianceLayer).
std::vector<uint16_t> hybridLaidReflections(const SceneRenderHybrid& hybrid)
{
    return hybridRadianceLayer(hybrid, hybrid.laidReflectionLayer());
}

// The red of each first hit's direct light as the passes after the subsurface light's
// write read it (hybridRadiance.h: hybridDirectLight): the laid layer's where it holds
// some, else the pixel's record; empty where the records cannot be read.
std::vector<double> hybridDirectLightRed(const SceneRenderHybrid& hybrid)
{
    const std::vector<uint16_t> laid = hybridRadianceLayer(hybrid, hybrid.laidSubsurfaceLayer());
    rux::Buffer& records = const_cast<FrameBackingHybrid&>(hybrid.getHybridBacking()).sssProbeRays;
    const auto* texels = static_cast<const float*>(records.map(rux::BUFFER_MAP_READ));
    if (!texels)
        return {};
    std::vector<double> values(size_t(kHybridViewSize) * kHybridViewSize);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = !laid.empty() && testing::topDownHalf(laid[4 * k + 3]) > 0.5f ? testing::topDownHalf(laid[4 * k])
                                                                                   : texels[16 * k];
    records.unmap();
    return values;
}

// The same over the reflected light's red as the passes after the reflections' write
// read it (hybridRadiance.h: hybridReflectedLight): the laid layer's where it holds
// some, else the pixel's record (as hybridLightingRings).
bool hybridReflectedRings(const SceneRenderHybrid& hybrid, double inner, size_t rings, HybridRingSpread& out)
{
    const std::vector<uint16_t> laid = hybridLaidReflections(hybrid);
    rux::Buffer& records = const_cast<FrameBackingHybrid&>(hybrid.getHybridBacking()).sssProbeRays;
    const auto* texels = static_cast<const float*>(records.map(rux::BUFFER_MAP_READ));
    if (!texels)
        return false;
    std::vector<double> values(size_t(kHybridViewSize) * kHybridViewSize);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = !laid.empty() && testing::topDownHalf(laid[4 * k + 3]) > 0.5f ? testing::topDownHalf(laid[4 * k])
                                                                                   : texels[16 * k + 8];
    records.unmap();
    return hybridRings(values, inner, rings, out);
}

// The bounce light is resampled ("GI Temporal"): each frame's diffuse-path sample
// joins the previous frame's reservoir of the same surface. Under the sky of 1, the
// plane around the sphere (1.1 to 2.5 from its centre, seen from above) sees both the
// sky and the sphere. Each frame's own indirect light there (the records the composite
// reads) keeps its mean (frames 5 to 8 against frames 1 to 4, where the reservoirs
// hold at most four samples, within 3 %: 0.1 % apart), and its noise (the spread
// within rings 0.1 wide) falls to less than half of the first frame's (0.35 of it by
// frame 8). Without the reservoirs each frame's spread stays the first frame's.
TEST_F(SceneRenderHybridTest, TheBounceLightsReservoirsKeepItsMeanAndCutItsNoise)
{
    sphereOnPlane();
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    // The temporal reservoirs alone (the spatial reuse has a test of its own).
    o.hybridSpatialSamples.gi[2] = 0;
    SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    auto* hybrid = static_cast<SceneRenderHybrid*>(r.get());
    double early = 0.0, late = 0.0, first = 0.0, last = 0.0;
    for (uint32_t f = 1; f <= 8; ++f) {
        r->render(*scene, o, 1.0f);
        // The indirect light (the records' second float4), on the plane beyond the sphere.
        HybridRingSpread rings;
        ASSERT_TRUE(hybridLightingRings(hybrid->getHybridBacking().sssProbeRays, 4, 1.1, 14, rings));
        const double mean = rings.mean, spread = rings.spread;
        if (f <= 4)
            early += mean / 4.0;
        if (f >= 5)
            late += mean / 4.0;
        if (f == 1)
            first = spread;
        if (f == 8)
            last = spread;
    }
    EXPECT_GT(early, 0.3);
    EXPECT_NEAR(late, early, 0.03 * early);
    EXPECT_GT(first, 0.0);
    EXPECT_LT(last, 0.5 * first) << last << " " << first;
}

// Below Full Quality too, where the bounce light's reservoirs live at half resolution:
// each texel's reservoir (its block's samples of the frame, those of the pixels that
// traced a path: the checkerboard's, at the lowest quality one of the four) is merged
// with the last frame's of its surface and kept, so its history lives on through the
// frames its pixels do not trace. The same view as above, read in each frame's own
// picture (unfiltered and without spatial reuse: the half-resolution temporal result
// brought back to the pixels), over as many frames as trace each pixel four times (8 on
// the checkerboard, 16 at the lowest quality): the plane's light keeps its mean (the
// second half's against the first's, within 3 %), and its noise against the light the
// frames converge to (hybridFrameNoise over the same rings, against the mean of 32
// frames once the reservoirs hold none of the first frames' samples) falls below half
// of the first frame's (0.37 of it here at quality 1, 0.27 at 0; without the history it
// stays the first frame's).
// (The pixels' own reservoirs, which the records held, are no longer resampled below
// Full Quality: the picture never showed them.)
TEST_F(SceneRenderHybridTest, BelowFullQualityTheBounceLightsReservoirsLiveOn)
{
    sphereOnPlane();
    struct Case {
        int32_t quality;
        uint32_t frames;
    };
    for (const Case c : {Case{1, 8}, Case{0, 16}}) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality);
        SceneRenderOptions o = options;
        o.hSQ = c.quality;
        o.hybridFilter.enabled = false;
        o.hybridSpatialSamples.gi[c.quality] = 0;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        // The frames, then (once the reservoirs hold none of their samples) the mean of 32
        // more as the light they converge to.
        std::vector<std::vector<double>> frames;
        std::vector<double> converged(size_t(kHybridViewSize) * kHybridViewSize, 0.0);
        for (uint32_t f = 1; f <= c.frames + 96; ++f) {
            // An update restarts the picture's accumulation, not the reservoirs.
            r->update(*scene, o);
            r->render(*scene, o, 1.0f);
            if (f <= c.frames)
                frames.push_back(red(*r));
            if (f > c.frames + 64) {
                const std::vector<double> later = red(*r);
                for (size_t k = 0; k < converged.size(); ++k)
                    converged[k] += later[k] / 32.0;
            }
        }
        double early = 0.0, late = 0.0, first = 0.0, last = 0.0;
        const double half = double(c.frames / 2);
        for (uint32_t f = 1; f <= c.frames; ++f) {
            const std::vector<double>& frame = frames[f - 1];
            HybridRingSpread rings;
            ASSERT_TRUE(hybridRings(frame, 1.1, 14, rings));
            (f <= c.frames / 2 ? early : late) += rings.mean / half;
            if (f == 1)
                first = hybridFrameNoise(frame, converged);
            if (f == c.frames)
                last = hybridFrameNoise(frame, converged);
        }
        EXPECT_GT(early, 0.15);
        EXPECT_NEAR(late, early, 0.03 * early);
        EXPECT_GT(first, 0.0);
        EXPECT_LT(last, 0.5 * first) << last << " " << first;
    }
}

// The bounce light's spatial reuse ("GI Spatial"): each first hit also takes the
// reservoirs of neighbours on its surface, their points reconnected to it, weighted
// against its own through visibility rays both ways. Black walls 4 high stand on the
// plane under the sky of 1 (seen edge-on from above) in two pairs 0.5 apart, along
// x = -2, -1.5 and x = 1.5, 2: each canyon between a pair sees a narrow band of sky,
// while its neighbours beyond the walls see half of it, at low angles that the walls hide
// from the canyon. In the first frame the reservoirs hold their own sample alone, so
// the neighbours weigh as much as a hit's own: the canyons' mean indirect light with
// reuse stays within 15 % of the reservoirs' alone (their mean over four frames; 4 %
// apart), where without its visibility rays it reads 39 % brighter (the open sky leaks
// through the walls); and over the open plane the spread within each column falls below
// 0.65 of the spread without reuse (0.42 of it with two iterations, 0.50 with one).
TEST_F(SceneRenderHybridTest, SpatialReuseOfTheBounceLightSeesPastNoWall)
{
    add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
    const std::vector<float> n = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    for (float x : {-2.0f, -1.5f, 1.5f, 2.0f}) {
        const std::vector<float> p = {x, 0, -4, x, 4, -4, x, 4, 4, x, 0, 4};
        add(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}), "Wall", testing::topDownLambert(0.0f));
    }
    ASSERT_NO_FATAL_FAILURE(traceScene());
    const double pixel = 8.0 / kHybridViewSize;
    struct Result {
        double canyons = 0.0;  // the mean between the walls over the frames
        double noise = 0.0;    // the first frame's spread within columns of the open plane
    };
    // The bounce light per pixel: at Full Quality the pixels' records, below it the
    // picture (the half-resolution light brought back to the pixels, times the plane's
    // albedo).
    const auto run = [&](int32_t quality, int32_t spatial, uint32_t frames, bool twice) {
        Result out;
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hSQ = quality;
        o.hybridSpatialSamples.gi[quality] = spatial;
        o.hgisr = twice;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        if (!r)
            return out;
        auto* hybrid = static_cast<SceneRenderHybrid*>(r.get());
        for (uint32_t f = 0; f < frames; ++f) {
            r->render(*scene, o, 1.0f);
            std::vector<double> light;
            if (quality < 2) {
                light = red(*r);
            } else {
                rux::Buffer& lighting = hybrid->getHybridBacking().sssProbeRays;
                const auto* texels = static_cast<const float*>(lighting.map(rux::BUFFER_MAP_READ));
                if (!texels)
                    return Result{};
                for (size_t k = 0; k < size_t(kHybridViewSize) * kHybridViewSize; ++k)
                    light.push_back(texels[16 * k + 4]);
                lighting.unmap();
            }
            double canyonSum = 0.0, canyonCount = 0.0, spread = 0.0, columns = 0.0;
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double wx = std::fabs(-4.0 + (x + 0.5) * pixel);
                double sum = 0.0, squares = 0.0, count = 0.0;
                for (uint32_t row = 8; row + 8 < kHybridViewSize; ++row) {
                    const double v = light[size_t(row) * kHybridViewSize + x];
                    sum += v;
                    squares += v * v;
                    count += 1.0;
                }
                if (wx > 1.55 && wx < 1.95) {
                    canyonSum += sum;
                    canyonCount += count;
                } else if (wx < 0.5 || wx > 3.0) {
                    spread += squares - sum * sum / count;
                    columns += count;
                }
            }
            out.canyons += canyonSum / canyonCount / frames;
            if (f == 0)
                out.noise = std::sqrt(spread / columns);
        }
        return out;
    };
    const Result alone = run(2, 0, 4, true), reused = run(2, 4, 1, true), once = run(2, 4, 1, false);
    EXPECT_GT(alone.canyons, 0.05);
    EXPECT_NEAR(reused.canyons, alone.canyons, 0.15 * alone.canyons) << reused.canyons << " " << alone.canyons;
    EXPECT_GT(alone.noise, 0.0);
    EXPECT_LT(reused.noise, 0.65 * alone.noise) << reused.noise << " " << alone.noise;
    // The second iteration (on with the GI spatial flag) takes a further 16 % off the
    // first's noise (0.193 against 0.231) and keeps the canyons' light (once 0.1025,
    // twice 0.1036).
    EXPECT_NEAR(once.canyons, alone.canyons, 0.15 * alone.canyons) << once.canyons << " " << alone.canyons;
    EXPECT_LT(reused.noise, 0.92 * once.noise) << reused.noise << " " << once.noise;
    // Below Full Quality the half-resolution reservoirs' reuse sees past no wall either:
    // read in the picture at quality 1, the canyons' first frame with reuse stays within
    // 15 % of the mean of four frames without it (0.0508 against 0.0506 here; 1.48 times
    // it without the visibility rays), and the open plane's spread falls (0.52 of it).
    const Result lowAlone = run(1, 0, 4, true), lowReused = run(1, 4, 1, true);
    EXPECT_GT(lowAlone.canyons, 0.025);
    EXPECT_NEAR(lowReused.canyons, lowAlone.canyons, 0.15 * lowAlone.canyons)
        << lowReused.canyons << " " << lowAlone.canyons;
    EXPECT_LT(lowReused.noise, lowAlone.noise) << lowReused.noise << " " << lowAlone.noise;
}

// A new view size makes the backing again and starts the frame count and the
// accumulation over.
TEST_F(SceneRenderHybridTest, ResizingStartsOver)
{
    sphereOnPlane();
    SmartReference<SceneRenderer> r = made(options, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    auto* hybrid = static_cast<SceneRenderHybrid*>(r.get());
    for (int f = 0; f < 3; ++f)
        r->render(*scene, options, 1.0f);
    EXPECT_EQ(hybrid->getFrameCounter(), 3u);
    SceneRenderOptions wider = options;
    testing::lookStraightDown(wider, 64);
    r->update(*scene, wider);
    ASSERT_TRUE(r->resizeBuffers(wider));
    EXPECT_EQ(hybrid->getFrameCounter(), 0u);
    EXPECT_EQ(r->getAccumulatedSamples(), 0u);
    r->update(*scene, wider);
    EXPECT_TRUE(r->resizeBuffers(wider));
    EXPECT_EQ(hybrid->getFrameCounter(), 0u);
}

// A white metal (metalness 1, GGX, roughness 0.6) sphere, on no plane, its surface
// from its material program:
// - under a sky of 1 and no light, with reflections on, it reflects what one
//   scattering off the lobe keeps (0.811 over the disc d < 0.7, as the path tracer's
//   test integrates it), and never more than the sky;
// - under a black sky, lit from straight above by a distant light of 1, the resampled
//   direct light shows the GGX lobe D G1^2 F / (4 cos) with the half vector up.
TEST_F(SceneRenderHybridTest, RoughMetalReflectsTheSkyAndItsHighlightFollowsGGX)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    add(testing::topDownSphere(), "Sphere", metal);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    SceneRenderOptions o = options;
    o.hRtR = true;
    o.hSBC = 1;
    // Distance from the sphere's centre (seen from above) in its radii.
    const auto discMean = [](const std::vector<double>& p, double from, double to, const auto& weight) {
        double got = 0.0, want = 0.0;
        int n = 0;
        const double pixel = 8.0 / kHybridViewSize;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double d = std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
                if (d >= from && d < to) {
                    got += p[size_t(row) * kHybridViewSize + x];
                    want += weight(d);
                    ++n;
                }
            }
        return n ? std::pair<double, double>(got / n, want / n) : std::pair<double, double>(-1.0, 0.0);
    };
    // Below Full Quality half the pixels trace the reflection each frame: the resolved
    // other half reflects as much (without the resolve the disc reads about half).
    for (const int32_t quality : {2, 1}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        SceneRenderOptions q = o;
        q.hSQ = quality;
        const std::vector<double> furnace = picture(q, 16, SceneRenderer::Hybrid);
        writeHybridPicture(furnace, quality == 2 ? "hy_metal_furnace" : "hy_metal_furnace_checkerboard");
        EXPECT_NEAR(discMean(furnace, 0.0, 0.7, [](double) { return 0.0; }).first, 0.811, 0.03);
        double brightest = 0.0;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x)
                brightest = std::max(brightest, furnace[size_t(row) * kHybridViewSize + x]);
        EXPECT_LE(brightest, 1.01);
    }

    sky->setColor(0.0f, 0.0f, 0.0f);
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);
    const std::vector<double> lit = picture(o, 8, SceneRenderer::Hybrid);
    writeHybridPicture(lit, "hy_metal_highlight");
    scene->lights.clear();
    const double a = 0.6 * 0.6, a2 = a * a;
    const auto lobe = [&](double d) {
        const double c = std::sqrt(std::max(1.0 - d * d, 1e-6));
        const double dist = a2 / (M_PI * std::pow(c * c * (a2 - 1.0) + 1.0, 2.0));
        const double g1 = 2.0 / (1.0 + std::sqrt(1.0 + a2 * (1.0 - c * c) / (c * c)));
        return dist * g1 * g1 / (4.0 * c);
    };
    for (const double r : {0.0, 0.3, 0.6}) {
        const auto [got, want] = discMean(lit, r, r + 0.1, lobe);
        EXPECT_NEAR(got, want, 0.03 * want) << "ring at " << r;
    }
}

// The diffuse and specular lighting views (24, 27) each keep their lobe: a white rough
// metal sphere over a Lambertian plane, under the sky and a light from above, with
// reflections on. The metal has no diffuse lobe (black in the diffuse view), the plane
// no specular one (black in the specular view), and the two views add up to the lit
// one (the same random numbers: the views change only which lobes are kept).
TEST_F(SceneRenderHybridTest, TheLobeViewsKeepTheirLobeAlone)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);
    SceneRenderOptions o = options;
    o.hRtR = true;
    o.hSBC = 1;
    o.hDBC = 1;
    o.hybridFilter.enabled = false;
    const auto view = [&](int32_t mode) {
        SceneRenderOptions v = o;
        v.componentViewMode = mode;
        return picture(v, 4, SceneRenderer::Hybrid);
    };
    const std::vector<double> lit = view(0), diffuse = view(24), specular = view(27);
    const double pixel = 8.0 / kHybridViewSize;
    // Switching a filtered renderer to the diffuse view drops the lit view's history:
    // its highlight does not linger over the metal (it read 0.35, then 0.14).
    {
        SceneRenderOptions v = o;
        v.hybridFilter.enabled = true;
        SmartReference<SceneRenderer> r = made(v, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        for (int f = 0; f < 4; ++f)
            r->render(*scene, v, 1.0f);
        v.componentViewMode = 24;
        r->update(*scene, v);
        ASSERT_TRUE(r->resizeBuffers(v));
        r->render(*scene, v, 1.0f);
        EXPECT_TRUE(static_cast<SceneRenderHybrid*>(r.get())->historyWasReset());
        const std::vector<double> p = red(*r);
        double sphere = 0.0;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x)
                if (std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel) < 0.9)
                    sphere = std::max(sphere, p[size_t(row) * kHybridViewSize + x]);
        EXPECT_LE(sphere, 1e-3);
    }
    scene->lights.clear();
    writeHybridPicture(diffuse, "hy_lobe_diffuse");
    writeHybridPicture(specular, "hy_lobe_specular");
    double sphereDiffuse = 0.0, planeSpecular = 0.0, sphereSpecular = 0.0, planeDiffuse = 0.0, apart = 0.0;
    double apartMean = 0.0;
    for (uint32_t row = 0; row < kHybridViewSize; ++row)
        for (uint32_t x = 0; x < kHybridViewSize; ++x) {
            // Distance from the sphere's centre (seen from above) in its radii.
            const double d = std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
            const size_t k = size_t(row) * kHybridViewSize + x;
            if (d < 0.9) {
                sphereDiffuse = std::max(sphereDiffuse, diffuse[k]);
                sphereSpecular = std::max(sphereSpecular, specular[k]);
            } else if (d > 1.1) {
                planeSpecular = std::max(planeSpecular, specular[k]);
                planeDiffuse = std::max(planeDiffuse, diffuse[k]);
            }
            const double gap = std::fabs(lit[k] - diffuse[k] - specular[k]);
            apart = std::max(apart, gap);
            apartMean += gap / double(lit.size());
        }
    EXPECT_LE(sphereDiffuse, 1e-3);
    EXPECT_LE(planeSpecular, 1e-3);
    // Each view still shows its own lobe.
    EXPECT_GT(sphereSpecular, 0.1);
    EXPECT_GT(planeDiffuse, 0.1);
    // Half-float steps apart (the largest was 2.4e-4); the radiance cache, which the
    // views feed with all the light, ties the lit view's bounces to theirs.
    EXPECT_LE(apartMean, 1e-4);
    EXPECT_LE(apart, 2e-3);
}

// Nothing to trace, before and after the scene structure is built: every pixel shows
// the sky, in later frames too.
TEST_F(SceneRenderHybridTest, AnEmptySceneShowsTheSky)
{
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built);
        if (built)
            scene->updateRayTracing(false, false);
        const std::vector<double> p = picture(options, 2, SceneRenderer::Hybrid);
        for (size_t i = 0; i < p.size(); ++i)
            ASSERT_NEAR(p[i], 1.0, 1e-3) << "pixel " << i;
    }
}

// Backdrops show where camera rays leave the scene, laid over the sky by their cover;
// the lighting views show neither backdrop nor background. The sphere under them keeps
// its light (0.5 of the sky, direct light in the lighting view; four frames bring its
// top within 1e-3 of it).
TEST_F(SceneRenderHybridTest, BackdropsShowWhereCameraRaysLeaveTheScene)
{
    Backdrop blue;
    blue.mode = Backdrop::Stretch;
    blue.image = passtest::solidTextureResource(0, 0, 255);
    blue.alphaEnabled = false;
    scene->backdrops = {&blue};
    add(testing::topDownSphere(), "Sphere", testing::topDownLambert(0.5f));
    ASSERT_NO_FATAL_FAILURE(traceScene());
    ASSERT_TRUE(scene->getTraceableScene()->getFeatures().backdrops);
    struct Case {
        float alpha;
        int32_t view;
        double corner;
    };
    for (const Case c : {Case{1.0f, 0, 0.0}, Case{0.5f, 0, 0.5}, Case{1.0f, 22, 0.0}}) {
        blue.alpha = c.alpha;
        SceneRenderOptions o = options;
        o.componentViewMode = c.view;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        for (int f = 0; f < 4; ++f)
            r->render(*scene, o, 1.0f);
        EXPECT_EQ(static_cast<SceneRenderHybrid*>(r.get())->drewBackdrops(), c.view == 0);
        const std::vector<double> p = red(*r);
        EXPECT_NEAR(p[0], c.corner, 2e-3) << c.alpha << " " << c.view;
        EXPECT_NEAR(around(p, 0.0, 0.0, 0.3), 0.5, 0.03) << c.alpha << " " << c.view;
    }
    scene->backdrops.clear();
}

// The hybrid filters its frames itself: the temporal back end counts them and filters
// none of them again (it did, blurring each frame twice at twice the filter's cost).
TEST_F(SceneRenderHybridTest, FramesAreFilteredOnce)
{
    sphereOnPlane();
    SmartReference<SceneRenderer> r = made(options, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    for (uint32_t f = 0; f < 3; ++f)
        r->render(*scene, options, 1.0f);
    auto* storage = dynamic_cast<ASVGFDenoiseFrameStorage*>(r->getDenoiseFrame());
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->getFilteredFrames(), 0u);
    EXPECT_EQ(r->getDenoisedSamples(), 3u);
}

// A description without a denoise back end gives no frame: the caller skips it rather
// than showing a backing nothing wrote.
TEST_F(SceneRenderHybridTest, FramesItCannotDrawAreRefused)
{
    sphereOnPlane();
    desc.denoiseBackend = nullptr;
    SmartReference<SceneRenderer> r(SceneRenderHybrid::createInstance(desc));
    r->update(*scene, options);
    EXPECT_FALSE(r->resizeBuffers(options));
}

// The spatial-hash view (always the hybrid) shows what the radiance cache holds where
// the camera looks: once the cache has filled, the open plane's cells hold about the
// light the plane sends back in the lit view, and nothing is left unfinite.
TEST_F(SceneRenderHybridTest, TheSpatialHashViewShowsTheFilledCache)
{
    sphereOnPlane();
    SceneRenderOptions cacheView = options;
    cacheView.componentViewMode = 30;
    cacheView.renderer = 0;
    EXPECT_EQ(SceneRenderer::choose(cacheView), SceneRenderer::Hybrid);
    // The plane's mean light needs no filter (the cache view is not filtered either).
    SceneRenderOptions unfiltered = options;
    unfiltered.hybridFilter.enabled = false;
    const std::vector<double> lit = picture(unfiltered, 16, SceneRenderer::Hybrid);
    const std::vector<double> cells = picture(cacheView, 16, SceneRenderer::Hybrid);
    for (const double v : cells)
        ASSERT_TRUE(std::isfinite(v));
    const double plane = around(lit, 3.0, 3.0, 0.5), cached = around(cells, 3.0, 3.0, 0.5);
    EXPECT_GT(plane, 0.1);
    EXPECT_NEAR(cached, plane, 0.15 * plane);
}

// The composite is built for shadow catchers only where the scene has one. A catcher
// plane under the sphere, the uniform sky and the sun from 45 degrees shows the sky
// behind it (1) times the share of the light it receives against what it would
// receive with nothing casting shadows: a white Lambertian plane's picture over its
// unshadowed light (the sky's 1 and the sun's 2 / pi * cos 45), at most 1. Away from
// the sphere that is the sky itself, in the sun's shadow beside the sphere about 0.6,
// at the sphere's lit foot a little below 1; with the filter on too (frame 8). With the
// catcher's sky shadows off the sky counts in full. Before a backdrop it shows the
// backdrop. The catcher was drawn as that white plane (1.43
// away from the sphere, 0.93 in the shadow).
TEST_F(SceneRenderHybridTest, AShadowCatcherShowsWhatLiesBehindItDarkenedByItsShadows)
{
    const auto catcherBuilt = [](SceneRenderer& r) {
        const auto& defines = static_cast<SceneRenderHybrid&>(r).compositeDefines();
        return std::any_of(defines.begin(), defines.end(),
                           [](const ShaderResourceDesc::Define& d) { return d.name == "PrepassOutputShadowCatcher"; });
    };
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    SmartReference<ShadowCatcherSceneObject> catcher;
    const auto sceneOf = [&](bool catches) {
        catcher = catcherScene(sun, catches, true);
        ASSERT_TRUE(!catches || catcher->material);
    };
    SceneRenderOptions unfiltered = options;
    unfiltered.hybridFilter.enabled = false;
    ASSERT_NO_FATAL_FAILURE(sceneOf(false));
    {
        SmartReference<SceneRenderer> r = made(unfiltered, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        EXPECT_FALSE(catcherBuilt(*r));
    }
    const std::vector<double> white = picture(unfiltered, 16, SceneRenderer::Hybrid);
    scene->lights.clear();
    ASSERT_NO_FATAL_FAILURE(sceneOf(true));
    {
        SmartReference<SceneRenderer> r = made(unfiltered, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        EXPECT_TRUE(catcherBuilt(*r));
    }
    const double unshadowed = 1.0 + 2.0 / M_PI * std::cos(M_PI / 4.0);
    const auto& spots = testing::kCatcherSpots;
    // Without sky shadows the sky's light counts in full: the sun's shadow alone shows
    // (the sky's share of the unshadowed light), the sphere's foot no darker.
    struct Case {
        bool filter;
        uint32_t frames;
        double tolerance;
        bool skyShadow;
    };
    for (const Case c : {Case{false, 16, 0.04, true}, Case{true, 8, 0.08, true}, Case{false, 16, 0.04, false},
                         Case{true, 8, 0.08, false}}) {
        catcher->getDiffusionData()->skyShadow = c.skyShadow;
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = c.filter;
        const std::vector<double> caught = picture(o, c.frames, SceneRenderer::Hybrid);
        if (c.skyShadow)
            writeHybridPicture(caught, c.filter ? "hy_shadow_catcher_f8" : "hy_shadow_catcher");
        for (const testing::CatcherSpot& s : spots) {
            const double want = c.skyShadow    ? std::min(around(white, s.x, s.z, s.r) / unshadowed, 1.0)
                                : s.sunShadow ? 1.0 / unshadowed
                                              : 1.0;
            EXPECT_NEAR(around(caught, s.x, s.z, s.r), want, c.tolerance * want)
                << s.name << " filter " << c.filter << " sky shadow " << c.skyShadow;
        }
        EXPECT_NEAR(around(caught, 3.0, 3.0, 0.4), 1.0, 0.03) << c.filter;
        EXPECT_LT(around(caught, -1.6, 0.0, 0.15), 0.75) << c.filter;
    }
    catcher->getDiffusionData()->skyShadow = true;
    // A red sun's shadow darkens the sky behind the catcher grey (by the luminance of
    // the light it takes, as the raster view's catcher does), not cyan.
    sun.color[1] = sun.color[2] = 0.0f;
    {
        const std::vector<uint16_t> half = colourAfter(unfiltered, 16);
        ASSERT_FALSE(half.empty());
        std::vector<double> channel[2];
        for (int c = 0; c < 2; ++c) {
            channel[c].resize(size_t(kHybridViewSize) * kHybridViewSize);
            for (size_t k = 0; k < channel[c].size(); ++k)
                channel[c][k] = testing::topDownHalf(half[k * 4 + size_t(c)]);
        }
        const double red = around(channel[0], -1.6, 0.0, 0.15), green = around(channel[1], -1.6, 0.0, 0.15);
        EXPECT_LT(red, 0.9);
        EXPECT_NEAR(green, red, 0.02 * red);
    }
    sun.color[1] = sun.color[2] = 1.0f;
    // Before a blue backdrop the catcher shows the backdrop: no red, in its shadows or
    // out of them (the sky's red before).
    Backdrop blue;
    blue.mode = Backdrop::Stretch;
    blue.image = passtest::solidTextureResource(0, 0, 255);
    blue.alphaEnabled = false;
    scene->backdrops = {&blue};
    ASSERT_NO_FATAL_FAILURE(traceScene());
    const std::vector<double> behind = picture(unfiltered, 2, SceneRenderer::Hybrid);
    EXPECT_LT(around(behind, 3.0, 3.0, 0.4), 0.01);
    EXPECT_LT(around(behind, -1.6, 0.0, 0.15), 0.01);
    scene->backdrops.clear();
    scene->lights.clear();
}

// With nothing to cast a shadow, a shadow catcher shows the sky behind it as it is
// (radiance 1), whatever the sun's height, the catcher's own specular or its sky-shadow
// switch, filtered or not. The traced passes light the catcher through its lobes: a
// specular of 0.04 took 4 % off its diffuse light and its highlight sent little of the
// sun's light to a camera overhead, while the share compared that with a white ground's:
// a 45 degree sun read 0.9886 (0.9888 without sky shadows, 0.9927 at 70 degrees, 0.9883
// filtered), with a specular of 0.5 0.860, as if all the ground lay in a light shadow.
TEST_F(SceneRenderHybridTest, AnOpenShadowCatcherShowsTheSkyBehindItUndimmed)
{
    Light sun;
    struct Case {
        float degrees;  // the sun's angle from straight above
        float specular;
        bool skyShadow;
        bool filter;
    };
    for (const Case c : {Case{45.0f, 0.04f, true, false}, Case{45.0f, 0.04f, false, false},
                         Case{70.0f, 0.04f, true, false}, Case{20.0f, 0.5f, true, false},
                         Case{45.0f, 0.5f, true, false}, Case{45.0f, 0.04f, true, true}}) {
        hybridTiltedSun(sun, 2.0f, c.degrees);
        SmartReference<ShadowCatcherSceneObject> catcher = catcherScene(sun, true, false);
        ASSERT_TRUE(catcher->material);
        catcher->getReflectivityData()->intensity = c.specular;
        catcher->getDiffusionData()->skyShadow = c.skyShadow;
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = c.filter;
        const std::vector<double> p = picture(o, c.filter ? 8 : 4, SceneRenderer::Hybrid);
        EXPECT_NEAR(around(p, 0.0, 0.0, 3.0), 1.0, 0.003)
            << "sun " << c.degrees << " specular " << c.specular << " sky shadow " << c.skyShadow << " filter "
            << c.filter;
        scene->lights.clear();
    }
}

// Below Full Quality an unfiltered shadow catcher takes the light arriving by the bounces
// from the half-resolution result, as every other surface does, not from the per-pixel
// records (which have no spatial reuse there). The sphere on a catcher and on a white
// Lambertian plane under a 45 degree sun and the sky: where the plane sees both the sky
// and the sphere, one frame's noise on the catcher is 0.56 of the white plane's at
// quality 1 and 0.62 at 0 (0.70 at both before the half-resolution result took its
// neighbours' reservoirs; 0.57 at Full Quality, where both read the records), where
// from the records it was 1.06 of it at quality 1. The catcher's mean there stays the same at every quality (0.978, 0.977,
// 0.981 after 32 frames).
TEST_F(SceneRenderHybridTest, BelowFullQualityAShadowCatcherTakesTheHalfResolutionBounceLight)
{
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    const int32_t qualities[] = {2, 1, 0};
    double noise[2][3] = {}, mean[2][3] = {};
    for (const bool catches : {false, true}) {
        SmartReference<ShadowCatcherSceneObject> catcher = catcherScene(sun, catches, true);
        ASSERT_TRUE(!catches || catcher->material);
        for (size_t q = 0; q < 3; ++q) {
            o.hSQ = qualities[q];
            const std::vector<std::vector<double>> p = pictures(o, {1, 32}, SceneRenderer::Hybrid);
            noise[catches][q] = hybridFrameNoise(p[0], p[1]);
            mean[catches][q] = around(p[1], 1.8, 0.0, 0.3);
        }
        scene->lights.clear();
    }
    for (size_t q = 0; q < 3; ++q) {
        SCOPED_TRACE(::testing::Message() << "quality " << qualities[q]);
        EXPECT_GT(noise[0][q], 0.0);
        if (qualities[q] < 2)
            EXPECT_LT(noise[1][q], 0.8 * noise[0][q]) << noise[1][q] << " " << noise[0][q];
        EXPECT_NEAR(mean[1][q], mean[1][0], 0.02 * mean[1][0]);
    }
}

// Below Full Quality the half-resolution reservoirs are resampled with their neighbours'
// too ("GI Spatial" and "GI Spatial 2" at half resolution, through visibility rays).
// A sphere that glows (1) on a plane of 0.5 under a black sky, unfiltered: all of the
// plane's light comes by its bounces. In the first frame, where the reservoirs hold
// their block's own samples alone, the picture's noise where the plane sees the sphere
// (1.1 to 2.5 from the contact point; against the mean of 32 frames) falls to below
// 0.75 of its noise without reuse (0.53 here at quality 1, 0.60 at 0; 0.47 at Full
// Quality, per pixel). (Under the sun and the sky of the shadow catcher's scene there is
// less to gain: 0.95 at quality 1, 0.89 at 0.)
TEST_F(SceneRenderHybridTest, BelowFullQualityTheNeighboursLowerTheFirstFramesNoise)
{
    ASSERT_NO_FATAL_FAILURE(glowingSphereOnPlane());
    for (const int32_t quality : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality);
        double noise[2] = {};
        for (const bool reuse : {false, true}) {
            SceneRenderOptions o = options;
            o.hybridFilter.enabled = false;
            o.hSQ = quality;
            if (!reuse)
                o.hybridSpatialSamples.gi[quality] = 0;
            const std::vector<std::vector<double>> p = pictures(o, {1, 32}, SceneRenderer::Hybrid);
            noise[reuse] = hybridFrameNoise(p[0], p[1]);
        }
        EXPECT_GT(noise[0], 0.0);
        EXPECT_LT(noise[1], 0.75 * noise[0]) << noise[1] << " " << noise[0];
    }
}

// A sphere of radius `r` (32 rings x 64 segments) centred at (x, y, 0).
SmartReference<Mesh> hybridSphere(float x, float y, float r)
{
    SmartReference<Mesh> unit = testing::topDownSphere();
    const float* p = unit->attrib(Mesh::AttribPosition);
    const float* n = unit->attrib(Mesh::AttribNormal);
    const uint32_t count = unit->vertexCount;
    std::vector<float> positions(p, p + count * 3), normals(n, n + count * 3);
    for (uint32_t v = 0; v < count; ++v) {
        positions[v * 3] = positions[v * 3] * r + x;
        positions[v * 3 + 1] = (positions[v * 3 + 1] - 1.0f) * r + y;
        positions[v * 3 + 2] *= r;
    }
    const uint32_t* idx = unit->indices;
    return testing::topDownMesh(positions, normals, std::vector<uint32_t>(idx, idx + unit->indexCount));
}

// Glass of refractive index 1 (the view ray goes straight through) tinted by its albedo.
SmartReference<Material> hybridGlass(float r, float g, float b)
{
    return testing::topDownGlass(r, g, b);
}

// The first hits' material programs say in the surface record what light does beneath
// or through the surface: a subsurface sphere kind 1 with its scatter radius per channel
// (the default colour 1, 0.25, 0.125 times the radius, 1 mm in metres) and the largest;
// a glass sphere with traced refraction kind 2 with its tint and index of refraction; the
// Lambertian plane nothing.
TEST_F(SceneRenderHybridTest, TheSurfaceRecordSaysWhatLightDoesBeneath)
{
    SmartReference<Material> skin(new Material());
    bool changed = false;
    for (const auto& [slot, name] : {std::pair<uint32_t, const char*>{15, "Merge"}, {2, "Albedo"}, {3, "Lambertian"},
                                     {4, "Subsurface Scattering"}})
        skin->setSubroutine(name, slot, &changed, false);
    skin->build();
    SmartReference<Material> glass = hybridGlass(1.0f, 0.5f, 0.75f);
    ASSERT_TRUE(glass);
    ASSERT_TRUE(glass->getSubroutine(4)->setValueFloat("Refractive Index", 1.33f, 0));
    glass->build();
    struct Case {
        SmartReference<Material> sphere;
        float kind;
        float words[4];  // the two words' halves
    };
    for (const Case& c : {Case{skin, 1.0f, {0.001f, 0.00025f, 0.000125f, 0.001f}},
                          Case{glass, 2.0f, {1.0f, 0.5f, 0.75f, 1.33f}}}) {
        SCOPED_TRACE(c.kind);
        freshScene();
        ASSERT_NO_FATAL_FAILURE(sphereOnPlane(lambert(true), c.sphere));
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hRtRfr = c.kind == 2.0f;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        r->render(*scene, o, 1.0f);
        rux::Render::finish();
        rux::Buffer& records = static_cast<SceneRenderHybrid&>(*r).getHybridBacking().pathState1[0];
        const auto* words = static_cast<const uint32_t*>(records.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(words, nullptr);
        // The kind and the two words' halves of pixel (x, y).
        const auto record = [&](uint32_t x, uint32_t y) {
            const uint32_t* w = words + (size_t(y) * kHybridViewSize + x) * 8 + 4;
            return std::vector<float>{testing::topDownHalf(uint16_t(w[1] >> 16)), testing::topDownHalf(uint16_t(w[2])),
                                      testing::topDownHalf(uint16_t(w[2] >> 16)), testing::topDownHalf(uint16_t(w[3])),
                                      testing::topDownHalf(uint16_t(w[3] >> 16))};
        };
        const std::vector<float> sphere = record(kHybridViewSize / 2, kHybridViewSize / 2), plane = record(2, 2);
        records.unmap();
        EXPECT_EQ(sphere[0], c.kind);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(sphere[k + 1], c.words[k], 2e-3f * c.words[k]) << "half " << k;
        for (const float v : plane)
            EXPECT_EQ(v, 0.0f);
    }
}

// The fixture's sun tilted to 27 degrees above +x (its light falls towards -x).
Light hybridLowSun()
{
    Light sun = testing::topDownSun();
    const float c = 2.0f / std::sqrt(5.0f), s = 1.0f / std::sqrt(5.0f);
    float* m = sun.transform.m;
    m[0] = s, m[1] = -c, m[2] = 0.0f;
    m[4] = 0.0f, m[5] = 0.0f, m[6] = -1.0f;
    m[8] = c, m[9] = s, m[10] = 0.0f;
    return sun;
}

// A Lambertian of the default albedo whose light scatters `depthMm` beneath its surface
// (none when 0); empty when the material refuses the depth.
SmartReference<Material> hybridScattering(float depthMm)
{
    SmartReference<Material> m(new Material());
    bool changed = false;
    m->setSubroutine("Merge", 15, &changed, false);
    m->setSubroutine("Albedo", 2, &changed, false);
    m->setSubroutine("Lambertian", 3, &changed, false);
    if (depthMm > 0.0f) {
        m->setSubroutine("Subsurface Scattering", 4, &changed, false);
        if (!m->getSubroutine(4) || !m->getSubroutine(4)->setValueFloat("Scatter Depth (mm)", depthMm, 0))
            return SmartReference<Material>();
    }
    m->build();
    return m;
}

// A sphere whose light scatters beneath its surface, lit from one side (the light
// tilted 27 degrees above +x, so the terminator crosses the view's top half at x = -0.45)
// under a black sky: on its shadowed side near the terminator it takes light from the
// lit side, which the same sphere without the scattering does not (its light there is
// the plane's bounce alone); where the light falls evenly on the lit side it keeps its
// light (the profile holds one unit of light). Red scatters 0.1 deep, green and blue
// less. The path tracer does not scatter beneath surfaces: no picture of it to match.
TEST_F(SceneRenderHybridTest, LightScattersBeneathASurfacePastItsTerminator)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    Light sun = hybridLowSun();
    struct Seen {
        double shadowed, lit;
    };
    const auto seen = [&](bool scatters) {
        freshScene();
        SmartReference<Material> sphere = hybridScattering(scatters ? 100.0f : 0.0f);
        EXPECT_TRUE(sphere);
        sphereOnPlane(lambert(true), sphere);
        scene->lights.push_back(&sun);
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        const std::vector<double> p = picture(o, 32, SceneRenderer::Hybrid);
        writeHybridPicture(p, scatters ? "hy_sss_sphere" : "hy_sss_opaque_sphere");
        scene->lights.clear();
        // Three columns from a pixel inside the terminator out, and the lit side's middle.
        return Seen{around(p, -0.53, 0.0, 0.1), around(p, 0.5, 0.0, 0.2)};
    };
    const Seen opaque = seen(false), scattering = seen(true);
    EXPECT_GT(scattering.shadowed, opaque.shadowed + 0.002) << "opaque " << opaque.shadowed;
    EXPECT_NEAR(scattering.lit, opaque.lit, 0.05 * opaque.lit);
}

// The subsurface light is resampled in reservoirs ("SSS Temporal", "SSS Spatial"): each
// frame's probes keep one per colour channel by its light, merged with the last frame's
// reservoir of the same surface and then with the neighbours', their probes taken again
// from each hit. The sphere of the test above, its lit side (0 to 0.8 right of the
// centre, within 0.5 of the middle row), each pixel's direct light (as the passes after
// the subsurface light's write read it): over frames
// 9 to 24 it keeps the probes' own mean (within 3 %: 0.8 and 1.0 % below) and its
// frame-to-frame noise falls below 0.3 of the probes' alone (0.15 and 0.13 of it); in
// the first frame (no history yet) its distance from that mean falls below 0.7 with four
// neighbours' reservoirs (0.51 of it). A reservoir of luminance alone kept
// the noise of the kept probe's colour (1.8 times the probes'); samples reused point to
// point across the jittered pixels, the profile's 1 / r near the hit (1.8 times too).
TEST_F(SceneRenderHybridTest, TheSubsurfaceReservoirsKeepTheScatteredLightAndCutItsNoise)
{
    SmartReference<Material> sphere = hybridScattering(100.0f);
    ASSERT_TRUE(sphere);
    sky->setColor(0.0f, 0.0f, 0.0f);
    Light sun = hybridLowSun();
    sphereOnPlane(lambert(true), sphere);
    scene->lights.push_back(&sun);
    const double pixel = 8.0 / kHybridViewSize;
    std::vector<size_t> region;
    for (uint32_t row = 0; row < kHybridViewSize; ++row)
        for (uint32_t x = 0; x < kHybridViewSize; ++x) {
            const double u = -4.0 + (x + 0.5) * pixel, v = -4.0 + (row + 0.5) * pixel;
            if (u >= 0.0 && u <= 0.8 && std::abs(v) <= 0.5 && std::hypot(u, v) < 0.9)
                region.push_back(size_t(row) * kHybridViewSize + x);
        }
    ASSERT_GT(region.size(), 50u);
    struct Seen {
        std::vector<double> first, mean;  // per pixel: frame 1, the mean over frames 9 to 24
        double average = 0.0, noise = 0.0;
    };
    constexpr uint32_t kFrames = 24, kFrom = 9;
    const auto seen = [&](bool temporal, bool spatial) {
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hgitr = temporal;
        o.hgisr = spatial;
        Seen out;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        if (!r)
            return out;
        std::vector<double> squares(region.size(), 0.0);
        out.mean.assign(region.size(), 0.0);
        for (uint32_t f = 1; f <= kFrames; ++f) {
            r->render(*scene, o, 1.0f);
            if (f > 1 && f < kFrom)
                continue;
            const std::vector<double> direct = hybridDirectLightRed(static_cast<const SceneRenderHybrid&>(*r));
            EXPECT_FALSE(direct.empty());
            if (direct.empty())
                return out;
            for (size_t i = 0; i < region.size(); ++i) {
                const double value = direct[region[i]];
                if (f == 1) {
                    out.first.push_back(value);
                    continue;
                }
                out.mean[i] += value;
                squares[i] += value * value;
            }
        }
        if (temporal) {
            // The frame's reservoirs, once its subsurface passes are done, are the next
            // frame's history.
            FrameBackingHybrid& backing = static_cast<SceneRenderHybrid&>(*r).getHybridBacking();
            const size_t bytes = 48 * size_t(kHybridViewSize) * kHybridViewSize;
            const void* now = backing.sssReservoirs.map(rux::BUFFER_MAP_READ);
            const void* kept = backing.sssHistory.map(rux::BUFFER_MAP_READ);
            EXPECT_TRUE(now && kept && std::memcmp(now, kept, bytes) == 0);
            backing.sssReservoirs.unmap();
            backing.sssHistory.unmap();
        }
        const double n = double(kFrames - kFrom + 1);
        for (size_t i = 0; i < region.size(); ++i) {
            const double m = out.mean[i] /= n;
            out.average += m / double(region.size());
            out.noise += std::sqrt(std::max(squares[i] / n - m * m, 0.0)) / double(region.size());
        }
        return out;
    };
    const Seen probes = seen(false, false), temporal = seen(true, false), spatial = seen(true, true);
    scene->lights.clear();
    ASSERT_EQ(probes.first.size(), region.size());
    ASSERT_EQ(temporal.first.size(), region.size());
    ASSERT_EQ(spatial.first.size(), region.size());
    // The first frame's distance from the probes' long mean.
    const auto firstError = [&](const Seen& s) {
        double e = 0.0;
        for (size_t i = 0; i < region.size(); ++i)
            e += (s.first[i] - probes.mean[i]) * (s.first[i] - probes.mean[i]);
        return std::sqrt(e / double(region.size()));
    };
    EXPECT_GT(probes.average, 0.05);
    for (const Seen* s : {&temporal, &spatial}) {
        SCOPED_TRACE(s == &spatial ? "with the neighbours" : "temporal alone");
        EXPECT_NEAR(s->average, probes.average, 0.03 * probes.average) << s->average << " " << probes.average;
        EXPECT_LT(s->noise, 0.3 * probes.noise) << s->noise << " " << probes.noise;
    }
    // Without a history the temporal reservoirs give the probes' own estimate, within
    // the rounding of the half floats it is laid in (a step of 1/4096 at these values;
    // the probes alone light the float records).
    EXPECT_NEAR(firstError(temporal), firstError(probes), 5e-4);
    EXPECT_LT(firstError(spatial), 0.7 * firstError(temporal)) << firstError(spatial) << " " << firstError(temporal);
}

// Below Full Quality the subsurface probes go from half the first hits, a checkerboard
// whose colour alternates each frame ("SSS Ray"); the others take their traced
// neighbours' reservoirs ("Resolve SSS Checkerboard Reservoir") before the reservoirs
// meet the last frame's. With the bounce light at half resolution the resolve follows
// its block's downscale and the subsurface temporal and spatial passes its reservoirs'
// copy (over the surface queue: the diffuse paths took the probes' queue); without the
// bounce light all follow the probes. Full Quality probes every hit; without the
// reservoirs every hit probes at every quality (its probes light it straight).
TEST_F(SceneRenderHybridTest, BelowFullQualityHalfTheSubsurfaceHitsProbeAndTheResolveFillsTheRest)
{
    Light sun;
    ASSERT_TRUE(scatteringSphereLitBy(sun));
    const std::vector<std::string> keys = {"SSS Ray",    "Indirect Resample", "Downscale Checkerboard Reservoir",
                                           "ReSTIR GI",  "Copy GI Reservoir", "Resolve SSS Checkerboard Reservoir",
                                           "ReSTIR SSS", "SSS Temporal",      "SSS Spatial"};
    struct Case {
        int32_t quality;
        bool reservoirs, gi;
        std::vector<std::string> want;
    };
    const std::vector<std::string> halfResolution = {"  SSS Ray",
                                                     "  Indirect Resample",
                                                     "    Downscale Checkerboard Reservoir",
                                                     "    Resolve SSS Checkerboard Reservoir",
                                                     "    ReSTIR GI",
                                                     "    Copy GI Reservoir",
                                                     "    ReSTIR SSS",
                                                     "      SSS Temporal",
                                                     "      SSS Spatial"};
    const Case cases[] = {
        {2,
         true,
         true,
         {"  SSS Ray", "  ReSTIR SSS", "    SSS Temporal", "    SSS Spatial", "  Indirect Resample",
          "    ReSTIR GI"}},
        {1, true, true, halfResolution},
        {0, true, true, halfResolution},
        {1,
         true,
         false,
         {"  SSS Ray", "  Resolve SSS Checkerboard Reservoir", "  ReSTIR SSS", "    SSS Temporal", "    SSS Spatial"}},
        {1,
         false,
         true,
         {"  SSS Ray", "  Indirect Resample", "    Downscale Checkerboard Reservoir", "    ReSTIR GI",
          "    Copy GI Reservoir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << (c.reservoirs ? ", reservoirs" : "")
                                          << (c.gi ? ", bounce light" : ""));
        SceneRenderOptions o = options;
        o.hSQ = c.quality;
        o.hgitr = c.reservoirs;
        o.hRtGI = c.gi;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        const std::vector<std::string> got = hybridFramePassesAmong(*r, *scene, o, keys);
        // With the bounce light each bounce's hits on the sphere take their probes in a
        // step of the bounce ("SSS Ray" inside "Render Indirect Lighting"), before the
        // resampling.
        std::vector<std::string> want = c.want;
        if (c.gi)
            want.insert(std::find(want.begin(), want.end(), "  Indirect Resample"), size_t(o.hDBC),
                        "      SSS Ray");
        EXPECT_EQ(got, want);
    }
    scene->lights.clear();
}

// The subsurface sphere of the tests above, unfiltered, with and without the neighbours'
// reservoirs with the bounce light off (so that the qualities differ by the probes'
// checkerboard alone), and with them and one bounce at half resolution (the resolve
// then follows the bounce light's paths): at quality 1, where half the hits probe a
// frame, the picture
// agrees ring by ring with Full Quality's out to the sphere's rim, within 4 % after 32
// frames (1.5 % at most here) and within 15 % in the first frame, which has no history
// (9 % at most). Hits off the checkerboard left with an empty reservoir read half dark in
// the first frame without the neighbours (0.48 to 0.54 of Full Quality's rings) and
// 28 % dark at the rim after 32 frames.
TEST_F(SceneRenderHybridTest, CheckerboardedSubsurfaceProbesConvergeToEveryHitsProbes)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    Light sun;
    ASSERT_TRUE(scatteringSphereLitBy(sun));
    struct Case {
        bool spatial, gi;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        const bool spatial = c.spatial;
        SCOPED_TRACE(::testing::Message() << (spatial ? "with the neighbours' reservoirs" : "without")
                                          << (c.gi ? ", bounce light" : ""));
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hRtGI = c.gi;
        o.hDBC = 1;
        o.hrcr = 0.0f;
        o.hgisr = spatial;
        // Per quality (Full, then 1), the rings after the first frame and after 32.
        std::vector<double> rings[2][2];
        for (const int32_t quality : {2, 1}) {
            o.hSQ = quality;
            const std::vector<std::vector<double>> p = pictures(o, {1, 32}, SceneRenderer::Hybrid);
            if (quality == 1 && spatial)
                writeHybridPicture(p[1], "hy_sss_checkerboard");
            for (size_t k = 0; k < 2; ++k)
                rings[2 - quality][k] = ringMeans(p[k]);
        }
        for (size_t i = 1; i < 10; ++i) {
            EXPECT_NEAR(rings[1][1][i], rings[0][1][i], 0.04 * rings[0][1][i] + 1e-3) << "ring " << i;
            EXPECT_NEAR(rings[1][0][i], rings[0][0][i], 0.15 * rings[0][0][i] + 1e-3) << "first frame, ring " << i;
        }
    }
    scene->lights.clear();
}

// Once resampled, the scattered light is laid in a radiance layer ("Write Reservoir" of
// "ReSTIR SSS"), which the passes after it read in place of the direct light records:
// the direct light's channel's (0), or, where the reflections join that channel below
// Full Quality, the layer they have at Full Quality (2 with the bounce light, 1
// without). The sphere of the tests above after 3 frames: its first hits hold laid
// light (at least 3/4 of them), the plane's none; on the lit side it is the records'
// direct light within 10 % (the profile keeps an evenly lit surface's light), past the
// terminator it is more than the records' (the light the lit side scatters there).
TEST_F(SceneRenderHybridTest, TheScatteredLightIsLaidInARadianceLayer)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    Light sun;
    ASSERT_TRUE(scatteringSphereLitBy(sun));
    struct Case {
        int32_t quality;
        bool gi, reflections;
        int32_t layer;
    };
    const Case cases[] = {
        {2, true, true, 0}, {2, false, false, 0}, {1, true, true, 2}, {1, false, true, 1}, {0, true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << (c.gi ? ", bounce light" : "")
                                          << (c.reflections ? ", reflections" : ""));
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hSQ = c.quality;
        o.hRtGI = c.gi;
        o.hRtR = c.reflections;
        o.hDBC = 1;
        o.hrcr = 0.0f;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        const auto& hybrid = static_cast<const SceneRenderHybrid&>(*r);
        for (uint32_t f = 0; f < 3; ++f)
            r->render(*scene, o, 1.0f);
        EXPECT_EQ(hybrid.laidSubsurfaceLayer(), c.layer);
        const std::vector<uint16_t> laid = hybridRadianceLayer(hybrid, c.layer);
        ASSERT_EQ(laid.size(), size_t(kHybridViewSize) * kHybridViewSize * 4);
        rux::Buffer& records = const_cast<FrameBackingHybrid&>(hybrid.getHybridBacking()).sssProbeRays;
        const auto* texels = static_cast<const float*>(records.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(texels, nullptr);
        double sphere = 0.0, sphereLaid = 0.0, planeLaid = 0.0;
        double lit[2] = {0, 0}, past[2] = {0, 0};  // laid, recorded
        const double pixel = 8.0 / kHybridViewSize;
        for (uint32_t y = 0; y < kHybridViewSize; ++y)
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double u = -4.0 + (x + 0.5) * pixel, v = -4.0 + (y + 0.5) * pixel;
                const size_t k = size_t(y) * kHybridViewSize + x;
                const bool isLaid = testing::topDownHalf(laid[4 * k + 3]) > 0.5f;
                const double light = testing::topDownHalf(laid[4 * k]), recorded = texels[16 * k];
                if (std::hypot(u, v) > 1.1) {
                    planeLaid += isLaid ? 1.0 : 0.0;
                    continue;
                }
                if (std::hypot(u, v) >= 0.85)
                    continue;
                sphere += 1.0;
                sphereLaid += isLaid ? 1.0 : 0.0;
                if (!isLaid)
                    continue;
                double* at = std::fabs(u - 0.5) <= 0.2 && std::fabs(v) <= 0.2    ? lit
                             : std::fabs(u + 0.53) <= 0.1 && std::fabs(v) <= 0.1 ? past
                                                                                  : nullptr;
                if (at) {
                    at[0] += light;
                    at[1] += recorded;
                }
            }
        records.unmap();
        ASSERT_GT(sphere, 0.0);
        EXPECT_GT(sphereLaid, 0.75 * sphere) << sphereLaid << " of " << sphere;
        EXPECT_EQ(planeLaid, 0.0);
        EXPECT_GT(lit[1], 0.0);
        EXPECT_NEAR(lit[0], lit[1], 0.1 * lit[1]);
        EXPECT_GT(past[0], past[1] + 1e-3) << past[0] << " " << past[1];
    }
    scene->lights.clear();
}

// Light scatters beneath the surfaces that bounces and reflections meet too: the plane
// scatters 1 unit deep (red; green and blue less; 10 mm in centimetres) under the low
// sun, so the sphere's long shadow on it takes light from the lit plane on either side.
// The sphere's left side, past its terminator, sees that shadow by its bounce light or,
// as rough metal, reflected: more than over the same plane without the scattering (2.3,
// 2.1 and 1.8 times; the same where bounce hits scatter nothing). One diffuse bounce
// reads the hit the materials shaded last; four keep the first bounce's hit in a slice.
// The cache is off: its light at a path's end would bring the first hits' scattered
// light in either way.
TEST_F(SceneRenderHybridTest, BouncesAndReflectionsSeeTheLightScatteredBeneathWhatTheyMeet)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    Light sun = hybridLowSun();
    struct Case {
        const char* name;
        bool reflects;
        int bounces;
    };
    for (const Case& c : {Case{"one bounce", false, 1}, Case{"four bounces", false, 4}, Case{"reflected", true, 1}}) {
        SCOPED_TRACE(c.name);
        double seen[2] = {0.0, 0.0};
        for (int scatters = 0; scatters < 2; ++scatters) {
            freshScene();
            SmartReference<Material> plane = hybridScattering(scatters ? 10.0f : 0.0f);
            ASSERT_TRUE(plane);
            ASSERT_NO_FATAL_FAILURE(sphereOnPlane(plane, c.reflects ? testing::topDownRoughMetal(0.3f) : lambert(true)));
            scene->lights.push_back(&sun);
            SceneRenderOptions o = options;
            o.hybridFilter.enabled = false;
            o.hrcr = 0.0f;
            o.hDBC = c.bounces;
            o.hRtR = c.reflects;
            o.hSBC = 1;
            o.units = 1;  // centimetres
            const std::vector<double> p = picture(o, 32, SceneRenderer::Hybrid);
            if (scatters && c.bounces == 1)
                writeHybridPicture(p, c.reflects ? "hy_sss_reflected" : "hy_sss_bounced");
            seen[scatters] = around(p, -0.9, 0.0, 0.06);
            scene->lights.clear();
        }
        EXPECT_GT(seen[1], 1.5 * seen[0]) << "without " << seen[0] << ", with " << seen[1];
    }
}

// With traced refraction off the camera rays pass refractive sub-meshes (the first hit
// under both spheres is the plane) and the raster draws them over the frame, back to
// front: a glass sphere tinted (1, 0.5, 1) with a smaller one tinted (1, 1, 0.5) above it,
// both of refractive index 1 (the view goes straight through) over a grey plane. Where
// the big one alone lies, green is halved; under both, green and blue: the small sphere
// refracts the big one drawn before it. The direct lighting view refracts black.
// Without the rays passing, the small sphere refracted the traced big sphere behind it;
// without the copy taken before each mesh it refracted the frame without the big one.
TEST_F(SceneRenderHybridTest, RefractiveMeshesAreRasteredOverWhatLiesBehindThem)
{
    add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
    SmartReference<Material> big = hybridGlass(1.0f, 0.5f, 1.0f), small = hybridGlass(1.0f, 1.0f, 0.5f);
    ASSERT_TRUE(big && small);
    add(hybridSphere(0.0f, 1.5f, 1.0f), "Big", big);
    add(hybridSphere(0.0f, 3.0f, 0.4f), "Small", small);
    // Out of the bounces' set: the bounces need no program of the glass (CI time).
    objects[1]->setCastShadows(false);
    objects[2]->setCastShadows(false);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    auto* hybrid = static_cast<SceneRenderHybrid*>(r.get());
    const RenderableSet& rastered = hybrid->getRasterRefractionSet();
    EXPECT_TRUE(rastered.empty());  // traced refraction: nothing for the raster
    // The switch reaches the renderer without an update (the viewport updates a renderer
    // only when the scene changes).
    o.hRtRfr = false;
    ASSERT_TRUE(r->resizeBuffers(o));
    ASSERT_EQ(rastered.renderables.size(), 2u);
    EXPECT_GT(rastered.renderables[0].depth, rastered.renderables[1].depth);  // the big sphere first
    const auto channelMean = [&](const std::vector<uint16_t>& half, double wx, int c) {
        std::vector<double> channel(size_t(kHybridViewSize) * kHybridViewSize);
        for (size_t k = 0; k < channel.size(); ++k)
            channel[k] = testing::topDownHalf(half[k * 4 + size_t(c)]);
        return around(channel, wx, 0.0, 0.15);
    };
    for (const int32_t view : {0, 22}) {
        SCOPED_TRACE(view);
        o.componentViewMode = view;
        if (view != 0)
            r->update(*scene, o);
        ASSERT_TRUE(r->resizeBuffers(o));
        r->render(*scene, o, 1.0f);
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, kHybridViewSize, kHybridViewSize, 4);
        const double plane = channelMean(half, 2.5, 0);
        EXPECT_GT(plane, 0.2);
        if (view == 22) {
            for (const double x : {0.0, 0.7, -0.7})
                EXPECT_LT(channelMean(half, x, 0) + channelMean(half, x, 1) + channelMean(half, x, 2), 0.03) << x;
            continue;
        }
        // The first hits (set 0: the first frame's) under both spheres lie on the plane.
        rux::Buffer& hits = hybrid->getHybridBacking().pathState0[0];
        const auto* h = static_cast<const float*>(hits.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(h, nullptr);
        const size_t centre = size_t(kHybridViewSize / 2) * kHybridViewSize + kHybridViewSize / 2;
        EXPECT_NEAR(h[centre * 8 + 1], 0.0, 1e-3);
        hits.unmap();
        // The plane below takes the spheres' pink in its bounce light: its own green is
        // a little under its red (green about 0.44 of red under the glass).
        for (const double x : {0.7, -0.7, 0.0}) {
            const double red = channelMean(half, x, 0);
            EXPECT_GT(red, 0.2) << x;
            EXPECT_NEAR(channelMean(half, x, 1) / red, 0.45, 0.1) << x;
            EXPECT_NEAR(channelMean(half, x, 2) / red, x == 0.0 ? 0.5 : 1.0, 0.03) << x;
        }
    }
}

// With traced refraction the plane behind a glass sphere is seen through it: a sphere
// tinted (1, 0.5, 1) of refractive index 1 floats over a plane coloured (0.2, 0.5, 0.5)
// under the sky. Inside the silhouette each channel is the plane's times the tint at
// each of the two faces crossed (blue over red as the plane's, green over red a quarter
// of the plane's), where a surface of the tint's own colour gives blue and red alike. The lighting views that show direct light
// alone (22, 25, 28) show nothing through it (the plane beside it shows in 22 and 25).
TEST_F(SceneRenderHybridTest, TheSurfaceBehindAGlassSphereIsSeenThroughIt)
{
    SmartReference<Material> plane = testing::topDownLambert(0.5f);
    const float colour[3] = {0.2f, 0.5f, 0.5f};
    ASSERT_TRUE(plane->getSubroutine(2)->setValueColor("Color", colour, 0));
    bool changed = false;
    plane->setSubroutine("Merge", 15, &changed, false);
    plane->build();
    add(testing::topDownPlane(true), "Plane", plane);
    SmartReference<Material> glass = hybridGlass(1.0f, 0.5f, 1.0f);
    ASSERT_TRUE(glass);
    add(hybridSphere(0.0f, 1.5f, 1.0f), "Glass", glass);
    objects[1]->setCastShadows(false);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    o.hRtRfr = true;
    for (const int32_t view : {0, 22, 25, 28}) {
        SCOPED_TRACE(view);
        SceneRenderOptions v = o;
        v.componentViewMode = view;
        const std::vector<uint16_t> half = colourAfter(v, 8);
        ASSERT_FALSE(half.empty());
        const auto mean = [&](double wx, int c) {
            std::vector<double> channel(size_t(kHybridViewSize) * kHybridViewSize);
            for (size_t k = 0; k < channel.size(); ++k)
                channel[k] = testing::topDownHalf(half[k * 4 + size_t(c)]);
            return around(channel, wx, 0.0, 0.15);
        };
        // The plane shows in every view but the specular one (it has no specular lobe).
        const double planeRed = mean(2.5, 0);
        if (view != 28)
            EXPECT_GT(planeRed, 0.02);
        if (view != 0) {
            for (const double x : {0.0, 0.6, -0.6})
                EXPECT_LT(mean(x, 0) + mean(x, 1) + mean(x, 2), 0.005) << x;
            continue;
        }
        std::vector<float> rgba(half.size());
        for (size_t k = 0; k < half.size(); ++k)
            rgba[k] = k % 4 == 3 ? 1.0f : float(testing::topDownHalf(half[k]));
        passtest::writeJudgedImage(rgba, kHybridViewSize, kHybridViewSize, "hy_glass_sphere");
        const double planeGreen = mean(2.5, 1) / planeRed, planeBlue = mean(2.5, 2) / planeRed;
        for (const double x : {0.0, 0.6, -0.6}) {
            const double red = mean(x, 0);
            EXPECT_GT(red, 0.3 * planeRed) << x;
            EXPECT_NEAR(mean(x, 1) / red, 0.25 * planeGreen, 0.05 * planeGreen) << x;
            EXPECT_NEAR(mean(x, 2) / red, planeBlue, 0.1 * planeBlue) << x;
        }
    }
}

// The composite is built per scene: it always takes the first hits' direct light from
// the traced lights' channel ("RAYTRACED_DIRECTLIGHT"), and is built for traced
// refraction ("HybridRayTracedRefraction") only where traced refraction is on and some
// first hit is refractive; a change of either rebuilds it. The temporal filter's
// accumulation, gradient, variance and wavelets keep the refracted light apart
// ("HAS_REFRACTION") under the same switch.
TEST_F(SceneRenderHybridTest, TheCompositeIsBuiltForTheScenesDirectLightAndRefraction)
{
    SmartReference<Material> glass = hybridGlass(1.0f, 0.5f, 1.0f);
    ASSERT_TRUE(glass);
    const auto definesOf = [&](const SceneRenderer& r) {
        std::vector<std::string> names;
        for (const ShaderResourceDesc::Define& d :
             static_cast<const SceneRenderHybrid&>(r).compositeProgramDesc().defines)
            if (d.name == "RAYTRACED_DIRECTLIGHT" || d.name == "HybridRayTracedRefraction" ||
                d.name == "PrepassOutputShadowCatcher")
                names.push_back(d.name);
        // The temporal filter's programs that keep the refracted light apart.
        size_t filtered = 0;
        for (const ShaderResourceDesc* desc : static_cast<const SceneRenderHybrid&>(r).filterProgramDescs())
            for (const ShaderResourceDesc::Define& d : desc->defines)
                filtered += d.name == "HAS_REFRACTION";
        if (filtered > 0)
            names.push_back("HAS_REFRACTION x" + std::to_string(filtered));
        return names;
    };
    const std::vector<std::string> direct = {"RAYTRACED_DIRECTLIGHT"},
                                   refracted = {"RAYTRACED_DIRECTLIGHT", "HybridRayTracedRefraction",
                                                 "HAS_REFRACTION x5"};
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    struct Case {
        const char* name;
        bool traced;  // traced refraction
        bool glassSphere;
        const std::vector<std::string>& want;
    };
    const Case cases[] = {{"glass, traced refraction", true, true, refracted},
                          {"glass, raster refraction", false, true, direct},
                          {"no refractive first hit", true, false, direct}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshScene();
        add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
        add(hybridSphere(0.0f, 1.5f, 1.0f), "Sphere", c.glassSphere ? glass : testing::topDownLambert(0.5f));
        objects[1]->setCastShadows(false);
        ASSERT_NO_FATAL_FAILURE(traceScene());
        o.hRtRfr = c.traced;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        EXPECT_EQ(definesOf(*r), c.want);
        // The same renderer after the switch turns.
        SceneRenderOptions turned = o;
        turned.hRtRfr = !c.traced;
        r->update(*scene, turned);
        EXPECT_EQ(definesOf(*r), c.glassSphere && !c.traced ? refracted : direct);
    }
}

// The first hits shade with the lighting word of the scene's lights (their kinds and
// shapes) besides the frame's choices; on the old code the light bits stayed clear.
TEST_F(SceneRenderHybridTest, TheShadingWordHoldsTheScenesLightKindsAndTheFramesChoices)
{
    sphereOnPlane();
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    Light omni;
    omni.type = Light::Omni;
    omni.shape = Light::Sphere;
    omni.brightness = 1.0f;
    using L = SPLightingHybrid;
    struct Case {
        const char* name;
        std::vector<const Light*> lights;
        int32_t quality;
        uint32_t on, off;
    };
    const Case cases[] = {
        {"no light", {}, 2, L::SecondaryHitGBuffer, L::DistantLights | L::PointLights | L::Checkerboard},
        {"sun", {&sun}, 2, L::DistantLights | L::SecondaryHitGBuffer, L::PointLights | L::Checkerboard},
        {"sphere lamp, below Full Quality", {&omni}, 1,
         L::PointLights | L::PointLightsSpherical | L::SphereLights | L::Checkerboard,
         L::DistantLights | L::SecondaryHitGBuffer},
        {"both", {&sun, &omni}, 2, L::DistantLights | L::PointLights | L::SphereLights, L::Checkerboard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->lights.assign(c.lights.begin(), c.lights.end());
        SceneRenderOptions o = options;
        o.hSQ = c.quality;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        const L lighting = static_cast<const SceneRenderHybrid&>(*r).primaryLighting(*scene, o);
        EXPECT_TRUE(lighting.has(c.on)) << std::hex << lighting.features;
        EXPECT_EQ(lighting.features & c.off, 0u) << std::hex << lighting.features;
    }
}

// Glass lets light through to what lies beyond it: the plane beside a sphere of clear
// glass (index 1) is lit about as the plane away from it, where an opaque sphere shades
// it, and a glass sphere whose red is halved lets through a quarter of the red (the
// light crosses two faces); glass of index 1.5 reflects some of it at each face. The sun 27 degrees above +x shadows the plane around x = -2
// (shadow rays, under a black sky); under the sky alone the sphere's foot at x = 1.3
// takes less of the sky where the sphere stops its bounce rays. On the old code the
// glass stopped both as the opaque sphere does.
TEST_F(SceneRenderHybridTest, GlassLetsTheLightOfLightsAndSkyThroughTinted)
{
    Light sun = hybridLowSun();
    SmartReference<Material> dense = hybridGlass(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(dense && dense->getSubroutine(4)->setValueFloat("Refractive Index", 1.5f, 0));
    dense->build();
    struct Case {
        const char* name;
        SmartReference<Material> sphere;  // none: no sphere
        double lo, hi;                    // the shadow's share of the lit plane's light
    };
    const Case cases[] = {{"none", {}, 0.95, 1.05},
                          {"opaque", lambert(true), 0.0, 0.3},
                          {"clear glass", hybridGlass(1.0f, 1.0f, 1.0f), 0.85, 1.05},
                          {"red-halving glass", hybridGlass(0.5f, 1.0f, 1.0f), 0.2, 0.32},
                          {"glass of index 1.5", dense, 0.75, 0.97}};
    double foot[5] = {};
    for (size_t k = 0; k < 5; ++k) {
        const Case& t = cases[k];
        SCOPED_TRACE(t.name);
        for (const bool sunlit : {true, false}) {
            freshScene();
            add(testing::topDownPlane(true), "Plane", lambert(true));
            if (t.sphere)
                add(hybridSphere(0.0f, 1.0f, 1.0f), "Sphere", t.sphere);
            ASSERT_NO_FATAL_FAILURE(traceScene());
            if (sunlit) {
                sky->setColor(0.0f, 0.0f, 0.0f);
                scene->lights.push_back(&sun);
            } else {
                sky->setColor(1.0f, 1.0f, 1.0f);
            }
            SceneRenderOptions o = options;
            o.hybridFilter.enabled = false;
            const std::vector<double> p = picture(o, 16, SceneRenderer::Hybrid);
            scene->lights.clear();
            if (sunlit) {
                const double lit = around(p, 2.5, 2.5, 0.4), shadow = around(p, -2.3, 0.0, 0.3);
                ASSERT_GT(lit, 0.05);
                EXPECT_GE(shadow / lit, t.lo) << shadow << " against " << lit;
                EXPECT_LE(shadow / lit, t.hi) << shadow << " against " << lit;
            } else {
                foot[k] = around(p, 1.3, 0.0, 0.15) / around(p, 3.5, 3.5, 0.4);
            }
        }
    }
    sky->setColor(1.0f, 1.0f, 1.0f);
    // Under the sky: the clear glass's foot as the open plane's, the opaque sphere's darker.
    EXPECT_NEAR(foot[2], foot[0], 0.05 * foot[0]) << "opaque " << foot[1];
    EXPECT_LT(foot[1], 0.85 * foot[0]);
    EXPECT_LT(foot[3], foot[2]);
    EXPECT_LT(foot[4], foot[2]);
}

// Bounce rays that meet glass go on bent by it: a ball of glass of index 1.5 (radius 1,
// its centre 2.5 up) lies on the line from the plane at x = -2.5 to a glowing sphere
// (radius 1.5, up and away beyond the view) under a black sky. The ball gathers onto the
// plane there the light of a wider cone towards the glow than the glow fills alone, so
// the plane reads several times what it reads without the ball; rays going straight
// through the glass read what they read without it.
TEST_F(SceneRenderHybridTest, BounceRaysAreBentByTheGlassTheyMeet)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    SmartReference<Material> glowing(new Material());
    ASSERT_TRUE(glowing->fromString("@Sub SREmission = SREmissiveMap\n    Color = 1 1 1\n    Intensity = 4\n@End\n"
                                    "@Sub SRMerge = SRMerge\n@End\n"));
    SmartReference<Material> glass = hybridGlass(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(glass && glass->getSubroutine(4)->setValueFloat("Refractive Index", 1.5f, 0));
    glass->build();
    double lit[2] = {};
    for (const bool ball : {false, true}) {
        SCOPED_TRACE(ball);
        freshScene();
        add(testing::topDownPlane(true), "Plane", lambert(true));
        add(hybridSphere(5.5f, 8.0f, 1.5f), "Glow", glowing);
        if (ball)
            add(hybridSphere(0.0f, 2.5f, 1.5f), "Ball", glass);
        ASSERT_NO_FATAL_FAILURE(traceScene());
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        const std::vector<double> p = picture(o, 32, SceneRenderer::Hybrid);
        lit[ball ? 1 : 0] = around(p, -2.5, 0.0, 0.4);
    }
    sky->setColor(1.0f, 1.0f, 1.0f);
    ASSERT_GT(lit[0], 0.0);
    EXPECT_GT(lit[1], 2.0 * lit[0]) << "without the ball " << lit[0];
}

// Glass reflects Fresnel's share of the light and lets the rest through: a sphere of
// glass of index 1.5 whose green is cut to 0.2 floats alone under the white sky, seen
// from straight above. Both the mirrored and the bent rays see the sky (1), so a pixel's
// green over its red is (F + 0.2² T) / (F + T), F the share the surface reflects and T
// what the two faces let through (each tints): 0.080 where the view meets the surface
// head-on (F 0.04 at both faces), more towards the rim, where F grows (about 0.13 at
// nine tenths of the radius). Without the split every pixel read 0.04.
TEST_F(SceneRenderHybridTest, GlassReflectsMoreTowardsTheRimOfItsSilhouette)
{
    SmartReference<Material> glass = hybridGlass(1.0f, 0.2f, 1.0f);
    ASSERT_TRUE(glass);
    ASSERT_TRUE(glass->getSubroutine(4)->setValueFloat("Refractive Index", 1.5f, 0));
    glass->build();
    const float radius = 2.0f;
    add(hybridSphere(0.0f, 2.0f, radius), "Glass", glass);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    o.hRtRfr = true;
    const std::vector<uint16_t> half = colourAfter(o, 2);
    ASSERT_FALSE(half.empty());
    // Green over red over the pixels whose centres lie between `from` and `to` radii.
    const auto greenOverRed = [&](double from, double to) {
        double red = 0.0, green = 0.0;
        const double pixel = 8.0 / kHybridViewSize;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x) {
                const double d = std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel) / radius;
                if (d < from || d > to)
                    continue;
                const size_t k = (size_t(row) * kHybridViewSize + x) * 4;
                red += testing::topDownHalf(half[k]);
                green += testing::topDownHalf(half[k + 1]);
            }
        return red > 0.0 ? green / red : -1.0;
    };
    const double f0 = 0.04, through = (1.0 - f0) * (1.0 - f0);
    const double centre = greenOverRed(0.0, 0.3), rim = greenOverRed(0.9, 0.95);
    EXPECT_NEAR(centre, (f0 + 0.2 * 0.2 * through) / (f0 + through), 0.01);
    EXPECT_GT(rim, 1.2 * centre) << "centre " << centre;
}

// The reflections are resampled ("Specular Temporal"): each frame's reflection ray of a
// rough metal sphere (roughness 0.6) over a grey plane under the sky of 1 joins the last
// frame's reservoir of the same surface, weighed by the GGX lobe's light from it. The
// reflected light of the frame (the records the composite reads) keeps the mean of the
// plain reflections (frames 5 to 8 against eight plain frames, within 3 %: 0.1 % apart),
// and its noise (the spread within rings 0.1 wide on the sphere seen from above) falls
// well below the plain frames' by frame 8. The neighbours' reservoirs lower the first
// frame's.
TEST_F(SceneRenderHybridTest, TheReflectionsReservoirsKeepTheirMeanAndCutTheirNoise)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    o.hRtR = true;
    o.hSBC = 1;
    // The reflections alone: no diffuse paths to trace, and no radiance cache (its light
    // on the plane would grow from frame to frame).
    o.hRtGI = false;
    o.hrcr = 0.0f;
    constexpr size_t kRings = 9;
    struct Frame {
        double mean, spread;
    };
    const auto frames = [&](bool temporal, bool spatial, uint32_t count) {
        SceneRenderOptions q = o;
        q.hstr = temporal;
        q.hssr = spatial;
        std::vector<Frame> out;
        SmartReference<SceneRenderer> r = made(q, SceneRenderer::Hybrid);
        if (!r)
            return out;
        auto* hybrid = static_cast<SceneRenderHybrid*>(r.get());
        for (uint32_t f = 1; f <= count; ++f) {
            r->render(*scene, q, 1.0f);
            // The reflected light (the records' third float4), on the sphere.
            HybridRingSpread rings;
            if (!hybridLightingRings(hybrid->getHybridBacking().sssProbeRays, 8, 0.0, kRings, rings))
                return out;
            out.push_back({rings.mean, rings.spread});
        }
        return out;
    };
    const std::vector<Frame> plain = frames(false, false, 8), resampled = frames(true, false, 8),
                             spatial = frames(true, true, 4);
    ASSERT_EQ(plain.size(), 8u);
    ASSERT_EQ(resampled.size(), 8u);
    ASSERT_EQ(spatial.size(), 4u);
    double plainMean = 0.0, late = 0.0;
    for (size_t f = 0; f < 8; ++f) {
        plainMean += plain[f].mean / 8.0;
        if (f >= 4)
            late += resampled[f].mean / 4.0;
    }
    EXPECT_GT(plainMean, 0.1);
    EXPECT_NEAR(late, plainMean, 0.03 * plainMean);
    EXPECT_GT(plain[7].spread, 0.0);
    // The first frame has no history: a reservoir of the frame's own sample alone gives
    // back the plain reflection (the lobe's light over the density it was drawn with is
    // the ray's weight). It did not while the rays were traced along the diffuse
    // bounce's direction with the reflection's weight (3 % apart in the mean).
    EXPECT_NEAR(resampled[0].mean, plain[0].mean, 1e-3 * plain[0].mean);
    EXPECT_NEAR(resampled[0].spread, plain[0].spread, 1e-3 * plain[0].spread);
    // 0.51 of it (0.20 against 0.39).
    EXPECT_LT(resampled[7].spread, 0.6 * plain[7].spread) << resampled[7].spread << " " << plain[7].spread;
    // The neighbours' reservoirs ("Specular Spatial", two iterations) take the first
    // frame's noise down before any history exists (0.81 of it: on the curved sphere few
    // neighbours lie close enough to its tangent plane), and keep the mean (frames 1 to
    // 4, 0.4 % apart).
    double spatialMean = 0.0, plainEarly = 0.0;
    for (size_t f = 0; f < 4; ++f) {
        spatialMean += spatial[f].mean / 4.0;
        plainEarly += plain[f].mean / 4.0;
    }
    EXPECT_NEAR(spatialMean, plainEarly, 0.03 * plainEarly);
    EXPECT_LT(spatial[0].spread, 0.9 * plain[0].spread) << spatial[0].spread << " " << plain[0].spread;
}

// Below Full Quality the reflections are traced on the checkerboard and resampled too:
// a pixel off it carries its reservoir on, and the resolve lights it by its reflecting
// neighbours' resampled light. The same sphere and measure as above at quality 1: the
// first frame (no history) is the plain reflection, the reflected light of frames 5 to 8
// keeps the plain frames' mean (within 3 %), and frame 8's spread falls below 0.75 of the
// plain frame's. Before, the reflections were resampled at Full Quality alone.
TEST_F(SceneRenderHybridTest, BelowFullQualityTheReflectionsAreResampledToo)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    o.hSQ = 1;
    o.hRtR = true;
    o.hSBC = 1;
    o.hRtGI = false;
    o.hrcr = 0.0f;
    o.hssr = false;
    const auto frames = [&](bool temporal) {
        SceneRenderOptions q = o;
        q.hstr = temporal;
        std::vector<HybridRingSpread> out;
        SmartReference<SceneRenderer> r = made(q, SceneRenderer::Hybrid);
        if (!r)
            return out;
        auto* hybrid = static_cast<SceneRenderHybrid*>(r.get());
        for (uint32_t f = 1; f <= 8; ++f) {
            r->render(*scene, q, 1.0f);
            HybridRingSpread rings;
            if (!hybridReflectedRings(*hybrid, 0.0, 9, rings))
                return out;
            out.push_back(rings);
        }
        return out;
    };
    const std::vector<HybridRingSpread> plain = frames(false), resampled = frames(true);
    ASSERT_EQ(plain.size(), 8u);
    ASSERT_EQ(resampled.size(), 8u);
    double plainMean = 0.0, late = 0.0;
    for (size_t f = 0; f < 8; ++f) {
        plainMean += plain[f].mean / 8.0;
        if (f >= 4)
            late += resampled[f].mean / 4.0;
    }
    EXPECT_GT(plainMean, 0.1);
    EXPECT_NEAR(late, plainMean, 0.03 * plainMean);
    EXPECT_NEAR(resampled[0].mean, plain[0].mean, 1e-3 * plain[0].mean);
    EXPECT_GT(plain[7].spread, 0.0);
    // 0.59 of it (0.18 against 0.31).
    EXPECT_LT(resampled[7].spread, 0.75 * plain[7].spread) << resampled[7].spread << " " << plain[7].spread;
}

// Below Full Quality the half-resolution reflection reservoirs are resampled with their
// neighbours' too ("Specular Spatial" and "Specular Spatial 2" under "ReSTIR Specular").
// The same sphere and measure at qualities 1 and 0: in the first frame, where a
// reservoir holds its block's own samples alone, the reflected light's spread falls
// below 0.9 of its spread without spatial reuse, and keeps its mean (within 3 %).
TEST_F(SceneRenderHybridTest, BelowFullQualityTheReflectionsNeighboursLowerTheFirstFramesNoise)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    for (const int32_t quality : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality);
        HybridRingSpread first[2];
        for (const bool reuse : {false, true}) {
            SceneRenderOptions o = options;
            o.hybridFilter.enabled = false;
            o.hSQ = quality;
            o.hRtR = true;
            o.hSBC = 1;
            o.hRtGI = false;
            o.hrcr = 0.0f;
            o.hssr = reuse;
            SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
            ASSERT_TRUE(r);
            r->render(*scene, o, 1.0f);
            ASSERT_TRUE(hybridReflectedRings(*static_cast<SceneRenderHybrid*>(r.get()), 0.0, 9, first[reuse]));
        }
        EXPECT_GT(first[0].spread, 0.0);
        EXPECT_LT(first[1].spread, 0.9 * first[0].spread) << first[1].spread << " " << first[0].spread;
        EXPECT_NEAR(first[1].mean, first[0].mean, 0.03 * first[0].mean);
    }
}

// Below Full Quality the reflections' write lays the half-resolution reflections in the
// radiance layer of the channel its list starts at (0, the direct light's, which they
// join there), and completes the pixels off the checkerboard in that layer itself: the
// passes after it read the layer. The checkerboard resolve runs before it and gives
// those pixels' records their traced neighbours' samples (what serves where nothing is
// laid). The rough metal sphere of the tests above, its third frame (the first has no
// history to write from): on both halves of the checkerboard at least 3 in 4 of the
// sphere's pixels hold laid light, their means within 15 % of each other, and the
// records of the pixels off the checkerboard hold the mean of their four traced
// neighbours' records. Full Quality lays nothing (its per-pixel reservoirs light the
// records).
TEST_F(SceneRenderHybridTest, BelowFullQualityTheReflectionsAreLaidInTheirChannelsRadiance)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.6f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    struct Case {
        int32_t quality, layer;
    };
    for (const Case c : {Case{2, -1}, Case{1, 0}, Case{0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality);
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.hSQ = c.quality;
        o.hRtR = true;
        o.hSBC = 1;
        o.hRtGI = false;
        o.hrcr = 0.0f;
        o.hssr = true;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        const auto& hybrid = static_cast<const SceneRenderHybrid&>(*r);
        for (uint32_t f = 0; f < 3; ++f)
            r->render(*scene, o, 1.0f);
        EXPECT_EQ(hybrid.laidReflectionLayer(), c.layer);
        if (c.layer < 0)
            continue;
        const std::vector<uint16_t> laid = hybridLaidReflections(hybrid);
        ASSERT_EQ(laid.size(), size_t(kHybridViewSize) * kHybridViewSize * 4);
        rux::Buffer& records = const_cast<FrameBackingHybrid&>(hybrid.getHybridBacking()).sssProbeRays;
        const auto* texels = static_cast<const float*>(records.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(texels, nullptr);
        // The last frame's phase (hybridCheckerboard.h).
        const uint32_t checker = 1u + ((hybrid.getFrameCounter() - 1u) & 1u);
        double count[2] = {0, 0}, laidCount[2] = {0, 0}, laidSum[2] = {0, 0};
        // The pixels off the checkerboard whose four traced neighbours lie on the sphere
        // too, and those whose record is not their mean.
        int resolvable = 0, unresolved = 0;
        const double pixel = 8.0 / kHybridViewSize;
        const auto onSphere = [&](uint32_t x, uint32_t y, double radius) {
            return std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (y + 0.5) * pixel) < radius;
        };
        for (uint32_t y = 1; y + 1 < kHybridViewSize; ++y)
            for (uint32_t x = 1; x + 1 < kHybridViewSize; ++x) {
                if (!onSphere(x, y, 0.9))
                    continue;
                const size_t k = size_t(y) * kHybridViewSize + x;
                const size_t skipped = (x + y + checker) & 1u;
                count[skipped] += 1.0;
                if (testing::topDownHalf(laid[4 * k + 3]) > 0.5f) {
                    laidCount[skipped] += 1.0;
                    laidSum[skipped] += testing::topDownHalf(laid[4 * k]);
                }
                if (!skipped || !onSphere(x - 1, y, 0.85) || !onSphere(x + 1, y, 0.85) || !onSphere(x, y - 1, 0.85) ||
                    !onSphere(x, y + 1, 0.85))
                    continue;
                const double mean = (texels[16 * (k - 1) + 8] + texels[16 * (k + 1) + 8] +
                                     texels[16 * (k - kHybridViewSize) + 8] + texels[16 * (k + kHybridViewSize) + 8]) /
                                    4.0;
                ++resolvable;
                unresolved += std::abs(texels[16 * k + 8] - mean) > 1e-5 + 1e-4 * std::abs(mean);
            }
        records.unmap();
        for (size_t h = 0; h < 2; ++h) {
            SCOPED_TRACE(h ? "off the checkerboard" : "on it");
            ASSERT_GT(count[h], 0.0);
            EXPECT_GT(laidCount[h], 0.75 * count[h]) << laidCount[h] << " of " << count[h];
        }
        const double on = laidSum[0] / std::max(laidCount[0], 1.0), off = laidSum[1] / std::max(laidCount[1], 1.0);
        EXPECT_GT(on, 0.05);
        EXPECT_NEAR(off, on, 0.15 * on);
        // The resolve ran before the write: the records off the checkerboard hold their
        // traced neighbours' samples, where the passes read nothing laid.
        EXPECT_GT(resolvable, 100);
        EXPECT_EQ(unresolved, 0) << "of " << resolvable;
    }
}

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

// Object indices shrink with the renderable count; the cache's capacity, refraction and
// the radiance layers follow the options; checkerboarding below quality 2, low-resolution
// GI at quality 0.
TEST(SceneRenderHybridOptions, BackingOptionsFollowTheViewAndTheScene)
{
    struct Case {
        uint32_t renderables, bits;
        int32_t quality;
        bool checkerboard, lowResGI;
    };
    const Case cases[] = {{255, 8, 2, false, false}, {256, 16, 1, true, false}, {65535, 16, 0, true, true},
                          {65536, 32, 2, false, false}};
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.hSQ = c.quality;
        o.hRtGI = true;
        o.hRtR = false;
        o.hRtRfr = true;
        o.hybridCacheCapacity = 4096;
        const FrameBackingHybrid::Options b = SceneRenderHybrid::backingOptionsOf(o, c.renderables);
        EXPECT_EQ(b.objectIndexBits, c.bits) << c.renderables;
        EXPECT_EQ(b.checkerboard != 0, c.checkerboard) << c.quality;
        EXPECT_EQ(b.lowResGI != 0, c.lowResGI) << c.quality;
        EXPECT_EQ(b.radianceLayers, 2u);
        EXPECT_EQ(b.rayTracedRefraction, 1);
        EXPECT_EQ(b.radianceCacheEntries, 4096u);
    }
}

// Each update moves the second seed two generator steps and mixes them into the
// renderer's seed; a final render keeps both, so its frames repeat.
TEST(SceneRenderHybridOptions, UpdatesAdvanceTheSecondSeedOutsideFinalRenders)
{
    uint32_t second = 1337, seed = 5;
    SceneRenderHybrid::advanceSeeds(second, seed, true);
    EXPECT_EQ(second, 1337u);
    EXPECT_EQ(seed, 5u);
    SceneRenderHybrid::advanceSeeds(second, seed, false);
    const uint32_t s1 = 1337u * 214013u + 2531011u, s2 = s1 * 214013u + 2531011u;
    EXPECT_EQ(second, s2);
    EXPECT_EQ(seed, 5u ^ ((s2 >> 16) | (s1 & 0xFFFF0000u)));
}

// The light list: only emitting lights, point-like ones first; a change of a light or
// of the list is reported; for the same lights, a summed luminance above 1.5 times or
// below half the last one is an energy jump, while adding or removing lights is not.
// Which materials the bounces after the first may read from their plain records
// (DeeperBouncesSeeTheMaterialsMaps shows the mapped albedo and the equal pictures).
// The filter's layers: the diffuse bounce and the reflections each in the layer of
// their output channel where the view shows them; the reflections only where a pass
// lights them; a channel off (-1) or sharing the direct one (0) has no layer of its own.
TEST(SceneRenderHybridOptions, FilterLayersFollowTheChannelsAndTheView)
{
    struct Case {
        int32_t channels[3];
        int32_t view;
        bool reflects;
        int32_t layers[3];
    };
    const Case cases[] = {
        {{0, 1, 2}, 0, true, {0, 1, 2}},     // full quality, GI and reflections
        {{0, 1, 2}, 0, false, {0, 1, -1}},   // no reflecting material: no specular layer
        {{0, 1, 0}, 0, true, {0, 1, -1}},    // below full quality specular shares direct
        {{0, -1, 1}, 0, true, {0, -1, 1}},   // GI off: specular takes layer 1
        {{0, -1, -1}, 0, true, {0, -1, -1}}, // both off
        {{0, 1, 2}, 24, true, {0, 1, -1}},   // the diffuse view shows no reflections
        {{0, 1, 2}, 27, true, {0, -1, 2}},   // the specular view no diffuse bounce
        {{0, 1, 2}, 22, true, {0, 1, -1}},   // the direct view keeps the bounce's straight part
        {{0, 1, 2}, 23, true, {0, 1, 2}},    // the indirect view both
        {{0, 1, 2}, 29, true, {0, -1, 2}},   // the specular indirect view
    };
    for (const Case& c : cases) {
        int32_t layers[3] = {7, 7, 7};
        SceneRenderHybrid::filterLayersOf(c.channels, c.view, c.reflects, layers);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(layers[i], c.layers[i]) << "view " << c.view << " reflects " << c.reflects << " channel " << i
                                              << " of (" << c.channels[1] << ", " << c.channels[2] << ")";
    }
}

// The channel triple of the options at the effective quality; for the light of secondary
// rays the reflections' channel closes where the view takes no reflected light at the
// bounce (23 and 29 none at the first hit, 22 and 28 none beyond it, 24 to 26 none at
// all).
TEST(SceneRenderHybridOptions, SecondaryRaysKeepTheReflectionsChannelOnlyWhereTheViewShowsThem)
{
    struct Case {
        int32_t view, quality;
        bool gi, reflections;
        int32_t bounce;
        int32_t primary[3], secondary[3];
    };
    const Case cases[] = {
        {0, 2, true, true, 0, {0, 1, 2}, {0, 1, 2}},
        {0, 2, true, true, 1, {0, 1, 2}, {0, 1, 2}},
        {0, 1, true, true, 0, {0, 1, 0}, {0, 1, 0}},  // below Full Quality specular shares direct
        {0, 2, false, true, 0, {0, -1, 1}, {0, -1, 1}},
        {0, 2, true, false, 1, {0, 1, -1}, {0, 1, -1}},  // reflections off: none anywhere
        {23, 0, true, true, 0, {0, 1, 2}, {0, 1, -1}},   // quality forced to 2
        {23, 0, true, true, 1, {0, 1, 2}, {0, 1, 2}},
        {29, 2, true, true, 0, {0, 1, 2}, {0, 1, -1}},
        {22, 2, true, true, 0, {0, 1, 2}, {0, 1, 2}},
        {22, 2, true, true, 2, {0, 1, 2}, {0, 1, -1}},
        {28, 2, false, true, 1, {0, -1, 1}, {0, -1, -1}},
        {24, 2, true, true, 0, {0, 1, 2}, {0, 1, -1}},
        {26, 2, true, true, 3, {0, 1, 2}, {0, 1, -1}},
        {27, 1, true, true, 1, {0, 1, 0}, {0, 1, 0}},  // 27 keeps the quality and its reflections
    };
    FrameBackingHybrid backing;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "view " << c.view << " quality " << c.quality << " gi " << c.gi
                                          << " reflections " << c.reflections << " bounce " << c.bounce);
        SceneRenderOptions o;
        o.componentViewMode = c.view;
        o.hSQ = c.quality;
        o.hRtGI = c.gi;
        o.hRtR = c.reflections;
        RenderStateHybrid state(o, backing);
        state.bounce = c.bounce;
        const std::array<int32_t, 3> primary = SceneRenderHybrid::computeOutputChannelsIdx(state, false);
        const std::array<int32_t, 3> secondary = SceneRenderHybrid::computeOutputChannelsIdx(state, true);
        EXPECT_EQ(primary, (std::array<int32_t, 3> {c.primary[0], c.primary[1], c.primary[2]}));
        EXPECT_EQ(secondary, (std::array<int32_t, 3> {c.secondary[0], c.secondary[1], c.secondary[2]}));
    }
}

TEST(SceneRenderHybridOptions, PlainRecordsStandInOnlyForPlainMaterials)
{
    struct Case {
        const char* text;
        bool plain;
    };
    const std::string merge = "@Sub SRMerge = SRMerge\n@End\n";
    const std::string grey = "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n";
    const Case cases[] = {
        {"", true},
        {"@Sub SRTexture = SRTextureUv\n@End\n", true},
        {"@Sub SRDiffusion = SRDiffusionLambertian\n@End\n", true},
        {"@Sub SREmission = SREmissiveMap\n@End\n", true},
        {"@Sub SRDiffusion = SRDiffusionMicrofiber\n@End\n", false},
        {"@Sub SRDiffusion = SRDiffusionUnlit\n@End\n", false},
        {"@Sub SREmission = SREmissiveHeat\n@End\n", false},
        {"@Sub SRReflection = SRReflectionGGX\n@End\n", false},
        {"@Sub SRReflectivity = SRReflectivityMetalnessMap\n@End\n", false},
        {"@Sub SRSurface = SRSurfaceNormalMap\n@End\n", false},
        {"@Sub SROcclusion = SROcclusionMap\n@End\n", false},
        {"@Sub SRTransparency = SRTransparencyAlphaTest\n@End\n", false},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString((grey + c.text + merge).c_str())) << c.text;
        EXPECT_EQ(SceneRenderHybrid::shadesAsItsPlainRecord(m.get()), c.plain) << c.text;
    }
    // The vertex colour, a colour the plain record would clamp, no albedo at all.
    for (const char* text : {"@Sub SRAlbedo = SRAlbedoVertex\n@End\n", "@Sub SREmission = SREmissiveMap\n@End\n",
                             "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1.5 0.5 0.5\n@End\n"}) {
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString((std::string(text) + merge).c_str())) << text;
        EXPECT_FALSE(SceneRenderHybrid::shadesAsItsPlainRecord(m.get())) << text;
    }
    EXPECT_TRUE(SceneRenderHybrid::shadesAsItsPlainRecord(testing::topDownLambert(0.5f).get()));
    EXPECT_FALSE(SceneRenderHybrid::shadesAsItsPlainRecord(nullptr));
}

TEST(SceneRenderHybridLights, ChangesAndEnergyJumps)
{
    Light sun, lamp, dark;
    sun.type = Light::Directional;
    lamp.type = Light::Omni;
    dark.brightness = 0.0f;
    SceneRenderHybrid::LightList stored;
    bool jump = false;
    EXPECT_FALSE(SceneRenderHybrid::gatherAndSortLights({}, stored, jump));
    EXPECT_TRUE(SceneRenderHybrid::gatherAndSortLights({&sun, &dark, &lamp}, stored, jump));
    ASSERT_EQ(stored.lights.size(), 2u);
    EXPECT_EQ(stored.lights[0], &lamp);
    EXPECT_FALSE(jump);
    EXPECT_FALSE(SceneRenderHybrid::gatherAndSortLights({&sun, &dark, &lamp}, stored, jump));

    struct Case {
        float scale;  // of the lamp's colour
        bool jump;
    };
    // The lamp and the sun carry 2 each: the total goes from 4 to 2 + 2 x scale.
    for (const Case& c : {Case{2.1f, true}, Case{1.9f, false}, Case{0.0001f, false}, Case{1.0f, false}}) {
        SceneRenderHybrid::LightList list;
        bool flag = false;
        lamp.color[0] = lamp.color[1] = lamp.color[2] = 1.0f;
        SceneRenderHybrid::gatherAndSortLights({&sun, &lamp}, list, flag);
        lamp.color[0] = lamp.color[1] = lamp.color[2] = c.scale;
        EXPECT_EQ(SceneRenderHybrid::gatherAndSortLights({&sun, &lamp}, list, flag), c.scale != 1.0f) << c.scale;
        EXPECT_EQ(flag, c.jump) << c.scale;
    }
    lamp.color[0] = lamp.color[1] = lamp.color[2] = 1.0f;
    // Half the total, and below half.
    SceneRenderHybrid::LightList list;
    bool flag = false;
    SceneRenderHybrid::gatherAndSortLights({&sun, &lamp}, list, flag);
    sun.brightness = lamp.brightness = 0.9f;
    SceneRenderHybrid::gatherAndSortLights({&sun, &lamp}, list, flag);
    EXPECT_TRUE(flag);

    // Adding a light that quadruples the total, then a frame without change: no jump.
    flag = false;
    Light bright;
    bright.type = Light::Omni;
    bright.brightness = 20.0f;
    EXPECT_TRUE(SceneRenderHybrid::gatherAndSortLights({&sun, &lamp, &bright}, list, flag));
    EXPECT_FALSE(SceneRenderHybrid::gatherAndSortLights({&sun, &lamp, &bright}, list, flag));
    EXPECT_FALSE(flag);
    // From three lights to none.
    EXPECT_TRUE(SceneRenderHybrid::gatherAndSortLights({}, list, flag));
    EXPECT_TRUE(list.lights.empty() && list.hashes.empty());
    EXPECT_FALSE(flag);
}

// The viewport sizes the renderer before every frame. That must not restart the
// accumulation (the hybrid makes none of the path tracer's hit-sort lists, and their
// empty capacity is no reason to remake the outputs); restarted at every call, the
// picture never gets past one frame and keeps its noise as dark and bright speckles.
// After 16 frames sized so,
// the count is 16, and next to a converged path-traced picture the unfiltered mean has
// few dark outliers (pixels darker by a third).
TEST_F(SceneRenderHybridTest, SizingBeforeEachFrameKeepsTheAccumulation)
{
    sphereOnPlane();
    const std::vector<double> reference = pathTraced(16);
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
    ASSERT_TRUE(r);
    for (uint32_t f = 0; f < 16; ++f) {
        ASSERT_TRUE(r->resizeBuffers(o));
        r->render(*scene, o, 1.0f);
    }
    EXPECT_EQ(r->getAccumulatedSamples(), 16u);
    const std::vector<double> mean = red(*r);
    writeHybridPicture(mean, "hy_sized_each_frame");
    size_t dark = 0;
    for (size_t i = 0; i < mean.size(); ++i)
        dark += !std::isfinite(mean[i]) || mean[i] < reference[i] * (2.0 / 3.0);
    EXPECT_LE(dark, mean.size() / 200) << "of " << mean.size() << " pixels";
}

// The G-buffer prepass: each sub-mesh drawn by its material's hybrid prepass program
// writes which sub-mesh the pixel sees, its normal and roughness, and its still motion
// with the triangle it was drawn from; the camera rays take their first renderable from
// it. Sphere on plane from above, two frames of a still view, the full view and a 17 x 9
// one that sees the sky past the plane's sides, and a view slid 4 pixels sideways between
// the frames; materials with a merge (which writes the G-buffer), and without one, where
// the path tracer's prepass of the ids alone stands in and the camera rays queue the same
// pixels. Before, the program wrote no sub-mesh and the frame never drew it.
TEST_F(SceneRenderHybridTest, TheGBufferPrepassSaysWhichSubMeshEachPixelSees)
{
    struct Case {
        uint32_t width, height;
        bool skyAtCorner;
        bool merge;
        float shift;  // pixels the view moved along the world's x since the last frame
    };
    for (const Case c : {Case{128, 128, false, true, 0.0f}, Case{17, 9, true, true, 0.0f},
                         Case{17, 9, true, false, 0.0f}, Case{128, 128, false, true, 4.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << (c.merge ? ", merge" : ", no merge")
                                          << ", shift " << c.shift);
        freshScene();
        ASSERT_NO_FATAL_FAILURE(sphereOnPlane(lambert(c.merge), lambert(c.merge)));
        SceneRenderOptions o = options;
        o.hybridFilter.enabled = false;
        o.view.width = c.width;
        o.view.height = c.height;
        o.previousView = o.view;
        SmartReference<SceneRenderer> r = made(o, SceneRenderer::Hybrid);
        ASSERT_TRUE(r);
        r->render(*scene, o, 1.0f);
        if (c.shift != 0.0f) {
            // The top-down view is 8 units wide.
            o.view.transform[12] += c.shift * 8.0f / float(c.width);
            r->update(*scene, o);
        }
        r->render(*scene, o, 1.0f);
        auto& hybrid = static_cast<SceneRenderHybrid&>(*r);
        ASSERT_TRUE(hybrid.rasteredPrimaryHits());
        ASSERT_EQ(hybrid.gBufferDrawn(), c.merge);
        uint32_t cameraRays = 0, groups[3] = {0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(rayQueueAt(*r, SceneRenderHybrid::kCameraQueueWord, cameraRays, groups));
        if (!c.merge) {
            EXPECT_GT(cameraRays, 0u);
            EXPECT_LT(cameraRays, c.width * c.height);
            continue;
        }
        rux::Output& g = hybrid.getGBufferOutput();
        const std::vector<uint16_t> normal = passtest::readBack<uint16_t>(g, c.width, c.height, 4, 0);
        const std::vector<float> hit = passtest::readBack<float>(g, c.width, c.height, 4, 1);
        const std::vector<float> object = passtest::readBack<float>(g, c.width, c.height, 1, 2);
        ASSERT_EQ(object.size(), size_t(c.width) * c.height);
        const auto at = [&](uint32_t x, uint32_t y) { return object[size_t(y) * c.width + x]; };
        const float centre = at(c.width / 2, c.height / 2), corner = at(0, 0);
        // Geometry indices + 1: the plane's and the sphere's are 1 and 2 in some order.
        EXPECT_TRUE(centre == 1.0f || centre == 2.0f) << centre;
        if (c.skyAtCorner) {
            EXPECT_EQ(corner, 0.0f);
        } else {
            EXPECT_TRUE(corner == 1.0f || corner == 2.0f) << corner;
            EXPECT_NE(centre, corner);
        }
        uint32_t seen = 0;
        for (uint32_t i = 0; i < object.size(); ++i) {
            const float id = object[i];
            ASSERT_TRUE(id == 0.0f || id == 1.0f || id == 2.0f) << "pixel " << i << ": " << id;
            if (id == 0.0f)
                continue;
            ++seen;
            // A still view moves nothing; a view sliding sideways moves every surface the
            // same clip-space step (2 / width a pixel); the triangle is a whole number.
            if (c.shift == 0.0f) {
                EXPECT_NEAR(hit[4 * i], 0.0f, 1e-5f) << "pixel " << i;
                EXPECT_NEAR(hit[4 * i + 1], 0.0f, 1e-5f) << "pixel " << i;
            } else {
                EXPECT_NEAR(std::hypot(hit[4 * i], hit[4 * i + 1]), 2.0f * c.shift / float(c.width), 2e-3f)
                    << "pixel " << i;
                EXPECT_NEAR(hit[4 * i], hit[0], 1e-3f) << "pixel " << i;
                EXPECT_NEAR(hit[4 * i + 1], hit[1], 1e-3f) << "pixel " << i;
            }
            EXPECT_EQ(hit[4 * i + 2], std::floor(hit[4 * i + 2])) << "pixel " << i;
            // Pixel centres just past a triangle's edge extrapolate a little.
            EXPECT_GE(hit[4 * i + 3], -0.01f);
            EXPECT_LE(hit[4 * i + 3], 1.01f);
        }
        // The plane from above faces the camera: (0, 0, 1) in view space, encoded as
        // (0.5, 0.5, 1).
        if (!c.skyAtCorner)
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_NEAR(testing::topDownHalf(normal[k]), k == 2 ? 1.0f : 0.5f, 0.05f) << "channel " << k;
        // The camera rays queue exactly the pixels it saw a sub-mesh at.
        EXPECT_EQ(cameraRays, seen);
        if (c.skyAtCorner)
            EXPECT_LT(seen, object.size());
        else
            EXPECT_EQ(seen, object.size());
    }
}

// A glossy metal sphere on the plane under a sun and the sky, unfiltered, reflections
// resampled at Full Quality and, for the glossiest, at half resolution below it: over
// the inner disc (where it mirrors the sky) the mean of 64 frames stays within 5 % of
// the path tracer's at each roughness. A glossy lobe on a curved surface moves with a
// frame's jitter by about its width; while the history was kept only where its sample
// still lit this lobe by half, the choice by the sample read the roughness-0.2 sphere
// 23 % too bright (1.59 against 1.29), the 0.3 one 7 %. Off the sun's highlight the
// disc's pixels stay within an RMSE of the path tracer's that grows with the roughness
// (0.008 and 0.032 at roughness 0.2 at qualities 2 and 1, 0.030 and 0.042 at 0.3, 0.084
// at 0.6). While a history kept its whole count under a lobe that moved, one sample
// stood for up to 20 frames and the frames shared its error (0.365 and 0.160 at 0.2,
// 0.199 and 0.116 at 0.3); while a lobe that moved beyond its width still took a count
// falling off with the distance, the balance weights carried the history's weight on
// from lobe to lobe and left 0.105 and 0.057 at 0.2, 0.128 and 0.079 at 0.3. That error
// is the history's: the neighbours are asked in the first frames alone. In the first frame, at Full Quality, the neighbours add no error beyond a
// quarter of the pixels' own (0.030 and 0.067 with them and without at 0.2 and 0.3; the
// lobes of a sphere's neighbouring pixels lie apart there). While every glossy
// neighbour of a like roughness was taken, the split with their far-off lobes read
// 0.370 and 0.336.
TEST_F(SceneRenderHybridTest, ReusedGlossyReflectionsKeepThePathTracersMean)
{
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    options.hRtR = true;
    options.hSBC = 1;
    options.hybridFilter.enabled = false;
    // The inner disc's mean, and its pixels' RMSE against the path tracer's off the sun's
    // highlight (where the path tracer's picture stays below 3).
    struct Disc {
        double mean = 0.0, error = 0.0;
    };
    const auto inner = [](const std::vector<double>& p, const std::vector<double>* reference) {
        Disc d;
        double squares = 0.0;
        int n = 0, off = 0;
        const double pixel = 8.0 / kHybridViewSize;
        for (uint32_t row = 0; row < kHybridViewSize; ++row)
            for (uint32_t x = 0; x < kHybridViewSize; ++x)
                if (std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel) < 0.7) {
                    const size_t k = size_t(row) * kHybridViewSize + x;
                    d.mean += p[k];
                    ++n;
                    if (reference && (*reference)[k] < 3.0) {
                        squares += (p[k] - (*reference)[k]) * (p[k] - (*reference)[k]);
                        ++off;
                    }
                }
        d.mean = n ? d.mean / n : 0.0;
        d.error = off ? std::sqrt(squares / off) : 0.0;
        return d;
    };
    struct Case {
        float roughness;
        std::vector<int32_t> qualities;
        double error;  // the disc's RMSE off the highlight, at any of the qualities
    };
    for (const Case& c : {Case{0.2f, {2, 1}, 0.05}, Case{0.3f, {2, 1}, 0.065}, Case{0.6f, {2}, 0.12}}) {
        SCOPED_TRACE(::testing::Message() << "roughness " << c.roughness);
        freshScene();
        scene->lights.push_back(&sun);
        SmartReference<Material> metal = testing::topDownRoughMetal(c.roughness);
        ASSERT_TRUE(metal);
        ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
        const std::vector<double> traced = pathTraced(64);
        const double reference = inner(traced, nullptr).mean;
        ASSERT_GT(reference, 0.5);
        for (const int32_t quality : c.qualities) {
            SCOPED_TRACE(::testing::Message() << "quality " << quality);
            SceneRenderOptions o = options;
            o.hSQ = quality;
            const std::vector<std::vector<double>> frames = pictures(o, {1, 64}, SceneRenderer::Hybrid);
            const Disc got = inner(frames[1], &traced);
            EXPECT_NEAR(got.mean, reference, 0.05 * reference) << got.mean << " against " << reference;
            EXPECT_LT(got.error, c.error) << got.error;
            // The first frame has no history, so its error is the neighbours' doing: at
            // Full Quality they take in no noise a lobe of its own would not have.
            if (quality == 2) {
                SceneRenderOptions alone = o;
                alone.hssr = false;
                const double first = inner(frames[0], &traced).error,
                             own = inner(picture(alone, 1, SceneRenderer::Hybrid), &traced).error;
                EXPECT_LE(first, 1.25 * own + 0.01) << first << " against " << own << " without neighbours";
            }
        }
    }
    scene->lights.clear();
}

// A glossy metal sphere's rim (0.8 to 1 from its centre as seen from above) mirrors the
// plane around and beneath the sphere, which the camera never sees; the plane beside the
// sphere (1 to 1.1) is lit by the sky the sphere mirrors. Under the sun and the sky,
// unfiltered, 32 frames: each ring's mean is within 5 % of the path tracer's at Full
// Quality and below it (here within 1 to 3 %). While a reflection ended at the surface
// it met (lit by the lights and the cache, which holds nothing where the camera does
// not look) and the paths saw a metal by its diffuse albedo alone, the rim read 40 to
// 60 % dark and the plane beside it 24 %.
TEST_F(SceneRenderHybridTest, AMetalSpheresRimMirrorsThePlaneAsThePathTracerDoes)
{
    Light sun;
    hybridTiltedSun(sun, 2.0f);
    scene->lights.push_back(&sun);
    SmartReference<Material> metal = testing::topDownRoughMetal(0.2f);
    ASSERT_TRUE(metal);
    ASSERT_NO_FATAL_FAILURE(sphereOnPlane({}, metal));
    options.hRtR = true;
    options.hSBC = 1;
    options.hybridFilter.enabled = false;
    const std::vector<double> reference = ringMeans(pathTraced(64));
    for (const int32_t quality : {2, 1}) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality);
        SceneRenderOptions o = options;
        o.hSQ = quality;
        const std::vector<double> got = ringMeans(picture(o, 32, SceneRenderer::Hybrid));
        for (const size_t ring : {8u, 9u, 10u}) {
            ASSERT_GT(reference[ring], 0.3) << "ring " << ring;
            EXPECT_NEAR(got[ring], reference[ring], 0.05 * reference[ring]) << "ring " << ring;
        }
    }
    scene->lights.clear();
}

}  // namespace
}  // namespace qorv
