// The watermark and scale reference guides on the device: drawn into offscreen targets
// and measured in the pixels read back.
#include "viewport/VPGuideMisc.h"
#include "viewport/VPGuidePath.h"
#include "viewport/VPGuideScaleRef.h"
#include "viewport/VPGuideWatermark.h"

#include "render/PassStates.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "scene/DocumentSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/ViewportReadbackTestSupport.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qorv {
namespace {

class GuideGpuTest : public test::GpuEditorTest {
protected:
    void TearDown() override
    {
        if (!IsSkipped()) {
            view = nullptr;
            rux::Render::setVertexLayout(nullptr);
        }
        test::GpuEditorTest::TearDown();
    }

    // The pixels of `guide`'s drawing over a mid-grey target of width x height, with the
    // viewport's camera (when there is a viewport) pushed as the viewports push it.
    std::vector<uint8_t> drawGuide(VPGuide& guide, uint16_t width, uint16_t height, bool overlay, bool finalRender)
    {
        return test::readbackRender(
            width, height,
            [&] {
                VPDrawParams params;
                params.scene = editor->getScene();
                params.finalRender = finalRender;
                params.viewport = view.get();
                if (view)
                    params.view = view->getView();
                params.view.width = width;
                params.view.height = height;
                params.drawGuides = drawGuides;
                params.view.pushProjectionMatrix(0.0f, jitter[0], jitter[1]);
                params.view.pushViewMatrix();
                if (overlay)
                    guide.drawOverlay(params);
                else
                    guide.drawInterface(params);
                for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
                    rux::Mat::setMode(mode);
                    rux::Mat::pop();
                }
                rux::Mat::setMode(rux::Mat::MODEL);
            },
            0.5f);
    }

    // The first and last pixel along a row (or column) that differs from the grey
    // background; {-1, -1} when none does.
    static std::pair<int, int> guideExtent(const std::vector<uint8_t>& pixels, int width, int height, int line,
                                           bool alongRow)
    {
        std::pair<int, int> extent{-1, -1};
        const int n = alongRow ? width : height;
        for (int k = 0; k < n; ++k) {
            const uint8_t* p = alongRow ? test::readbackPixel(pixels, width, k, line)
                                        : test::readbackPixel(pixels, width, line, k);
            const int grey = 128;
            if (std::abs(p[0] - grey) + std::abs(p[1] - grey) + std::abs(p[2] - grey) > 12) {
                if (extent.first < 0)
                    extent.first = k;
                extent.second = k;
            }
        }
        return extent;
    }

    SmartReference<ViewportScene> view;
    // The sub-pixel offset of the frame's projection, in pixels.
    float jitter[2] = {0.0f, 0.0f};
    bool drawGuides = true;
};

TEST_F(GuideGpuTest, TheWatermarkIsSizedByTheSmallerSideAndPlacedAgainstItsEdges)
{
    struct Case {
        const char* what;
        uint16_t width, height;
        float x, y;
        // Expected extents in device pixels (row 0 at the bottom).
        int left, right, bottom, top;
    };
    // A 400 x 200 image at 0.4 of 270 pixels: 216 x 108.
    const Case cases[] = {
        {"landscape, bottom right", 480, 270, 1.0f, 1.0f, 480 - 216, 479, 0, 107},
        {"landscape, top left", 480, 270, 0.0f, 0.0f, 0, 215, 270 - 108, 269},
        {"portrait takes its width", 270, 480, 1.0f, 1.0f, 270 - 216, 269, 0, 107},
    };
    VPGuideWatermark guide;
    RenderSceneObject& s = *editor->getScene()->render;
    s.watermarkEnabled = true;
    s.watermarkColored = false;
    s.watermarkSize = 0.4f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.watermarkPosition[0] = c.x;
        s.watermarkPosition[1] = c.y;
        const std::vector<uint8_t> pixels = drawGuide(guide, c.width, c.height, true, false);
        const std::pair<int, int> across = guideExtent(pixels, c.width, c.height, (c.bottom + c.top) / 2, true);
        const std::pair<int, int> up = guideExtent(pixels, c.width, c.height, (c.left + c.right) / 2, false);
        EXPECT_NEAR(across.first, c.left, 1);
        EXPECT_NEAR(across.second, c.right, 1);
        EXPECT_NEAR(up.first, c.bottom, 1);
        EXPECT_NEAR(up.second, c.top, 1);
    }
    // Upright: the image's longest bar (a third of the way down) reaches further right than
    // the shorter bar below it.
    s.watermarkPosition[0] = 1.0f;
    s.watermarkPosition[1] = 1.0f;
    const std::vector<uint8_t> pixels = drawGuide(guide, 480, 270, true, false);
    const auto barEnd = [&pixels](int row) {
        int end = -1;
        for (int x = 264 + 60; x < 480 - 8; ++x)  // inside the frame, right of the round mark
            if (test::readbackPixel(pixels, 480, x, row)[0] > 120)
                end = x;
        return end;
    };
    EXPECT_GT(barEnd(69), barEnd(53) + 8);
}

TEST_F(GuideGpuTest, TheWatermarkFollowsItsSwitchesInViewportsAndFinalRenders)
{
    struct Case {
        const char* what;
        bool use, hideInViewport, finalRender, shows;
    };
    const Case cases[] = {
        {"on", true, false, false, true},
        {"off", false, false, true, false},
        {"hidden in a viewport", true, true, false, false},
        {"hidden in viewports still shows in a final render", true, true, true, true},
    };
    VPGuideWatermark guide;
    RenderSceneObject& s = *editor->getScene()->render;
    s.watermarkColored = false;
    s.watermarkSize = 0.4f;
    s.watermarkPosition[0] = s.watermarkPosition[1] = 1.0f;  // bottom right, where row 10 crosses it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.watermarkEnabled = c.use;
        s.watermarkHideInViewport = c.hideInViewport;
        const std::vector<uint8_t> pixels = drawGuide(guide, 160, 90, true, c.finalRender);
        EXPECT_EQ(guideExtent(pixels, 160, 90, 10, true).first >= 0, c.shows);
    }
}

TEST_F(GuideGpuTest, TheScaleReferenceIsTwoPointZeroFourEightMetresTallInAnyUnit)
{
    view = new ViewportScene();
    view->setBounds(GUIRect(0.0f, 0.0f, 128.0f, 128.0f));
    // The viewport's own camera made orthographic, looking along -z (the axis views'
    // cameras are shared by every viewport of the program, so the test keeps off them).
    CameraSceneObject* camera = view->getCurrentCamera();
    ASSERT_NE(camera, nullptr);
    camera->view.projection = View::kOrthographic;
    struct Case {
        const char* what;
        uint32_t unit;
        float metre;
    };
    // The view shows 4 m: the figure covers 2.048 / 4 of the 128 rows.
    const Case cases[] = {{"centimetres", 1, 100.0f}, {"metres", 2, 1.0f}};
    VPGuideScaleRef guide;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->getScene()->document->sceneUnits = c.unit;
        camera->view.orthoHeight = 4.0f * c.metre;
        // Looking at the origin from 10 m away, centred 1 m up: the figure stands in view.
        matrix placed;
        placed.m[13] = 1.0f * c.metre;
        placed.m[14] = 10.0f * c.metre;
        camera->setWorldTransform(placed);
        view->getSettings().showScaleReference = false;
        std::vector<uint8_t> pixels = drawGuide(guide, 128, 128, false, false);
        EXPECT_EQ(guideExtent(pixels, 128, 128, 64, false).first, -1) << "shown while its setting is off";
        view->getSettings().showScaleReference = true;
        pixels = drawGuide(guide, 128, 128, false, false);
        // The figure's middle column, its legs apart: measure over a few columns.
        int bottom = 128, top = -1;
        for (int x = 56; x <= 72; ++x) {
            const std::pair<int, int> e = guideExtent(pixels, 128, 128, x, false);
            if (e.first >= 0)
                bottom = std::min(bottom, e.first), top = std::max(top, e.second);
        }
        EXPECT_NEAR(top - bottom + 1, 2.048f / 4.0f * 128.0f, 2.0f);
        // Upright: the middle column meets the head at the top but passes between the legs.
        const std::pair<int, int> middle = guideExtent(pixels, 128, 128, 64, false);
        EXPECT_NEAR(middle.second, top, 1);
        EXPECT_GT(middle.first - bottom, 20);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST_F(GuideGpuTest, TheMotionPathOfTheOneSelectedObjectRunsFromGreenToRed)
{
    // Ten units in front of the default camera, keyed from x = -3 to x = 3.
    Scene* scene = editor->getScene();
    SmartReference<GroupSceneObject> object(new GroupSceneObject(scene));
    SmartReference<GroupSceneObject> other(new GroupSceneObject(scene));
    scene->root->addChild(object.get(), false);
    scene->root->addChild(other.get(), false);
    const std::pair<const char*, std::pair<double, double>> keys[] = {{"Translation X", {-3.0, 3.0}},
                                                                      {"Translation Z", {-10.0, -10.0}}};
    for (const auto& [name, values] : keys) {
        AnimatedProperty* p = object->animator->properties.findAnimatedProperty(name);
        ASSERT_NE(p, nullptr);
        p->sequence.setValueAtFrameIndex(values.first, 0, KeyFrameInterpolationStyle::Linear);
        p->sequence.setValueAtFrameIndex(values.second, 60, KeyFrameInterpolationStyle::Linear);
    }
    constexpr uint16_t kWidth = 800, kHeight = 600;
    // The path's colour near a column of the middle rows: {red, green}, or {-1, -1}.
    const auto colourNear = [](const std::vector<uint8_t>& pixels, int x) {
        for (int y = kHeight / 2 - 3; y <= kHeight / 2 + 3; ++y) {
            const uint8_t* p = test::readbackPixel(pixels, kWidth, x, y);
            if (std::abs(p[0] - p[1]) > 40)
                return std::pair<int, int>{p[0], p[1]};
        }
        return std::pair<int, int>{-1, -1};
    };
    VPGuidePath guide;
    struct Case {
        const char* what;
        std::vector<SceneObject*> selection;
        bool hidden, shows;
    };
    const Case cases[] = {
        {"nothing selected", {}, false, false},
        {"two selected", {object.get(), other.get()}, false, false},
        {"hidden", {object.get()}, true, false},
        {"selected alone", {object.get()}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->selection.assign(c.selection.begin(), c.selection.end());
        object->flags = c.hidden ? object->flags | SceneObject::FlagHidden : object->flags & ~SceneObject::FlagHidden;
        const std::vector<uint8_t> pixels = drawGuide(guide, kWidth, kHeight, false, false);
        // x = -2.5 and 2.5 at 10 units lie about 1/5 of the width from the middle.
        const std::pair<int, int> left = colourNear(pixels, kWidth / 2 - 181);
        const std::pair<int, int> right = colourNear(pixels, kWidth / 2 + 181);
        if (!c.shows) {
            EXPECT_EQ(left.first, -1);
            EXPECT_EQ(right.first, -1);
            continue;
        }
        EXPECT_GT(left.second, left.first) << "green near the first frame";
        EXPECT_GT(right.first, right.second) << "red near the last frame";
    }
    // Drawn again unchanged, the mesh is not rewritten.
    const uint32_t updates = guide.getMeshUpdates();
    drawGuide(guide, kWidth, kHeight, false, false);
    EXPECT_EQ(guide.getMeshUpdates(), updates);
    scene->selection.clear();
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST_F(GuideGpuTest, LightsAndOtherCamerasShowStillMarkersAndSelectedLightsTheirReach)
{
    Scene* scene = editor->getScene();
    view = new ViewportScene();
    view->setBounds(GUIRect(0.0f, 0.0f, 128.0f, 128.0f));
    CameraSceneObject* own = view->getCurrentCamera();
    ASSERT_NE(own, nullptr);
    // Looking down -z from 10 units away at a point light at the origin.
    matrix placed;
    placed.m[14] = 10.0f;
    own->setWorldTransform(placed);
    own->view.projection = View::kPerspective;
    own->view.fieldOfView = 45.0f;
    SmartReference<LightSceneObject> light(new LightSceneObject(scene));
    scene->root->addChild(light.get(), false);
    light->setWorldTransform(matrix());
    light->getLight().type = Light::Omni;
    light->getLight().brightness = 0.4f;  // reach 2 m
    scene->document->sceneUnits = 2;
    ASSERT_NE(std::find(scene->lights.begin(), scene->lights.end(), &light->getLight()), scene->lights.end());

    VPGuideMisc guide;
    // The marker: 32 pixels square about the light, whatever the frame's jitter.
    std::vector<uint8_t> still = drawGuide(guide, 128, 128, false, false);
    const std::pair<int, int> across = guideExtent(still, 128, 128, 64, true);
    EXPECT_NEAR((across.first + across.second) / 2.0f, 64.0f, 2.0f);
    EXPECT_GE(across.second - across.first + 1, 20);
    EXPECT_LE(across.second - across.first + 1, 32);
    jitter[0] = 0.5f;
    jitter[1] = -0.5f;
    EXPECT_EQ(drawGuide(guide, 128, 128, false, false), still) << "the marker moved with the jitter";
    jitter[0] = jitter[1] = 0.0f;

    // Selected, the light shows its reach: circles of 2 units, about 30.9 pixels away.
    scene->selection.assign(1, SmartReference<SceneObject>(light.get()));
    const std::vector<uint8_t> selected = drawGuide(guide, 128, 128, false, false);
    const std::pair<int, int> reach = guideExtent(selected, 128, 128, 64, true);
    EXPECT_NEAR(reach.first, 64 - 31, 2);
    EXPECT_NEAR(reach.second, 64 + 31, 2);

    // Another camera 2 units to the right (about 31 pixels) has a marker while shown; the
    // viewport's own camera never has one.
    SmartReference<CameraSceneObject> other(new CameraSceneObject(scene));
    scene->root->addChild(other.get(), false);
    matrix beside;
    beside.m[12] = 2.0f;
    other->setWorldTransform(beside);
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden camera" : "shown camera");
        other->flags = hidden ? other->flags | SceneObject::FlagHidden : other->flags & ~SceneObject::FlagHidden;
        const std::vector<uint8_t> pixels = drawGuide(guide, 128, 128, false, false);
        const std::pair<int, int> row = guideExtent(pixels, 128, 128, 64, true);
        // The reach circles end 31 pixels out; a marker there reaches some 12 pixels further.
        EXPECT_EQ(row.second > 64 + 31 + 6, !hidden);
    }
    scene->root->removeChild(other.get());

    // Guides off: nothing.
    drawGuides = false;
    EXPECT_EQ(guideExtent(drawGuide(guide, 128, 128, false, false), 128, 128, 64, true).first, -1);
    drawGuides = true;
    scene->selection.clear();
}

TEST_F(GuideGpuTest, AVisibleLightShapeIsDrawnInTheSceneAndAnInvisibleOneOnlyWhileSelected)
{
    Scene* scene = editor->getScene();
    view = new ViewportScene();
    view->setBounds(GUIRect(0.0f, 0.0f, 128.0f, 128.0f));
    CameraSceneObject* own = view->getCurrentCamera();
    ASSERT_NE(own, nullptr);
    // An orthographic view 4 units high: a sphere of diameter 1 is a disc 32 pixels across.
    own->view.projection = View::kOrthographic;
    own->view.orthoHeight = 4.0f;
    matrix placed;
    placed.m[14] = 10.0f;
    own->setWorldTransform(placed);
    SmartReference<LightSceneObject> light(new LightSceneObject(scene));
    scene->root->addChild(light.get(), false);
    light->setWorldTransform(matrix());
    Light& l = light->getLight();
    l.shape = Light::Sphere;
    l.sphereDiameter = 1.0f;
    // Dim: the selected light's reach circles stay inside its disc.
    l.brightness = 0.001f;
    scene->document->sceneUnits = 2;
    VPGuideMisc guide;
    const auto drawShapes = [&](bool scenePass) {
        return test::readbackRender(
            128, 128,
            [&] {
                VPDrawParams params;
                params.scene = scene;
                params.viewport = view.get();
                params.view = view->getView();
                params.view.width = params.view.height = 128;
                params.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
                params.view.pushViewMatrix();
                if (scenePass)
                    guide.drawScene(params);
                else
                    guide.drawInterface(params);
                for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
                    rux::Mat::setMode(mode);
                    rux::Mat::pop();
                }
                rux::Mat::setMode(rux::Mat::MODEL);
            },
            0.5f);
    };
    struct Case {
        const char* what;
        bool visibleShape, selected, scenePass;
        int diameter;  // 0: nothing at the centre's row beyond the marker
    };
    const Case cases[] = {
        {"visible, in the scene", true, false, true, 32},
        {"not visible, in the scene", false, false, true, 0},
        {"not visible, selected, in the viewport", false, true, false, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        l.visibleShape = c.visibleShape;
        if (c.selected)
            scene->selection.assign(1, SmartReference<SceneObject>(light.get()));
        else
            scene->selection.clear();
        const std::vector<uint8_t> pixels = drawShapes(c.scenePass);
        // Through the disc's upper part, past the marker's round body: 14 px up, a chord
        // of 2 * sqrt(16^2 - 14^2).
        const std::pair<int, int> chord = guideExtent(pixels, 128, 128, 64 + 14, true);
        if (c.diameter == 0) {
            EXPECT_EQ(chord.first, -1);
            continue;
        }
        const std::pair<int, int> middle = guideExtent(pixels, 128, 128, 64, true);
        EXPECT_NEAR(middle.second - middle.first + 1, c.diameter, 2);
        EXPECT_NEAR(chord.second - chord.first + 1, 2.0f * std::sqrt(16.0f * 16.0f - 14.0f * 14.0f), 2.0f);
    }
    scene->selection.clear();
}

// A shape drawn in the prepass hides what lies behind it from the lit draw that follows;
// the depth-only prepass leaves the colour targets alone, the full one writes the
// prepass outputs (its first: a normal facing the viewer, fully rough).
TEST_F(GuideGpuTest, ALightShapeLeavesItsDepthInThePrepass)
{
    Scene* scene = editor->getScene();
    view = new ViewportScene();
    view->setBounds(GUIRect(0.0f, 0.0f, 128.0f, 128.0f));
    CameraSceneObject* own = view->getCurrentCamera();
    ASSERT_NE(own, nullptr);
    // 32 pixels a unit: the front shape is a disc of radius 16 px, the one behind 32 px.
    own->view.projection = View::kOrthographic;
    own->view.orthoHeight = 4.0f;
    matrix placed;
    placed.m[14] = 10.0f;
    own->setWorldTransform(placed);
    scene->document->sceneUnits = 2;
    const auto addSphere = [&](float z, float diameter) {
        SmartReference<LightSceneObject> light(new LightSceneObject(scene));
        scene->root->addChild(light.get(), false);
        matrix at;
        at.m[14] = z;
        light->setWorldTransform(at);
        Light& l = light->getLight();
        l.shape = Light::Sphere;
        l.sphereDiameter = diameter;
        l.brightness = 1.0f;
        l.normalize = false;
        return light;
    };
    SmartReference<LightSceneObject> front = addSphere(0.0f, 1.0f);
    SmartReference<LightSceneObject> behind = addSphere(-2.0f, 2.0f);
    VPGuideMisc guide;
    const std::unique_ptr<rux::DepthStencilState> writeDepth = makeDepthState(rux::COMPARE_LESS, true);

    struct Case {
        const char* what;
        bool prepass, depthOnly;
        uint8_t centre[4];
    };
    const Case cases[] = {
        {"depth-only prepass", true, true, {128, 128, 128, 255}},
        {"prepass", true, false, {128, 128, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rux::TextureDesc d;
        d.width = d.height = 128;
        d.format = rux::PIXEL_FORMAT_RGBA8;
        d.renderTarget = true;
        d.global = false;
        rux::Texture target;
        ASSERT_TRUE(target.create(d));
        rux::RenderBufferDesc depthDesc;
        depthDesc.width = depthDesc.height = 128;
        depthDesc.format = rux::PIXEL_FORMAT_DEPTH24_STENCIL8;
        rux::RenderBuffer depth;
        ASSERT_TRUE(depth.create(depthDesc));
        rux::Output output;
        ASSERT_TRUE(output.create(&target, &depth));
        rux::Render::setOutput(&output);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::setScissorRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f);
        rux::Render::pushDepthStencilState(writeDepth.get());
        const auto pass = [&](bool prepass, bool depthOnly) {
            VPDrawParams params;
            params.scene = scene;
            params.viewport = view.get();
            params.view = view->getView();
            params.view.width = params.view.height = 128;
            params.flagA = prepass;
            params.flagB = depthOnly;
            params.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
            params.view.pushViewMatrix();
            guide.drawScene(params);
            for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
                rux::Mat::setMode(mode);
                rux::Mat::pop();
            }
            rux::Mat::setMode(rux::Mat::MODEL);
        };
        // Only the front shape in the prepass, only the one behind in the lit draw.
        front->getLight().visibleShape = true;
        behind->getLight().visibleShape = false;
        pass(c.prepass, c.depthOnly);
        front->getLight().visibleShape = false;
        behind->getLight().visibleShape = true;
        pass(false, false);
        rux::Render::popDepthStencilState();
        std::vector<uint8_t> pixels(128 * 128 * 4);
        ASSERT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, 128, 128}, 0));
        rux::Render::setOutput(nullptr);

        const uint8_t* centre = test::readbackPixel(pixels, 128, 64, 64);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(centre[k], c.centre[k], 4) << "channel " << k;
        // Between the two discs the shape behind shows in full.
        const uint8_t* ring = test::readbackPixel(pixels, 128, 64 + 24, 64);
        EXPECT_EQ(ring[0], 255);
        EXPECT_EQ(ring[1], 255);
        EXPECT_EQ(ring[2], 255);
    }
    scene->root->removeChild(front.get());
    scene->root->removeChild(behind.get());
}

}  // namespace
}  // namespace qorv
