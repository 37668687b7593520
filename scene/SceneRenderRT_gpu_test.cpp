// The path tracer on the device, seen straight down through an orthographic camera
// (x, z in [-4, 4], 128 x 128) under a uniform sky of radiance 1, without lights unless
// a test adds one:
// - a lone Lambertian sphere of albedo 0.5 is convex, so every bounce leaves for the
//   sky: each path gives exactly 0.5 (the furnace);
// - the same sphere on a plane darkens the plane by what the sphere hides of the sky:
//   between 0.5 (1 - F) and 0.5 (1 - F) + 0.5 F (the sphere at most as bright as the
//   sky) with F = 1 / (d^2 + 1)^1.5 the sphere's cosine-weighted share of the plane's
//   sky at distance d from the contact point;
// - and: per-sub-mesh albedo, the sky's mode, a distant light with its shadow, the
//   denoised target, the bake entry, restarts and repeatability; without a device, the
//   settings that restart the accumulation, the light order and the samples a frame.

#include "scene/SceneRenderRT.h"

#include "material/subroutines/SRDiffusion.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflectivity.h"
#include "render/DenoiseBackendASVGF.h"
#include "scene/ShadowCatcherSceneObject.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/DenoiseBackendCPU.h"
#include "render/FrameBacking.h"
#include "render/Light.h"
#include "render/OneThreadRerunTestSupport.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "render/TransparencyAtlas.h"
#include "render/rtao/TraceMaterialTraits.h"
#include "render/rtao/TransparencyAtlasMaterials.h"
#include "render/VPDrawParams.h"
#include "render/VPGuides.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/BackdropSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TopDownSceneTestSupport.h"
#include "scene/TopDownTracedGpuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kPathViewSize = 128;

class SceneRenderRTTest : public testing::TopDownTracedGpuTest {
protected:
    void prepare() override
    {
        prepareTopDown("path tracer test sky", kPathViewSize);
        options.renderer = 2;
        options.raytraceReflectionBounceCount = 16;
        options.raytraceAccumFrameCount = 4096;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::CPU);
    }
    void TearDown() override
    {
        renderer = nullptr;
        testing::TopDownTracedGpuTest::TearDown();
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
    // The same albedo with the merge the material programs are made from (an editor's
    // material always has one): the traced passes shade its hits. Built once its slots
    // are set.
    SmartReference<Material> programmed(float albedo)
    {
        SmartReference<Material> material = lambert(albedo);
        bool changed = false;
        material->setSubroutine("Merge", 15, &changed, false);
        EXPECT_TRUE(material->getSubroutine(15));
        return material;
    }
    void addMesh(const SmartReference<Mesh>& mesh, const char* name, const SmartReference<Material>& material)
    {
        objects.push_back(testing::addTopDownObject(*scene, mesh, name, material));
    }
    void finishScene()
    {
        scene->update();
        ASSERT_TRUE(scene->updateRayTracing(false, false));
        ASSERT_NE(scene->getTraceableScene(), nullptr);
    }
    // The main colour's red channel after `samples` samples drawn `perFrame` a frame;
    // the renderer shows the running mean.
    std::vector<double> accumulatedPicture(uint32_t samples, float perFrame = 1.0f)
    {
        const std::vector<double> rgb = accumulatedColour(samples, perFrame);
        std::vector<double> red(rgb.size() / 3);
        for (size_t k = 0; k < red.size(); ++k)
            red[k] = rgb[k * 3];
        return red;
    }
    // The same, all three channels (rgb a pixel).
    std::vector<double> accumulatedColour(uint32_t samples, float perFrame = 1.0f)
    {
        if (!renderer) {
            renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
            renderer->update(*scene, options);
            EXPECT_TRUE(renderer->resizeBuffers(options));
        }
        const uint64_t start = renderer->getAccumulatedSamples();
        while (renderer->getAccumulatedSamples() - start < samples)
            renderer->render(*scene, options, perFrame);
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, kPathViewSize, kPathViewSize, 4);
        std::vector<double> rgb(size_t(kPathViewSize) * kPathViewSize * 3);
        for (size_t k = 0; k < rgb.size() / 3; ++k)
            for (size_t c = 0; c < 3; ++c)
                rgb[k * 3 + c] = pathHalf(half[k * 4 + c]);
        return rgb;
    }
    static float pathHalf(uint16_t h)
    {
        const int exponent = (h >> 10) & 31, mantissa = h & 1023;
        const float sign = (h & 0x8000) ? -1.0f : 1.0f;
        if (exponent == 31)
            return mantissa ? NAN : sign * INFINITY;
        if (exponent == 0)
            return sign * std::ldexp(float(mantissa), -24);
        return sign * std::ldexp(float(mantissa | 1024), exponent - 25);
    }
    static void writePathPicture(const std::vector<double>& grey, const char* name)
    {
        std::vector<float> rgba(grey.size() * 4, 1.0f);
        for (size_t i = 0; i < grey.size(); ++i)
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = float(grey[i]);
        passtest::writeJudgedImage(rgba, kPathViewSize, kPathViewSize, name);
    }
    // Mean over the pixels whose world x, z lie within `r` (a square) of (x, z).
    static double spotMean(const std::vector<double>& p, double wx, double wz, double r)
    {
        double sum = 0.0;
        int n = 0;
        const double pixel = 8.0 / kPathViewSize;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x) {
                const double px = -4.0 + (x + 0.5) * pixel, pz = -4.0 + (row + 0.5) * pixel;
                if (std::fabs(px - wx) <= r && std::fabs(pz - wz) <= r) {
                    sum += p[size_t(row) * kPathViewSize + x];
                    ++n;
                }
            }
        return n ? sum / n : -1.0;
    }
    // World x, z of a pixel (the picture is symmetric: read-back order does not matter).
    static double pixelDistance(uint32_t row, uint32_t x)
    {
        const double pixel = 8.0 / kPathViewSize;
        return std::hypot(-4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
    }

    SmartReference<SceneRenderer> renderer;
};

// Counts what the renderer asks of a scene guide.
class SceneRenderRTGuide : public VPGuide {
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

// The profile groups opened, indented by their level.
class SceneRenderRTGroups : public rux::Render::ProfileListener {
public:
    void onPushProfileGroup(const char* name, int depth) override
    {
        names.push_back(std::string(size_t(depth) * 2, ' ') + name);
    }
    void onPopProfileGroup(const char*, int) override {}
    // Whether a group of this name opened at any level.
    bool opened(const std::string& name) const
    {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n.size() >= name.size() && n.compare(n.size() - name.size(), name.size(), name) == 0 &&
                   n.find_first_not_of(' ') == n.size() - name.size();
        });
    }
    std::vector<std::string> names;
};

// Every path off a convex Lambertian body of albedo 0.5 under a sky of 1 carries
// exactly 0.5, so a few samples bound the mean as tightly as many: 8 are drawn.
TEST_F(SceneRenderRTTest, FurnaceSphereShowsHalfTheSky)
{
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    // The factory makes this renderer for "Full Quality" with ray tracing.
    SmartReference<SceneRenderer> made = SceneRenderer::create(SceneRenderer::choose(options), desc);
    EXPECT_NE(dynamic_cast<SceneRenderRT*>(made.get()), nullptr);
    made = nullptr;

    const std::vector<double> picture = accumulatedPicture(8);
    writePathPicture(picture, "pt_furnace");
    double sum = 0.0, background = 0.0;
    int inside = 0, outside = 0;
    for (uint32_t row = 0; row < kPathViewSize; ++row)
        for (uint32_t x = 0; x < kPathViewSize; ++x) {
            const double d = pixelDistance(row, x), v = picture[size_t(row) * kPathViewSize + x];
            if (d < 0.7) {
                sum += v;
                ++inside;
            } else if (d > 1.2) {
                background += v;
                ++outside;
            }
        }
    ASSERT_GT(inside, 300);
    EXPECT_NEAR(sum / inside, 0.5, 0.005);
    // Camera rays that miss see the sky itself.
    EXPECT_NEAR(background / outside, 1.0, 0.005);
    EXPECT_EQ(renderer->getAccumulatedSamples(), 8u);
}

// Each traced sub-mesh shades with its own material's albedo: a sphere of 0.8 on a
// plane of 0.2 shows 0.8 at its top (open sky) and about 0.2 on the far plane.
TEST_F(SceneRenderRTTest, EachSubMeshShadesWithItsOwnAlbedo)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.2f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.8f));
    finishScene();
    options.raytraceReflectionBounceCount = 4;
    const std::vector<double> picture = accumulatedPicture(16, 4.0f);
    double top = 0.0, far = 0.0;
    int topCount = 0, farCount = 0;
    for (uint32_t row = 0; row < kPathViewSize; ++row)
        for (uint32_t x = 0; x < kPathViewSize; ++x) {
            const double d = pixelDistance(row, x), v = picture[size_t(row) * kPathViewSize + x];
            if (d < 0.1) {
                top += v;
                ++topCount;
            } else if (d > 3.0 && d < 4.0) {
                far += v;
                ++farCount;
            }
        }
    ASSERT_GT(topCount, 0);
    ASSERT_GT(farCount, 0);
    EXPECT_NEAR(top / topCount, 0.8, 0.01);
    // The far plane sees a little of the bright sphere: a touch above 0.2.
    EXPECT_GE(far / farCount, 0.2 - 0.005);
    EXPECT_LE(far / farCount, 0.2 + 0.015);
}

// A material without a material program has nothing to put over its hits: its
// programs of the hit passes must not be a camera-ray program (view rectangle,
// radiance target), whose radiance target would be the pass's first attachment, the
// trace's hit records, which it would write over once the rectangle held a size.
TEST_F(SceneRenderRTTest, AMaterialWithoutAProgramLeavesTheHitRecordsAlone)
{
    const SmartReference<Material> plain = lambert(0.2f);
    addMesh(testing::topDownPlane(true), "Plane", plain);
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.8f));
    finishScene();
    options.raytraceReflectionBounceCount = 2;
    const std::vector<double> picture = accumulatedPicture(2);
    // The plane far from the sphere keeps its plain albedo under the sky of 1.
    EXPECT_NEAR(picture[size_t(2) * kPathViewSize + 2], 0.2, 0.02);
    for (const uint32_t pass : {SceneRenderRT::kPrimaryHitPass, SceneRenderRT::kPrimaryRasterPass,
                                SceneRenderRT::kSecondaryHitPass}) {
        SCOPED_TRACE(pass);
        const SmartReference<ShaderResource> shader = plain->buildShader(pass, nullptr);
        ASSERT_TRUE(shader);
        ASSERT_TRUE(shader->finalize());
        EXPECT_EQ(shader->getShader().getParameter("tRadiance"), -1);
        EXPECT_EQ(shader->getShader().getParameter("bRadiance"), -1);
        EXPECT_EQ(shader->getShader().getParameter("uOutputRect"), -1);
    }
}

// Switching the sky to its solid background colour changes what every ray that leaves
// sees, the bounces' as well as the camera's: the furnace sphere shows half the colour.
TEST_F(SceneRenderRTTest, TheSkysModeReachesTheBouncesToo)
{
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    ASSERT_NE(scene->sky, nullptr);
    SkyRenderSettings settings = scene->sky->getRenderSettings();
    settings.mode = SkyRenderSettings::Sky;
    scene->sky->setRenderSettings(settings);
    scene->sky->setBackgroundColor(vec4(0.25f, 0.25f, 0.25f, 1.0f));
    options.raytraceReflectionBounceCount = 2;
    const auto centre = [&](const std::vector<double>& p) {
        double sum = 0.0;
        int n = 0;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x)
                if (pixelDistance(row, x) < 0.7) {
                    sum += p[size_t(row) * kPathViewSize + x];
                    ++n;
                }
        return sum / n;
    };
    EXPECT_NEAR(centre(accumulatedPicture(2)), 0.5, 0.005);
    settings.mode = SkyRenderSettings::Color;
    scene->sky->setRenderSettings(settings);
    ++scene->changeCount;
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    EXPECT_NEAR(centre(accumulatedPicture(2)), 0.125, 0.002);
}

// 16 samples, 16 bounces: each ring of the plane lies between the bounds above, the
// plane darkens towards the contact point, and the sphere's top sees only sky. A ring's
// mean over its hundreds of pixels moves by about 0.001 between 16 and 64 samples, a
// tenth of the slack.
TEST_F(SceneRenderRTTest, SphereOnAPlaneDarkensThePlaneByWhatItHides)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    const std::vector<double> picture = accumulatedPicture(16, 4.0f);
    writePathPicture(picture, "pt_sphere_plane");
    constexpr int kRings = 12;  // quarter units of distance from 1 to 4
    double ringSum[kRings] = {}, ringF[kRings] = {};
    int ringCount[kRings] = {};
    for (uint32_t row = 0; row < kPathViewSize; ++row)
        for (uint32_t x = 0; x < kPathViewSize; ++x) {
            const double d = pixelDistance(row, x);
            if (d < 1.05 || d >= 4.0)
                continue;
            const int ring = int((d - 1.0) * 4.0);
            ringSum[ring] += picture[size_t(row) * kPathViewSize + x];
            ringF[ring] += 1.0 / std::pow(d * d + 1.0, 1.5);
            ++ringCount[ring];
        }
    double last = 0.0;
    for (int ring = 0; ring < kRings; ++ring) {
        SCOPED_TRACE(1.0 + ring * 0.25);
        ASSERT_GT(ringCount[ring], 0);
        const double got = ringSum[ring] / ringCount[ring], f = ringF[ring] / ringCount[ring];
        EXPECT_GE(got, 0.5 * (1.0 - f) - 0.01);
        EXPECT_LE(got, 0.5 * (1.0 - f) + 0.5 * f + 0.01);
        EXPECT_GT(got, last - 0.01);
        last = got;
    }
    EXPECT_LT(ringSum[0] / ringCount[0], ringSum[kRings - 1] / ringCount[kRings - 1] - 0.05);
    const uint32_t c = kPathViewSize / 2;
    double top = 0.0;
    for (uint32_t row = c - 2; row < c + 2; ++row)
        for (uint32_t x = c - 2; x < c + 2; ++x)
            top += picture[size_t(row) * kPathViewSize + x];
    EXPECT_NEAR(top / 16.0, 0.5, 0.02);
}

// Each pixel's samples are stratified by the sampler's tables: on the plane around the
// sphere (one bounce, so the first bounce's direction is the whole integrand) 16 samples
// from the tables are less noisy than 16 from the hash (which the bake's full tiling
// takes), on the same mean. The noise is read from neighbouring pixels' differences: the
// picture's own slope across a pixel is far below it.
TEST_F(SceneRenderRTTest, TheSamplerTablesStratifyEachPixelsSamples)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    options.raytraceReflectionBounceCount = 1;
    const auto draw = [&](bool hash) {
        renderer = nullptr;
        options.forceFullTiling = hash;
        return accumulatedPicture(16, 4.0f);
    };
    const std::vector<double> tables = draw(false), hashed = draw(true);
    const auto measure = [&](const std::vector<double>& picture, double& mean) {
        double squares = 0.0, sum = 0.0;
        int n = 0;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x + 1 < kPathViewSize; ++x) {
                const double d = pixelDistance(row, x);
                if (d < 1.1 || d > 3.0)
                    continue;
                const size_t k = size_t(row) * kPathViewSize + x;
                squares += (picture[k + 1] - picture[k]) * (picture[k + 1] - picture[k]) / 2.0;
                sum += picture[k];
                ++n;
            }
        EXPECT_GT(n, 1000);
        mean = sum / std::max(n, 1);
        return std::sqrt(squares / std::max(n, 1));
    };
    double meanTables = 0.0, meanHashed = 0.0;
    const double noiseTables = measure(tables, meanTables), noiseHashed = measure(hashed, meanHashed);
    EXPECT_LT(noiseTables, 0.75 * noiseHashed) << "noise " << noiseTables << " from the tables, " << noiseHashed
                                               << " from the hash";
    EXPECT_NEAR(meanTables, meanHashed, 0.004);
}

// Under a black sky a distant light from 45 degrees above +x lights the plane and the
// sphere's top by albedo / pi times its brightness times the cosine; the shadow the
// sphere casts beyond its silhouette on the -x side stays dark (only light bounced off
// the lit plane reaches it).
// The bounces run over queues of the live paths: every pixel's camera ray finds the
// plane and is queued; a bounce off a plane alone leaves for the sky, so nothing goes on
// (the queue the bounce filled stays empty), while the sphere on it keeps the paths
// that bounce between the two.
TEST_F(SceneRenderRTTest, BouncesRunOverTheLivePathsAlone)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    const bool withSphere[] = {false, true};
    const uint32_t pixels = kPathViewSize * kPathViewSize;
    for (const bool sphere : withSphere) {
        SCOPED_TRACE(sphere ? "sphere on the plane" : "plane alone");
        if (sphere)
            addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
        finishScene();
        options.raytraceReflectionBounceCount = 1;
        renderer = nullptr;
        accumulatedPicture(1);
        auto* rt = static_cast<SceneRenderRT*>(renderer.get());
        const auto read = [](rux::Buffer& b) {
            std::vector<uint32_t> words(b.getDesc().size / 4);
            const void* mapped = b.map(rux::BUFFER_MAP_READ);
            EXPECT_NE(mapped, nullptr);
            if (mapped)
                std::memcpy(words.data(), mapped, words.size() * 4);
            b.unmap();
            return words;
        };
        const std::vector<uint32_t> counters = read(rt->getRTBacking().counters);
        const std::vector<uint32_t> arguments = read(rt->getRTBacking().dispatchArguments);
        ASSERT_EQ(counters.size(), 16u);
        EXPECT_EQ(counters[FrameBackingRT::kHitCounter], pixels);
        EXPECT_EQ(arguments[FrameBackingRT::kHitCounter], pixels / 64);
        const uint32_t goOn = counters[FrameBackingRT::kIndirectRayCounter];
        if (sphere) {
            // About 5 %: the sphere covers pi / 64 of the view, and half of its bounces
            // and a few of the plane's meet the other body.
            EXPECT_GT(goOn, pixels / 50);
            EXPECT_LT(goOn, pixels / 5);
            EXPECT_EQ(arguments[FrameBackingRT::kIndirectRayCounter], (goOn + 63) / 64);
        } else {
            EXPECT_EQ(goOn, 0u);
        }
    }
}

// The hit sort's ranges step: each sub-mesh's count follows from the ends of its run in
// the sorted list, and its dispatch covers its hits in 64-thread groups without passing
// the 65,535 groups a dimension holds, which a 2048 x 2048 view on one sub-mesh would
// need one more than. A sub-mesh no hit landed on keeps an empty range.
TEST_F(SceneRenderRTTest, SortedHitDispatchesStayWithinTheGroupLimit)
{
    ShaderResourceDesc step;
    step.defines.emplace_back("TRACE_SORT_RANGES");
    SmartReference<ShaderResource> ranges = ShaderResource::create("data/shader/trace/traceSortHits.comp", step);
    ASSERT_TRUE(ranges && ranges->finalize());
    const uint32_t counts[3] = {2048u * 2048u, 100u, 0u};
    std::vector<uint32_t> rangeWords(12, 0u), argumentWords(9, 0xABABABABu);
    uint32_t first = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        rangeWords[4 * k] = counts[k] ? first : 0u;
        rangeWords[4 * k + 1] = counts[k] ? first + counts[k] : 0u;
        first += counts[k];
    }
    rux::Buffer hits, rangeBuffer, arguments;
    const auto make = [](rux::Buffer& b, const std::vector<uint32_t>& words) {
        rux::BufferDesc d;
        d.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
        d.shaderStride = 4;
        d.size = words.size() * 4;
        d.data = words.data();
        return b.create(d);
    };
    ASSERT_TRUE(make(hits, std::vector<uint32_t>(4, 0u)) && make(rangeBuffer, rangeWords) &&
                make(arguments, argumentWords));
    rux::OutputDesc d;
    d.loadStoreAttachments[9].buffer = &hits;
    d.loadStoreAttachments[10].buffer = &rangeBuffer;
    d.loadStoreAttachments[11].buffer = &arguments;
    rux::Output output;
    ASSERT_TRUE(output.create(d));
    rux::Render::setOutput(&output);
    rux::Render::setShader(&ranges->getShader());
    const int32_t size[4] = {1, 1, 0, 0};
    rux::Render::setParam4i(RUX_PARAM("uTraceSize"), size);
    rux::Render::setParam1i(RUX_PARAM("uTraceSortCount"), 3);
    rux::Render::dispatch(1, 1, 1);
    rux::Render::setOutput(nullptr);
    const auto read = [](rux::Buffer& b) {
        std::vector<uint32_t> words(b.getDesc().size / 4);
        const void* mapped = b.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(mapped, nullptr);
        if (mapped)
            std::memcpy(words.data(), mapped, words.size() * 4);
        b.unmap();
        return words;
    };
    const std::vector<uint32_t> placed = read(rangeBuffer), args = read(arguments);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(placed[4 * k], rangeWords[4 * k]);
        EXPECT_EQ(placed[4 * k + 1], counts[k]);
        const uint64_t groups = uint64_t(args[3 * k]) * args[3 * k + 1] * args[3 * k + 2];
        EXPECT_LE(args[3 * k], 65535u);
        EXPECT_GE(groups * 64, counts[k]);
        EXPECT_LT(groups, (uint64_t(counts[k]) + 63) / 64 + args[3 * k + 1]);  // at most a group a row spare
    }
}

TEST_F(SceneRenderRTTest, ADistantLightLightsThroughShadowRays)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 2.0f;
    // Its z axis, towards the light, is (1, 1, 0) / sqrt 2.
    const float a = float(M_SQRT1_2);
    float* m = sun.transform.m;
    m[0] = 0.0f, m[1] = 0.0f, m[2] = -1.0f;
    m[4] = -a, m[5] = a, m[6] = 0.0f;
    m[8] = a, m[9] = a, m[10] = 0.0f;
    scene->lights.push_back(&sun);
    options.raytraceReflectionBounceCount = 2;
    const std::vector<double> picture = accumulatedPicture(16, 4.0f);
    writePathPicture(picture, "pt_distant_light");
    const double lit = 0.5 / M_PI * 2.0 * a;
    const auto around = [&](double wx, double wz, double r) { return spotMean(picture, wx, wz, r); };
    // The picture's x may read back mirrored: the shadow side is the darker one.
    const double left = around(-2.0, 0.0, 0.15), right = around(2.0, 0.0, 0.15);
    const double shadow = std::min(left, right), open = std::max(left, right);
    EXPECT_LT(shadow, 0.15 * lit);
    EXPECT_NEAR(open, lit, 0.05 * lit);  // plus a little light off the sphere
    EXPECT_NEAR(around(3.0, 3.0, 0.4), lit, 0.02 * lit);
    EXPECT_NEAR(around(0.0, 0.0, 0.1), lit, 0.03 * lit);  // the sphere's top
    scene->lights.clear();
}

// The path tracer's shadow offset lifts the start of every ray off a surface along its
// normal, in the direct-light view (one bounce, so only the rays off the plane decide
// what it shows). Under the sun from 45 degrees and a black sky, the shadow ray from the
// plane at (2, 0) (or its mirror) passes 0.7 from the sphere's centre (radius 1, on the
// plane); started 2.5 up it passes 2.5 from it and the plane is lit as beside the
// sphere. Under the sky alone, the plane just around the sphere loses the sky the sphere
// hides (0.5 (1 - f)); its bounce rays started above the sphere's top see the whole sky
// (0.5). Offsets of 0 and a hundredth keep both; a negative one counts as none (below
// the plane, every ray would find the plane). No pass read the offset: the lifted cases
// kept the shadow and the darkening.
TEST_F(SceneRenderRTTest, TheShadowOffsetLiftsTheRaysOffTheSurface)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 2.0f;
    const float a = float(M_SQRT1_2);
    float* m = sun.transform.m;
    m[0] = 0.0f, m[1] = 0.0f, m[2] = -1.0f;
    m[4] = -a, m[5] = a, m[6] = 0.0f;
    m[8] = a, m[9] = a, m[10] = 0.0f;
    const double sunLit = 0.5 / M_PI * 2.0 * a;
    // Mean over the pixels whose world x, z lie within 0.15 (a square) of (x, z).
    const auto around = [](const std::vector<double>& picture, double wx, double wz) {
        double sum = 0.0;
        int n = 0;
        const double pixel = 8.0 / kPathViewSize;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x) {
                const double px = -4.0 + (x + 0.5) * pixel, pz = -4.0 + (row + 0.5) * pixel;
                if (std::fabs(px - wx) <= 0.15 && std::fabs(pz - wz) <= 0.15) {
                    sum += picture[size_t(row) * kPathViewSize + x];
                    ++n;
                }
            }
        return n ? sum / n : -1.0;
    };
    // The mean of the plane's ring from 1.05 to 1.3 from the sphere's centre, and of the
    // sky the sphere hides there (the view factor f of the previous test).
    const auto ring = [](const std::vector<double>& picture, double& hidden) {
        double sum = 0.0, f = 0.0;
        int n = 0;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x) {
                const double d = pixelDistance(row, x);
                if (d < 1.05 || d >= 1.3)
                    continue;
                sum += picture[size_t(row) * kPathViewSize + x];
                f += 1.0 / std::pow(d * d + 1.0, 1.5);
                ++n;
            }
        hidden = n ? f / n : 0.0;
        return n ? sum / n : -1.0;
    };
    options.raytraceReflectionBounceCount = 1;
    options.componentViewMode = 22;  // the light the first surface gets straight from lights and sky
    options.denoise.rayTraceDenoiseMode = 0;
    struct Case {
        float offset;
        bool lifted;  // the rays start above the sphere's top
    };
    for (const bool sunny : {true, false}) {
        sky->setColor(sunny ? 0.0f : 1.0f, sunny ? 0.0f : 1.0f, sunny ? 0.0f : 1.0f);
        scene->lights.clear();
        if (sunny)
            scene->lights.push_back(&sun);
        for (const Case c : {Case{0.0f, false}, Case{0.01f, false}, Case{-1.0f, false}, Case{2.5f, true}}) {
            SCOPED_TRACE(::testing::Message() << (sunny ? "sun" : "sky") << ", offset " << c.offset);
            options.rtSBias = c.offset;
            renderer = nullptr;
            const std::vector<double> picture = accumulatedPicture(16, 4.0f);
            if (c.offset == 0.0f || c.lifted)
                writePathPicture(picture, sunny ? (c.lifted ? "pt_shadow_offset_sun_lifted" : "pt_shadow_offset_sun")
                                                : (c.lifted ? "pt_shadow_offset_sky_lifted" : "pt_shadow_offset_sky"));
            if (sunny) {
                // The picture's x may read back mirrored: the shadow side is the darker one.
                const double left = around(picture, -2.0, 0.0), right = around(picture, 2.0, 0.0);
                EXPECT_NEAR(std::min(left, right), c.lifted ? sunLit : 0.0, 0.05 * sunLit);
                EXPECT_NEAR(std::max(left, right), sunLit, 0.05 * sunLit);
                // Away from the sphere the offset changes nothing.
                EXPECT_NEAR(around(picture, 3.0, 3.0), sunLit, 0.03 * sunLit);
            } else {
                double f = 0.0;
                const double got = ring(picture, f);
                EXPECT_NEAR(got, c.lifted ? 0.5 : 0.5 * (1.0 - f), 0.02) << "f " << f;
                EXPECT_NEAR(around(picture, 3.5, 3.5), 0.5 * (1.0 - 1.0 / std::pow(3.5 * 3.5 * 2.0 + 1.0, 1.5)), 0.02);
            }
        }
    }
    scene->lights.clear();
}

// Lights are gathered apart, each through its own shadow ray: two distant lights from
// either side, one casting shadows and one not, and a shadowed point light above, light
// the scene as the sum of the three lit one at a time (the same samples, so the same
// paths), pixel by pixel. The shadowed lights leave the sphere's shadow on the plane.
TEST_F(SceneRenderRTTest, LightsAddUpEachThroughItsOwnShadowRay)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    const float a = float(M_SQRT1_2);
    Light lights[3];
    for (int i = 0; i < 2; ++i) {
        Light& sun = lights[i];
        sun.type = Light::Directional;
        sun.brightness = i == 0 ? 2.0f : 1.0f;
        sun.castShadows = i == 0;
        // z axis towards the light: (1, 1, 0) / sqrt 2 and (-1, 1, 0) / sqrt 2.
        const float side = i == 0 ? 1.0f : -1.0f;
        float* m = sun.transform.m;
        m[0] = 0.0f, m[1] = 0.0f, m[2] = -1.0f;
        m[4] = -a * side, m[5] = a, m[6] = 0.0f;
        m[8] = a * side, m[9] = a, m[10] = 0.0f;
    }
    lights[2].type = Light::Omni;
    lights[2].brightness = 6.0f;
    lights[2].transform.m[12] = 1.0f, lights[2].transform.m[13] = 4.0f, lights[2].transform.m[14] = 1.0f;
    options.raytraceReflectionBounceCount = 1;
    const auto lit = [&](std::initializer_list<int> which) {
        scene->lights.clear();
        for (int i : which)
            scene->lights.push_back(&lights[i]);
        renderer = nullptr;
        return accumulatedPicture(2);
    };
    const std::vector<double> all = lit({0, 1, 2});
    const std::vector<double> parts[3] = {lit({0}), lit({1}), lit({2})};
    scene->lights.clear();
    double largest = 0.0;
    for (size_t k = 0; k < all.size(); ++k)
        largest = std::max(largest, std::abs(all[k] - parts[0][k] - parts[1][k] - parts[2][k]));
    EXPECT_LT(largest, 2e-3);
    // The plane on either side of the sphere: the shadowed light's shadow lies on one
    // side; the other distant light lights both alike.
    const auto around = [](const std::vector<double>& picture, double wx) {
        double sum = 0.0;
        int n = 0;
        const double pixel = 8.0 / kPathViewSize;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x) {
                const double px = -4.0 + (x + 0.5) * pixel, pz = -4.0 + (row + 0.5) * pixel;
                if (std::fabs(px - wx) <= 0.15 && std::fabs(pz) <= 0.15) {
                    sum += picture[size_t(row) * kPathViewSize + x];
                    ++n;
                }
            }
        return n ? sum / n : -1.0;
    };
    const double shadowed[2] = {around(parts[0], -2.0), around(parts[0], 2.0)};
    EXPECT_LT(std::min(shadowed[0], shadowed[1]), 0.15 * std::max(shadowed[0], shadowed[1]));
    const double open[2] = {around(parts[1], -2.0), around(parts[1], 2.0)};
    EXPECT_GT(std::min(open[0], open[1]), 0.1);
    EXPECT_NEAR(open[0], open[1], 0.05 * std::max(open[0], open[1]));
}

// Direct light takes the lights in chunks whose shadow-ray slots fit one storage
// binding: all of them in small views, fewer in large ones, never none.
TEST_F(SceneRenderRTTest, LightChunksFitOneBinding)
{
    const uint64_t range = rux::Render::getContext().maxStorageBufferRange;
    struct Case {
        size_t lights;
        uint64_t pixels;
        uint32_t chunk;
    };
    const Case cases[] = {
        {0, 128 * 128, 1},
        {3, 128 * 128, 3},
        {1000, 16, Light::kMaxLights},
        {5, range / (32 * 3), 3},
        {5, range / 32, 1},
        {5, range / 32 * 4, 1},  // too large for one slot a pixel: the backing refuses it
    };
    for (const Case& c : cases)
        EXPECT_EQ(SceneRenderRT::lightChunkFor(c.lights, c.pixels), c.chunk) << c.lights << " " << c.pixels;
}

// At a frame size where the light rays of all 64 lights a pixel overflow one storage
// binding the lights go in chunks: 63 and then 1 (the chunk's first light offsets both
// the rays and the records). Of 63 white point lights four shine on the plane from
// above (the rest lie below it, so they cost no shadow rays), and the 64th, red, shines
// from above its centre: the picture is the one the five lit lights give on their own
// (one chunk), pixel by pixel. A lost second chunk would lose the red light, a wrong
// first light would light it with a white one's record.
TEST_F(SceneRenderRTTest, LightsInSeveralChunksLightAsInOne)
{
    const uint64_t range = rux::Render::getContext().maxStorageBufferRange;
    constexpr uint32_t width = 256;
    // The fewest rows that make the light rays of 64 lights overflow one binding.
    const uint64_t rows = range / (32ull * 64ull * width) + 1;
    if (rows > 512)
        GTEST_SKIP() << "one binding reaches " << range << " bytes: the frame would be too large for a test";
    const uint32_t height = uint32_t(rows);
    ASSERT_EQ(SceneRenderRT::lightChunkFor(64, uint64_t(width) * height), 63u);
    sky->setColor(0.0f, 0.0f, 0.0f);
    addMesh(testing::topDownPlane(false), "Plane", lambert(0.5f));
    finishScene();
    std::vector<Light> lights(64);
    for (uint32_t i = 0; i < 64; ++i) {
        Light& l = lights[i];
        l.type = Light::Omni;
        const float angle = 6.2831853f * float(i % 4) / 4.0f;
        const bool red = i == 63, above = red || i < 4;
        l.brightness = red ? 10.0f : 1.0f;
        if (red)
            l.color[1] = l.color[2] = 0.0f;
        l.transform.m[12] = red ? 0.0f : 2.5f * std::cos(angle);
        l.transform.m[13] = above ? 2.0f : -2.0f - 0.01f * float(i);
        l.transform.m[14] = red ? 0.0f : 2.5f * std::sin(angle);
    }
    options.view.width = width;
    options.view.height = height;
    options.raytraceReflectionBounceCount = 0;
    options.denoise.rayTraceDenoiseMode = 0;
    const auto lit = [&](const std::vector<uint32_t>& which) {
        scene->lights.clear();
        for (uint32_t i : which)
            scene->lights.push_back(&lights[i]);
        renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
        renderer->update(*scene, options);
        EXPECT_TRUE(renderer->resizeBuffers(options));
        renderer->render(*scene, options, 1.0f);
        const std::vector<uint16_t> half = passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, width,
                                                                        height, 4);
        std::vector<double> rgb(size_t(width) * height * 3);
        for (size_t k = 0; k < rgb.size() / 3; ++k)
            for (size_t c = 0; c < 3; ++c)
                rgb[k * 3 + c] = pathHalf(half[k * 4 + c]);
        return rgb;
    };
    std::vector<uint32_t> every(64);
    for (uint32_t i = 0; i < 64; ++i)
        every[i] = i;
    const std::vector<double> all = lit(every), shining = lit({0, 1, 2, 3, 63});
    scene->lights.clear();
    double largest = 0.0, redExcess = 0.0, blue = 0.0;
    for (size_t k = 0; k < all.size(); k += 3) {
        for (size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(all[k + c] - shining[k + c]));
        redExcess = std::max(redExcess, all[k] - all[k + 2]);
        blue = std::max(blue, all[k + 2]);
    }
    EXPECT_GT(redExcess, 0.1) << "the red light shows";
    EXPECT_GT(blue, 0.05) << "the white lights show";
    EXPECT_LT(largest, 2e-3);
}

// A light's gel colours what it lights: a 4 x 4 gel of four pure quadrants (red,
// green, blue, white, diagonal pairs red-white and green-blue) on a distant light and a
// spot straight above the plane covers the plane with the four colours, each quadrant
// of the plane lit by one, the diagonals paired as in the gel (whichever way the
// projection turns it); an omni light wraps its gel around itself, so the plane below
// sees the gel's lower or upper half only, split along the light's x axis. Each patch is
// read against the same light without its gel (the same paths).
TEST_F(SceneRenderRTTest, AGelColoursWhatItsLightLights)
{
    const testing::TexelRGB quadrant[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    SmartReference<TextureResource> gel =
        testing::texelTexture(4, 4, 0, [&](uint32_t x, uint32_t y) { return quadrant[(y / 2) * 2 + x / 2]; });
    ASSERT_TRUE(gel);
    sky->setColor(0.0f, 0.0f, 0.0f);
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    finishScene();
    options.raytraceReflectionBounceCount = 1;
    options.denoise.rayTraceDenoiseMode = 0;
    struct Case {
        const char* name;
        uint32_t type;
    };
    for (const Case& c : {Case{"distant", Light::Directional}, Case{"spot", Light::Spot}, Case{"omni", Light::Omni}}) {
        SCOPED_TRACE(c.name);
        Light light;
        light.type = c.type;
        light.brightness = c.type == Light::Directional ? 2.0f : 20.0f;
        light.spotAngle = 100.0f;
        light.spotSharpness = 1.0f;
        light.castShadows = false;
        // x along world x, y along world -z, z (towards a distant light) straight up.
        float* m = light.transform.m;
        m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f;
        m[4] = 0.0f, m[5] = 0.0f, m[6] = -1.0f;
        m[8] = 0.0f, m[9] = 1.0f, m[10] = 0.0f;
        m[13] = c.type == Light::Directional ? 0.0f : 4.0f;
        scene->lights = {&light};
        const auto render = [&]() {
            renderer = nullptr;
            return accumulatedColour(1);
        };
        const std::vector<double> plain = render();
        light.gel = gel;
        ASSERT_TRUE(light.hasGel());
        const std::vector<double> gelled = render();
        light.gel = nullptr;
        scene->lights.clear();
        // The gel's colour over the patch around world (x, z): gelled / plain per channel.
        const auto seen = [&](double wx, double wz) {
            std::array<double, 3> sums[2] = {};
            const double pixel = 8.0 / kPathViewSize;
            for (uint32_t row = 0; row < kPathViewSize; ++row)
                for (uint32_t x = 0; x < kPathViewSize; ++x) {
                    const double px = -4.0 + (x + 0.5) * pixel, pz = -4.0 + (row + 0.5) * pixel;
                    if (std::fabs(px - wx) > 0.3 || std::fabs(pz - wz) > 0.3)
                        continue;
                    for (size_t k = 0; k < 3; ++k) {
                        sums[0][k] += gelled[(size_t(row) * kPathViewSize + x) * 3 + k];
                        sums[1][k] += plain[(size_t(row) * kPathViewSize + x) * 3 + k];
                    }
                }
            int colour = 0;
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_GT(sums[1][k], 0.0) << "the light reaches (" << wx << ", " << wz << ")";
                const double ratio = sums[0][k] / std::max(sums[1][k], 1e-9);
                EXPECT_TRUE(ratio < 0.02 || std::fabs(ratio - 1.0) < 0.02)
                    << "channel " << k << " at (" << wx << ", " << wz << "): " << ratio;
                colour |= ratio > 0.5 ? 1 << k : 0;
            }
            return colour;  // bit 0 red, 1 green, 2 blue
        };
        const int a = seen(-2.0, -2.0), b = seen(2.0, -2.0), d = seen(-2.0, 2.0), e = seen(2.0, 2.0);
        const auto pair = [](int p, int q) { return std::min(p, q) * 8 + std::max(p, q); };
        const int redWhite = pair(1, 7), greenBlue = pair(2, 4);
        if (c.type == Light::Omni) {
            // Sides of the light's x axis (world z = 0) differ; along it they agree.
            EXPECT_EQ(a, b);
            EXPECT_EQ(d, e);
            EXPECT_TRUE(pair(a, d) == pair(4, 7) || pair(a, d) == pair(1, 2)) << a << " " << d;
        } else {
            EXPECT_EQ(a | b | d | e, 7);
            EXPECT_TRUE((pair(a, e) == redWhite && pair(b, d) == greenBlue) ||
                        (pair(a, e) == greenBlue && pair(b, d) == redWhite))
                << a << " " << b << " " << d << " " << e;
        }
    }
}

// The raster renderer and the path tracer wrap an omni light's gel the same way up: its
// first rows round the light's +z axis, its last rows round -z. A gel of red upper and
// green lower rows on a light 2 above the plane, its z axis straight up: the plane 2 to
// the side lies 45 degrees below the light, v = 0.75, inside the green rows, in both
// renderers (the raster shadow pass once turned the wrapped gel over: red there).
TEST_F(SceneRenderRTTest, RasterAndTracedOmniGelsAgreeOnWhichWayIsUp)
{
    SmartReference<TextureResource> gel = testing::texelTexture(1, 4, 0, [](uint32_t, uint32_t y) {
        return y < 2 ? testing::TexelRGB{255, 0, 0} : testing::TexelRGB{0, 255, 0};
    });
    ASSERT_TRUE(gel);
    sky->setColor(0.0f, 0.0f, 0.0f);
    // The raster renderer draws a built material that shades: a Lambertian surface.
    SmartReference<Material> white = lambert(0.5f);
    bool changed = false;
    white->setSubroutine("Merge", 15, &changed, false);
    white->setSubroutine("Lambertian", 3, &changed, false);
    white->build();
    addMesh(testing::topDownPlane(true), "Plane", white);
    finishScene();
    options.raytraceReflectionBounceCount = 1;
    options.denoise.rayTraceDenoiseMode = 0;
    options.outputAlpha = true;  // the raster frame in half floats, like the traced one
    Light light;
    light.type = Light::Omni;
    light.brightness = 20.0f;
    light.castShadows = false;
    light.gel = gel;
    // x along world x, y along world -z, z straight up.
    float* m = light.transform.m;
    m[5] = 0.0f, m[6] = -1.0f;
    m[9] = 1.0f, m[10] = 0.0f;
    m[13] = 2.0f;
    scene->lights = {&light};
    // Red and green over the patches 2 to either side of the light along world x, from
    // pixel p's channel k.
    const auto sides = [&](const auto& channel) {
        std::array<double, 2> rg = {0.0, 0.0};
        const double pixel = 8.0 / kPathViewSize;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x) {
                const double px = -4.0 + (x + 0.5) * pixel, pz = -4.0 + (row + 0.5) * pixel;
                if (std::fabs(std::fabs(px) - 2.0) > 0.25 || std::fabs(pz) > 0.25)
                    continue;
                for (size_t k = 0; k < 2; ++k)
                    rg[k] += channel(size_t(row) * kPathViewSize + x, k);
            }
        return rg;
    };
    const std::vector<double> traced = accumulatedColour(1);
    const std::array<double, 2> path = sides([&](size_t p, size_t k) { return traced[p * 3 + k]; });
    renderer = SceneRenderer::create(SceneRenderer::Raster, desc);
    ASSERT_TRUE(renderer);
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    renderer->render(*scene, options, 1.0f);
    const std::vector<uint16_t> half =
        passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, kPathViewSize, kPathViewSize, 4);
    const std::array<double, 2> raster = sides([&](size_t p, size_t k) { return double(pathHalf(half[p * 4 + k])); });
    renderer = nullptr;
    scene->lights.clear();
    EXPECT_GT(path[1], 0.0) << "the traced light reaches the patches";
    EXPECT_LT(path[0], 0.02 * path[1]) << "traced: red " << path[0] << ", green " << path[1];
    EXPECT_GT(raster[1], 0.0) << "the raster light reaches the patches";
    EXPECT_LT(raster[0], 0.02 * raster[1]) << "raster: red " << raster[0] << ", green " << raster[1];
}

// Surfaces shade with their meshes' vertex normals: a sphere of 32 rings lit from
// straight above under a black sky follows the smooth sphere's cosine, sqrt(1 - r^2) at
// r from its centre, pixel by pixel (its flat facets would be off by a few per cent).
TEST_F(SceneRenderRTTest, VertexNormalsShadeSmoothly)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 2.0f;
    float* m = sun.transform.m;
    m[5] = 0.0f, m[6] = -1.0f;
    m[9] = 1.0f, m[10] = 0.0f;
    scene->lights.push_back(&sun);
    options.raytraceReflectionBounceCount = 1;
    // Many samples average the sub-pixel offsets away.
    const std::vector<double> picture = accumulatedPicture(16, 4.0f);
    writePathPicture(picture, "pt_smooth_sphere");
    const double lit = 0.5 / M_PI * 2.0;
    double worst = 0.0;
    for (uint32_t row = 0; row < kPathViewSize; ++row)
        for (uint32_t x = 0; x < kPathViewSize; ++x) {
            const double r = pixelDistance(row, x);
            if (r < 0.8)
                worst = std::max(worst, std::fabs(picture[size_t(row) * kPathViewSize + x] -
                                                  lit * std::sqrt(1.0 - r * r)));
        }
    EXPECT_LT(worst, 0.01 * lit) << worst / lit;
    scene->lights.clear();
}

// With denoising on, reaching the sample target hands the mean to the CPU back end;
// frames go on until its job is done, then the result is blended in once: the plane's
// noise falls, its brightness stays.
TEST_F(SceneRenderRTTest, TheTargetsMeanIsDenoisedOnceAndShown)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    options.raytraceReflectionBounceCount = 2;
    options.raytraceAccumFrameCount = 4;
    options.denoise.rayTraceDenoiseMode = 1;
    options.denoise.rayTraceDenoiseQuality = 2;
    options.denoise.rayTraceDenoiseStrength = 1.0f;
    const std::vector<double> noisy = accumulatedPicture(4);
    EXPECT_LT(renderer->getAccumulationProgress(options), 1.0f) << "the denoised frame is still to come";
    // The job is the event waited for; the bound only fails a hung job.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (renderer->getAccumulationProgress(options) < 1.0f && std::chrono::steady_clock::now() < deadline) {
        renderer->render(*scene, options, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(renderer->getAccumulationProgress(options), 1.0f) << "the denoise job never finished";
    const std::vector<uint16_t> half =
        passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, kPathViewSize, kPathViewSize, 4);
    std::vector<double> shown(noisy.size());
    for (size_t k = 0; k < shown.size(); ++k)
        shown[k] = pathHalf(half[k * 4]);
    writePathPicture(noisy, "pt_dn_noisy");
    writePathPicture(shown, "pt_dn_denoised");
    // Spread about each ring's mean on the plane from 2 to 4 units.
    const auto spread = [&](const std::vector<double>& p, double& mean) {
        double sum = 0.0, squares = 0.0;
        int n = 0;
        for (uint32_t row = 1; row + 1 < kPathViewSize; ++row)
            for (uint32_t x = 1; x + 1 < kPathViewSize; ++x) {
                const double d = pixelDistance(row, x);
                if (d < 2.0 || d > 4.0)
                    continue;
                const double v = p[size_t(row) * kPathViewSize + x];
                // Against the mean of the 3 x 3 ring around it: smooth shading cancels.
                double local = 0.0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        local += p[size_t(int(row) + dy) * kPathViewSize + size_t(int(x) + dx)];
                local /= 9.0;
                sum += v;
                squares += (v - local) * (v - local);
                ++n;
            }
        mean = sum / n;
        return std::sqrt(squares / n);
    };
    double noisyMean = 0.0, shownMean = 0.0;
    const double noisySpread = spread(noisy, noisyMean), shownSpread = spread(shown, shownMean);
    EXPECT_LT(shownSpread, 0.5 * noisySpread);
    EXPECT_NEAR(shownMean, noisyMean, 0.02 * noisyMean);
    // Done: no further frame changes the picture.
    renderer->render(*scene, options, 1.0f);
    const std::vector<uint16_t> again =
        passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, kPathViewSize, kPathViewSize, 4);
    EXPECT_EQ(again, half);
}

// A bake hands its own hits: texels on a quad open to a sky of 1 bake to 0.5 (the quad
// sees only sky), texels without a hit stay black; hits that do not cover the frame are
// refused with an error.
TEST_F(SceneRenderRTTest, BakeTracesFromTheHitsItIsGiven)
{
    addMesh(testing::topDownPlane(true), "Quad", lambert(0.5f));
    finishScene();
    constexpr uint32_t kTexels = 16;
    options.view.width = options.view.height = kTexels;
    options.finalRender = true;
    options.lightmapMode = true;
    options.raytraceReflectionBounceCount = 4;
    options.denoise.rayTraceDenoiseMode = 0;
    // Columns below 4 have no hit; the others lie on the quad, 0.25 apart.
    std::vector<float> records(size_t(kTexels) * kTexels * 8, 0.0f);
    for (uint32_t y = 0; y < kTexels; ++y)
        for (uint32_t x = 0; x < kTexels; ++x) {
            float* r = &records[(size_t(y) * kTexels + x) * 8];
            const uint32_t geometry = x < 4 ? 0xFFFFFFFFu : 0u;
            r[0] = -2.0f + 0.25f * float(x), r[1] = 0.0f, r[2] = -2.0f + 0.25f * float(y);
            std::memcpy(&r[3], &geometry, 4);
            r[5] = 1.0f;  // the normal, up
        }
    rux::BufferDesc d;
    d.data = records.data();
    d.size = records.size() * sizeof(float);
    d.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    d.shaderStride = 16;
    rux::Buffer hits;
    ASSERT_TRUE(hits.create(d));
    SceneRenderRT baker(desc);
    baker.update(*scene, options);
    SceneRenderRT::BakeInput input;
    input.indirectHits = &hits;
    for (uint32_t i = 0; i < 4; ++i) {
        options.frameCounter = i;
        ASSERT_TRUE(baker.bake(*scene, options, input));
    }
    EXPECT_EQ(baker.getAccumulatedSamples(), 4u);
    const std::vector<uint16_t> half = passtest::readBack<uint16_t>(baker.getBacking()->mainOutput, kTexels, kTexels, 4);
    for (uint32_t row = 0; row < kTexels; ++row)
        for (uint32_t x = 0; x < kTexels; ++x) {
            const float v = pathHalf(half[(size_t(row) * kTexels + x) * 4]);
            ASSERT_NEAR(v, x < 4 ? 0.0f : 0.5f, 0.002f) << "texel " << x << ", " << row;
        }

    rux::Buffer tooFew;
    d.size /= 2;
    ASSERT_TRUE(tooFew.create(d));
    input.indirectHits = &tooFew;
    std::string before, after;
    Log::getBuffer(before, true);
    EXPECT_FALSE(baker.bake(*scene, options, input));
    Log::getBuffer(after, true);
    EXPECT_NE(after.find("the hits do not match the 16x16 frame", before.size()), std::string::npos);
    EXPECT_EQ(baker.getAccumulatedSamples(), 4u);
}

// A bake's hits are shaded by their materials' programs, as camera hits are. Under a
// black sky, lit straight from above by a distant light of 1, no bounces, each texel seen
// along its normal (v = n):
// - the left half of the texels lies on a white rough metal sphere (GGX, roughness 0.6):
//   the "Specular" view shows D(n.h) G1(n.l) / 4 with h between n and the light (F 1;
//   G1(n.v) = 1), a highlight on top falling towards the rim; the "Diffuse" view nothing;
// - the right half lies on the plane beside it, Lambertian with an albedo map of two
//   colours, the hits handing over texture coordinates in one colour's half or the
//   other's by column: the "Diffuse" view with its "Albedo" switch on shows that
//   colour / pi, the "Specular" view nothing (no reflection slot);
// - with the "Albedo" switch off (its default) the "Diffuse" view shows the light a white
//   surface would get: 1 / pi on the plane, cos / pi on the sphere.
// The plane is invisible to cameras: a bake's hits are its own, not a camera's. A start
// that shades the hits by their sub-mesh's colour alone gives a specular view of zero, a
// diffuse metal and one colour on the plane.
TEST_F(SceneRenderRTTest, BakedHitsAreShadedByTheirMaterials)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    SmartReference<Material> metal = programmed(1.0f);
    bool changed = false;
    metal->setSubroutine("GGX", 5, &changed, false);
    metal->setSubroutine("Roughness", 6, &changed, false);
    metal->setSubroutine("Metalness", 7, &changed, false);
    ASSERT_TRUE(metal->getSubroutine(6) && metal->getSubroutine(6)->setValueFloat("Roughness", 0.6f, 0));
    ASSERT_TRUE(metal->getSubroutine(7) && metal->getSubroutine(7)->setValueFloat("Metalness", 1.0f, 0));
    metal->build();
    // Columns 0-1 of the map are the first colour, 2-3 the second.
    const testing::TexelRGB colours[2] = {{204, 102, 51}, {51, 153, 204}};
    SmartReference<TextureResource> map =
        testing::texelTexture(4, 4, 0, [&](uint32_t x, uint32_t) { return colours[x / 2]; });
    ASSERT_TRUE(map);
    SmartReference<Material> painted = programmed(1.0f);
    auto* field = dynamic_cast<MatFieldTextures*>(painted->getSubroutine(2)->getField("Albedo Map", 0));
    ASSERT_TRUE(field);
    field->setTexture(map, true);
    painted->build();
    addMesh(testing::topDownSphere(), "Sphere", metal);
    addMesh(testing::topDownPlane(true), "Plane", painted);
    // Hidden from cameras, it is still baked with its material.
    objects.back()->setInvisibleToCamera(true);
    finishScene();
    uint32_t sphereGeometry = 0xFFFFFFFFu, planeGeometry = 0xFFFFFFFFu;
    const std::vector<const SubMeshRenderable*> traced = scene->getTraceableScene()->gatherRenderables();
    for (uint32_t i = 0; i < traced.size(); ++i)
        (traced[i]->material.get() == metal.get() ? sphereGeometry : planeGeometry) = i;
    ASSERT_EQ(traced.size(), 2u);
    ASSERT_NE(sphereGeometry, planeGeometry);

    constexpr uint32_t kTexels = 64, kHalf = kTexels / 2;
    options.view.width = options.view.height = kTexels;
    options.finalRender = true;
    options.lightmapMode = true;
    options.raytraceReflectionBounceCount = 0;
    options.denoise.rayTraceDenoiseMode = 0;
    // As the light bake asks: the hits are not sorted by material.
    options.rtV2sh = false;
    std::vector<float> hits(size_t(kTexels) * kTexels * 8, 0.0f), attributes(hits.size(), 0.0f);
    std::vector<double> cosine(size_t(kTexels) * kTexels, -1.0);  // of the sphere's normal to the light
    for (uint32_t y = 0; y < kTexels; ++y)
        for (uint32_t x = 0; x < kTexels; ++x) {
            const size_t k = size_t(y) * kTexels + x;
            float* h = &hits[k * 8];
            float* a = &attributes[k * 8];
            uint32_t geometry = 0xFFFFFFFFu;
            if (x < kHalf) {
                // The disc under the sphere's top, up to 70 degrees from it.
                const double u = (x + 0.5) / kHalf * 2.0 - 1.0, w = (y + 0.5) / kTexels * 2.0 - 1.0;
                const double up = std::sqrt(std::max(1.0 - u * u - w * w, 0.0));
                if (up > std::cos(70.0 * M_PI / 180.0)) {
                    geometry = sphereGeometry;
                    h[0] = float(u), h[1] = float(1.0 + up), h[2] = float(w);
                    h[4] = float(u), h[5] = float(up), h[6] = float(w);
                    cosine[k] = up;
                }
            } else {
                geometry = planeGeometry;
                h[0] = float(2.0 + (x - kHalf + 0.5) / kHalf * 2.0), h[2] = float(-4.0 + (y + 0.5) / kTexels * 8.0);
                h[5] = 1.0f;
                a[0] = x < kHalf + kHalf / 2 ? 0.25f : 0.75f;
                a[1] = 0.5f;
            }
            std::memcpy(&h[3], &geometry, 4);
            a[3] = 1.0f;
        }
    rux::BufferDesc d;
    d.size = hits.size() * sizeof(float);
    d.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    d.shaderStride = 16;
    rux::Buffer hitBuffer, attributeBuffer;
    d.data = hits.data();
    ASSERT_TRUE(hitBuffer.create(d));
    d.data = attributes.data();
    ASSERT_TRUE(attributeBuffer.create(d));
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);
    SceneRenderRT baker(desc);
    SceneRenderRT::BakeInput input;
    input.indirectHits = &hitBuffer;
    input.hitAttributes = &attributeBuffer;
    const auto bake = [&](int32_t view) {
        options.componentViewMode = view;
        baker.update(*scene, options);
        baker.resetAccumulation(options, 0, true);
        for (uint32_t i = 0; i < 2; ++i) {
            options.frameCounter = i;
            EXPECT_TRUE(baker.bake(*scene, options, input));
        }
        const std::vector<uint16_t> half = passtest::readBack<uint16_t>(baker.getBacking()->mainOutput, kTexels, kTexels, 4);
        std::vector<double> rgb(size_t(kTexels) * kTexels * 3);
        for (size_t k = 0; k < rgb.size() / 3; ++k)
            for (size_t c = 0; c < 3; ++c)
                rgb[k * 3 + c] = pathHalf(half[k * 4 + c]);
        return rgb;
    };
    const std::vector<double> specular = bake(27);
    options.componentOptions.lpdA = true;
    const std::vector<double> diffuse = bake(24);
    options.componentOptions.lpdA = false;
    const std::vector<double> light = bake(24);
    scene->lights.clear();

    const double a2 = std::pow(0.6 * 0.6, 2.0);
    const auto lobe = [&](double c) {
        const double nh = std::sqrt(0.5 * (1.0 + c));
        const double dist = a2 / (M_PI * std::pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
        const double g1 = 2.0 / (1.0 + std::sqrt(1.0 + a2 * (1.0 - c * c) / (c * c)));
        return dist * g1 / 4.0;
    };
    // Rings of the light's angle to the normal: 0-20, 20-40, 40-60 degrees.
    for (const double from : {0.0, 20.0, 40.0}) {
        double got = 0.0, want = 0.0, dark = 0.0, white = 0.0, lambert = 0.0;
        int n = 0;
        for (size_t k = 0; k < cosine.size(); ++k) {
            const double angle = std::acos(std::min(cosine[k], 1.0)) * 180.0 / M_PI;
            if (cosine[k] < 0.0 || angle < from || angle >= from + 20.0)
                continue;
            got += specular[k * 3];
            want += lobe(cosine[k]);
            dark = std::max(dark, diffuse[k * 3]);
            white += light[k * 3];
            lambert += cosine[k] / M_PI;
            ++n;
        }
        ASSERT_GT(n, 20) << "ring from " << from;
        EXPECT_NEAR(got / n, want / n, 0.01 * want / n) << "ring from " << from;
        EXPECT_LT(dark, 1e-3) << "the metal reflects no diffuse light, ring from " << from;
        EXPECT_NEAR(white / n, lambert / n, 0.01 * lambert / n) << "white diffuse light, ring from " << from;
    }
    EXPECT_GT(lobe(1.0), 1.5 / M_PI) << "a highlight no Lambertian surface reaches";
    // The plane, away from the columns where the two colours meet (whose texture steps
    // blur them) and from the sphere's.
    for (const uint32_t side : {0u, 1u}) {
        const uint32_t first = kHalf + side * kHalf / 2 + 2, last = kHalf + (side + 1) * kHalf / 2 - 2;
        for (uint32_t y = 0; y < kTexels; ++y)
            for (uint32_t x = first; x < last; ++x) {
                const size_t k = size_t(y) * kTexels + x;
                for (size_t c = 0; c < 3; ++c)
                    ASSERT_NEAR(diffuse[k * 3 + c], colours[side][c] / 255.0 / M_PI, 0.004)
                        << "texel " << x << ", " << y << " channel " << c;
                ASSERT_NEAR(light[k * 3], 1.0 / M_PI, 0.004) << "texel " << x << ", " << y;
                ASSERT_LT(specular[k * 3], 1e-3) << "texel " << x << ", " << y;
            }
    }
}

// A scene without meshes traces nothing and shows the sky; so does one whose scene
// structure was never built.
TEST_F(SceneRenderRTTest, AnEmptySceneShowsTheSky)
{
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built);
        if (built)
            scene->updateRayTracing(false, false);
        renderer = nullptr;
        const std::vector<double> picture = accumulatedPicture(1);
        for (size_t i = 0; i < picture.size(); ++i)
            ASSERT_NEAR(picture[i], 1.0, 1e-3) << "pixel " << i;
    }
}

// Backdrops show where camera rays leave the scene, laid over the sky by their cover,
// and nowhere else: the furnace sphere still sees the sky alone through its bounces
// (0.5), and the lighting component views show no backdrop (nor any background:
// "Lighting (Direct)" shows the sky's direct light on the sphere alone).
TEST_F(SceneRenderRTTest, BackdropsShowWhereCameraRaysLeaveTheScene)
{
    Backdrop blue;
    blue.mode = Backdrop::Stretch;
    blue.image = passtest::solidTextureResource(0, 0, 255);
    blue.alphaEnabled = false;
    scene->backdrops = {&blue};
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    ASSERT_TRUE(scene->getTraceableScene()->getFeatures().backdrops);
    struct Case {
        const char* name;
        float alpha;
        int32_t componentView;
        float corner[3];
        float sphere;
    };
    const Case cases[] = {
        {"opaque", 1.0f, 0, {0.0f, 0.0f, 1.0f}, 0.5f},
        {"half covering", 0.5f, 0, {0.5f, 0.5f, 1.0f}, 0.5f},
        {"lighting view", 1.0f, 22, {0.0f, 0.0f, 0.0f}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blue.alpha = c.alpha;
        options.componentViewMode = c.componentView;
        renderer = nullptr;
        const std::vector<double> rgb = accumulatedColour(2);
        const auto* rt = dynamic_cast<const SceneRenderRT*>(renderer.get());
        ASSERT_TRUE(rt);
        EXPECT_EQ(rt->drewBackdrops(), c.componentView == 0);
        const size_t corner = 0, centre = (size_t(kPathViewSize / 2) * kPathViewSize + kPathViewSize / 2) * 3;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(rgb[corner + k], c.corner[k], 2e-3) << "channel " << k;
            EXPECT_NEAR(rgb[centre + k], c.sphere, 2e-3) << "channel " << k;
        }
    }
    scene->backdrops.clear();
}

// The accumulation restarts when the camera moves or a hashed setting changes, and a
// fixed seed traces the same picture again, on one device thread too.
TEST_F(SceneRenderRTTest, AccumulationRestartsAndRepeats)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    options.raytraceReflectionBounceCount = 2;
    const std::vector<double> first = accumulatedPicture(2);
    // The fixed seed traces the same picture on one device thread: nothing depends on
    // the order in which the device's threads fill the queues and sort the hits.
    if (testing::handPictureToParent("PT_DETERMINISM_OUT", first.data(), first.size() * sizeof(double)))
        return;
    std::vector<double> oneThread(first.size());
    testing::rerunOnOneDeviceThread("PT_DETERMINISM_OUT", oneThread.data(), oneThread.size() * sizeof(double));
    EXPECT_EQ(oneThread, first);
    EXPECT_EQ(renderer->getAccumulatedSamples(), 2u);
    // A frame of 3.7 draws three samples.
    renderer->render(*scene, options, 3.7f);
    EXPECT_EQ(renderer->getAccumulatedSamples(), 5u);
    // A hashed setting restarts; the same seed traces the same samples.
    options.drawGuides = true;
    renderer->update(*scene, options);
    EXPECT_EQ(renderer->getAccumulatedSamples(), 0u);
    options.drawGuides = false;
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    const std::vector<double> again = accumulatedPicture(2);
    EXPECT_EQ(first, again);
    // Without adaptive sampling a frame takes one sample whatever the budget says.
    FrameBudget budget(1000.0f);
    float quality = 7.0f;
    renderer->estimateQuality(options, budget, quality);
    EXPECT_EQ(quality, 1.0f);
}

// The material programs' traced passes shade the hits: a plane whose albedo map has four
// quadrants of one colour each (a 4 x 4 texture, so the quadrants' middles filter to
// their own colour) and that emits (0.5, 0, 0.5) shows, under a sky of 1, each
// quadrant's texel plus the emission; an albedo-colour surface would be one colour.
TEST_F(SceneRenderRTTest, TexturedEmissivePlaneShowsItsTexelsPlusItsEmission)
{
    const testing::TexelRGB quadrant[4] = {{255, 64, 0}, {0, 255, 128}, {128, 0, 255}, {64, 128, 64}};
    SmartReference<TextureResource> map = testing::texelTexture(
        4, 4, 0, [&](uint32_t x, uint32_t y) { return quadrant[(y / 2) * 2 + x / 2]; });
    ASSERT_TRUE(map);
    SmartReference<Material> material = programmed(1.0f);
    auto* field = dynamic_cast<MatFieldTextures*>(material->getSubroutine(2)->getField("Albedo Map", 0));
    ASSERT_TRUE(field);
    field->setTexture(map, true);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(material->getSubroutine(2)->setValueColor("Color", white, 0));
    bool changed = false;
    material->setSubroutine("Emissive", 11, &changed, false);
    const float magenta[3] = {1.0f, 0.0f, 1.0f};
    ASSERT_TRUE(material->getSubroutine(11) && material->getSubroutine(11)->setValueColor("Color", magenta, 0));
    ASSERT_TRUE(material->getSubroutine(11)->setValueFloat("Intensity", 0.5f, 0));
    material->build();
    addMesh(testing::topDownPlane(true), "Plane", material);
    finishScene();
    options.raytraceReflectionBounceCount = 1;
    const std::vector<double> rgb = accumulatedColour(4);
    {
        std::vector<float> rgba(size_t(kPathViewSize) * kPathViewSize * 4, 1.0f);
        for (size_t i = 0; i < rgb.size() / 3; ++i)
            for (size_t c = 0; c < 3; ++c)
                rgba[i * 4 + c] = float(rgb[i * 3 + c]);
        passtest::writeJudgedImage(rgba, kPathViewSize, kPathViewSize, "pt_textured");
    }
    // Quadrant middles at world x, z = +-2.5, i.e. pixels 24 and 104 (either way round:
    // the read-back may be mirrored, so the four colours are compared as a set).
    std::vector<std::array<double, 3>> seen, expected;
    for (uint32_t qy : {24u, 104u})
        for (uint32_t qx : {24u, 104u}) {
            std::array<double, 3> mean = {0.0, 0.0, 0.0};
            int n = 0;
            for (uint32_t row = qy - 4; row < qy + 4; ++row)
                for (uint32_t x = qx - 4; x < qx + 4; ++x, ++n)
                    for (size_t c = 0; c < 3; ++c)
                        mean[c] += rgb[(size_t(row) * kPathViewSize + x) * 3 + c];
            for (double& m : mean)
                m /= n;
            seen.push_back(mean);
        }
    for (const testing::TexelRGB& t : quadrant)
        expected.push_back({t[0] / 255.0 + 0.5, t[1] / 255.0, t[2] / 255.0 + 0.5});
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    for (size_t q = 0; q < 4; ++q)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[q][c], expected[q][c], 0.01) << "quadrant " << q << " channel " << c;
}

// A checker of single texels (512 over the plane, about 3 a pixel) under a sky of 1, one
// bounce: each pixel shows the albedo it reads. Filtered over the pixel's footprint (the
// texture differentials the first surfaces take, on by default) every pixel reads the
// checker's mean; read at level 0 each reads one texel or two (bilinear), far apart.
// Maps go through the material's texture slot when it has one, else straight at the
// hit's coordinates: both ways are filtered.
TEST_F(SceneRenderRTTest, FirstSurfacesFilterTheirMapsOverThePixel)
{
    SmartReference<TextureResource> checker = testing::texelTexture(
        512, 512, 0,
        [](uint32_t x, uint32_t y) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            return testing::TexelRGB{v, v, v};
        },
        TextureFlags::MipFull);
    ASSERT_TRUE(checker);
    const auto spread = [](const std::vector<double>& v) {
        double mean = 0.0, square = 0.0;
        for (double x : v)
            mean += x, square += x * x;
        mean /= double(v.size());
        return std::sqrt(std::max(square / double(v.size()) - mean * mean, 0.0));
    };
    options.raytraceReflectionBounceCount = 1;
    // The texture slot's sampler takes the options' level bias (sharper levels, which
    // accumulation resolves): none here, so one sample shows the footprint's own level.
    options.textureLodBias = 0.0f;
    for (const bool textureSlot : {false, true}) {
        SCOPED_TRACE(textureSlot ? "texture slot" : "no texture slot");
        SmartReference<Material> material = programmed(1.0f);
        auto* field = dynamic_cast<MatFieldTextures*>(material->getSubroutine(2)->getField("Albedo Map", 0));
        ASSERT_TRUE(field);
        field->setTexture(checker, true);
        if (textureSlot) {
            bool changed = false;
            material->setSubroutine("UV", 14, &changed, false);
            ASSERT_TRUE(material->getSubroutine(14));
        }
        material->build();
        objects.clear();
        scene = new Scene(trace.get(), false);
        scene->activeSkyResource = sky;
        addMesh(testing::topDownPlane(true), "Plane", material);
        finishScene();
        for (const bool differentials : {true, false}) {
            SCOPED_TRACE(differentials ? "differentials" : "level 0");
            options.rtV2tlod = differentials;
            renderer = nullptr;
            const std::vector<double> picture = accumulatedPicture(1);
            if (differentials) {
                if (textureSlot)
                    writePathPicture(picture, "pt_filtered_checker");
                EXPECT_LT(spread(picture), 0.02);
            } else {
                EXPECT_GT(spread(picture), 0.1);
            }
        }
    }
}

// A white metal (metalness 1, GGX, roughness 0.6) sphere:
// - under a sky of 1 and no light it reflects at most what it sees (the furnace): no
//   pixel above 1.005, and the mean keeps what a single scattering off the lobe keeps;
// - under a black sky, lit from straight above (the camera's direction too) by a
//   distant light of 1, each pixel shows the GGX lobe D G1^2 F / (4 cos) with the half
//   vector up, F 1, cos the normal's cosine: a highlight at the top that a Lambertian
//   surface (at most 1 / pi) would not have, falling to nothing towards the rim.
TEST_F(SceneRenderRTTest, RoughMetalReflectsTheSkyAndItsHighlightFollowsGGX)
{
    SmartReference<Material> metal = programmed(1.0f);
    bool changed = false;
    metal->setSubroutine("GGX", 5, &changed, false);
    metal->setSubroutine("Roughness", 6, &changed, false);
    metal->setSubroutine("Metalness", 7, &changed, false);
    ASSERT_TRUE(metal->getSubroutine(6) && metal->getSubroutine(6)->setValueFloat("Roughness", 0.6f, 0));
    ASSERT_TRUE(metal->getSubroutine(7) && metal->getSubroutine(7)->setValueFloat("Metalness", 1.0f, 0));
    metal->build();
    addMesh(testing::topDownSphere(), "Sphere", metal);
    finishScene();
    options.raytraceReflectionBounceCount = 4;
    const std::vector<double> furnace = accumulatedPicture(16, 4.0f);
    writePathPicture(furnace, "pt_metal_furnace");
    double sum = 0.0, brightest = 0.0;
    int inside = 0;
    for (uint32_t row = 0; row < kPathViewSize; ++row)
        for (uint32_t x = 0; x < kPathViewSize; ++x)
            if (pixelDistance(row, x) < 0.7) {
                const double v = furnace[size_t(row) * kPathViewSize + x];
                sum += v;
                brightest = std::max(brightest, v);
                ++inside;
            }
    ASSERT_GT(inside, 300);
    EXPECT_LE(brightest, 1.005);
    // What one scattering off the lobe keeps (Smith's separable masking), averaged over
    // the disc d < 0.7: 0.811 by numerical integration.
    EXPECT_NEAR(sum / inside, 0.811, 0.015);

    sky->setColor(0.0f, 0.0f, 0.0f);
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);
    renderer = nullptr;
    const std::vector<double> lit = accumulatedPicture(16, 4.0f);
    writePathPicture(lit, "pt_metal_highlight");
    scene->lights.clear();
    const double a = 0.6 * 0.6, a2 = a * a;
    const auto lobe = [&](double d) {
        const double c = std::sqrt(std::max(1.0 - d * d, 1e-6));
        const double dist = a2 / (M_PI * std::pow(c * c * (a2 - 1.0) + 1.0, 2.0));
        const double g1 = 2.0 / (1.0 + std::sqrt(1.0 + a2 * (1.0 - c * c) / (c * c)));
        return dist * g1 * g1 / (4.0 * c);
    };
    // Mean over rings of the picture against the lobe's mean over the same pixels.
    for (const double r : {0.0, 0.3, 0.6}) {
        double got = 0.0, want = 0.0;
        int n = 0;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x) {
                const double d = pixelDistance(row, x);
                if (d >= r && d < r + 0.1) {
                    got += lit[size_t(row) * kPathViewSize + x];
                    want += lobe(d);
                    ++n;
                }
            }
        ASSERT_GT(n, 0);
        EXPECT_NEAR(got / n, want / n, 0.03 * want / n) << "ring at " << r;
    }
    EXPECT_GT(lobe(0.0), 1.5 / M_PI);
}


// A slab of fog between heights 0 and 2 with extinction 0.5 (optical depth 1 straight
// down) over an empty scene under a sky of 1, by its colour and opacity:
// - black fog only absorbs: exp(-1) of the sky gets through;
// - half opacity mixes in clear air: 0.5 + 0.5 exp(-1);
// - white fog (single-scattering albedo 0.99889) scatters what it takes back in from the
//   same uniform sky: about 1 (the furnace), a little less for the absorbed share.
// Free flights are sampled, so the means carry noise: 16 samples keep it near 0.3 %.
// Then the same black fog over a lit plane checks the shadow rays' transmittance.
TEST_F(SceneRenderRTTest, FogSlabLetsThroughItsClosedFormTransmittance)
{
    struct FogCase {
        const char* name;
        const char* picture;
        float colour;
        float opacity;
        double low, high;
    };
    const double through = std::exp(-1.0);
    const FogCase cases[] = {
        {"absorbing", "pt_fog_absorbing", 0.0f, 1.0f, through * 0.99, through * 1.01},
        {"half opaque", "pt_fog_half", 0.0f, 0.5f, (0.5 + 0.5 * through) * 0.99, (0.5 + 0.5 * through) * 1.01},
        {"scattering", "pt_fog_scattering", 1.0f, 1.0f, 0.98, 1.005},
    };
    options.fogEnabled = true;
    for (const FogCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fog fog;
        fog.volumeType = 1;
        fog.minHeight = 0.0f;
        fog.maxHeight = 2.0f;
        fog.density = options.fogmul;  // extinction density / (2 fogmul) = 0.5
        fog.opacity = c.opacity;
        fog.color[0] = fog.color[1] = fog.color[2] = c.colour;
        scene->fogs.assign(1, &fog);
        renderer = nullptr;
        const std::vector<double> picture = accumulatedPicture(16, 4.0f);
        writePathPicture(picture, c.picture);
        double sum = 0.0;
        for (double v : picture)
            sum += v;
        const double mean = sum / double(picture.size());
        EXPECT_GE(mean, c.low);
        EXPECT_LE(mean, c.high);
        renderer = nullptr;
    }

    // A white plane under the black fog, lit from straight above by a distant light of 1
    // under a black sky: the light crosses the slab down, the view up, so the plane shows
    // exp(-1) exp(-1) / pi (the shadow rays take the fog's transmittance).
    sky->setColor(0.0f, 0.0f, 0.0f);
    addMesh(testing::topDownPlane(true), "Plane", lambert(1.0f));
    finishScene();
    Fog black;
    black.volumeType = 1;
    black.maxHeight = 2.0f;
    black.density = options.fogmul;
    black.color[0] = black.color[1] = black.color[2] = 0.0f;
    scene->fogs.assign(1, &black);
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);
    options.raytraceReflectionBounceCount = 1;
    const std::vector<double> lit = accumulatedPicture(16, 4.0f);
    scene->lights.clear();
    scene->fogs.clear();
    double sum = 0.0;
    for (double v : lit)
        sum += v;
    const double expected = std::exp(-2.0) / M_PI;
    EXPECT_NEAR(sum / double(lit.size()), expected, 0.02 * expected);
}


// The tiles of a larger picture are rendered one after another from the same seed: each
// draws noise of its own. Two half-width tiles of a uniform black fog slab (the free
// flights are the noise; the slab looks the same everywhere from above) agree in their
// mean but not pixel for pixel.
TEST_F(SceneRenderRTTest, TilesOfAPictureDrawNoisesOfTheirOwn)
{
    Fog fog;
    fog.volumeType = 1;
    fog.maxHeight = 2.0f;
    fog.density = options.fogmul;
    fog.color[0] = fog.color[1] = fog.color[2] = 0.0f;
    scene->fogs.assign(1, &fog);
    options.fogEnabled = true;
    // The noise is the camera rays' free flights; what scatters in black fog carries
    // nothing further, so no bounce is traced (nor its program built for the device).
    options.raytraceReflectionBounceCount = 0;
    constexpr uint32_t w = kPathViewSize / 2, h = kPathViewSize;
    const auto tile = [&](float offset) {
        options.view.width = w;
        options.view.height = h;
        options.view.cropScale[0] = 2.0f;
        options.view.cropOffset[0] = offset;
        SmartReference<SceneRenderer> r(SceneRenderRT::createInstance(desc));
        r->update(*scene, options);
        EXPECT_TRUE(r->resizeBuffers(options));
        r->render(*scene, options, 2.0f);
        const std::vector<uint16_t> half = passtest::readBack<uint16_t>(r->getBacking()->mainOutput, w, h, 4);
        std::vector<double> red(size_t(w) * h);
        for (size_t k = 0; k < red.size(); ++k)
            red[k] = pathHalf(half[k * 4]);
        return red;
    };
    const std::vector<double> left = tile(0.5f), right = tile(-0.5f);
    scene->fogs.clear();
    size_t differ = 0;
    double sumLeft = 0.0, sumRight = 0.0;
    for (size_t k = 0; k < left.size(); ++k) {
        differ += left[k] != right[k] ? 1 : 0;
        sumLeft += left[k];
        sumRight += right[k];
    }
    EXPECT_GT(differ, left.size() / 4) << "of " << left.size() << " pixels";
    EXPECT_NEAR(sumLeft / double(left.size()), std::exp(-1.0), 0.02);
    EXPECT_NEAR(sumRight / double(right.size()), std::exp(-1.0), 0.02);
}

// Scattering events in the fog are lit through shadow rays of their own: a white fog
// slab under a black sky, lit from the +x side by a distant light, with a tall black
// wall (it reflects nothing) standing in the plane x = 0. With shadows the wall keeps
// the light off the fog on its far side; without, both halves glow alike.
TEST_F(SceneRenderRTTest, FogInTheShadowOfAWallStaysDark)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    const std::vector<float> p = {0, 0, -5, 0, 10, -5, 0, 10, 5, 0, 0, 5};
    const std::vector<float> n = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    addMesh(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}), "Wall", lambert(0.0f));  // reflects nothing
    finishScene();
    Fog fog;
    fog.volumeType = 1;
    fog.minHeight = 0.0f;
    fog.maxHeight = 2.0f;
    fog.density = options.fogmul;
    fog.opacity = 1.0f;
    fog.color[0] = fog.color[1] = fog.color[2] = 1.0f;
    scene->fogs.assign(1, &fog);
    options.fogEnabled = true;
    options.raytraceReflectionBounceCount = 2;
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 2.0f;
    // Its z axis, towards the light: (1, 0.3, 0) normalised.
    const float a = 1.0f / std::sqrt(1.09f), b = 0.3f / std::sqrt(1.09f);
    float* m = sun.transform.m;
    m[0] = 0.0f, m[1] = 0.0f, m[2] = -1.0f;
    m[4] = -b, m[5] = a, m[6] = 0.0f;
    m[8] = a, m[9] = b, m[10] = 0.0f;
    scene->lights.push_back(&sun);
    const auto halves = [&](bool shadows) {
        sun.castShadows = shadows;
        renderer = nullptr;
        const std::vector<double> picture = accumulatedPicture(8, 4.0f);
        double sum[2] = {0.0, 0.0};
        int count[2] = {0, 0};
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x) {
                // Away from the wall and the view's edges.
                const uint32_t side = x < kPathViewSize / 2 ? 0 : 1;
                const uint32_t fromWall = side ? x - kPathViewSize / 2 : kPathViewSize / 2 - 1 - x;
                if (fromWall < 8 || fromWall > kPathViewSize / 2 - 8)
                    continue;
                sum[side] += picture[size_t(row) * kPathViewSize + x];
                ++count[side];
            }
        return std::pair<double, double>(sum[0] / count[0], sum[1] / count[1]);
    };
    const auto [shadowedA, shadowedB] = halves(true);
    const auto [openA, openB] = halves(false);
    scene->lights.clear();
    scene->fogs.clear();
    // The picture's x may read back mirrored: the shadowed half is the darker one.
    const double dark = std::min(shadowedA, shadowedB), lit = std::max(shadowedA, shadowedB);
    EXPECT_GT(lit, 0.02) << "the light reaches the fog";
    EXPECT_LT(dark, 0.3 * lit);
    EXPECT_NEAR(openA, openB, 0.15 * std::max(openA, openB));
    EXPECT_NEAR(std::max(openA, openB), lit, 0.15 * lit) << "the open half is lit alike either way";
}

// A normal map reaches the traced hits: a white plane whose map tilts every normal by
// 30 degrees within the plane's tangent frame (texel (0.5, 0, 0.866) scaled and biased),
// lit from straight above by a distant light of 1 under a black sky, shows
// cos 30 / pi instead of the flat plane's 1 / pi.
TEST_F(SceneRenderRTTest, NormalMapTiltsTheLitPlane)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    SmartReference<TextureResource> map =
        testing::texelTexture(4, 4, 0, [](uint32_t, uint32_t) { return testing::TexelRGB{191, 128, 238}; });
    ASSERT_TRUE(map);
    SmartReference<Material> material = programmed(1.0f);
    bool changed = false;
    material->setSubroutine("Normals", 1, &changed, false);
    MaterialSubroutine* surface = material->getSubroutine(1);
    ASSERT_TRUE(surface);
    auto* field = dynamic_cast<MatFieldTextures*>(surface->getField("Normal Map", 0));
    ASSERT_TRUE(field);
    field->setTexture(map, true);
    ASSERT_TRUE(surface->setValueBool("Scale & Bias", true, 0));
    material->build();
    addMesh(testing::topDownPlane(true), "Plane", material);
    finishScene();
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);
    options.raytraceReflectionBounceCount = 1;
    const std::vector<double> picture = accumulatedPicture(4);
    scene->lights.clear();
    writePathPicture(picture, "pt_normal_map");
    double sum = 0.0;
    for (double v : picture)
        sum += v;
    const double expected = std::cos(M_PI / 6.0) / M_PI;
    EXPECT_NEAR(sum / double(picture.size()), expected, 0.01 * expected);
}


// Ray-traced depth of field: a perspective camera 5 units above a plane whose albedo
// map steps sharply at x = 0 (a 256 x 256 map) sees the step within 2 pixels with the
// plane in focus, and spread over several pixels with the focus at half the distance
// (the lens of a 60 degree view at f/0.05 in metres has a radius of 0.21 units, so the
// blur disc on the plane is about 4.6 pixels in radius).
TEST_F(SceneRenderRTTest, DepthOfFieldBlursWhatIsOutOfFocus)
{
    SmartReference<TextureResource> map = testing::texelTexture(256, 256, 0, [](uint32_t x, uint32_t) {
        return x < 128 ? testing::TexelRGB{255, 255, 255} : testing::TexelRGB{0, 0, 0};
    });
    ASSERT_TRUE(map);
    SmartReference<Material> material = programmed(1.0f);
    auto* field = dynamic_cast<MatFieldTextures*>(material->getSubroutine(2)->getField("Albedo Map", 0));
    ASSERT_TRUE(field);
    field->setTexture(map, true);
    material->build();
    addMesh(testing::topDownPlane(true), "Plane", material);
    finishScene();
    options.view.projection = View::kPerspective;
    options.view.fieldOfView = 60.0f;
    options.raytraceReflectionBounceCount = 1;
    options.units = 2;
    options.dofMode = 2;
    options.dofStop = 0.05f;
    // Pixels across the step whose mean over the middle rows lies strictly between 10 %
    // and 90 % of it.
    const auto stepWidth = [&](float focus) {
        options.dofFocusDistance = focus;
        renderer = nullptr;
        const std::vector<double> picture = accumulatedPicture(16, 4.0f);
        std::vector<double> profile(kPathViewSize, 0.0);
        for (uint32_t row = 48; row < 80; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x)
                profile[x] += picture[size_t(row) * kPathViewSize + x] / 32.0;
        int between = 0;
        for (double v : profile)
            between += v > 0.1 && v < 0.9 ? 1 : 0;
        return between;
    };
    EXPECT_LE(stepWidth(5.0f), 2);
    EXPECT_GE(stepWidth(2.5f), 4);
    // Sticky focus holds the plane in focus whatever the focus distance says.
    options.dofStickyFocus = true;
    options.dofStickyFocusDistance = 5.0f;
    EXPECT_LE(stepWidth(2.5f), 2);
}

// Depth of field mode 1 blurs the picture by the view distance the camera rays write:
// the same step as in the ray-traced test above stays sharp in focus and spreads out
// of focus (it keeps its alpha, so the alpha run comes after the colour). A finished
// accumulation is shown as it was, not blurred again frame after frame.
TEST_F(SceneRenderRTTest, DepthOfFieldAfterTheFrameBlursTheFinishedPictureOnce)
{
    SmartReference<TextureResource> map = testing::texelTexture(256, 256, 0, [](uint32_t x, uint32_t) {
        return x < 128 ? testing::TexelRGB{255, 255, 255} : testing::TexelRGB{0, 0, 0};
    });
    ASSERT_TRUE(map);
    SmartReference<Material> material = programmed(1.0f);
    auto* field = dynamic_cast<MatFieldTextures*>(material->getSubroutine(2)->getField("Albedo Map", 0));
    ASSERT_TRUE(field);
    field->setTexture(map, true);
    material->build();
    addMesh(testing::topDownPlane(true), "Plane", material);
    finishScene();
    options.view.projection = View::kPerspective;
    options.view.fieldOfView = 60.0f;
    options.raytraceReflectionBounceCount = 1;
    options.dofMode = 1;
    options.dofStop = 0.05f;
    options.raytraceAccumFrameCount = 8;
    const auto stepWidth = [](const std::vector<double>& picture) {
        std::vector<double> profile(kPathViewSize, 0.0);
        for (uint32_t row = 48; row < 80; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x)
                profile[x] += picture[size_t(row) * kPathViewSize + x] / 32.0;
        int between = 0;
        for (double v : profile)
            between += v > 0.1 && v < 0.9 ? 1 : 0;
        return between;
    };
    for (const float focus : {5.0f, 2.5f}) {
        SCOPED_TRACE(focus);
        options.dofFocusDistance = focus;
        renderer = nullptr;
        const std::vector<double> finished = accumulatedPicture(8, 4.0f);
        const auto* rt = dynamic_cast<const SceneRenderRT*>(renderer.get());
        ASSERT_TRUE(rt && rt->writesDepth());
        if (focus == 5.0f) {
            EXPECT_LE(stepWidth(finished), 2);
        } else {
            EXPECT_GE(stepWidth(finished), 4);
        }
        for (int frame = 0; frame < 3; ++frame)
            renderer->render(*scene, options, 1.0f);
        EXPECT_EQ(accumulatedPicture(0), finished);
    }
}

// The lighting views split the light: under the sky alone, "Lighting (Direct)" shows
// what the first bounce brings from the sky and "Lighting (Indirect)" the rest, so the
// two add up to the full picture (one sample: the same paths in every view), the top of
// the sphere (which sees only sky) has no indirect light, and the plane by the sphere
// has some.
TEST_F(SceneRenderRTTest, LightingViewsSplitTheLightIntoDirectAndIndirect)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    options.raytraceReflectionBounceCount = 4;
    options.denoise.rayTraceDenoiseMode = 0;
    std::vector<double> pictures[3];
    const int32_t views[3] = {0, 22, 23};
    for (int k = 0; k < 3; ++k) {
        options.componentViewMode = views[k];
        renderer = nullptr;
        pictures[k] = accumulatedPicture(1);
    }
    const size_t top = size_t(kPathViewSize / 2) * kPathViewSize + kPathViewSize / 2;
    EXPECT_NEAR(pictures[1][top], 0.5, 2e-2);
    EXPECT_NEAR(pictures[2][top], 0.0, 1e-3);
    double full = 0.0, parts = 0.0, indirect = 0.0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
        ASSERT_NEAR(pictures[1][i] + pictures[2][i], pictures[0][i], 0.03 + 0.02 * pictures[0][i]) << "pixel " << i;
        full += pictures[0][i];
        parts += pictures[1][i] + pictures[2][i];
        indirect += pictures[2][i];
    }
    EXPECT_NEAR(parts / full, 1.0, 0.01);
    EXPECT_GT(indirect / full, 0.01) << "the plane by the sphere gets light off the sphere";
}

// A material's own emission at the first surface is direct light: under a black sky a
// black emissive plane shows it whole in the direct view and not at all in the
// indirect one.
TEST_F(SceneRenderRTTest, TheFirstSurfacesEmissionIsDirectLight)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    SmartReference<Material> material = programmed(0.0f);
    bool changed = false;
    material->setSubroutine("Emissive", 11, &changed, false);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(material->getSubroutine(11) && material->getSubroutine(11)->setValueColor("Color", white, 0));
    ASSERT_TRUE(material->getSubroutine(11)->setValueFloat("Intensity", 0.5f, 0));
    material->build();
    addMesh(testing::topDownPlane(true), "Plane", material);
    finishScene();
    options.raytraceReflectionBounceCount = 2;
    options.denoise.rayTraceDenoiseMode = 0;
    const size_t centre = size_t(kPathViewSize / 2) * kPathViewSize + kPathViewSize / 2;
    for (const auto& [view, shown] : {std::pair{22, 0.5}, std::pair{23, 0.0}}) {
        SCOPED_TRACE(view);
        options.componentViewMode = view;
        renderer = nullptr;
        EXPECT_NEAR(accumulatedPicture(1)[centre], shown, 1e-2);
    }
}

// The diffuse and specular views show what the first surface reflects by one lobe,
// neither the background nor its emission. Furnace spheres (d < 0.7 under a sky of 1):
// a Lambertian one (albedo 0.5) is all diffuse, 0.5; the rough white metal of the test
// above is all specular, 0.811; a rough dielectric (albedo 0.5 under a GGX coat) splits
// between the two, which add up to the full view. The diffuse view's "Albedo" switch is
// on: off, it would show the light on a white surface (BakedHitsAreShadedByTheirMaterials).
struct PathLobeCase {
    const char* name;
    bool metal, coat;
    double diffuse, specular;  // means on the sphere; NaN: only their sum is known
};

void PrintTo(const PathLobeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SceneRenderRTLobeTest : public SceneRenderRTTest, public ::testing::WithParamInterface<PathLobeCase> {};

TEST_P(SceneRenderRTLobeTest, DiffuseAndSpecularViewsSplitTheFirstSurfacesLobes)
{
    const PathLobeCase& c = GetParam();
    SmartReference<Material> material = c.coat ? programmed(0.5f) : lambert(0.5f);
    if (c.coat) {
        bool changed = false;
        material->setSubroutine("GGX", 5, &changed, false);
        material->setSubroutine("Roughness", 6, &changed, false);
        ASSERT_TRUE(material->getSubroutine(6) && material->getSubroutine(6)->setValueFloat("Roughness", 0.6f, 0));
        if (c.metal) {
            material->setSubroutine("Metalness", 7, &changed, false);
            ASSERT_TRUE(material->getSubroutine(7) && material->getSubroutine(7)->setValueFloat("Metalness", 1.0f, 0));
            const float white[3] = {1.0f, 1.0f, 1.0f};
            ASSERT_TRUE(material->getSubroutine(2)->setValueColor("Color", white, 0));
        }
        material->build();
    }
    addMesh(testing::topDownSphere(), "Sphere", material);
    finishScene();
    options.raytraceReflectionBounceCount = 4;
    // The diffuse view tinted by the albedo, as the full view is.
    options.componentOptions.lpdA = true;
    double means[3] = {0.0, 0.0, 0.0}, background[3] = {0.0, 0.0, 0.0};
    const int32_t views[3] = {0, 24, 27};
    for (int k = 0; k < 3; ++k) {
        // One renderer through the views, as a viewport switching them: each update
        // restarts the accumulation.
        options.componentViewMode = views[k];
        if (renderer) {
            renderer->update(*scene, options);
            ASSERT_TRUE(renderer->resizeBuffers(options));
        }
        const std::vector<double> picture = accumulatedPicture(16, 4.0f);
        int inside = 0;
        for (uint32_t row = 0; row < kPathViewSize; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x) {
                const double v = picture[size_t(row) * kPathViewSize + x];
                if (pixelDistance(row, x) < 0.7) {
                    means[k] += v;
                    ++inside;
                } else if (pixelDistance(row, x) > 1.1) {
                    background[k] = std::max(background[k], v);
                }
            }
        ASSERT_GT(inside, 300);
        means[k] /= inside;
    }
    EXPECT_NEAR(background[0], 1.0, 1e-3) << "the full view shows the sky";
    EXPECT_EQ(background[1], 0.0);
    EXPECT_EQ(background[2], 0.0);
    if (!std::isnan(c.diffuse)) {
        EXPECT_NEAR(means[1], c.diffuse, 0.015);
    }
    if (!std::isnan(c.specular)) {
        EXPECT_NEAR(means[2], c.specular, 0.015);
    }
    EXPECT_NEAR(means[1] + means[2], means[0], 0.02 * means[0]);
    if (std::isnan(c.diffuse)) {
        EXPECT_GT(means[2], 0.02) << "the coat reflects";
    }
}

INSTANTIATE_TEST_SUITE_P(Lobes, SceneRenderRTLobeTest,
                         ::testing::Values(PathLobeCase{"lambert", false, false, 0.5, 0.0},
                                           PathLobeCase{"metal", true, true, 0.0, 0.811},
                                           PathLobeCase{"dielectric", false, true, NAN, NAN}),
                         [](const ::testing::TestParamInfo<PathLobeCase>& info) { return std::string(info.param.name); });

// A flaring light in view gets its ghosts over the frame's last sample, and the picture
// under them is put back before the next sample: once the accumulation is finished the
// frames stay the same instead of gathering one flare over another. Below the plane
// the light is covered by what the camera rays saw there: no ghost.
TEST_F(SceneRenderRTTest, LensFlaresLieOverThePictureWithoutGathering)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    finishScene();
    options.view.projection = View::kPerspective;
    options.view.fieldOfView = 60.0f;
    options.raytraceReflectionBounceCount = 1;
    options.raytraceAccumFrameCount = 4;
    // The denoiser's result would change the finished picture when it comes.
    options.denoise.rayTraceDenoiseMode = 0;
    Light lamp;
    lamp.type = Light::Omni;
    lamp.brightness = 1e4f;
    lamp.transform[12] = 0.6f, lamp.transform[13] = 2.0f, lamp.transform[14] = 0.4f;
    scene->lights.push_back(&lamp);
    for (const float height : {2.0f, -1.0f}) {
        SCOPED_TRACE(height);
        lamp.transform[13] = height;
        std::vector<double> pictures[2];
        for (const bool flare : {false, true}) {
            SCOPED_TRACE(flare);
            lamp.flare = flare;
            renderer = nullptr;
            pictures[flare] = accumulatedColour(4);
            const auto* rt = dynamic_cast<const SceneRenderRT*>(renderer.get());
            ASSERT_TRUE(rt);
            EXPECT_EQ(rt->writesDepth(), flare);
            EXPECT_EQ(rt->getLensFlareLights().size(), flare ? 1u : 0u);
            for (int frame = 0; frame < 3; ++frame)
                renderer->render(*scene, options, 1.0f);
            EXPECT_EQ(accumulatedColour(0), pictures[flare]);
            if (flare && height > 0.0f) {
                // A resized frame has nothing to put back: no copy between sizes.
                EXPECT_TRUE(rt->showsLensFlare());
                options.view.width = options.view.height = kPathViewSize / 2;
                renderer->update(*scene, options);
                ASSERT_TRUE(renderer->resizeBuffers(options));
                rux::test::ReportCapture reports;
                renderer->render(*scene, options, 1.0f);
                EXPECT_EQ(reports.all(), "");
                options.view.width = options.view.height = kPathViewSize;
            }
        }
        double change = 0.0;
        for (size_t i = 0; i < pictures[0].size(); ++i)
            change += std::fabs(pictures[1][i] - pictures[0][i]);
        if (height > 0.0f) {
            EXPECT_GT(change, 1.0) << "no ghost was drawn";
        } else {
            EXPECT_EQ(change, 0.0) << "a covered light flared";
        }
    }
    scene->lights.clear();
}
// The aperture's shape is the lens's: out of focus, the step above is blurred by the
// shape's picture, so a shape open only on one side moves the blurred edge sideways,
// and an open square keeps it in place like the round default. A closed shape leaves
// the pinhole's sharp step.
TEST_F(SceneRenderRTTest, TheAperturesShapeShapesTheBlur)
{
    SmartReference<TextureResource> map = testing::texelTexture(256, 256, 0, [](uint32_t x, uint32_t) {
        return x < 128 ? testing::TexelRGB{255, 255, 255} : testing::TexelRGB{0, 0, 0};
    });
    ASSERT_TRUE(map);
    SmartReference<Material> material = programmed(1.0f);
    auto* field = dynamic_cast<MatFieldTextures*>(material->getSubroutine(2)->getField("Albedo Map", 0));
    ASSERT_TRUE(field);
    field->setTexture(map, true);
    material->build();
    addMesh(testing::topDownPlane(true), "Plane", material);
    finishScene();
    options.view.projection = View::kPerspective;
    options.view.fieldOfView = 60.0f;
    options.raytraceReflectionBounceCount = 1;
    options.units = 2;
    options.dofMode = 2;
    options.dofStop = 0.05f;
    options.dofFocusDistance = 2.5f;
    const auto shape = [](bool (*open)(uint32_t, uint32_t)) {
        return testing::texelTexture(16, 16, 0, [open](uint32_t x, uint32_t y) {
            return open(x, y) ? testing::TexelRGB{255, 255, 255} : testing::TexelRGB{0, 0, 0};
        });
    };
    struct Case {
        const char* name;
        SmartReference<TextureResource> image;  // null: the default circle
        bool moves;
        bool sharp;
    };
    const Case cases[] = {
        {"default circle", nullptr, false, false},
        {"open square", shape([](uint32_t, uint32_t) { return true; }), false, false},
        {"left half", shape([](uint32_t x, uint32_t) { return x < 8; }), true, false},
        {"closed", shape([](uint32_t, uint32_t) { return false; }), false, true},
    };
    // Where the middle rows' mean profile first falls below half, interpolated; and how
    // many pixels lie strictly between 10 % and 90 %.
    const auto edge = [&](double& crossing, int& between) {
        renderer = nullptr;
        const std::vector<double> picture = accumulatedPicture(16, 4.0f);
        std::vector<double> profile(kPathViewSize, 0.0);
        for (uint32_t row = 48; row < 80; ++row)
            for (uint32_t x = 0; x < kPathViewSize; ++x)
                profile[x] += picture[size_t(row) * kPathViewSize + x] / 32.0;
        crossing = -1.0;
        between = 0;
        for (uint32_t x = 1; x < kPathViewSize; ++x) {
            if (crossing < 0.0 && profile[x - 1] >= 0.5 && profile[x] < 0.5)
                crossing = x - 1 + (profile[x - 1] - 0.5) / (profile[x - 1] - profile[x]);
            between += profile[x] > 0.1 && profile[x] < 0.9 ? 1 : 0;
        }
    };
    double centre = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.dofAperture.shape = c.image;
        double crossing = 0.0;
        int between = 0;
        edge(crossing, between);
        ASSERT_GT(crossing, 0.0);
        if (!c.image)
            centre = crossing;
        EXPECT_EQ(std::fabs(crossing - centre) > 1.0, c.moves) << crossing << " against " << centre;
        if (c.sharp) {
            EXPECT_LE(between, 2);
        } else {
            EXPECT_GE(between, 4);
        }
    }
    options.dofAperture.shape = nullptr;
}

// Without a device: what restarts the accumulation, the light order, the samples a
// frame may take.
TEST(SceneRenderRTSettings, HashedSettingsRestartAndClampsOrIntensitiesDoNot)
{
    const SceneRenderOptions base;
    const uint64_t h0 = SceneRenderRT::motionHistoryHashOf(base);
    // FNV-1a 64 over the zero byte, four flags, three words, a flag and two words.
    uint64_t want = 0xCBF29CE484222325ull;
    const auto byte = [&](uint8_t b) { want = (want ^ b) * 0x100000001B3ull; };
    const auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            byte(uint8_t(w >> (8 * i)));
    };
    byte(0);
    byte(base.useSceneBackground), byte(base.fogEnabled), byte(base.drawWireframe), byte(base.drawGuides);
    word(uint32_t(base.rtAcmM)), word(uint32_t(base.raytraceAccumFrameCount)), word(uint32_t(base.raytraceCaustics));
    byte(base.raytraceAdvancedSampling);
    word(base.raytraceReflectionBounceCount), word(base.raytraceTransmissionBounceCount);
    EXPECT_EQ(h0, want);

    struct Change {
        const char* name;
        void (*apply)(SceneRenderOptions&);
        bool restarts;
    } changes[] = {
        {"wireframe", [](SceneRenderOptions& o) { o.drawWireframe = true; }, true},
        {"guides", [](SceneRenderOptions& o) { o.drawGuides = true; }, true},
        {"background", [](SceneRenderOptions& o) { o.useSceneBackground = false; }, true},
        {"fog", [](SceneRenderOptions& o) { o.fogEnabled = false; }, true},
        {"adaptive", [](SceneRenderOptions& o) { o.rtAcmM = 1; }, true},
        {"target", [](SceneRenderOptions& o) { o.raytraceAccumFrameCount = 17; }, true},
        {"caustics", [](SceneRenderOptions& o) { o.raytraceCaustics = 2; }, true},
        {"advanced sampling", [](SceneRenderOptions& o) { o.raytraceAdvancedSampling = true; }, true},
        {"bounces", [](SceneRenderOptions& o) { o.raytraceReflectionBounceCount = 5; }, true},
        {"transmission bounces", [](SceneRenderOptions& o) { o.raytraceTransmissionBounceCount = 9; }, true},
        {"direct clamp", [](SceneRenderOptions& o) { o.raytraceDirectRadianceClamp = 3.0f; }, false},
        {"indirect clamp", [](SceneRenderOptions& o) { o.raytraceIndirectRadianceClamp = 3.0f; }, false},
        {"diffuse intensity", [](SceneRenderOptions& o) { o.raytraceDiffuseIntensity = 2.0f; }, false},
        {"reflection intensity", [](SceneRenderOptions& o) { o.raytraceReflectionIntensity = 2.0f; }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        SceneRenderOptions o;
        c.apply(o);
        EXPECT_EQ(SceneRenderRT::motionHistoryHashOf(o) != h0, c.restarts);
    }
}

// What each shading group's traced pass is built with, from the frame's permutation.
TEST(SceneRenderRTSettings, MaterialProgramsTakeTheFramesLightingPerGroup)
{
    SPLightingRT lighting;
    lighting.setFeature(SPLightingRT::PointLights | SPLightingRT::ComponentShading | SPLightingRT::OutputFeatures, true);
    struct Case {
        const char* name;
        bool primary, textureLod, guides;
        size_t renderables;
        uint32_t set, clear;
    } cases[] = {
        {"first surfaces, one renderable", true, true, false, 1,
         SPLightingRT::UniformBinding | SPLightingRT::DifferentialTexture | SPLightingRT::ComponentShading,
         SPLightingRT::OutputFeatures},
        {"first surfaces, two renderables", true, false, true, 2,
         SPLightingRT::OutputFeatures | SPLightingRT::ComponentShading,
         SPLightingRT::UniformBinding | SPLightingRT::DifferentialTexture},
        {"bounces", false, true, true, 1, SPLightingRT::UniformBinding,
         SPLightingRT::ComponentShading | SPLightingRT::DifferentialTexture | SPLightingRT::OutputFeatures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRenderOptions o;
        o.rtV2tlod = c.textureLod;
        const SPLightingRT p = SceneRenderRT::materialPermutation(lighting, o, c.primary, c.renderables, c.guides);
        EXPECT_TRUE(p.has(c.set | SPLightingRT::PointLights));
        EXPECT_EQ(p.getFeatures() & c.clear, 0u);
    }
    ShaderResourceDesc d;
    SceneRenderOptions o;
    SceneRenderRT::materialPermutation(lighting, o, true, 1, false).makeDesc(d);
    for (const char* define : {"MATERIAL_BINDING_UNIFORM", "MATERIAL_TEXTURE_GRADS", "SceneHasPointLights"})
        EXPECT_TRUE(std::any_of(d.defines.begin(), d.defines.end(),
                                [&](const ShaderResourceDesc::Define& x) { return x.name == define; }))
            << define;
}

// The camera rays' lens: traced depth of field with an f-stop through a perspective view
// opens an aperture that shrinks as the f-stop grows, focused at the focus distance (the
// sticky one when sticky focus is on, never behind the camera), squeezed by the
// anamorphic ratio and turned by the aperture's rotation; anything else is a pinhole.
TEST(SceneRenderRTSettings, CameraRaysTakeTheLensOfTracedDepthOfField)
{
    SceneRenderOptions o;
    o.view.projection = View::kPerspective;
    o.dofMode = 2;
    o.dofStop = 2.0f;
    o.dofFocusDistance = 5.0f;
    o.dofAnamorphicRatio = 2.0f;
    o.dofAperture.rotation = 90.0f;
    const SceneRenderRT::CameraTraceParams lens = SceneRenderRT::cameraTraceParams(o);
    EXPECT_GT(lens.apertureRadius, 0.0f);
    EXPECT_FLOAT_EQ(lens.focusDistance, 5.0f);
    EXPECT_FLOAT_EQ(lens.inverseAnamorphic, 0.5f);
    EXPECT_NEAR(lens.rotationCos, 0.0f, 1e-6f);
    EXPECT_NEAR(lens.rotationSin, 1.0f, 1e-6f);
    EXPECT_TRUE(lens.defaultAperture);
    EXPECT_EQ(lens.apertureImage, nullptr);
    o.dofStop = 4.0f;
    EXPECT_FLOAT_EQ(SceneRenderRT::cameraTraceParams(o).apertureRadius, lens.apertureRadius * 0.5f);
    o.dofStickyFocus = true;
    o.dofStickyFocusDistance = 7.0f;
    EXPECT_FLOAT_EQ(SceneRenderRT::cameraTraceParams(o).focusDistance, 7.0f);
    o.dofStickyFocusDistance = -1.0f;
    EXPECT_FLOAT_EQ(SceneRenderRT::cameraTraceParams(o).focusDistance, 0.0f);
    const auto pinhole = [&](SceneRenderOptions changed) {
        return SceneRenderRT::cameraTraceParams(changed).apertureRadius == 0.0f;
    };
    SceneRenderOptions c = o;
    c.dofMode = 1;
    EXPECT_TRUE(pinhole(c)) << "depth of field after the frame";
    c = o;
    c.dofStop = 0.0f;
    EXPECT_TRUE(pinhole(c)) << "no f-stop";
    c = o;
    c.view.projection = View::kOrthographic;
    EXPECT_TRUE(pinhole(c)) << "orthographic";
}

TEST(SceneRenderRTSettings, PointLikeLightsComeFirstAndDarkOnesAreLeftOut)
{
    Light sun, lamp, spot, dark;
    sun.type = Light::Directional;
    lamp.type = Light::Omni;
    spot.type = Light::Spot;
    dark.type = Light::Omni;
    dark.brightness = 0.0f;
    EXPECT_EQ(SceneRenderRT::sortLights({&sun, &lamp}), (std::vector<const Light*>{&lamp, &sun}));
    EXPECT_EQ(SceneRenderRT::sortLights({&sun, &dark, &spot, &lamp}), (std::vector<const Light*>{&spot, &lamp, &sun}));
    EXPECT_TRUE(SceneRenderRT::sortLights({&dark}).empty());
}

TEST(SceneRenderRTSettings, SamplesAFrameFollowTheBudgetWithinWhatIsLeft)
{
    struct Case {
        float ms, quality, target;
        int64_t remaining;
        float want;
    } cases[] = {
        {10.0f, 1.0f, 33.0f, 5, 3.0f},     // 3.3 samples fit: rounded
        {1.0f, 1.0f, 33.0f, 5, 5.0f},      // never more than is left
        {1.0f, 1.0f, 500.0f, 1000, 64.0f}, // never more than 64
        {100.0f, 1.0f, 33.0f, 1000, 1.0f}, // at least one
        {0.0f, 1.0f, 33.0f, 1000, 1.0f},   // a frame of no time says nothing
        {NAN, 1.0f, 33.0f, 1000, 1.0f},
        {10.0f, 1.0f, 33.0f, 0, 1.0f},     // nothing left
    };
    for (const Case& c : cases)
        EXPECT_EQ(SceneRenderRT::samplesForBudget(c.ms, c.quality, c.target, c.remaining), c.want) << c.ms;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

double pathTemporalRmse(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / double(a.size()));
}

// With denoising and its temporal option the path tracer hands single samples to the
// temporal filter. On a still scene at 64 x 64 (sphere on the plane, one bounce) one
// filtered sample is already closer to the 128-sample mean than the raw sample, and 16
// filtered samples closer than the plain mean of 16; the filter's guides are written:
// the surface depth, and after a pan of 2 pixels to the right a motion of -2 pixels.
// Once the sample target is reached the picture no longer changes.
TEST_F(SceneRenderRTTest, TheTemporalFilterTakesSingleSamplesTowardsTheReference)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    constexpr uint32_t size = 64;
    options.view.width = options.view.height = size;
    options.raytraceReflectionBounceCount = 1;
    options.denoise.rayTraceDenoiseMode = 0;
    const auto colour = [&](SceneRenderer& r) {
        const std::vector<uint16_t> half = passtest::readBack<uint16_t>(r.getBacking()->mainOutput, size, size, 4);
        std::vector<double> rgb(size_t(size) * size * 3);
        for (size_t k = 0; k < rgb.size() / 3; ++k)
            for (size_t c = 0; c < 3; ++c)
                rgb[k * 3 + c] = pathHalf(half[k * 4 + c]);
        return rgb;
    };
    const auto run = [&](SceneRenderer& r, uint32_t samples) {
        const uint64_t start = r.getAccumulatedSamples();
        while (r.getAccumulatedSamples() - start < samples)
            r.render(*scene, options, samples >= 16 ? 16.0f : 1.0f);
        return colour(r);
    };
    SmartReference<SceneRenderer> plain(SceneRenderRT::createInstance(desc));
    plain->update(*scene, options);
    ASSERT_TRUE(plain->resizeBuffers(options));
    const std::vector<double> single = run(*plain, 1);
    const std::vector<double> sixteen = run(*plain, 15);
    // A 128-sample mean: against it the filter's 16-sample error lies 13 % below the
    // plain mean's (16 % against a 256-sample mean, which costs twice the samples).
    const std::vector<double> reference = run(*plain, 112);
    plain = nullptr;

    options.denoise.rayTraceDenoiseMode = 1;
    options.denoise.rayTraceDenoiseTemporal = true;
    options.raytraceAccumFrameCount = 16;
    ASSERT_EQ(SceneRenderer::wantedDenoiseType(SceneRenderer::RT, options), DenoiseBackend::ASVGF);
    desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::ASVGF);
    SmartReference<SceneRenderer> filtered(SceneRenderRT::createInstance(desc));
    filtered->update(*scene, options);
    ASSERT_TRUE(filtered->resizeBuffers(options));
    auto* rt = static_cast<SceneRenderRT*>(filtered.get());
    ASSERT_TRUE(rt->handsSingleSamples());
    const std::vector<double> first = run(*filtered, 1);
    std::vector<double> last;
    for (int f = 1; f < 16; ++f)
        last = run(*filtered, 1);
    const double singleError = pathTemporalRmse(single, reference), sixteenError = pathTemporalRmse(sixteen, reference);
    const double firstError = pathTemporalRmse(first, reference), lastError = pathTemporalRmse(last, reference);
    EXPECT_LT(firstError, 0.6 * singleError) << "one sample: " << firstError << " against raw " << singleError;
    EXPECT_LT(lastError, sixteenError) << "16 samples: " << lastError << " against the plain mean's " << sixteenError;
    // The target reached, frames trace nothing and the filter's picture stays as it is
    // (filtering its own output again would blur it frame by frame).
    filtered->render(*scene, options, 1.0f);
    filtered->render(*scene, options, 1.0f);
    EXPECT_EQ(colour(*filtered), last);
    std::vector<double> grey(size_t(size) * size);
    for (size_t k = 0; k < grey.size(); ++k)
        grey[k] = last[k * 3];
    std::vector<float> rgba(grey.size() * 4, 1.0f);
    for (size_t i = 0; i < grey.size(); ++i)
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = float(grey[i]);
    passtest::writeJudgedImage(rgba, size, size, "pt_asvgf_16");

    // The guides: the plane lies 5 units below the camera, the sphere's top 3.
    FrameBackingRT& backing = rt->getRTBacking();
    const auto readGuide = [&](rux::Texture& texture, uint32_t channels) {
        rux::Output output;
        rux::OutputDesc d;
        d.attachments[0].texture = &texture;
        EXPECT_TRUE(output.create(d));
        return passtest::readBack<float>(output, size, size, channels);
    };
    std::vector<float> depth = readGuide(backing.prepassDepth, 1);
    EXPECT_NEAR(depth[2 * size + 2], 5.0f, 1e-3f) << "a plane corner";
    EXPECT_NEAR(*std::min_element(depth.begin(), depth.end()), 3.0f, 0.02f) << "the sphere's top";
    // Pan right by two pixels (8 / 64 units a pixel): what stays still moves left.
    options.view.transform[12] += 2.0f * 8.0f / float(size);
    filtered->update(*scene, options);
    ASSERT_TRUE(filtered->resizeBuffers(options));
    filtered->render(*scene, options, 1.0f);
    rux::Texture& motionTexture = backing.prepassMotionVectors;
    ASSERT_EQ(motionTexture.getDesc().format, rux::PIXEL_FORMAT_RG_FLOAT16);
    const std::vector<uint16_t> motion = [&] {
        rux::Output output;
        rux::OutputDesc d;
        d.attachments[0].texture = &motionTexture;
        EXPECT_TRUE(output.create(d));
        return passtest::readBack<uint16_t>(output, size, size, 2);
    }();
    for (size_t k : {size_t(0), size_t(size) * size / 2 + size / 2, size_t(size) * size - 1}) {
        EXPECT_NEAR(pathHalf(motion[2 * k]), -2.0f, 0.01f) << k;
        EXPECT_NEAR(pathHalf(motion[2 * k + 1]), 0.0f, 0.01f) << k;
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A cut-out patch keeps the raster prepass (it is no stochastic transparency), which
// draws it whole; where its map cuts it away the camera ray slips past it and goes on
// through the scene: the plane shows through the cut half as it does for camera rays.
// Lit by a distant light of 1 from straight above, no bounces (what the bounce rays find
// through a cut-out is the same walk, and their program is the costliest to build): the
// kept half shows 0.9 / pi, the cut half the plane lit through it, 0.5 / pi.
TEST_F(SceneRenderRTTest, ThePrepassLetsRaysThroughACutOut)
{
    // The traced scene learns of materials' cut-outs, and its atlas draws them, through
    // what the program installs at start-up.
    registerTraceMaterialTraits();
    registerTransparencyAtlasMaterials();
    struct Uninstall {
        ~Uninstall()
        {
            TraceableScene::describeMaterial = nullptr;
            TransparencyAtlas::materials = nullptr;
        }
    } uninstall;
    addMesh(testing::topDownPlane(false), "Plane", lambert(0.5f));
    SmartReference<TextureResource> map = testing::texelTexture(8, 8, 0, [](uint32_t x, uint32_t) {
        return x < 4 ? testing::TexelRGB{255, 255, 255} : testing::TexelRGB{0, 0, 0};
    });
    ASSERT_TRUE(map);
    SmartReference<Material> cut = lambert(0.9f);
    bool changed = false;
    cut->setSubroutine("Cutout", 13, &changed, false);
    MaterialSubroutine* transparency = cut->getSubroutine(13);
    ASSERT_TRUE(transparency);
    auto* field = dynamic_cast<MatFieldTextures*>(transparency->getField("Alpha Map", 0));
    ASSERT_TRUE(field);
    field->setTexture(map, true);
    ASSERT_TRUE(transparency->setValueEnum("Channel", 0, 0));  // red
    cut->build();
    const std::vector<float> p = {-2, 1, -2, -2, 1, 2, 2, 1, 2, 2, 1, -2};
    const std::vector<float> n = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    addMesh(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}, {0, 0, 0, 1, 1, 1, 1, 0}), "Cut patch", cut);
    finishScene();
    ASSERT_TRUE(scene->getTraceableScene()->getFeatures().transparency[TraceableScene::TransparencyCutout]);
    options.raytraceReflectionBounceCount = 0;
    options.denoise.rayTraceDenoiseMode = 0;
    Light sun = testing::topDownSun();
    scene->lights.push_back(&sun);

    const std::vector<double> rastered = accumulatedColour(2);
    ASSERT_TRUE(static_cast<SceneRenderRT*>(renderer.get())->rastersPrimaryHits());
    renderer = nullptr;
    options.dofMode = 2;
    options.dofStop = 0.0f;
    const std::vector<double> traced = accumulatedColour(2);
    scene->lights.clear();
    double largest = 0.0;
    for (size_t i = 0; i < traced.size(); ++i)
        largest = std::max(largest, std::abs(traced[i] - rastered[i]));
    // Inside the patch (x, z in [-2, 2]): half of it kept (0.9), half cut (the plane).
    int kept = 0, through = 0;
    for (uint32_t row = 40; row < 88; ++row)
        for (uint32_t x = 40; x < 88; ++x) {
            const double v = rastered[(size_t(row) * kPathViewSize + x) * 3];
            kept += std::abs(v - 0.9 / M_PI) < 0.01;
            through += std::abs(v - 0.5 / M_PI) < 0.01;
        }
    EXPECT_LT(largest, 2e-3);
    EXPECT_GT(kept, 800);
    EXPECT_GT(through, 800) << "the cut half shows the plane";
}

// Sorted by sub-mesh ("sort hits", on by default), each material program shades its
// own hits alone, from dispatches of their number: the picture is the one every program
// running over every pixel gives. Two materials with programs (rough metal, different
// colours) and one without (its albedo, Lambertian) share the view; in the second case
// a row of 20 programmed tiles joins them, so the keys take two sort passes and the
// sorted hits end in the other buffer pair than with three sub-meshes (one pass); each
// tile shows its own colour.
TEST_F(SceneRenderRTTest, HitsSortedBySubMeshShadeAsUnsortedOnes)
{
    const auto metal = [&](float colour, float roughness) {
        SmartReference<Material> m = programmed(colour);
        bool changed = false;
        m->setSubroutine("GGX", 5, &changed, false);
        m->setSubroutine("Roughness", 6, &changed, false);
        m->setSubroutine("Metalness", 7, &changed, false);
        EXPECT_TRUE(m->getSubroutine(6) && m->getSubroutine(6)->setValueFloat("Roughness", roughness, 0));
        EXPECT_TRUE(m->getSubroutine(7) && m->getSubroutine(7)->setValueFloat("Metalness", 1.0f, 0));
        m->build();
        return m;
    };
    addMesh(testing::topDownPlane(false), "Plane", metal(0.3f, 0.4f));
    addMesh(testing::topDownSphere(), "Sphere", metal(0.9f, 0.7f));
    const std::vector<float> p = {1, 1, 1, 1, 1, 3, 3, 1, 3, 3, 1, 1};
    const std::vector<float> n = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    addMesh(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}), "Patch", lambert(0.6f));
    for (const uint32_t tiles : {0u, 20u}) {
        SCOPED_TRACE(tiles);
        renderer = nullptr;
        // Tiles of 0.3 along x = -3.5 .. 2.5 at z = -3.5, each its own colour.
        for (uint32_t t = 0; t < tiles; ++t) {
            const float x0 = -3.5f + 0.3f * float(t), x1 = x0 + 0.25f;
            const std::vector<float> q = {x0, 0.5f, -3.5f, x0, 0.5f, -3.0f, x1, 0.5f, -3.0f, x1, 0.5f, -3.5f};
            // Their glow shows only where their program shades them: a hit the sort lost
            // would keep the plain albedo.
            SmartReference<Material> tile = programmed(0.2f + 0.035f * float(t));
            bool changed = false;
            tile->setSubroutine("Emissive", 11, &changed, false);
            const float white[3] = {1.0f, 1.0f, 1.0f};
            EXPECT_TRUE(tile->getSubroutine(11) && tile->getSubroutine(11)->setValueColor("Color", white, 0) &&
                        tile->getSubroutine(11)->setValueFloat("Intensity", 0.5f, 0));
            tile->build();
            addMesh(testing::topDownMesh(q, n, {0, 1, 2, 0, 2, 3}), ("Tile " + std::to_string(t)).c_str(), tile);
        }
        finishScene();
        options.raytraceReflectionBounceCount = 3;
        options.denoise.rayTraceDenoiseMode = 0;
        options.rtV2sh = true;

        SceneRenderRTGroups groups;
        rux::Render::ProfileListener* previous = rux::Render::setProfileListener(&groups);
        const std::vector<double> sorted = accumulatedColour(2);
        rux::Render::setProfileListener(previous);
        const auto countOf = [](const std::vector<std::string>& names, const char* part) {
            return std::count_if(names.begin(), names.end(),
                                 [&](const std::string& name) { return name.find(part) != std::string::npos; });
        };
        EXPECT_GT(countOf(groups.names, "Sorting"), 0);
        // The first surfaces the raster prepass saw are shaded a pixel each, unsorted.
        EXPECT_GT(countOf(groups.names, "Primary Hit (Raster)"), 0);
        EXPECT_EQ(countOf(groups.names, "Sorting"),
                  countOf(groups.names, "Hit") - countOf(groups.names, "Primary Hit (Raster)"))
            << "before each queued shading pass";

        renderer = nullptr;
        options.rtV2sh = false;
        groups.names.clear();
        previous = rux::Render::setProfileListener(&groups);
        const std::vector<double> unsorted = accumulatedColour(2);
        rux::Render::setProfileListener(previous);
        EXPECT_EQ(countOf(groups.names, "Sorting"), 0);
        double largest = 0.0, plainDifference = 0.0;
        for (size_t i = 0; i < sorted.size(); ++i) {
            largest = std::max(largest, std::abs(sorted[i] - unsorted[i]));
            plainDifference += std::abs(sorted[i] - 0.6);
        }
        EXPECT_LT(largest, 1e-3);
        EXPECT_GT(plainDifference / double(sorted.size()), 0.05) << "the programs shaded something";
        // The tiles share one material program; each shows its own colour. Facing the
        // uniform sky alone, a tile shows its albedo and its glow.
        const double pixel = 8.0 / kPathViewSize;
        for (uint32_t t = 0; t < tiles; ++t) {
            // The picture's rows run along -z.
            const double cx = -3.5 + 0.3 * t + 0.125, cz = 3.25;
            double sum = 0.0;
            int count = 0;
            for (uint32_t row = 0; row < kPathViewSize; ++row)
                for (uint32_t x = 0; x < kPathViewSize; ++x) {
                    const double px = -4.0 + (x + 0.5) * pixel, pz = -4.0 + (row + 0.5) * pixel;
                    if (std::fabs(px - cx) <= 0.04 && std::fabs(pz - cz) <= 0.15) {
                        sum += sorted[(size_t(row) * kPathViewSize + x) * 3];
                        ++count;
                    }
                }
            ASSERT_GT(count, 0) << t;
            EXPECT_NEAR(sum / count, 0.2 + 0.035 * t + 0.5, 0.02) << "tile " << t;
        }
    }
}

// Sub-meshes whose materials share one program make one shading group: it shades all
// of them in one dispatch, and their hits are not sorted (one program runs over all of
// them anyway). Under a black sky with no bounce, each glowing surface shows its glow.
TEST_F(SceneRenderRTTest, OneShadingGroupShadesItsSubMeshesUnsorted)
{
    sky->setColor(0.0f, 0.0f, 0.0f);
    const auto glowing = [&](float albedo, float intensity) {
        SmartReference<Material> m = programmed(albedo);
        bool changed = false;
        m->setSubroutine("Emissive", 11, &changed, false);
        const float white[3] = {1.0f, 1.0f, 1.0f};
        EXPECT_TRUE(m->getSubroutine(11) && m->getSubroutine(11)->setValueColor("Color", white, 0) &&
                    m->getSubroutine(11)->setValueFloat("Intensity", intensity, 0));
        m->build();
        return m;
    };
    addMesh(testing::topDownPlane(true), "Plane", glowing(0.3f, 0.25f));
    addMesh(testing::topDownSphere(), "Sphere", glowing(0.7f, 0.75f));
    finishScene();
    options.raytraceReflectionBounceCount = 0;
    options.denoise.rayTraceDenoiseMode = 0;
    options.rtV2sh = true;
    SceneRenderRTGroups groups;
    rux::Render::ProfileListener* previous = rux::Render::setProfileListener(&groups);
    const std::vector<double> picture = accumulatedPicture(1);
    rux::Render::setProfileListener(previous);
    ASSERT_EQ(static_cast<SceneRenderRT&>(*renderer).getPrimarySet().shadingGroups.size(), 1u);
    for (const std::string& name : groups.names)
        EXPECT_EQ(name.find("Sorting"), std::string::npos);
    // The sphere's top and the plane's corner.
    const size_t centre = size_t(kPathViewSize / 2) * kPathViewSize + kPathViewSize / 2;
    EXPECT_NEAR(picture[centre], 0.75, 0.01);
    EXPECT_NEAR(picture[3 * kPathViewSize + 3], 0.25, 0.01);
}

// Without fog or traced depth of field the first surfaces come from the raster
// prepass: it draws which sub-mesh each pixel sees, and the camera rays trace that
// renderable alone. The picture is the one the camera rays give through the whole scene
// (the same random numbers, so the same paths), and the prepass's sub-mesh numbers lie
// where the picture shows those sub-meshes: a bright patch raised in one corner (the
// view's only asymmetry in x and z) is where its number is. A second patch is mirrored
// (its winding turns on the screen, not for the rays): it shows as the rays see it.
TEST_F(SceneRenderRTTest, TheRasterPrepassFindsTheSurfacesTheCameraRaysWould)
{
    addMesh(testing::topDownPlane(false), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    const std::vector<float> p = {1, 1, 1, 1, 1, 3, 3, 1, 3, 3, 1, 1};
    const std::vector<float> n = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    addMesh(testing::topDownMesh(p, n, {0, 1, 2, 0, 2, 3}), "Patch", lambert(0.9f));
    const std::vector<float> q = {1, 1, -3, 1, 1, -1, 3, 1, -1, 3, 1, -3};
    addMesh(testing::topDownMesh(q, n, {0, 1, 2, 0, 2, 3}), "Mirrored patch", lambert(0.9f));
    objects.back()->setScale(vec4(-1.0f, 1.0f, 1.0f, 0.0f));
    finishScene();
    constexpr uint32_t size = kPathViewSize;
    options.raytraceReflectionBounceCount = 2;
    options.denoise.rayTraceDenoiseMode = 0;

    SceneRenderRTGroups groups;
    rux::Render::ProfileListener* previous = rux::Render::setProfileListener(&groups);
    const std::vector<double> rastered = accumulatedColour(4);
    rux::Render::setProfileListener(previous);
    auto* rt = static_cast<SceneRenderRT*>(renderer.get());
    ASSERT_TRUE(rt->rastersPrimaryHits());
    EXPECT_NE(std::find(groups.names.begin(), groups.names.end(), "Prepass RT"), groups.names.end());
    rux::Output ids;
    ASSERT_TRUE(ids.create(&rt->getRTBacking().prepassObjectIndex, nullptr));
    const std::vector<uint8_t> seen = passtest::readBack<uint8_t>(ids, size, size, 1);
    rux::Output geometryOutput;
    ASSERT_TRUE(geometryOutput.create(&rt->getRTBacking().prepassGeometry, nullptr));
    const std::vector<float> drawn = passtest::readBack<float>(geometryOutput, size, size, 2);

    // Traced depth of field with a closed aperture: camera rays through a pinhole.
    renderer = nullptr;
    options.dofMode = 2;
    options.dofStop = 0.0f;
    const std::vector<double> traced = accumulatedColour(4);
    double largest = 0.0;
    for (size_t i = 0; i < traced.size(); ++i)
        largest = std::max(largest, std::abs(traced[i] - rastered[i]));
    EXPECT_LT(largest, 2e-3);

    std::array<int, 256> brightIds{};
    int bright = 0;
    for (size_t k = 0; k < seen.size(); ++k)
        if (rastered[k * 3] > 0.7) {
            ++bright;
            ++brightIds[seen[k]];
        }
    // The two patches' numbers are the ones most bright pixels show.
    const int patch = int(std::max_element(brightIds.begin(), brightIds.end()) - brightIds.begin());
    brightIds[size_t(patch)] = 0;
    const int mirrored = int(std::max_element(brightIds.begin(), brightIds.end()) - brightIds.begin());
    int mismatched = 0;
    for (size_t k = 0; k < seen.size(); ++k)
        mismatched += (rastered[k * 3] > 0.7) != (seen[k] == patch || seen[k] == mirrored);
    EXPECT_GT(bright, 1800) << "each patch covers 32 x 32 pixels";
    EXPECT_NE(patch, 0);
    EXPECT_NE(mirrored, 0);
    EXPECT_LE(mismatched, 280) << "only their edge pixels may differ (their sub-pixel offsets)";

    // The geometry target holds how far below the camera (5 units up) each pixel's
    // surface lies, 1 in y where one was drawn: the patches 4, the plane 5, the sphere
    // between (its top at 3).
    int wrong = 0, patchPixels = 0, spherePixels = 0;
    for (size_t k = 0; k < seen.size(); ++k) {
        const float distance = drawn[2 * k], marked = drawn[2 * k + 1];
        if (seen[k] == 0) {
            wrong += marked != 0.0f;
            continue;
        }
        wrong += marked != 1.0f;
        if (seen[k] == patch || seen[k] == mirrored) {
            ++patchPixels;
            wrong += std::abs(distance - 4.0f) > 1e-3f;
        } else if (std::abs(distance - 5.0f) > 1e-3f) {
            ++spherePixels;
            wrong += distance < 3.0f - 1e-3f || distance > 5.0f;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(patchPixels, 1800);
    EXPECT_GT(spherePixels, 300);
}

// A frame of quality 3.7 traces three samples, each in a group of its own with the
// viewport guides' depth in its raster prepass and the guides drawn (without depth)
// after its light; 0.2 traces one and opens no
// sample group; a finished picture holds its guides and draws them no more. The lone
// sub-mesh's hits are not sorted.
TEST_F(SceneRenderRTTest, EachSampleOfAFrameDrawsTheGuidesOverItsLight)
{
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    options.view.width = options.view.height = 16;
    options.raytraceReflectionBounceCount = 1;
    options.raytraceAccumFrameCount = 4;
    options.denoise.rayTraceDenoiseMode = 0;
    SmartReference<SceneRenderRTGuide> guide(new SceneRenderRTGuide());
    VPGuide::sceneGuides().push_back(guide);
    renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    SceneRenderRTGroups groups;
    rux::Render::ProfileListener* previous = rux::Render::setProfileListener(&groups);
    renderer->render(*scene, options, 3.7f);
    const std::vector<std::string> three = groups.names;
    groups.names.clear();
    renderer->render(*scene, options, 0.2f);
    const std::vector<std::string> one = groups.names;
    groups.names.clear();
    renderer->render(*scene, options, 1.0f);
    rux::Render::setProfileListener(previous);
    VPGuide::sceneGuides().clear();

    EXPECT_EQ(guide->drawn, 4) << "once a traced sample after its light";
    EXPECT_EQ(guide->depthDrawn, 4) << "once a traced sample in its raster prepass";
    EXPECT_FALSE(guide->mixed);
    std::vector<std::string> samples;
    for (const std::string& name : three)
        if (name.rfind("Sample #", 0) == 0)
            samples.push_back(name);
    EXPECT_EQ(samples, (std::vector<std::string>{"Sample #0", "Sample #1", "Sample #2"}));
    for (const std::string& name : one)
        EXPECT_EQ(name.find("Sample #"), std::string::npos) << name;
    // In each sample the guides come after the light and before the back end takes the
    // sample, so they accumulate with it.
    const auto inOrder = [](const std::vector<std::string>& names, std::initializer_list<const char*> wanted) {
        auto at = names.begin();
        for (const char* name : wanted) {
            at = std::find(at, names.end(), std::string(name));
            if (at == names.end())
                return false;
        }
        return true;
    };
    EXPECT_TRUE(inOrder(one, {"Lighting RT", "Viewport Guides", "Accumulate"}));
    EXPECT_TRUE(inOrder(three, {"  Lighting RT", "  Viewport Guides", "  Accumulate", "Sample #1", "  Lighting RT",
                                "  Viewport Guides", "  Accumulate"}));
    for (const std::string& name : groups.names)
        EXPECT_EQ(name.find("Viewport Guides"), std::string::npos) << "the picture was finished";
    // One sub-mesh: nothing to sort its hits from.
    for (const std::string& name : three)
        EXPECT_EQ(name.find("Sorting"), std::string::npos);
}

// The backing's feature layers as floats, RGBA a pixel: the albedo, then the normal
// decoded from its n * 0.5 + 0.5 bytes (stored BGRA).
std::vector<float> featureLayer(SceneRenderRT& rt, uint16_t layer)
{
    rux::Texture& t = rt.getRTBacking().featureTexture;
    rux::OutputDesc d;
    d.attachments[rux::RENDER_OUTPUT_COLOR0].texture = &t;
    d.attachments[rux::RENDER_OUTPUT_COLOR0].slice = layer;
    rux::Output o;
    EXPECT_TRUE(o.create(d));
    const std::vector<uint8_t> bytes = passtest::readBack<uint8_t>(o, t.getDesc().width, t.getDesc().height, 4);
    std::vector<float> out(bytes.size());
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const uint8_t rgba[4] = {bytes[i + 2], bytes[i + 1], bytes[i], bytes[i + 3]};
        for (size_t c = 0; c < 4; ++c)
            out[i + c] = layer == 1 && c < 3 ? rgba[c] / 255.0f * 2.0f - 1.0f : rgba[c] / 255.0f;
    }
    return out;
}

// One step of the 8-bit guides.
constexpr float kGuideStep = 1.0f / 255.0f;

// With the CPU back end denoising (mode 1, quality above 0), the camera rays write the
// first surfaces' albedo and normal into the backing's feature layers, and the back end
// keeps their means for its denoiser: the plane's 0.5 and straight up, the sphere's 0.8,
// and its sides tilted out; a final render keeps them too; quality 0 keeps none.
TEST_F(SceneRenderRTTest, CameraRaysKeepTheCpuDenoisersGuides)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.8f));
    finishScene();
    constexpr uint32_t size = 64;
    options.view.width = options.view.height = size;
    options.raytraceReflectionBounceCount = 1;
    options.denoise.rayTraceDenoiseMode = 1;
    options.denoise.rayTraceDenoiseQuality = 2;
    renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    renderer->render(*scene, options, 4.0f);
    auto* rt = static_cast<SceneRenderRT*>(renderer.get());
    ASSERT_EQ(rt->getRTBacking().featureTexture.getDesc().width, size);
    // Each sample's guides go to the back end, which keeps their means.
    auto* storage = dynamic_cast<CPUDenoiseBackendFrameStorage*>(renderer->getDenoiseFrame());
    ASSERT_TRUE(storage && storage->accumulatesGuides());
    const auto readFloats = [&](rux::Texture& texture) {
        rux::Output output;
        EXPECT_TRUE(output.create(&texture, nullptr));
        return passtest::readBack<float>(output, size, size, 4);
    };
    const std::vector<float> albedo = readFloats(storage->getAlbedoImage());
    const std::vector<float> normal = readFloats(storage->getNormalImage());
    // Pixel (x, row) at world distance d from the sphere's axis: the picture is
    // symmetric, so the read-back order does not matter.
    const auto at = [&](uint32_t x, uint32_t row) { return (size_t(row) * size + x) * 4; };
    const size_t corner = at(1, 1), centre = at(size / 2, size / 2), side = at(size / 2 + 6, size / 2);
    EXPECT_NEAR(albedo[corner], 0.5f, kGuideStep);
    EXPECT_NEAR(normal[corner + 1], 1.0f, 2e-3f);
    EXPECT_NEAR(albedo[centre], 0.8f, kGuideStep);
    EXPECT_NEAR(normal[centre + 1], 1.0f, 0.02f);
    // Pixel 38 (x = 0.8125 units out) on the sphere of facets: the normal leans out by
    // about 54 degrees.
    EXPECT_NEAR(albedo[side], 0.8f, kGuideStep);
    EXPECT_NEAR(std::abs(normal[side]), 0.8125f, 0.05f);
    EXPECT_NEAR(normal[side + 1], std::sqrt(1.0f - 0.8125f * 0.8125f), 0.05f);

    // A final render denoises its accumulation itself, with the same guides.
    options.finalRender = true;
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    renderer->resetAccumulation(options, 0, true);
    renderer->render(*scene, options, 1.0f);
    storage = dynamic_cast<CPUDenoiseBackendFrameStorage*>(renderer->getDenoiseFrame());
    ASSERT_TRUE(storage && storage->accumulatesGuides());
    EXPECT_FALSE(storage->hasJob()) << "no job of its own in a final render";
    EXPECT_NEAR(readFloats(storage->getAlbedoImage())[corner], 0.5f, kGuideStep);
    options.finalRender = false;

    options.denoise.rayTraceDenoiseQuality = 0;
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    EXPECT_EQ(rt->getRTBacking().featureTexture.getDesc().width, 1u);
    storage = dynamic_cast<CPUDenoiseBackendFrameStorage*>(renderer->getDenoiseFrame());
    ASSERT_TRUE(storage);
    EXPECT_FALSE(storage->accumulatesGuides());
}

// Where a camera ray leaves the scene the guides are cleared to the background (black
// without backdrops) and the zero normal, marked "no surface", whatever an earlier
// sample wrote there: a first frame sees the plane in the corner, a wider second one
// sees the sky past its edge.
TEST_F(SceneRenderRTTest, GuidesPastTheSceneShowNoSurface)
{
    addMesh(testing::topDownPlane(true), "Plane", lambert(0.5f));
    finishScene();
    constexpr uint32_t size = 32;
    options.view.width = options.view.height = size;
    options.raytraceReflectionBounceCount = 0;
    options.denoise.rayTraceDenoiseMode = 1;
    options.denoise.rayTraceDenoiseQuality = 2;
    renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
    auto* rt = static_cast<SceneRenderRT*>(renderer.get());
    const size_t corner = (size_t(1) * size + 1) * 4, centre = (size_t(size / 2) * size + size / 2) * 4;
    for (const float height : {8.0f, 30.0f}) {
        options.view.orthoHeight = height;
        renderer->update(*scene, options);
        ASSERT_TRUE(renderer->resizeBuffers(options));
        renderer->render(*scene, options, 1.0f);
        const std::vector<float> albedo = featureLayer(*rt, 0), normal = featureLayer(*rt, 1);
        ASSERT_EQ(albedo.size(), size_t(size) * size * 4);
        EXPECT_NEAR(albedo[centre], 0.5f, kGuideStep) << "height " << height;
        EXPECT_EQ(albedo[centre + 3], 1.0f) << "height " << height;
        EXPECT_NEAR(normal[centre + 1], 1.0f, 2.0f * kGuideStep) << "height " << height;
        const bool sky = height > 10.0f;
        EXPECT_NEAR(albedo[corner], sky ? 0.0f : 0.5f, kGuideStep) << "height " << height;
        EXPECT_EQ(albedo[corner + 3], sky ? 0.0f : 1.0f) << "height " << height;
        EXPECT_EQ(normal[corner + 3], sky ? 0.0f : 1.0f) << "height " << height;
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(normal[corner + c], sky ? 0.0f : (c == 1 ? 1.0f : 0.0f), 2.0f * kGuideStep)
                << "height " << height << " channel " << c;
    }
}

// With a material program the guides come from the material at the first surface, not
// from the sub-mesh's colour: an albedo map of four colours shows in the albedo guide
// quadrant by quadrant, and a normal map tilting the plane's normal by 30 degrees shows
// in the normal guide (the camera rays alone would give the flat colour and straight up).
TEST_F(SceneRenderRTTest, MaterialProgramsGiveTheCpuDenoisersGuides)
{
    const testing::TexelRGB quadrant[4] = {{255, 64, 0}, {0, 255, 128}, {128, 0, 255}, {64, 128, 64}};
    SmartReference<TextureResource> colours = testing::texelTexture(
        4, 4, 0, [&](uint32_t x, uint32_t y) { return quadrant[(y / 2) * 2 + x / 2]; });
    SmartReference<TextureResource> tilt =
        testing::texelTexture(4, 4, 0, [](uint32_t, uint32_t) { return testing::TexelRGB{191, 128, 238}; });
    ASSERT_TRUE(colours && tilt);
    SmartReference<Material> material = programmed(0.3f);
    auto* albedoField = dynamic_cast<MatFieldTextures*>(material->getSubroutine(2)->getField("Albedo Map", 0));
    ASSERT_TRUE(albedoField);
    albedoField->setTexture(colours, true);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(material->getSubroutine(2)->setValueColor("Color", white, 0));
    bool changed = false;
    material->setSubroutine("Normals", 1, &changed, false);
    MaterialSubroutine* surface = material->getSubroutine(1);
    ASSERT_TRUE(surface);
    auto* normalField = dynamic_cast<MatFieldTextures*>(surface->getField("Normal Map", 0));
    ASSERT_TRUE(normalField);
    normalField->setTexture(tilt, true);
    ASSERT_TRUE(surface->setValueBool("Scale & Bias", true, 0));
    material->build();
    addMesh(testing::topDownPlane(true), "Plane", material);
    finishScene();
    constexpr uint32_t size = 64;
    options.view.width = options.view.height = size;
    options.raytraceReflectionBounceCount = 1;
    options.denoise.rayTraceDenoiseMode = 1;
    options.denoise.rayTraceDenoiseQuality = 2;
    renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    // Two frames: each sample writes its guides over the camera rays' ones. The raster
    // prepass saw the plane, so its material shades a pixel each (material pass 12).
    SceneRenderRTGroups groups;
    rux::Render::ProfileListener* previous = rux::Render::setProfileListener(&groups);
    renderer->render(*scene, options, 1.0f);
    renderer->render(*scene, options, 3.0f);
    rux::Render::setProfileListener(previous);
    auto* rt = static_cast<SceneRenderRT*>(renderer.get());
    ASSERT_TRUE(rt->rastersPrimaryHits());
    EXPECT_TRUE(groups.opened("Primary Hit (Raster)"));
    EXPECT_FALSE(groups.opened("Primary Hit"));
    ASSERT_EQ(rt->getRTBacking().featureTexture.getDesc().width, size);
    const std::vector<float> albedo = featureLayer(*rt, 0), normal = featureLayer(*rt, 1);
    // Quadrant middles at world x, z = +-2.5: pixels 12 and 52 (compared as a set, the
    // read-back may be mirrored).
    std::vector<std::array<float, 3>> seen, expected;
    for (uint32_t row : {12u, 52u})
        for (uint32_t x : {12u, 52u}) {
            const size_t i = (size_t(row) * size + x) * 4;
            seen.push_back({albedo[i], albedo[i + 1], albedo[i + 2]});
            EXPECT_NEAR(normal[i + 1], std::cos(float(M_PI) / 6.0f), 0.02f) << "pixel " << x << ", " << row;
            EXPECT_NEAR(std::hypot(normal[i], normal[i + 2]), 0.5f, 0.02f) << "pixel " << x << ", " << row;
        }
    for (const testing::TexelRGB& t : quadrant)
        expected.push_back({t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f});
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    for (size_t q = 0; q < 4; ++q)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[q][c], expected[q][c], 0.01f) << "quadrant " << q << " channel " << c;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The furnace sphere alone (0.5 on the sphere, the sky's 1 around it, exact in every
// sample) under a camera panning 2 pixels a frame with the temporal filter: away from
// the silhouette each frame shows the sphere where it is now, no trail where it was.
TEST_F(SceneRenderRTTest, ThePanningTemporalFilterLeavesNoTrail)
{
    addMesh(testing::topDownSphere(), "Sphere", lambert(0.5f));
    finishScene();
    constexpr uint32_t size = 64;
    constexpr double pixel = 8.0 / size;
    options.view.width = options.view.height = size;
    options.denoise.rayTraceDenoiseMode = 1;
    options.denoise.rayTraceDenoiseTemporal = true;
    desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::ASVGF);
    renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
    for (int frame = 0; frame < 9; ++frame) {
        SCOPED_TRACE(frame);
        const double cameraX = 2.0 * pixel * frame;
        options.view.transform[12] = float(cameraX);
        renderer->update(*scene, options);
        ASSERT_TRUE(renderer->resizeBuffers(options));
        renderer->render(*scene, options, 1.0f);
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, size, size, 4);
        double worst = 0.0;
        for (uint32_t row = 0; row < size; ++row)
            for (uint32_t x = 0; x < size; ++x) {
                // Rows are symmetric about the sphere: the read-back order does not matter.
                const double d = std::hypot(cameraX - 4.0 + (x + 0.5) * pixel, -4.0 + (row + 0.5) * pixel);
                if (std::abs(d - 1.0) < 0.3)
                    continue;
                const double expected = d < 1.0 ? 0.5 : 1.0;
                worst = std::max(worst, std::abs(double(pathHalf(half[(size_t(row) * size + x) * 4])) - expected));
            }
        EXPECT_LT(worst, 0.02);
    }
}

// The path tracer's shadow catchers: the plane under the sphere as a catcher, lit by a
// sun of 2 from 45 degrees towards +x and the uniform sky, four bounces.
class SceneRenderRTShadowCatcherTest : public SceneRenderRTTest {
protected:
    void prepare() override
    {
        SceneRenderRTTest::prepare();
        options.raytraceReflectionBounceCount = 4;
        sun.type = Light::Directional;
        tiltSun(45.0f);
    }
    void tiltSun(float degrees)
    {
        const float s = std::sin(degrees * float(M_PI) / 180.0f), c = std::cos(degrees * float(M_PI) / 180.0f);
        float* m = sun.transform.m;
        m[0] = 0.0f, m[1] = 0.0f, m[2] = -1.0f;
        m[4] = -c, m[5] = s, m[6] = 0.0f;
        m[8] = s, m[9] = c, m[10] = 0.0f;
    }
    // A fresh scene lit by the sun and the sky: the plane as a catcher (returned) or as a
    // white Lambertian (null returned), the sphere of 0.5 on it or not.
    SmartReference<ShadowCatcherSceneObject> catcherScene(bool catches, bool sphere)
    {
        renderer = nullptr;
        objects.clear();
        scene = new Scene(trace.get(), false);
        scene->activeSkyResource = sky;
        scene->lights.push_back(&sun);
        SmartReference<ShadowCatcherSceneObject> catcher =
            catches ? new ShadowCatcherSceneObject(scene.get()) : nullptr;
        EXPECT_TRUE(!catches || catcher->material);
        if (catches && !catcher->material)
            return catcher;
        addMesh(testing::topDownPlane(true), "Plane", catches ? catcher->material : testing::topDownLambert(1.0f));
        if (sphere)
            addMesh(testing::topDownSphere(), "Sphere", testing::topDownLambert(0.5f));
        finishScene();
        return catcher;
    }
    // The picture (rgb a pixel) after `samples` samples of a fresh renderer.
    std::vector<double> freshColour(uint32_t samples)
    {
        renderer = nullptr;
        return accumulatedColour(samples, 4.0f);
    }
    // One channel of a picture.
    static std::vector<double> channel(const std::vector<double>& rgb, int c)
    {
        std::vector<double> out(rgb.size() / 3);
        for (size_t k = 0; k < out.size(); ++k)
            out[k] = rgb[k * 3 + size_t(c)];
        return out;
    }

    Light sun;
};

// The light a white Lambertian plane receives with nothing in the way: the sky's 1 and
// the sun's 2 / pi cos 45.
const double kCatcherUnshadowed = 1.0 + 2.0 / M_PI * std::cos(M_PI / 4.0);

// A catcher shows the sky behind it (1) times the share of the light it receives against
// what it would receive with nothing casting shadows: the picture of a white Lambertian
// plane in its place over that plane's unshadowed light, at most 1. Away from the
// sphere that is the sky, in the sun's shadow beside the sphere about 0.6, at the
// sphere's lit foot a little below 1. With the catcher's sky shadows off the sky counts
// in full: only the sun's shadow shows (the sky's share of the light). Each sample going
// out alone (to the CPU back end, which keeps the mean) or the running sum going out
// whole. The catcher was drawn as that white plane (1.43 away from the sphere).
TEST_F(SceneRenderRTShadowCatcherTest, ACatcherShowsWhatLiesBehindItDarkenedByItsShadows)
{
    catcherScene(false, true);
    const std::vector<double> white = channel(freshColour(64), 0);
    writePathPicture(white, "pt_catcher_white_plane");
    SmartReference<ShadowCatcherSceneObject> catcher = catcherScene(true, true);
    ASSERT_TRUE(catcher && catcher->material);
    const auto& spots = testing::kCatcherSpots;
    struct Case {
        bool skyShadow;
        bool whole;  // the running sum goes out (no back end of its own keeps the mean)
    };
    const auto cpu = desc.denoiseBackend;
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        catcher->getDiffusionData()->skyShadow = c.skyShadow;
        desc.denoiseBackend = c.whole ? DenoiseBackend::create(DenoiseBackend::ASVGF) : cpu;
        options.denoise.rayTraceDenoiseMode = 0;
        const std::vector<double> caught = channel(freshColour(64), 0);
        const auto* rt = dynamic_cast<const SceneRenderRT*>(renderer.get());
        ASSERT_TRUE(rt && rt->tracesShadowCatchers());
        if (c.skyShadow && !c.whole)
            writePathPicture(caught, "pt_shadow_catcher");
        for (const testing::CatcherSpot& s : spots) {
            const double want = c.skyShadow    ? std::min(spotMean(white, s.x, s.z, s.r) / kCatcherUnshadowed, 1.0)
                                : s.sunShadow ? 1.0 / kCatcherUnshadowed
                                              : 1.0;
            EXPECT_NEAR(spotMean(caught, s.x, s.z, s.r), want, 0.04 * want)
                << s.name << " sky shadow " << c.skyShadow << " whole " << c.whole;
        }
        EXPECT_NEAR(spotMean(caught, 3.0, 3.0, 0.4), 1.0, 0.02);
        EXPECT_LT(spotMean(caught, -1.6, 0.0, 0.15), 0.75);
    }
    desc.denoiseBackend = cpu;
    catcher->getDiffusionData()->skyShadow = true;
    // A red sun's shadow darkens the sky behind the catcher grey, not cyan.
    sun.color[1] = sun.color[2] = 0.0f;
    {
        const std::vector<double> rgb = freshColour(32);
        const double red = spotMean(channel(rgb, 0), -1.6, 0.0, 0.15);
        const double green = spotMean(channel(rgb, 1), -1.6, 0.0, 0.15);
        EXPECT_LT(red, 0.9);
        EXPECT_NEAR(green, red, 0.02 * red);
    }
    sun.color[1] = sun.color[2] = 1.0f;
    // Before a blue backdrop the catcher shows the backdrop: no red, in its shadows or
    // out of them.
    Backdrop blue;
    blue.mode = Backdrop::Stretch;
    blue.image = passtest::solidTextureResource(0, 0, 255);
    blue.alphaEnabled = false;
    scene->backdrops = {&blue};
    finishScene();
    const std::vector<double> behind = freshColour(2);
    EXPECT_LT(spotMean(channel(behind, 0), 3.0, 3.0, 0.4), 0.01);
    EXPECT_LT(spotMean(channel(behind, 0), -1.6, 0.0, 0.15), 0.01);
    EXPECT_GT(spotMean(channel(behind, 2), 3.0, 3.0, 0.4), 0.95);
    scene->backdrops.clear();
    renderer = nullptr;
}

// The hybrid renderer's catcher and the path tracer's show the same picture: spot by
// spot within the noise of their samples (the hybrid's unfiltered mean of 16 frames,
// 64 path-traced samples; they read 0.643 / 0.637 in the sun's shadow, 0.936 / 0.946 at
// the lit foot). Not at the sphere's shadowed foot, where the two renderers' own light
// differs: a white plane there reads 0.58 of its unshadowed light path-traced and 0.52
// in the hybrid, and each renderer's catcher shows its own plane's share.
TEST_F(SceneRenderRTShadowCatcherTest, ThePathTracersCatcherAgreesWithTheHybrids)
{
    catcherScene(true, true);
    const std::vector<double> traced = channel(freshColour(64), 0);
    renderer = nullptr;
    SceneRendererDesc hybridDesc = desc;
    hybridDesc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::resolveType(DenoiseBackend::ASVGF));
    SceneRenderOptions o = options;
    o.renderer = 1;
    o.hSQ = 2;
    o.hDBC = 4;
    o.hAcm = 4096;
    o.hybridFilter.enabled = false;
    SmartReference<SceneRenderer> hybrid = SceneRenderer::create(SceneRenderer::choose(o), hybridDesc);
    ASSERT_TRUE(hybrid && hybrid->getType() == SceneRenderer::Hybrid);
    hybrid->update(*scene, o);
    ASSERT_TRUE(hybrid->resizeBuffers(o));
    for (int f = 0; f < 16; ++f)
        hybrid->render(*scene, o, 1.0f);
    const std::vector<uint16_t> half =
        passtest::readBack<uint16_t>(hybrid->getBacking()->mainOutput, kPathViewSize, kPathViewSize, 4);
    std::vector<double> mixed(traced.size());
    for (size_t k = 0; k < mixed.size(); ++k)
        mixed[k] = pathHalf(half[k * 4]);
    hybrid = nullptr;
    struct Spot {
        double x, z, r;
        const char* name;
    };
    for (const Spot s : {Spot{3.0, 3.0, 0.4, "away"}, Spot{-1.6, 0.0, 0.15, "sun's shadow"},
                         Spot{1.15, 0.0, 0.08, "lit foot"}, Spot{0.0, -1.6, 0.15, "beside the sphere"}}) {
        const double want = spotMean(mixed, s.x, s.z, s.r);
        EXPECT_NEAR(spotMean(traced, s.x, s.z, s.r), want, 0.04 * want) << s.name;
    }
}

// With nothing to cast a shadow a catcher shows the sky behind it as it is, whatever the
// sun's height, the catcher's own specular or its sky-shadow switch: its share compares
// the light a white ground gets with the light a white ground gets, not the catcher's
// own lobes with a white ground. Showing its reflections ("Indirect Shadow") adds
// nothing where they meet only the sky, which what lies behind shows already.
TEST_F(SceneRenderRTShadowCatcherTest, AnOpenCatcherShowsTheSkyBehindItUndimmed)
{
    struct Case {
        float degrees;  // the sun's angle from straight above
        float specular;
        bool skyShadow;
        bool reflections;
    };
    for (const Case c : {Case{45.0f, 0.04f, true, false}, Case{45.0f, 0.04f, false, false},
                         Case{70.0f, 0.04f, true, false}, Case{20.0f, 0.5f, true, false},
                         Case{45.0f, 1.0f, true, true}}) {
        tiltSun(c.degrees);
        SmartReference<ShadowCatcherSceneObject> catcher = catcherScene(true, false);
        ASSERT_TRUE(catcher && catcher->material);
        catcher->getReflectivityData()->intensity = c.specular;
        catcher->getDiffusionData()->skyShadow = c.skyShadow;
        catcher->getDiffusionData()->indirectShadow = c.reflections;
        const std::vector<double> p = channel(freshColour(8), 0);
        EXPECT_NEAR(spotMean(p, 0.0, 0.0, 3.0), 1.0, 0.003) << "sun " << c.degrees << " specular " << c.specular
                                                            << " sky shadow " << c.skyShadow << " reflections "
                                                            << c.reflections;
    }
    renderer = nullptr;
}

// With "Indirect Shadow" a catcher also shows what the scene changes of its
// reflections: a rough mirror (specular 1, roughness 1) under the sphere reflects the
// sphere's dim underside round its foot, where it reflected the sky before, so the
// ground there reads darker than without; away from the sphere nothing changes (within
// the noise), and the shadows stay (the share keeps its own samples: a mirror's would
// have none).
TEST_F(SceneRenderRTShadowCatcherTest, WithIndirectShadowACatcherShowsWhatTheSceneChangesOfItsReflections)
{
    SmartReference<ShadowCatcherSceneObject> catcher = catcherScene(true, true);
    ASSERT_TRUE(catcher && catcher->material);
    catcher->getReflectivityData()->intensity = 1.0f;
    catcher->getMicrosurfaceData()->roughness = 1.0f;
    std::vector<double> pictures[2];
    for (const bool reflections : {false, true}) {
        catcher->getDiffusionData()->indirectShadow = reflections;
        pictures[reflections] = channel(freshColour(64), 0);
    }
    writePathPicture(pictures[1], "pt_shadow_catcher_reflections");
    EXPECT_NEAR(spotMean(pictures[1], 3.0, 3.0, 0.4), spotMean(pictures[0], 3.0, 3.0, 0.4), 0.01);
    // The ring 1.05 to 1.3 from the sphere's axis, all round its foot.
    double ring[2] = {0.0, 0.0};
    int n = 0;
    for (uint32_t row = 0; row < kPathViewSize; ++row)
        for (uint32_t x = 0; x < kPathViewSize; ++x)
            if (const double d = pixelDistance(row, x); d > 1.05 && d < 1.3) {
                for (int k = 0; k < 2; ++k)
                    ring[k] += pictures[k][size_t(row) * kPathViewSize + x];
                ++n;
            }
    ASSERT_GT(n, 0);
    EXPECT_LT(ring[1] / n, ring[0] / n - 0.03) << ring[1] / n << " against " << ring[0] / n;
    EXPECT_LT(spotMean(pictures[1], -1.6, 0.0, 0.15), 0.75);
    renderer = nullptr;
}

}  // namespace
}  // namespace qorv
