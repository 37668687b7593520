// The hybrid renderer's passes after the bounces on the device: the checkerboard's other
// half of the refracted light and which sub-mesh it belongs to, the direct-light
// reservoirs' history, the reflections' features for their filter, the passes each
// view runs.

#include "scene/SceneRenderHybrid.h"

#include "render/DenoiseBackend.h"
#include "render/Light.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "scene/TopDownSceneTestSupport.h"
#include "scene/TopDownTracedGpuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kResolveSize = 128;
constexpr double kResolvePixel = 8.0 / kResolveSize;

class HybridResolveTest : public testing::TopDownTracedGpuTest {
protected:
    void prepare() override
    {
        prepareTopDown("hybrid resolve test sky", kResolveSize);
        options.renderer = 1;
        options.hSQ = 2;
        options.hDBC = 2;
        options.hAcm = 4096;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::resolveType(DenoiseBackend::ASVGF));
    }
    // A clear glass sphere (radius 2) over a grey plane, out of the bounces' set.
    void glassOverPlane()
    {
        add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
        SmartReference<Material> glass = testing::topDownGlass(1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(glass);
        add(testing::topDownSphere(0.0f, 2.0f), "Glass", glass);
        objects[1]->setCastShadows(false);
        ASSERT_NO_FATAL_FAILURE(traceScene());
    }
    SmartReference<SceneRenderer> made(const SceneRenderOptions& o)
    {
        return TopDownTracedGpuTest::made(o, SceneRenderer::Hybrid);
    }
    // The profile groups of one more frame of `r`, indented by depth.
    std::vector<std::string> passesOf(SceneRenderer& r, const SceneRenderOptions& o)
    {
        struct Names : rux::Render::ProfileListener {
            void onPushProfileGroup(const char* name, int depth) override
            {
                names.push_back(std::string(size_t(depth) * 2, ' ') + name);
            }
            void onPopProfileGroup(const char*, int) override {}
            std::vector<std::string> names;
        } names;
        rux::Render::ProfileListener* before = rux::Render::setProfileListener(&names);
        r.render(*scene, o, 1.0f);
        rux::Render::setProfileListener(before);
        return names.names;
    }
    // A texture of the frame's backing, `channels` values a texel, rows as the frame's
    // pixel index counts them (the read-back starts at the bottom row).
    template <class T>
    static std::vector<T> texels(rux::Texture& texture, uint32_t channels)
    {
        rux::Output view;
        rux::OutputDesc d;
        d.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &texture;
        EXPECT_TRUE(view.create(d));
        const std::vector<T> rows = passtest::readBack<T>(view, kResolveSize, kResolveSize, channels);
        std::vector<T> out(rows.size());
        const size_t row = size_t(kResolveSize) * channels;
        for (uint32_t k = 0; k < kResolveSize; ++k)
            std::memcpy(&out[size_t(kResolveSize - 1 - k) * row], &rows[size_t(k) * row], row * sizeof(T));
        return out;
    }
    // A storage buffer's floats.
    static std::vector<float> floats(rux::Buffer& buffer)
    {
        rux::Render::finish();
        std::vector<float> out(buffer.getDesc().size / 4);
        const auto* mapped = static_cast<const float*>(buffer.map(rux::BUFFER_MAP_READ));
        EXPECT_NE(mapped, nullptr);
        if (mapped)
            std::memcpy(out.data(), mapped, out.size() * 4);
        buffer.unmap();
        return out;
    }
    // The sub-mesh each pixel's camera ray met in the last frame (~0u for none).
    static std::vector<uint32_t> firstHits(SceneRenderHybrid& r)
    {
        const std::vector<float> hits = floats(r.getHybridBacking().pathState0[(r.getFrameCounter() - 1) & 1u]);
        std::vector<uint32_t> out(size_t(kResolveSize) * kResolveSize);
        for (size_t p = 0; p < out.size(); ++p)
            std::memcpy(&out[p], &hits[p * 8 + 3], 4);
        return out;
    }
    // A mirror floor (roughness 0.05) under a ceiling over x < 0 (diffuse 0.5, 6 above),
    // lit by `sun` and the sky, seen by a 60 degree camera 3 above it (at x -0.5) with
    // one reflection bounce: into `o`.
    void mirrorUnderCeiling(Light& sun, SceneRenderOptions& o)
    {
        add(testing::topDownPlane(true), "Floor", testing::topDownRoughMetal(0.05f));
        const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};
        add(testing::topDownMesh({-5, 6, -5, 0, 6, -5, 0, 6, 5, -5, 6, 5},
                                 {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0}, quad),
            "Ceiling", testing::topDownLambert(0.5f));
        ASSERT_NO_FATAL_FAILURE(traceScene());
        scene->lights.push_back(&sun);
        o.view.projection = View::kPerspective;
        o.view.fieldOfView = 60.0f;
        o.view.transform[12] = -0.5f;
        o.view.transform[13] = 3.0f;
        o.hRtR = true;
        o.hSBC = 1;
    }
    // The red channel's mean over the left or right half of the picture after 64 still
    // frames of a fresh renderer for `q`.
    double halfMeanAfter64(const SceneRenderOptions& q, SceneRenderer::Type type, bool right)
    {
        SmartReference<SceneRenderer> r = TopDownTracedGpuTest::made(q, type);
        if (!r)
            return 0.0;
        for (uint32_t f = 0; f < 64; ++f)
            r->render(*scene, q, 1.0f);
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, kResolveSize, kResolveSize, 4);
        double sum = 0.0;
        for (size_t k = 0; k < half.size() / 4; ++k)
            if ((k % kResolveSize >= kResolveSize / 2) == right)
                sum += testing::topDownHalf(half[k * 4]);
        return sum / double(half.size() / 8);
    }
    // The path tracer's options for the view of `o`, unfiltered.
    static SceneRenderOptions pathTracing(const SceneRenderOptions& o)
    {
        SceneRenderOptions traced = o;
        traced.renderer = 2;
        traced.raytraceReflectionBounceCount = uint32_t(o.hDBC);
        traced.raytraceAccumFrameCount = 4096;
        traced.denoise.rayTraceDenoiseMode = 0;
        return traced;
    }
    static bool contains(const std::vector<std::string>& names, const std::string& name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

// Below Full Quality the glass traces what lies behind it on the frame's checkerboard
// alone; the resolve fills the other half from the neighbours on the same sub-mesh and
// labels each pixel's refracted light with the sub-mesh it belongs to, the transmission
// write and the copy join it in the channel the filter and composite read (never the
// reflected light). A clear glass sphere (radius 2) over a teal plane at quality 1:
// after one frame every pixel of the glass holds light there (both halves about as
// bright), each labelled with the glass's index + 1, down to the silhouette, and no
// other pixel holds any; after eight frames the glass shows what it shows at Full
// Quality. Full Quality resolves nothing (every pixel traces), only labels and copies
// nothing.
TEST_F(HybridResolveTest, BelowFullQualityTheGlassIsTracedOnTheCheckerboardAndResolved)
{
    SmartReference<Material> plane = testing::topDownLambert(0.5f);
    const float teal[3] = {0.2f, 0.5f, 0.5f};
    ASSERT_TRUE(plane->getSubroutine(2)->setValueColor("Color", teal, 0));
    bool changed = false;
    plane->setSubroutine("Merge", 15, &changed, false);
    plane->build();
    add(testing::topDownPlane(true), "Plane", plane);
    SmartReference<Material> glass = testing::topDownGlass(1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(glass);
    add(testing::topDownSphere(0.0f, 2.0f), "Glass", glass);
    objects[1]->setCastShadows(false);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    o.hRtRfr = true;
    const std::vector<std::string> resolves = {"  Post Indirect Resolve", "    Resolve Refraction Checkerboard",
                                               "    Resolve Refraction Object ID"};
    // The glass's mean colour around three points across it after eight frames, by quality.
    std::vector<double> glassMeans[3];
    for (const int32_t quality : {2, 1}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        SceneRenderOptions q = o;
        q.hSQ = quality;
        SmartReference<SceneRenderer> r = made(q);
        ASSERT_TRUE(r);
        auto& hybrid = static_cast<SceneRenderHybrid&>(*r);
        const std::vector<std::string> passes = passesOf(*r, q);
        const auto at = std::search(passes.begin(), passes.end(), resolves.begin(), resolves.end());
        EXPECT_EQ(at != passes.end(), quality < 2);
        EXPECT_EQ(contains(passes, "  SSS/Refraction copy"), quality < 2);
        if (quality < 2) {
            const std::vector<uint32_t> hits = firstHits(hybrid);
            const std::vector<uint16_t> kept = texels<uint16_t>(hybrid.getHybridBacking().transmission, 4);
            const uint32_t glassIndex = hits[size_t(kResolveSize / 2) * kResolveSize + kResolveSize / 2];
            ASSERT_LT(glassIndex, 2u);
            double sums[2] = {0.0, 0.0};
            int counts[2] = {0, 0}, silhouette = 0, unlit = 0, mislabelled = 0;
            for (uint32_t y = 0; y < kResolveSize; ++y)
                for (uint32_t x = 0; x < kResolveSize; ++x) {
                    const size_t p = size_t(y) * kResolveSize + x;
                    const double label = testing::topDownHalf(kept[p * 4 + 3]);
                    const double light = testing::topDownHalf(kept[p * 4]) + testing::topDownHalf(kept[p * 4 + 1]) +
                                         testing::topDownHalf(kept[p * 4 + 2]);
                    if (hits[p] != glassIndex) {
                        mislabelled += label != 0.0 || light != 0.0;
                        continue;
                    }
                    // The first frame's checkerboard: (x + y + 1) odd went untraced.
                    const int half = int((x + y + 1) & 1u);
                    sums[half] += light;
                    ++counts[half];
                    mislabelled += label != double(glassIndex + 1);
                    unlit += light <= 0.0;
                    bool edge = false;
                    for (const int d : {-1, 1})
                        edge = edge || (x + d < kResolveSize && hits[p + d] != glassIndex) ||
                               (y + d < kResolveSize && hits[p + d * int(kResolveSize)] != glassIndex);
                    silhouette += edge;
                }
            EXPECT_EQ(mislabelled, 0);
            EXPECT_EQ(unlit, 0);
            EXPECT_GT(silhouette, 100);
            ASSERT_GT(counts[0], 1000);
            ASSERT_GT(counts[1], 1000);
            EXPECT_NEAR(sums[1] / counts[1], sums[0] / counts[0], 0.1 * sums[0] / counts[0]);
        }
        for (uint32_t f = 1; f < 8; ++f)
            r->render(*scene, q, 1.0f);
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, kResolveSize, kResolveSize, 4);
        std::vector<float> rgba(half.size());
        for (size_t k = 0; k < half.size(); ++k)
            rgba[k] = k % 4 == 3 ? 1.0f : testing::topDownHalf(half[k]);
        passtest::writeJudgedImage(rgba, kResolveSize, kResolveSize,
                                   quality == 2 ? "hy_glass_full" : "hy_glass_checkerboard");
        for (const double wx : {0.0, 1.2, -1.2})
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                int n = 0;
                for (uint32_t row = 0; row < kResolveSize; ++row)
                    for (uint32_t x = 0; x < kResolveSize; ++x)
                        if (std::fabs(-4.0 + (x + 0.5) * kResolvePixel - wx) <= 0.15 &&
                            std::fabs(-4.0 + (row + 0.5) * kResolvePixel) <= 0.15) {
                            sum += testing::topDownHalf(half[(size_t(row) * kResolveSize + x) * 4 + size_t(c)]);
                            ++n;
                        }
                glassMeans[quality].push_back(sum / std::max(n, 1));
            }
    }
    for (size_t i = 0; i < glassMeans[2].size(); ++i) {
        EXPECT_GT(glassMeans[2][i], 0.02) << i;
        EXPECT_NEAR(glassMeans[1][i], glassMeans[2][i], 0.1 * glassMeans[2][i]) << i;
    }
}

// After each frame's direct-light passes the pixels' reservoirs are copied into the
// history the next frame's temporal pass reads ("FBH ReSTIR DL History", a buffer of its
// own): both records equal, pixel by pixel (the
// sky's empty ones too), and the history is reused (the counts grow past the first
// frame's candidate). A Lambertian sphere on a plane under a sun.
TEST_F(HybridResolveTest, TheDirectReservoirsHistoryIsACopyOfTheFramesOwn)
{
    add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
    add(testing::topDownSphere(), "Sphere", testing::topDownLambert(0.5f));
    ASSERT_NO_FATAL_FAILURE(traceScene());
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);
    SceneRenderOptions o = options;
    o.hybridFilter.enabled = false;
    SmartReference<SceneRenderer> r = made(o);
    ASSERT_TRUE(r);
    auto& hybrid = static_cast<SceneRenderHybrid&>(*r);
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<std::string> passes = passesOf(*r, o);
        EXPECT_TRUE(contains(passes, "  Copy Direct Reservoir"));
        const std::vector<float> records = floats(hybrid.getHybridBacking().missRay);
        const std::vector<float> history = floats(hybrid.getHybridBacking().directHistory);
        ASSERT_EQ(history.size() * 2, records.size());
        size_t differing = 0;
        double counts = 0.0;
        for (size_t p = 0; p < size_t(kResolveSize) * kResolveSize; ++p) {
            differing += std::memcmp(&records[p * 16], &history[p * 8], 8 * sizeof(float)) != 0;
            counts += records[p * 16 + 2];
        }
        EXPECT_EQ(differing, 0u);
        if (frame > 1)
            EXPECT_GT(counts / double(kResolveSize * kResolveSize), 1.5);
    }
    scene->lights.clear();
}

// The reflections' features: a mirror-like metal floor (roughness 0.05) seen from
// straight above (the camera at 5) under a ceiling at 6 over x < 0, facing down, which
// the camera rays never meet: the floor's reflection rays go up and meet the ceiling 6
// away, along the mirrored camera ray (cosine near 1); those of a square of the same
// metal 0.1 above the floor 5.9 away. Over x > 0 the floor's rays leave the scene: they
// read as a reflection of the sky at infinity (1e6), never as no reflection (0), which
// would turn the reflections' history off there. The distance changes across none of
// the three: its differential is near 0 there. The lobe's rare wide rays aside: 95 % of
// the pixels two pixels off every edge agree within 1 %.
TEST_F(HybridResolveTest, TheSpecularFeaturesHoldTheReflectionsHitDistance)
{
    SmartReference<Material> metal = testing::topDownRoughMetal(0.05f);
    ASSERT_TRUE(metal);
    add(testing::topDownPlane(true), "Floor", metal);
    const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};
    add(testing::topDownMesh({-5, 6, -5, 0, 6, -5, 0, 6, 5, -5, 6, 5}, {0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0}, quad),
        "Ceiling", testing::topDownLambert(0.5f));
    add(testing::topDownMesh({-3, 0.1f, 1, -3, 0.1f, 3, -1, 0.1f, 3, -1, 0.1f, 1}, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
                             quad),
        "Square", metal);
    ASSERT_NO_FATAL_FAILURE(traceScene());
    SceneRenderOptions o = options;
    o.hRtR = true;
    o.hSBC = 1;
    SmartReference<SceneRenderer> r = made(o);
    ASSERT_TRUE(r);
    auto& hybrid = static_cast<SceneRenderHybrid&>(*r);
    const std::vector<std::string> passes = passesOf(*r, o);
    EXPECT_TRUE(contains(passes, "  Specular Hit Features"));
    EXPECT_TRUE(contains(passes, "  Specular Hit Differential"));
    const std::vector<float> features = texels<float>(hybrid.getHybridBacking().specularRayDistance, 2);
    const std::vector<uint16_t> slopes = texels<uint16_t>(hybrid.getHybridBacking().specularDifferential, 1);
    struct Region {
        const char* name;
        double distance;
        int pixels = 0, agreeing = 0;
    } regions[3] = {{"floor", 6.0}, {"square", 5.9}, {"open sky", 1e6}};
    const double edge = 2.0 * kResolvePixel;
    const auto inSquare = [](double wx, double wz, double margin) {
        return wx > -3.0 - margin && wx < -1.0 + margin && std::fabs(wz - 2.0) < 1.0 + margin;
    };
    for (uint32_t y = 0; y < kResolveSize; ++y)
        for (uint32_t x = 0; x < kResolveSize; ++x) {
            const size_t p = size_t(y) * kResolveSize + x;
            const double wx = -4.0 + (x + 0.5) * kResolvePixel, wz = -4.0 + (y + 0.5) * kResolvePixel;
            const double slope = testing::topDownHalf(slopes[p]);
            EXPECT_TRUE(slope >= 0.0 && slope <= 1.0) << wx << " " << wz;
            Region* region = inSquare(wx, wz, -edge)                   ? &regions[1]
                             : wx < -edge && !inSquare(wx, wz, edge) ? &regions[0]
                             : wx > edge                             ? &regions[2]
                                                                     : nullptr;
            if (!region)
                continue;
            ++region->pixels;
            region->agreeing += std::fabs(features[p * 2] - region->distance) < 0.01 * region->distance &&
                              features[p * 2 + 1] > 0.99 && slope < 0.01;
        }
    for (const Region& region : regions) {
        SCOPED_TRACE(region.name);
        EXPECT_GT(region.pixels, 500);
        EXPECT_GE(region.agreeing, 0.95 * region.pixels);
    }
}

// Each view runs its own passes after the bounces: the lighting views of the light off
// other surfaces (23, 26, 29) clear the first hits' reflected light record before the
// bounces write it (the light samples leave their candidates there); the spatial-hash
// view (30) draws what the cache holds by its own pass, inside the lighting, and no
// composite; the other views neither clear nor show the cache.
TEST_F(HybridResolveTest, EachViewRunsItsOwnPassesAfterTheBounces)
{
    add(testing::topDownPlane(true), "Plane", testing::topDownLambert(0.5f));
    add(testing::topDownSphere(), "Sphere", testing::topDownRoughMetal(0.3f));
    ASSERT_NO_FATAL_FAILURE(traceScene());
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);
    struct Case {
        int32_t view;
        bool clears, cache;
    };
    for (const Case c : {Case{0, false, false}, Case{22, false, false}, Case{23, true, false}, Case{24, false, false},
                         Case{26, true, false}, Case{27, false, false}, Case{29, true, false},
                         Case{30, false, true}}) {
        SCOPED_TRACE(c.view);
        SceneRenderOptions o = options;
        o.componentViewMode = c.view;
        o.hybridFilter.enabled = false;
        o.hRtR = true;
        SmartReference<SceneRenderer> r = made(o);
        ASSERT_TRUE(r);
        const std::vector<std::string> passes = passesOf(*r, o);
        EXPECT_EQ(contains(passes, "  Radiance clear"), c.clears);
        EXPECT_EQ(contains(passes, "  SpatialHashDebug"), c.cache);
        EXPECT_EQ(contains(passes, "    Spatial Hash Debug "), c.cache);
        EXPECT_EQ(contains(passes, "Composite Hybrid"), !c.cache);
    }
    scene->lights.clear();
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The reflections' history under a moving perspective camera: a mirror-like metal floor
// (roughness 0.05) under a sun, a ceiling over x < 0 and open sky beyond, seen straight
// down from 3 above through a 60-degree lens. After eight still frames the camera slides
// 0.05 along x a frame for six: the last picture keeps the brightness (within 10 %) of
// fourteen still frames of the final view and stays within an RMSE of 0.15 of them
// (0.10 here). A reflection's history taken as if it held this lobe's samples (it was
// drawn for the lobe of another view, which a near-mirror's barely shares) counts
// samples that light nothing: the reflections then go dark as soon as the camera moves
// (a mean of 0.23 against 0.49, RMSE 0.36).
TEST_F(HybridResolveTest, TheReflectionsKeepTheirLightUnderASlidingPerspectiveCamera)
{
    Light sun = testing::topDownSun();
    SceneRenderOptions o = options;
    ASSERT_NO_FATAL_FAILURE(mirrorUnderCeiling(sun, o));
    const auto red = [](SceneRenderer& r) {
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(r.getBacking()->mainOutput, kResolveSize, kResolveSize, 4);
        std::vector<double> out(size_t(kResolveSize) * kResolveSize);
        for (size_t k = 0; k < out.size(); ++k)
            out[k] = testing::topDownHalf(half[k * 4]);
        return out;
    };
    SmartReference<SceneRenderer> moving = made(o);
    ASSERT_TRUE(moving);
    for (uint32_t f = 0; f < 14; ++f) {
        if (f >= 8) {
            o.view.transform[12] += 0.05f;
            moving->update(*scene, o);
        }
        moving->render(*scene, o, 1.0f);
    }
    const std::vector<double> moved = red(*moving);
    SmartReference<SceneRenderer> still = made(o);
    ASSERT_TRUE(still);
    for (uint32_t f = 0; f < 14; ++f)
        still->render(*scene, o, 1.0f);
    const std::vector<double> reference = red(*still);
    double squares = 0.0, movedSum = 0.0, referenceSum = 0.0;
    for (size_t k = 0; k < moved.size(); ++k) {
        squares += (moved[k] - reference[k]) * (moved[k] - reference[k]);
        movedSum += moved[k];
        referenceSum += reference[k];
    }
    const double rmse = std::sqrt(squares / double(moved.size()));
    EXPECT_NEAR(movedSum, referenceSum, 0.1 * referenceSum);
    EXPECT_LE(rmse, 0.15) << rmse;
    scene->lights.clear();
}

// A near-mirror (roughness 0.05) reflects the open sky as the path tracer does, at every
// quality: the same floor, ceiling, sun and camera as above, sixty-four still frames
// unfiltered; over the half of the picture where the floor mirrors the sky (x > 0 of the
// view) the mean stays within 5 % of the path tracer's (2.9 % below it here, at each
// quality). Its lobe is narrower than the jitter moves it from one frame to the next, so
// no sample of another frame or pixel lights it; while the reservoirs merged those all
// the same (by their counts, dropping only those that lost half their target), the
// reflection read a quarter above the path tracer at Full Quality (1.18 against 0.94)
// and 9 % above it below.
TEST_F(HybridResolveTest, ANearMirrorReflectsTheOpenSkyAsThePathTracerDoes)
{
    Light sun = testing::topDownSun();
    SceneRenderOptions o = options;
    ASSERT_NO_FATAL_FAILURE(mirrorUnderCeiling(sun, o));
    o.hybridFilter.enabled = false;
    const double reference = halfMeanAfter64(pathTracing(o), SceneRenderer::RT, true);
    ASSERT_GT(reference, 0.5);
    for (const int32_t quality : {2, 1, 0}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        SceneRenderOptions q = o;
        q.hSQ = quality;
        const double got = halfMeanAfter64(q, SceneRenderer::Hybrid, true);
        EXPECT_NEAR(got, reference, 0.05 * reference) << got << " against " << reference;
    }
    scene->lights.clear();
}

// The ceiling the mirror shows (the floor's left half of the picture) is lit only by the
// light coming back off the mirror floor: a reflection ray's surface goes on bouncing as
// a diffuse path's hit does, for as many bounces as the path tracer takes for the same
// limits. The ceiling's light comes from the sky the floor mirrors back up at it, a
// bounce beyond the ceiling's own, so the bounce count shows. Sixty-four still frames
// unfiltered at Full Quality, by diffuse bounces and cache weight: without the cache the
// ceiling half reads the path tracer's mean (0.438 at two bounces, 0.547 at three, to
// four digits here); the cache adds at the path's end what it holds beyond the bounces
// (0.445 at two). While the reflected path took the refraction limit in (five bounces
// with the glass's default, though nothing here refracts), it read the mirrored sky of
// every bounce (0.563 whatever the limits, +29 % at two). While a reflection ended at
// the surface it met, lit by the lights and the cache (which holds nothing for a ceiling
// the camera never sees), it read 62 % dark (0.167 against 0.438).
TEST_F(HybridResolveTest, TheMirrorShowsTheCeilingLitByTheLightOffTheFloor)
{
    Light sun = testing::topDownSun();
    SceneRenderOptions o = options;
    ASSERT_NO_FATAL_FAILURE(mirrorUnderCeiling(sun, o));
    o.hybridFilter.enabled = false;
    struct Case {
        int32_t diffuseBounces;
        float cache;
        double tolerance;
    };
    double reference[4] = {};
    for (const Case c : {Case{2, 0.0f, 0.01}, Case{2, 0.5f, 0.03}, Case{3, 0.0f, 0.01}}) {
        SCOPED_TRACE(::testing::Message() << c.diffuseBounces << " bounces, cache " << c.cache);
        SceneRenderOptions q = o;
        q.hDBC = c.diffuseBounces;
        q.hrcr = c.cache;
        double& traced = reference[c.diffuseBounces];
        if (traced == 0.0)
            traced = halfMeanAfter64(pathTracing(q), SceneRenderer::RT, false);
        ASSERT_GT(traced, 0.2);
        const double got = halfMeanAfter64(q, SceneRenderer::Hybrid, false);
        EXPECT_NEAR(got, traced, c.tolerance * traced) << got << " against " << traced;
    }
    scene->lights.clear();
}

// The refracted light stays in channels of its own, never the reflected light (the
// composite adds it, and the filter takes it into the direct layer); every mode labels
// it before the gradient's samples and the filter. Below Full Quality the transmission
// write and the copy join the two after the gradient's samples and before the direct
// layer's filter; at Full Quality neither runs. The glass sphere over a plane, at
// quality 1 and Full Quality.
TEST_F(HybridResolveTest, TheRefractedLightIsLabelledThenJoinedWithTheTransmissionBeforeTheFilter)
{
    ASSERT_NO_FATAL_FAILURE(glassOverPlane());
    const std::vector<std::string> keys = {"Lighting Hybrid",
                                           "    Resolve Refraction Object ID",
                                           "  Write Transmission Reservoir",
                                           "  Create + Filter Gradient Samples",
                                           "  SSS/Refraction copy",
                                           "  Direct ASVGF",
                                           "Composite Hybrid"};
    struct Case {
        int32_t quality;
        bool filter;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {1, true,
         {"Lighting Hybrid", "    Resolve Refraction Object ID", "  Create + Filter Gradient Samples",
          "  Write Transmission Reservoir", "  SSS/Refraction copy", "  Direct ASVGF", "Composite Hybrid"}},
        {1, false,
         {"Lighting Hybrid", "    Resolve Refraction Object ID", "  Write Transmission Reservoir",
          "  SSS/Refraction copy", "Composite Hybrid"}},
        {2, true,
         {"Lighting Hybrid", "    Resolve Refraction Object ID", "  Create + Filter Gradient Samples", "  Direct ASVGF",
          "Composite Hybrid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "quality " << c.quality << (c.filter ? ", filtered" : ""));
        SceneRenderOptions o = options;
        o.hRtRfr = true;
        o.hSQ = c.quality;
        o.hybridFilter.enabled = c.filter;
        SmartReference<SceneRenderer> r = made(o);
        ASSERT_TRUE(r);
        std::vector<std::string> got;
        for (const std::string& n : passesOf(*r, o))
            if (std::find(keys.begin(), keys.end(), n) != keys.end())
                got.push_back(n);
        EXPECT_EQ(got, c.want);
    }
}

// The glass's refracted light is filtered in the direct layer, on the glass alone: the
// reflected light record of a glass pixel holds only what its face reflects of the
// lights (the refracted light is the kept channel's), the filtered glass is smooth
// (neighbour differences about a quarter of the unfiltered ones), its mean that of the
// unfiltered frames', and
// the plane around it keeps its own light (the glass's does not bleed onto it). Full
// Quality, 8 frames.
TEST_F(HybridResolveTest, TheGlassesRefractedLightIsFilteredOnTheGlassAlone)
{
    ASSERT_NO_FATAL_FAILURE(glassOverPlane());
    SceneRenderOptions o = options;
    o.hRtRfr = true;
    o.hSQ = 2;
    struct Frame {
        std::vector<float> rgb;
        std::vector<uint32_t> hits;
        double keptAtGlass = 0.0, reflectedAtGlass = 0.0;
    };
    const auto run = [&](bool filter, Frame& f) {
        SceneRenderOptions q = o;
        q.hybridFilter.enabled = filter;
        SmartReference<SceneRenderer> r = made(q);
        ASSERT_TRUE(r);
        for (uint32_t k = 1; k < 8; ++k)
            r->render(*scene, q, 1.0f);
        auto& hybrid = static_cast<SceneRenderHybrid&>(*r);
        f.hits = firstHits(hybrid);
        const std::vector<uint16_t> kept = texels<uint16_t>(hybrid.getHybridBacking().refractionTemp, 4);
        const std::vector<float> records = floats(hybrid.getHybridBacking().sssProbeRays);
        const uint32_t glass = f.hits[size_t(kResolveSize / 2) * kResolveSize + kResolveSize / 2];
        size_t n = 0;
        for (size_t p = 0; p < f.hits.size(); ++p)
            if (f.hits[p] == glass) {
                for (int c = 0; c < 3; ++c) {
                    f.keptAtGlass += testing::topDownHalf(kept[p * 4 + size_t(c)]);
                    f.reflectedAtGlass += records[(4 * p + 2) * 4 + size_t(c)];
                }
                ++n;
            }
        f.keptAtGlass /= double(std::max<size_t>(n, 1));
        f.reflectedAtGlass /= double(std::max<size_t>(n, 1));
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, kResolveSize, kResolveSize, 4);
        // The read-back starts at the bottom row: flipped to the hits' order.
        f.rgb.assign(size_t(kResolveSize) * kResolveSize * 3, 0.0f);
        for (uint32_t y = 0; y < kResolveSize; ++y)
            for (uint32_t x = 0; x < kResolveSize; ++x)
                for (int c = 0; c < 3; ++c)
                    f.rgb[(size_t(kResolveSize - 1 - y) * kResolveSize + x) * 3 + size_t(c)] =
                        testing::topDownHalf(half[(size_t(y) * kResolveSize + x) * 4 + size_t(c)]);
    };
    Frame filtered, noisy;
    ASSERT_NO_FATAL_FAILURE(run(true, filtered));
    ASSERT_NO_FATAL_FAILURE(run(false, noisy));
    const uint32_t glass = filtered.hits[size_t(kResolveSize / 2) * kResolveSize + kResolveSize / 2];
    ASSERT_LT(glass, 2u);
    // Over pixels whose four neighbours show the same surface (`which`): the mean and the
    // RMS of the differences to the right and below.
    const auto measure = [&](const Frame& f, bool onGlass, double& mean, double& rms) {
        double sum = 0.0, squares = 0.0;
        size_t n = 0, pairs = 0;
        for (uint32_t y = 2; y + 2 < kResolveSize; ++y)
            for (uint32_t x = 2; x + 2 < kResolveSize; ++x) {
                const size_t p = size_t(y) * kResolveSize + x;
                bool inside = true;
                for (const size_t q : {p - 1, p + 1, p - kResolveSize, p + kResolveSize})
                    inside = inside && (f.hits[q] == glass) == onGlass && f.hits[q] == f.hits[p];
                if (!inside)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const double v = f.rgb[p * 3 + size_t(c)];
                    sum += v;
                    for (const size_t q : {p + 1, p + kResolveSize}) {
                        const double d = v - f.rgb[q * 3 + size_t(c)];
                        squares += d * d;
                        ++pairs;
                    }
                }
                n += 3;
            }
        mean = sum / double(std::max<size_t>(n, 1));
        rms = std::sqrt(squares / double(std::max<size_t>(pairs, 1)));
    };
    double glassMean = 0.0, glassRms = 0.0, noisyMean = 0.0, noisyRms = 0.0;
    measure(filtered, true, glassMean, glassRms);
    measure(noisy, true, noisyMean, noisyRms);
    EXPECT_GT(filtered.keptAtGlass, 0.05);
    EXPECT_LT(filtered.reflectedAtGlass, 0.25 * filtered.keptAtGlass);
    // Filtered about 0.0084 here (the sphere's turning normals bound the wavelet's reach).
    EXPECT_LT(glassRms, 0.012) << "unfiltered " << noisyRms;
    EXPECT_GT(noisyRms, 0.015);
    EXPECT_NEAR(glassMean, noisyMean, 0.05 * noisyMean);
    double planeMean = 0.0, planeRms = 0.0, noisyPlaneMean = 0.0, noisyPlaneRms = 0.0;
    measure(filtered, false, planeMean, planeRms);
    measure(noisy, false, noisyPlaneMean, noisyPlaneRms);
    EXPECT_NEAR(planeMean, noisyPlaneMean, 0.05 * noisyPlaneMean);
}

// Below Full Quality the glass converges to what it shows at Full Quality, filtered or
// not: half its pixels trace a frame and the resolve fills the others, so its light
// must neither fall short (a half left dark) nor come twice (the kept light counted in
// the reflected light as well as in its own channel). The glass sphere over a plane,
// 32 frames at quality 1 and 2: the means of four rings across the sphere (out to 0.95
// of its radius) and of the plane around it agree within 4 %.
TEST_F(HybridResolveTest, CheckerboardedGlassConvergesToFullQualitysGlass)
{
    ASSERT_NO_FATAL_FAILURE(glassOverPlane());
    constexpr double kRings[] = {0.0, 0.6, 1.1, 1.5, 1.9};
    constexpr size_t kRingCount = sizeof(kRings) / sizeof(kRings[0]) - 1;
    // Ring means, then the plane's (2.2 to 3.8 from the centre).
    const auto means = [&](int32_t quality, bool filter) {
        std::vector<double> out(kRingCount + 1, 0.0);
        SceneRenderOptions q = options;
        q.hRtRfr = true;
        q.hSQ = quality;
        q.hybridFilter.enabled = filter;
        SmartReference<SceneRenderer> r = made(q);
        EXPECT_TRUE(r);
        if (!r)
            return out;
        for (uint32_t f = 1; f < 32; ++f)
            r->render(*scene, q, 1.0f);
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(r->getBacking()->mainOutput, kResolveSize, kResolveSize, 4);
        std::vector<size_t> counts(out.size(), 0);
        for (uint32_t y = 0; y < kResolveSize; ++y)
            for (uint32_t x = 0; x < kResolveSize; ++x) {
                const double d = std::hypot(-4.0 + (x + 0.5) * kResolvePixel, -4.0 + (y + 0.5) * kResolvePixel);
                size_t ring = out.size();
                for (size_t k = 0; k < kRingCount; ++k)
                    if (d >= kRings[k] && d < kRings[k + 1])
                        ring = k;
                if (d >= 2.2 && d < 3.8)
                    ring = kRingCount;
                if (ring == out.size())
                    continue;
                for (int c = 0; c < 3; ++c)
                    out[ring] += testing::topDownHalf(half[(size_t(y) * kResolveSize + x) * 4 + size_t(c)]);
                ++counts[ring];
            }
        for (size_t k = 0; k < out.size(); ++k)
            out[k] /= double(std::max<size_t>(counts[k], 1));
        return out;
    };
    for (const bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "filtered" : "unfiltered");
        const std::vector<double> full = means(2, filter);
        const std::vector<double> checkerboard = means(1, filter);
        for (size_t k = 0; k < full.size(); ++k) {
            EXPECT_GT(full[k], 0.05) << k;
            EXPECT_NEAR(checkerboard[k], full[k], 0.04 * full[k]) << (k < kRingCount ? "ring " : "plane ") << k;
        }
    }
}

// Below Full Quality the refraction rays keep the share of their light that the glass's
// face reflects and, as the pixel's transmission sample, the share bent through it; the
// transmission write turns the samples into light for the traced pixels and, from their
// neighbours', for the skipped ones, and the copy adds the reflected share. The glass
// sphere over a plane, one frame at quality 1: at the glass the joined channel holds the
// kept light plus the bent light, which is most of it (clear glass lets most through),
// about as bright on both halves of the checkerboard; the kept texture alone is that much
// darker.
TEST_F(HybridResolveTest, TheTransmissionWriteGivesBothHalvesOfTheGlassItsBentLight)
{
    ASSERT_NO_FATAL_FAILURE(glassOverPlane());
    SceneRenderOptions q = options;
    q.hRtRfr = true;
    q.hSQ = 1;
    q.hybridFilter.enabled = false;
    SmartReference<SceneRenderer> r = made(q);
    ASSERT_TRUE(r);
    r->render(*scene, q, 1.0f);
    auto& hybrid = static_cast<SceneRenderHybrid&>(*r);
    const std::vector<uint32_t> hits = firstHits(hybrid);
    const std::vector<uint16_t> kept = texels<uint16_t>(hybrid.getHybridBacking().refractionTemp, 4);
    const std::vector<uint16_t> joined = texels<uint16_t>(hybrid.getHybridBacking().transmission, 4);
    const uint32_t glass = hits[size_t(kResolveSize / 2) * kResolveSize + kResolveSize / 2];
    ASSERT_LT(glass, 2u);
    // Per half of the checkerboard: the joined light and the kept light summed.
    double sums[2][2] = {}, counts[2] = {};
    size_t short_ = 0;
    for (uint32_t y = 0; y < kResolveSize; ++y)
        for (uint32_t x = 0; x < kResolveSize; ++x) {
            const size_t p = size_t(y) * kResolveSize + x;
            if (hits[p] != glass)
                continue;
            const int half = int((x + y + 1) & 1u);
            double a = 0.0, b = 0.0;
            for (size_t c = 0; c < 3; ++c) {
                a += testing::topDownHalf(joined[p * 4 + c]);
                b += testing::topDownHalf(kept[p * 4 + c]);
            }
            sums[half][0] += a;
            sums[half][1] += b;
            ++counts[half];
            short_ += a + 1e-3 < b;
        }
    ASSERT_GT(counts[0], 1000.0);
    ASSERT_GT(counts[1], 1000.0);
    EXPECT_EQ(short_, 0u) << "the joined light holds the kept light";
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half ? "skipped half" : "traced half");
        const double bent = (sums[half][0] - sums[half][1]) / counts[half];
        EXPECT_GT(bent, 0.5 * sums[half][0] / counts[half]) << "kept " << sums[half][1] / counts[half];
    }
    EXPECT_NEAR(sums[1][0] / counts[1], sums[0][0] / counts[0], 0.1 * sums[0][0] / counts[0]);
}

// Where first hits let light through, the lighting views of the light off other
// surfaces (23, 26, 29) clear the refracted light's channel as well as the reflected
// light record: two clears, one without traced refraction, none in the full view.
TEST_F(HybridResolveTest, TheLightingViewsOfOtherSurfacesClearTheRefractedLightsChannel)
{
    ASSERT_NO_FATAL_FAILURE(glassOverPlane());
    struct Case {
        int32_t view;
        bool traced;
        int32_t quality;
        size_t clears;
    };
    for (const Case c : {Case{23, true, 1, 2}, Case{26, true, 2, 2}, Case{29, true, 1, 2}, Case{23, false, 1, 1},
                         Case{0, true, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "view " << c.view << (c.traced ? ", traced" : "") << ", quality "
                                          << c.quality);
        SceneRenderOptions o = options;
        o.componentViewMode = c.view;
        o.hybridFilter.enabled = false;
        o.hRtR = true;
        o.hRtRfr = c.traced;
        o.hSQ = c.quality;
        SmartReference<SceneRenderer> r = made(o);
        ASSERT_TRUE(r);
        const std::vector<std::string> passes = passesOf(*r, o);
        EXPECT_EQ(size_t(std::count(passes.begin(), passes.end(), "  Radiance clear")), c.clears);
    }
}

}  // namespace

TEST_F(HybridResolveTest, TheFiltersGuidesMarkTheHitsThatLetLightThroughWhereRefractionIsTraced)
{
    // The previous frame's surface must tell the reprojection whether it let light
    // through: a glass whose material turns opaque under the same sub-mesh index would
    // otherwise carry its view behind it into the opaque face's history.
    ASSERT_NO_FATAL_FAILURE(glassOverPlane());
    constexpr uint32_t kRefracts = 0x800000u;
    for (const bool traced : {true, false}) {
        SCOPED_TRACE(traced ? "refraction traced" : "refraction not traced");
        SceneRenderOptions q = options;
        q.hRtRfr = traced;
        q.hSQ = 2;
        q.hybridFilter.enabled = true;
        SmartReference<SceneRenderer> r = made(q);
        ASSERT_TRUE(r);
        for (uint32_t k = 0; k < 2; ++k)
            r->render(*scene, q, 1.0f);
        auto& hybrid = static_cast<SceneRenderHybrid&>(*r);
        const std::vector<uint32_t> hits = firstHits(hybrid);
        const std::vector<float> guide =
            texels<float>(hybrid.getHybridBacking().prepassGeometry[(hybrid.getFrameCounter() - 1) & 1u], 2);
        const uint32_t glass = hits[size_t(kResolveSize / 2) * kResolveSize + kResolveSize / 2];
        ASSERT_LT(glass, 2u);
        size_t glassPixels = 0, planePixels = 0, wrong = 0;
        for (size_t p = 0; p < hits.size(); ++p) {
            if (hits[p] > 1u)
                continue;
            const uint32_t key = uint32_t(guide[p * 2 + 1]);
            const bool marked = (key & kRefracts) != 0u;
            const bool isGlass = hits[p] == glass;
            (isGlass ? glassPixels : planePixels) += 1;
            if ((key & (kRefracts - 1u)) != hits[p] || marked != (isGlass && traced))
                ++wrong;
        }
        // Without traced refraction the camera rays see the plane through the glass.
        EXPECT_GT(traced ? std::min(glassPixels, planePixels) : glassPixels + planePixels, 20u);
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace qorv
