// The light shapes in a path-traced frame on the device: the traced renderers' plane seen
// straight down (x, z in [-4, 4] on 64 x 64 pixels, 8 a unit) under a constant sky, a red
// sphere light of diameter 2 showing its shape above the plane and a green one below it,
// with the light-shape guide in the scene's guide list. The traced frame's raster
// prepass takes the shapes' depth alone (hiding what lies behind them from it), and the
// shape drawn after each sample's light shows over the plane and stays hidden under it.
#include "viewport/VPGuideMisc.h"

#include "render/DenoiseBackend.h"
#include "render/Light.h"
#include "render/PassTestSupport.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/VPGuides.h"
#include "render/pt/FrameBackingRT.h"
#include "rux/src/Output.h"
#include "scene/DocumentSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRT.h"
#include "scene/TopDownSceneTestSupport.h"
#include "viewport/GpuEditorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kTracedSize = 64;

class TracedLightShapeGpuTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        scene = editor->getScene();
        // Metres: a shape's radiance is its light's brightness over the unit's square.
        scene->document->sceneUnits = 2;
        sky = SkyBoxResource::createConstant("light shape test sky");
        sky->setColor(1.0f, 1.0f, 1.0f);
        sky->brightness = 1.0f;
        sky->backgroundBrightness = 1.0f;
        scene->activeSkyResource = sky;
        plane = testing::addTopDownObject(*scene, testing::topDownPlane(false), "Plane", testing::topDownLambert(0.5f));
        above = addShape(-2.0f, 1.0f, {1.0f, 0.0f, 0.0f});
        below = addShape(2.0f, -1.0f, {0.0f, 1.0f, 0.0f});
        guide = new VPGuideMisc();
        VPGuide::sceneGuides().push_back(SmartReference<VPGuide>(guide.get()));

        options.componentViewMode = 0;
        options.renderer = 2;
        testing::lookStraightDown(options, kTracedSize);
        options.raytraceReflectionBounceCount = 1;
        options.raytraceAccumFrameCount = 4;
        options.denoise.rayTraceDenoiseMode = 0;
        options.fogEnabled = false;
        options.drawGuides = true;
        desc.traceBackend = editor->getTraceBackend();
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::CPU);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            auto& guides = VPGuide::sceneGuides();
            guides.erase(std::remove(guides.begin(), guides.end(), guide), guides.end());
            guide = nullptr;
            renderer = nullptr;
            desc = SceneRendererDesc();
            above = below = nullptr;
            plane = nullptr;
            scene->activeSkyResource = nullptr;
            sky->releaseTextures();
            sky = nullptr;
        }
        test::GpuEditorTest::TearDown();
    }

    // A sphere light of diameter 2 at (x, y, 0) showing its shape in `rgb` (brightness
    // 1, not normalised: the shape's radiance is the light's colour).
    SmartReference<LightSceneObject> addShape(float x, float y, std::initializer_list<float> rgb)
    {
        SmartReference<LightSceneObject> light(new LightSceneObject(scene));
        scene->root->addChild(light.get(), false);
        matrix m;
        m.m[12] = x, m.m[13] = y;
        light->setWorldTransform(m);
        Light& l = light->getLight();
        l.type = Light::Omni;
        l.shape = Light::Sphere;
        l.sphereDiameter = 2.0f;
        l.brightness = 1.0f;
        l.normalize = false;
        l.visibleShape = true;
        std::copy(rgb.begin(), rgb.end(), l.color);
        return light;
    }

    Scene* scene = nullptr;
    SmartReference<SkyBoxResource> sky;
    SmartReference<MeshSceneObject> plane;
    SmartReference<LightSceneObject> above, below;
    SmartReference<VPGuideMisc> guide;
    SceneRenderOptions options;
    SceneRendererDesc desc;
    SmartReference<SceneRenderer> renderer;
};

TEST_F(TracedLightShapeGpuTest, AShapeShowsOverTheSurfaceHidesUnderItAndHidesWhatIsBehindItFromThePrepass)
{
    scene->update();
    ASSERT_TRUE(scene->updateRayTracing(false, false));
    renderer = SmartReference<SceneRenderer>(SceneRenderRT::createInstance(desc));
    renderer->update(*scene, options);
    ASSERT_TRUE(renderer->resizeBuffers(options));
    while (renderer->getAccumulatedSamples() < 4)
        renderer->render(*scene, options, 1.0f);
    auto* rt = static_cast<SceneRenderRT*>(renderer.get());
    ASSERT_TRUE(rt->rastersPrimaryHits()) << "the first surfaces come from the raster prepass";

    const std::vector<uint16_t> half =
        passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, kTracedSize, kTracedSize, 4);
    const auto colour = [&](int x, int y, int c) {
        return testing::topDownHalf(half[(size_t(y) * kTracedSize + size_t(x)) * 4 + size_t(c)]);
    };
    const auto shapeColoured = [&](int x, int y, float r, float g) {
        return std::abs(colour(x, y, 0) - r) < 0.05f && std::abs(colour(x, y, 1) - g) < 0.05f &&
               std::abs(colour(x, y, 2)) < 0.05f;
    };
    // Along the middle rows (z = 0, the same either way up): the red disc's run spans
    // 16 pixels (2 units) about x = -2 (column 16); the green one under the plane shows
    // nowhere, and the plane there is lit grey (the red light reaches it a little).
    for (int y : {31, 32}) {
        SCOPED_TRACE(y);
        int first = -1, last = -1, green = 0;
        for (int x = 0; x < int(kTracedSize); ++x) {
            if (shapeColoured(x, y, 1.0f, 0.0f)) {
                first = first < 0 ? x : first;
                last = x;
            }
            green += shapeColoured(x, y, 0.0f, 1.0f);
        }
        EXPECT_NEAR(first, 8, 2);
        EXPECT_NEAR(last, 23, 2);
        EXPECT_EQ(green, 0) << "the shape under the plane shows through it";
        EXPECT_GT(colour(48, y, 1), 0.2f);
        EXPECT_GT(colour(48, y, 2), 0.2f);
        EXPECT_LT(colour(48, y, 1), 0.9f);
    }

    // In the prepass the shape above the plane hides it: the pixels it covers keep the
    // cleared number 0 (their camera rays trace the whole scene) and the cleared depth
    // (the shape wrote depth alone, no colour target); under the shape below the plane
    // the plane's number and its placeholder depth stand.
    FrameBackingRT& backing = rt->getRTBacking();
    rux::Output ids;
    ASSERT_TRUE(ids.create(&backing.prepassObjectIndex, nullptr));
    const std::vector<uint8_t> index = passtest::readBack<uint8_t>(ids, kTracedSize, kTracedSize, 1);
    rux::Output depths;
    ASSERT_TRUE(depths.create(&backing.prepassDepth, nullptr));
    const std::vector<float> depth = passtest::readBack<float>(depths, kTracedSize, kTracedSize, 1);
    const size_t onPlane = 4 * kTracedSize + 16, overShape = 31 * kTracedSize + 16, overHidden = 31 * kTracedSize + 48;
    EXPECT_EQ(index[onPlane], 1u) << "the plane's number";
    EXPECT_EQ(index[overShape], 0u) << "the shape over the plane hides it from the prepass";
    EXPECT_EQ(depth[overShape], 0.0f);
    EXPECT_EQ(index[overHidden], 1u);
    EXPECT_EQ(depth[overHidden], depth[onPlane]);
}

}  // namespace
}  // namespace qorv
