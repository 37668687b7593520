// The 3D viewport on the headless frame: mouse actions and navigation, the render-pass
// cycle, axis views, safe frame and view sizes, rays, renderer choice and accumulation,
// and the workspace state.
#include "viewport/ViewportScene.h"
#include "viewport/ViewportSamplerInput.h"

#include "app/Progress.h"
#include "app/WindowSystem.h"
#include "core/JobQueue.h"
#include "render/FrameBacking.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/post/PostEffect.h"
#include "scene/RenderSceneObject.h"
#include "render/View.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/Editor.h"
#include "scene/ToolBar.h"
#include "render/VPToolRenderMode.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "gui/UIFrame.h"
#include "viewport/VPInputParams.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "viewport/ViewportTestSupport.h"

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace qorv {
namespace {

// The modifiers are single bits, so combinations are made with OR: Alt with Shift is 5. The
// buttons are plain numbers, not bits, so the right button is 3 here while it shows up as bit 4 in
// a tool's mask of held buttons.
constexpr uint32_t kShift = 1, kCtrl = 2, kAlt = 4, kMeta = 8;
constexpr uint32_t kLeft = 1, kMiddle = 2, kRight = 3;

// Counts renderers made and their updates, keeps the options of the last update;
// renders nothing.
struct Made {
    // Raised in the constructor and not lowered when a renderer is destroyed, so a test compares
    // it with the number of renderers made so far, not with the number alive.
    int count = 0;
    int updates = 0;
    // A copy of the options, so it can still be read after the viewport has changed its own or
    // dropped its renderer.
    SceneRenderOptions lastUpdate;
};
// One record for all renderers of all viewports in a test. SetUp resets it, so the counts in a
// test start from zero.
Made gMade;

// Stands in for every renderer kind: the kind is whatever the creator passes in, which lets a test
// ask the viewport which kind it chose.
class SceneCountingRenderer : public SceneRenderer {
public:
    explicit SceneCountingRenderer(Type type) : mType(type) { ++gMade.count; }
    Type getType() const override { return mType; }
    void update(const Scene& scene, const SceneRenderOptions& o) override
    {
        ++gMade.updates;
        gMade.lastUpdate = o;
        // The inherited update still runs after the recording, so the base class keeps its own
        // state as it would under a real renderer.
        onUpdate(scene, o, false);
    }

private:
    Type mType;
};

class ViewportSceneTest : public test::ViewportFixture {
protected:
    void SetUp() override
    {
        test::ViewportFixture::SetUp();
        gMade = Made{};
        ViewportScene::registerRendererStandIns();
        for (int t = SceneRenderer::Raster; t <= SceneRenderer::RTAO; ++t)
            old[t] = SceneRenderer::setCreator(SceneRenderer::Type(t), creators[t]);
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
        // Gives every test the same starting pose, so expected positions such as z = 5 need no
        // correction for where the camera was.
        camera()->setWorldTransform(matrix());
    }
    void TearDown() override
    {
        // Dropping the reference first lets the viewport and its renderer go while the creators
        // and the base fixture's editor are still in place.
        view = nullptr;
        for (int t = SceneRenderer::Raster; t <= SceneRenderer::RTAO; ++t)
            SceneRenderer::setCreator(SceneRenderer::Type(t), old[t]);
        test::ViewportFixture::TearDown();
    }
    CameraSceneObject* camera() const { return view->getCurrentCamera(); }
    Scene* scene() const { return editor->getScene(); }

    // A creator receives just the description, which does not tell it which kind to make. The kind
    // is therefore fixed as a template argument, with one instance of the function for each slot
    // of the table.
    template <int T>
    static SceneRenderer* make(const SceneRendererDesc&)
    {
        return new SceneCountingRenderer(SceneRenderer::Type(T));
    }
    // Indexed by the renderer type's value. Slot 0 has no creator, and the loops start at Raster
    // and end at RTAO.
    SceneRenderer::Creator creators[6] = {nullptr, &make<1>, &make<2>, &make<3>, &make<4>, &make<5>};
    // What setCreator returned for each type in SetUp. TearDown puts these back so that later
    // tests do not get counting renderers.
    SceneRenderer::Creator old[6] = {};
    SmartReference<ViewportScene> view;
};

// The table shows how far an extra modifier changes the action. Left with Alt rotates, but adding
// Shift turns it into a pan and adding Meta hands it to the tool. Right with Alt and Control still
// zooms while dragging, yet the same button with Shift, Control and Alt is an orbit when not
// dragging.
TEST_F(ViewportSceneTest, MouseActionsFollowTheButtonAndExactModifiers)
{
    struct Case {
        uint32_t button, modifiers;
        bool dragging;
        int32_t action;
    } cases[] = {
        {kLeft, kAlt, true, ViewportScene::ActRotate},
        {kMiddle, kAlt, true, ViewportScene::ActPan},
        {kRight, kAlt, true, ViewportScene::ActZoom},
        {kLeft, kAlt | kShift, true, ViewportScene::ActPan},
        {kRight, kAlt | kCtrl, true, ViewportScene::ActZoom},
        {kRight, kShift, true, ViewportScene::ActSky},
        {kLeft, kAlt | kMeta, true, ViewportScene::ActTool},
        {kLeft, 0, true, ViewportScene::ActTool},
        {kMiddle, kShift | kCtrl, false, ViewportScene::ActOrbit},
        {kRight, kShift | kCtrl | kAlt, false, ViewportScene::ActOrbit},
        {kLeft, kShift | kCtrl, false, ViewportScene::ActTool},
        {kLeft, kCtrl, false, ViewportScene::ActTool},
        {kLeft, kAlt, false, ViewportScene::ActRotate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewportScene::getAction(c.button, c.modifiers, c.dragging), c.action)
            << "button " << c.button << " modifiers " << c.modifiers << " dragging " << c.dragging;
}

TEST_F(ViewportSceneTest, RotateDragsYawBySquaredSpeedAndOnlyWithAlt)
{
    // The turn grows faster than the drag: 1 point turns 0.1 degrees, 10 points turn about 3.31,
    // which is 33 times as much rather than 10. The sign is negative, so a drag to the right
    // lowers the yaw. With Meta added the action is the tool's and the camera stays.
    struct Case {
        float dx;
        uint32_t modifiers;
        float yaw;
    } cases[] = {{10.0f, kAlt, -3.3057851f}, {1.0f, kAlt, -0.1f}, {10.0f, kAlt | kMeta, 0.0f}};
    for (const Case& c : cases) {
        // The cases share one camera, so the turn is measured from the yaw the previous case left
        // and not from zero.
        const float before = camera()->getRotationAngles()[1];
        view->onMouseDrag(kLeft, 100.0f, 100.0f, c.dx, 0.0f, c.modifiers);
        EXPECT_NEAR(camera()->getRotationAngles()[1] - before, c.yaw, 0.01f) << c.dx << " " << c.modifiers;
    }
}

TEST_F(ViewportSceneTest, TopViewIgnoresRotateButPansAndZooms)
{
    view->setVirtualCamera(ViewportScene::Top, false);
    ASSERT_TRUE(view->isOrthoCardinalCamera());
    const matrix before = camera()->getWorldTransform();
    view->onMouseDrag(kLeft, 100.0f, 100.0f, 10.0f, 5.0f, kAlt);
    // The matrices are compared byte by byte, so even a tiny drift from taking the rotation apart
    // and composing it again would fail here. Ignoring the drag has to mean not writing the
    // transform at all, or writing exactly the same one.
    EXPECT_EQ(0, std::memcmp(before.m, camera()->getWorldTransform().m, sizeof(before.m)));
    view->onMouseDrag(kMiddle, 100.0f, 100.0f, 10.0f, 0.0f, kAlt);
    EXPECT_NE(0, std::memcmp(before.m, camera()->getWorldTransform().m, sizeof(before.m)));
}

TEST_F(ViewportSceneTest, LockedCameraIgnoresNavigation)
{
    // The lock has to hold for each way of moving the camera tried below: rotate, zoom by drag,
    // scrolling and framing the whole scene. The last two do not pass through the mouse action
    // choice, so they need the check as well.
    camera()->flags |= SceneObject::FlagLocked;
    const matrix before = camera()->getWorldTransform();
    view->onMouseDrag(kLeft, 100.0f, 100.0f, 10.0f, 5.0f, kAlt);
    view->onMouseDrag(kRight, 100.0f, 100.0f, 10.0f, 5.0f, kAlt);
    view->scrollCameraInOut(10.0f, false);
    view->frameAll();
    EXPECT_EQ(0, std::memcmp(before.m, camera()->getWorldTransform().m, sizeof(before.m)));
    camera()->flags &= ~SceneObject::FlagLocked;
}

TEST_F(ViewportSceneTest, ModeCycleWrapsBothWays)
{
    // The cycle does not follow the numbers: 12 leads to 21, 29 leads to 13, and 20 closes the
    // loop back to 0. Mode 30 has no neighbours in the cycle, so stepping from it in either
    // direction lands on 0. Whoever adds a mode has to place it in this order, not just give it
    // the next number.
    struct Case {
        int32_t from;
        bool forward;
        int32_t to;
    } cases[] = {{20, true, 0}, {0, false, 20}, {30, false, 0}, {30, true, 0}, {12, true, 21}, {29, true, 13},
                 {13, false, 29}};
    for (const Case& c : cases) {
        view->setViewportMode(c.from);
        c.forward ? view->setNextViewportMode() : view->setPreviousViewportMode();
        EXPECT_EQ(view->getViewportMode(), c.to) << c.from << (c.forward ? " forward" : " back");
    }
    EXPECT_STREQ(ViewportScene::modeName(20), "Transparency");
}

TEST_F(ViewportSceneTest, AxisViewKeepsTheOldSideways)
{
    view->setVirtualCamera(ViewportScene::Front, false);
    matrix m = camera()->getWorldTransform();
    // Elements 12 to 14 are the translation. In the front view x and y lie across the view and z
    // lies along it, so switching to the top view keeps 3 and 4 while the 5 along the old view
    // axis drops to 0.
    m.m[12] = 3.0f, m.m[13] = 4.0f, m.m[14] = 5.0f;
    camera()->setWorldTransform(m);
    // The zoom of an axis view is this scale and not a distance, so it has to be carried over by
    // itself for the new view to show the same size.
    camera()->orthographicScale = 7.0f;
    view->setVirtualCamera(ViewportScene::Top, false);
    const matrix t = camera()->getWorldTransform();
    EXPECT_NEAR(t.m[12], 3.0f, 1e-4f);
    EXPECT_NEAR(t.m[13], 4.0f, 1e-4f);
    EXPECT_NEAR(t.m[14], 0.0f, 1e-4f);
    EXPECT_TRUE(camera()->getView().isOrthographic());
    EXPECT_FLOAT_EQ(camera()->orthographicScale, 7.0f);
    EXPECT_EQ(camera()->name, "Top");
    // Looking down: the view axis (backward) points up.
    EXPECT_NEAR(t.m[9], 1.0f, 1e-4f);
}

TEST_F(ViewportSceneTest, SafeFrameBandsCropAndWidenedFieldOfView)
{
    camera()->safeFrame = true;
    camera()->fieldOfView = 45.0f;
    // Two rectangles, each as left, top, right, bottom. Element 2 minus element 0 is a width and
    // element 3 minus element 1 a height.
    float bands[2][4];

    view->setBounds(GUIRect(0.0f, 0.0f, 1000.0f, 500.0f));
    // The output is 16:9 here. At 500 points high it is 888.9 wide, which leaves 111.1 of the 1000
    // points, or 55.6 on each side. The horizontal crop factor is 888.9 / 1000 = 0.889 and the
    // vertical one stays 1.
    ASSERT_TRUE(view->getSafeFrameBands(bands));
    EXPECT_NEAR(bands[0][2] - bands[0][0], 55.6f, 1.0f);
    EXPECT_NEAR(bands[1][2] - bands[1][0], 55.6f, 1.0f);
    float cx = 0, cy = 0;
    view->getSafeFrameCropFactors(nullptr, cx, cy);
    EXPECT_NEAR(cx, 0.889f, 0.001f);
    EXPECT_FLOAT_EQ(cy, 1.0f);
    // With bands at the sides the frame uses the full height of the view, so the camera's field of
    // view needs no widening.
    EXPECT_FLOAT_EQ(view->getView().fieldOfView, 45.0f);

    view->setBounds(GUIRect(0.0f, 0.0f, 500.0f, 500.0f));
    // In a square view the frame is as wide as the view and 500 x 9 / 16 = 281.25 high, so the
    // bands above and below are (500 - 281.25) / 2 = 109.4 each.
    ASSERT_TRUE(view->getSafeFrameBands(bands));
    EXPECT_NEAR(bands[0][3] - bands[0][1], 109.4f, 1.0f);
    // The view is taller than the frame, so its field of view is widened until the frame inside it
    // spans the camera's 45 degrees: 2 atan(tan(22.5) x 16 / 9) = 72.73. The ratio applies to the
    // tangent; scaling the angle itself would give 80.
    EXPECT_NEAR(view->getView().fieldOfView, 72.73f, 0.01f);
    view->getSafeFrameCropFactors(nullptr, cx, cy);
    EXPECT_FLOAT_EQ(cx, 1.0f);
    EXPECT_NEAR(cy, 0.5625f, 1e-5f);

    // The scene's render settings give the size: a square output fits a square view.
    ASSERT_NE(scene()->render, nullptr);
    scene()->render->imageOutput.width = scene()->render->imageOutput.height = 500;
    // When the shapes match there is nothing to mask. The call says so by returning false, so a
    // caller must not use the bands without checking the result.
    EXPECT_FALSE(view->getSafeFrameBands(bands));
    EXPECT_FLOAT_EQ(view->getView().fieldOfView, 45.0f);
}

TEST_F(ViewportSceneTest, RenderOutputSizeComesFromTheRenderSettings)
{
    camera()->safeFrame = true;
    view->setBounds(GUIRect(0.0f, 0.0f, 1000.0f, 500.0f));
    RenderSceneObject* render = scene()->render;
    ASSERT_NE(render, nullptr);
    // The view is 1000 x 500. A square output is 500 wide in it, which leaves bands of 250 and a
    // crop of 0.5. An output of 800 x 200 fills the width and is 250 high, so its horizontal crop
    // is 1. A zero in one dimension discards the other as well: both become the fallback.
    struct Case {
        uint32_t width, height;
        bool withRender;
        float bandWidth, cx;  // left band (points) and the horizontal crop factor
    } cases[] = {
        {1920, 1080, true, 55.6f, 0.889f},
        {1000, 1000, true, 250.0f, 0.5f},
        {800, 200, true, 0.0f, 1.0f},     // wider than the view: bands top and bottom
        {0, 1080, true, 55.6f, 0.889f},   // a zero size falls back to 1920 x 1080
        {1920, 0, true, 55.6f, 0.889f},
        {1000, 1000, false, 55.6f, 0.889f},  // no render settings: the same fallback
    };
    for (const Case& c : cases) {
        render->imageOutput.width = c.width;
        render->imageOutput.height = c.height;
        // The pointer is taken out of the scene for the last case while the test keeps its own,
        // which is how it can be put back after the loop.
        scene()->render = c.withRender ? render : nullptr;
        float bands[2][4];
        ASSERT_TRUE(view->getSafeFrameBands(bands)) << c.width << " x " << c.height;
        // Tells side bands from top and bottom ones: a side band is as high as the view, exactly
        // 500. For the wide output the first band is about 125 high, so the width check falls back
        // to 0.
        const bool vertical = bands[0][3] - bands[0][1] == 500.0f;
        EXPECT_NEAR(vertical ? bands[0][2] - bands[0][0] : 0.0f, c.bandWidth, 1.0f) << c.width << " x " << c.height;
        // The crop the frame update hands the renderer follows the same size.
        view->update(1);
        EXPECT_NEAR(view->getRenderOptions().frameScale[0], c.cx, 1e-3f) << c.width << " x " << c.height;
    }
    scene()->render = render;
}

TEST_F(ViewportSceneTest, ResolutionScalesTheViewAndPixelScale)
{
    // The odd width shows the rounding: half of 301 is 150.5, and the view gets 150 pixels. The
    // pixel scale stays exactly 0.5 and is not recomputed as 150 / 301.
    view->setBounds(GUIRect(0.0f, 0.0f, 301.0f, 200.0f));
    view->getSettings().resolution = 0;
    EXPECT_EQ(view->getView().width, 150u);
    EXPECT_EQ(view->getView().height, 100u);
    EXPECT_FLOAT_EQ(view->getView().pixelScale, 0.5f);
    EXPECT_FLOAT_EQ(view->getPixelScale(), 0.5f);
    view->getSettings().resolution = 1;
    EXPECT_EQ(view->getView().width, 301u);
    EXPECT_FLOAT_EQ(view->getPixelScale(), 1.0f);
}

TEST_F(ViewportSceneTest, BarrelDistortionMovesCornersNotTheCentre)
{
    camera()->getPostEffect().barrel = -1.0f;
    // The distortion scales a point by its distance from the centre. At (200, 150) both u and v
    // are 0, so there is nothing to scale and the two rays must agree.
    const vec4 centre = view->screenCoordsToRayDirection(200.0f, 150.0f, true);
    const vec4 plainCentre = view->screenCoordsToRayDirection(200.0f, 150.0f, false);
    EXPECT_NEAR(centre.x, plainCentre.x, 1e-5f);
    EXPECT_NEAR(centre.y, plainCentre.y, 1e-5f);
    const vec4 corner = view->screenCoordsToRayDirection(10.0f, 10.0f, true);
    const vec4 plainCorner = view->screenCoordsToRayDirection(10.0f, 10.0f, false);
    EXPECT_GT(std::fabs(corner.x - plainCorner.x), 1e-3f);
    // k' = -0.75, n = 2.5: the corner pixel (u, v) = (-0.95, -0.933) maps to
    // u f / n with f = 1 + 0.75 (u^2 + v^2).
    const float u = 2.0f * 10.0f / 400.0f - 1.0f, v = 2.0f * 10.0f / 300.0f - 1.0f;
    const float f = 1.0f + 0.75f * (u * u + v * v);
    // The undistorted ray through the mapped pixel serves as the expected value, so the check
    // needs no knowledge of the camera's projection. Halving and adding 0.5 brings the range -1 to
    // 1 back to 0 to 1 before it is scaled to points.
    const vec4 expected = view->screenCoordsToRayDirection((u * f / 2.5f * 0.5f + 0.5f) * 400.0f,
                                                           (v * f / 2.5f * 0.5f + 0.5f) * 300.0f, false);
    EXPECT_NEAR(corner.x, expected.x, 1e-4f);
    EXPECT_NEAR(corner.y, expected.y, 1e-4f);
    camera()->getPostEffect().barrel = 0.0f;
}

TEST_F(ViewportSceneTest, OrthographicRaysAreParallelFromTheNearPlane)
{
    view->setVirtualCamera(ViewportScene::Front, false);
    const vec4 a = view->screenCoordsToRayDirection(50.0f, 60.0f, false);
    const vec4 b = view->screenCoordsToRayDirection(350.0f, 250.0f, false);
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
    // With one direction for all pixels, the origin is what tells them apart: it moves across the
    // view with the pixel. Picking code therefore has to use the origin and the direction together
    // and cannot start all rays at the camera.
    const vec4 oa = view->screenCoordsToRayOrigin(50.0f, 60.0f);
    const vec4 ob = view->screenCoordsToRayOrigin(350.0f, 250.0f);
    EXPECT_GT(std::fabs(oa.x - ob.x), 1e-3f);
}

TEST_F(ViewportSceneTest, AccumulationFollowsAntiAliasingAndPass)
{
    struct Case {
        int aa;
        int32_t mode;
        int32_t count;
    } cases[] = {{0, 0, 1}, {1, 0, 128}, {0, 4, 1}, {1, 4, 16}};
    for (const Case& c : cases) {
        view->getSettings().antiAliasing = c.aa;
        view->setViewportMode(c.mode);
        view->update(1);
        EXPECT_EQ(view->getRenderOptions().rasterSampleAccumulation, c.count) << c.aa << " " << c.mode;
        if (c.mode == 4) {
            EXPECT_FLOAT_EQ(view->getRenderOptions().wireframeColor[3], 1.0f);
        }
    }
}

TEST_F(ViewportSceneTest, RendererIsRemadeOnlyWhenItsKindChanges)
{
    // This viewport is made after the fixture's, which makes it the later of the two. The order
    // matters below, where a change in one viewport frees the renderers of those after it.
    SmartReference<ViewportScene> second(new ViewportScene());
    second->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 200.0f));
    view->update(1);
    second->update(1);
    EXPECT_EQ(gMade.count, 2);
    view->update(2);
    second->update(2);
    EXPECT_EQ(gMade.count, 2);
    // A component pass in the first viewport frees its own and the later renderer once;
    // the second makes its own again in the same tick.
    view->setViewportMode(6);
    view->update(3);
    EXPECT_EQ(view->getSceneRenderer()->getType(), SceneRenderer::ComponentView);
    // Between the two updates the later viewport has no renderer at all. Code that asks a viewport
    // for its renderer during a tick must be ready for null.
    EXPECT_EQ(second->getSceneRenderer(), nullptr);
    second->setViewportMode(7);
    second->update(3);
    // Two were made at the start and one by each viewport now. A third one here would mean that
    // the second viewport's own change had freed the first one's renderer again.
    EXPECT_EQ(gMade.count, 4);
    // Earlier viewports keep theirs when a later one changes.
    SceneRenderer* first = view->getSceneRenderer();
    second->setViewportMode(0);
    second->update(4);
    EXPECT_EQ(view->getSceneRenderer(), first);
    EXPECT_EQ(ViewportScene::getRenderQuality(), 1.0f);
}

TEST_F(ViewportSceneTest, TheToolBarsRenderModeIsTheRenderMethodOfLitViews)
{
    // The tool bar may be missing when there is no main editor. The assertion stops the test
    // there, before the bar is used.
    ToolBar* bar = Editor::Main ? Editor::Main->getWindow<ToolBar>("toolbar") : nullptr;
    ASSERT_NE(bar, nullptr);
    // The bar lists its render modes once it is built for a selection.
    bar->setTools(std::vector<SmartReference<SceneObject>>());
    // The bar's choice holds while the view is lit. Ray tracing gives method 2 in mode 0, but in
    // mode 6 the same choice gives method 0 and the component renderer, since that pass shows no
    // lighting. The last case shows that going back to raster is picked up too.
    struct Case {
        uint32_t mode;
        int32_t viewMode;
        int32_t method;
        SceneRenderer::Type type;
    } cases[] = {
        {VPToolRenderModeRT::kType, 0, 2, SceneRenderer::RT},
        {VPToolRenderModeRT::kType, 6, 0, SceneRenderer::ComponentView},  // no lighting: raster
        {VPToolRenderModeRaster::kType, 0, 0, SceneRenderer::Raster},
    };
    uint64_t tick = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewMode);
        bar->selectRenderMode(c.mode);
        view->setViewportMode(c.viewMode);
        view->update(tick++);
        EXPECT_EQ(view->getRenderOptions().renderer, c.method);
        ASSERT_NE(view->getSceneRenderer(), nullptr);
        EXPECT_EQ(view->getSceneRenderer()->getType(), c.type);
    }
}

TEST_F(ViewportSceneTest, TheRenderSettingsAreTheViewportsOptionsAndTheirChangesRegather)
{
    ToolBar* bar = Editor::Main ? Editor::Main->getWindow<ToolBar>("toolbar") : nullptr;
    ASSERT_NE(bar, nullptr);
    bar->setTools(std::vector<SmartReference<SceneObject>>());
    // Starts from the hybrid renderer, whose render method is 1. The value 2 written into the
    // settings further down therefore differs from it, and the test can tell which of the two
    // wins.
    bar->selectRenderMode(VPToolRenderModeHybrid::kType);
    RenderSceneObject* render = scene()->render;
    ASSERT_NE(render, nullptr);
    uint64_t tick = 1;
    view->update(tick++);
    ASSERT_NE(view->getSceneRenderer(), nullptr);
    ASSERT_EQ(view->getSceneRenderer()->getType(), SceneRenderer::Hybrid);

    // Edited as the render panel's controls and scripts do: in the render object, with
    // no undo step and no scene change.
    SceneRenderOptions& o = render->renderOptions;
    o.hRtRfr = false;
    o.hDBC = 3;
    o.hRBC = 2;
    o.hDClamp = 7.0f;
    o.hIClamp = 3.0f;
    o.hybridFilter.strengths[1] = 0.25f;
    o.hgisr = false;
    o.hAcm = 64;
    o.shadowQuality = 2;
    o.componentOptions.depNorm = 1;
    o.renderer = 2;  // the tool bar's lit mode stays the render method
    // Read after the edits and before the update, so any rise in the counter comes from the update
    // noticing the difference and not from the writes.
    const uint64_t before = scene()->changeCount;
    const int updates = gMade.updates;
    view->update(tick++);
    // The viewport has its own options, filled from the settings in the update. They are read
    // after it; before it they would still hold the earlier values.
    const SceneRenderOptions& v = view->getRenderOptions();
    EXPECT_FALSE(v.hRtRfr);
    EXPECT_EQ(v.hDBC, 3);
    EXPECT_EQ(v.hRBC, 2);
    EXPECT_FLOAT_EQ(v.hDClamp, 7.0f);
    EXPECT_FLOAT_EQ(v.hIClamp, 3.0f);
    EXPECT_FLOAT_EQ(v.hybridFilter.strengths[1], 0.25f);
    EXPECT_FALSE(v.hgisr);
    EXPECT_EQ(v.hAcm, 64);
    // Under the hybrid renderer the number of samples to reach is the hybrid accumulation count,
    // so setting that to 64 moves the target with it.
    EXPECT_EQ(v.getSampleTarget(), 64);
    EXPECT_EQ(v.shadowQuality, 2);
    EXPECT_EQ(v.renderer, 1);
    // The renderer gathers again with them, as after a scene change.
    EXPECT_GT(scene()->changeCount, before);
    EXPECT_EQ(gMade.updates, updates + 1);
    EXPECT_FALSE(gMade.lastUpdate.hRtRfr);
    EXPECT_EQ(gMade.lastUpdate.hDBC, 3);

    // Unchanged settings gather nothing again; a second viewport sees the same change
    // without raising the counter twice.
    SmartReference<ViewportScene> second(new ViewportScene());
    second->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 200.0f));
    // Taken after the edits have been noticed and before the second viewport's first update. That
    // viewport sees these settings for the first time, but they are already counted, so it must
    // not raise the counter.
    const uint64_t settled = scene()->changeCount;
    // Both viewports get the same tick, as in one frame; the number moves on with the second call.
    view->update(tick);
    second->update(tick++);
    EXPECT_EQ(scene()->changeCount, settled);
    o.hRtRfr = true;
    view->update(tick);
    second->update(tick++);
    // Exactly one more, though two viewports saw the flag flip. Which settings were last seen has
    // to be known to all viewports together: if each compared for itself, the second would raise
    // the counter again and start the first one's gathering over.
    EXPECT_EQ(scene()->changeCount, settled + 1);
    EXPECT_TRUE(view->getRenderOptions().hRtRfr);
    EXPECT_TRUE(second->getRenderOptions().hRtRfr);

    // A view without lighting stays raster and unlit, with the passes' own options.
    view->setViewportMode(6);
    view->update(tick++);
    EXPECT_EQ(view->getRenderOptions().renderer, 0);
    // The settings still ask for shadow quality 2. The unlit view overrides that with 0 but leaves
    // the settings alone, and options meant for the component passes, such as depNorm, still come
    // through.
    EXPECT_EQ(view->getRenderOptions().shadowQuality, 0);
    EXPECT_EQ(view->getRenderOptions().componentOptions.depNorm, 1);
}

TEST_F(ViewportSceneTest, TraceRenderersAreStoodInAndKept)
{
    // Without test creators, the traced kinds are served by a stand-in of their kind.
    for (int t = SceneRenderer::Hybrid; t <= SceneRenderer::RTAO; ++t)
        SceneRenderer::setCreator(SceneRenderer::Type(t), old[t]);
    ASSERT_NE(old[SceneRenderer::RTAO], nullptr);
    view->setViewportMode(21);
    // As the tick does: the shaders the new renderer asks for are waited for.
    ShaderCompileJob::beginTransaction();
    view->update(1);
    ViewportScene::waitForShaderCompileJobs(ShaderCompileJob::endTransaction());
    ASSERT_NE(view->getSceneRenderer(), nullptr);
    EXPECT_EQ(view->getSceneRenderer()->getType(), SceneRenderer::RTAO);
    SceneRenderer* first = view->getSceneRenderer();
    view->update(2);
    EXPECT_EQ(view->getSceneRenderer(), first);
    view = nullptr;
}

// A compile job for no program that runs only once the gate opens.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    // Stays true once set, so a job that starts after the release passes straight through.
    bool open = false;
    void release()
    {
        // The flag is set under the lock, so a job cannot check it, find it closed and then miss
        // the notification before it begins to wait. All waiters are woken because two jobs may be
        // held at once.
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
};

class GatedCompileJob : public ShaderCompileJob {
public:
    // The null program means there is nothing to compile. The gate is held by reference, so it has
    // to outlive the job's execute().
    explicit GatedCompileJob(Gate& gate) : ShaderCompileJob(nullptr), mGate(gate) {}
    void execute() override
    {
        {
            // The lock lives in its own block and is released before the base class runs, so two
            // jobs let through together do not run one after the other.
            std::unique_lock<std::mutex> lock(mGate.mutex);
            // The condition guards against waking without a notification and against a gate that
            // was opened before the job got here.
            mGate.cv.wait(lock, [this] { return mGate.open; });
        }
        ShaderCompileJob::execute();
    }

private:
    Gate& mGate;
};

TEST_F(ViewportSceneTest, TwoPendingShaderJobsShowTheCompileDialogOneWaitsPlainly)
{
    // Headless, the dialog is the terminal's progress line, which names it.
    const bool headless = WindowSystem::getHeadless();
    WindowSystem::setHeadless(true);
    JobQueue queue(2);
    for (const uint32_t jobs : {1u, 2u}) {
        // A fresh gate for each round, because an opened one does not close again.
        Gate gate;
        std::vector<SmartReference<GatedCompileJob>> submitted;
        ShaderCompileJob::beginTransaction();
        for (uint32_t i = 0; i < jobs; ++i) {
            submitted.emplace_back(new GatedCompileJob(gate));
            ASSERT_TRUE(submitted.back()->submit(queue));
        }
        const uint32_t transaction = ShaderCompileJob::endTransaction();
        // Certain at this point and not a matter of timing: the gate is closed, so no job can have
        // finished.
        ASSERT_EQ(ShaderCompileJob::getPendingJobCount(transaction), jobs);
        // The jobs finish once the wait has begun: with the dialog up, or (one job, no
        // dialog to show) a moment later.
        std::thread opener([&] {
            // The main thread is blocked in the wait, so another thread has to open the gate. With
            // two jobs it polls every 50 ms for up to 10 seconds and stops as soon as the dialog
            // is open. With one job no dialog comes, so the loop runs its full 200 steps of 1 ms.
            for (int i = 0; i < 200 && !Progress::isOpen(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(jobs > 1 ? 50 : 1));
            gate.release();
        });
        ::testing::internal::CaptureStderr();
        ViewportScene::waitForShaderCompileJobs(transaction);
        const std::string shown = ::testing::internal::GetCapturedStderr();
        // The thread uses this round's gate and job count by reference, so it has to end before
        // they go out of scope.
        opener.join();
        EXPECT_EQ(ShaderCompileJob::getPendingJobCount(transaction), 0u) << jobs;
        EXPECT_FALSE(Progress::isOpen()) << jobs;
        // Compares two yes-or-no values: the text has to be there for two jobs and has to be
        // missing for one. The captured output is printed on failure.
        EXPECT_EQ(shown.find("Please Wait...") != std::string::npos, jobs > 1) << jobs << ": " << shown;
        EXPECT_EQ(shown.find("Compiling Shaders...") != std::string::npos, jobs > 1) << jobs << ": " << shown;
        // Having no pending jobs is a count and does not by itself say that execute() has
        // returned. This wait does, which keeps the gate alive for as long as a job may touch it.
        for (const SmartReference<GatedCompileJob>& job : submitted)
            job->waitForCompletion();
    }
    WindowSystem::setHeadless(headless);
}

TEST_F(ViewportSceneTest, WorkspaceRoundTripOfAnAxisView)
{
    view->setVirtualCamera(ViewportScene::Top, false);
    matrix m = camera()->getWorldTransform();
    // All three parts differ from what choosing the top view sets, including the height along the
    // view axis, so the copy cannot match by simply choosing the same axis view.
    m.m[12] = 1.5f, m.m[13] = 20.0f, m.m[14] = -2.0f;
    camera()->setWorldTransform(m);
    camera()->orthographicScale = 12.0f;
    view->getSettings().independentCenter = false;
    view->getSettings().scaleReferenceColor[1] = 0.0f;
    view->setViewportMode(19);
    Workspace::ViewportNodeDesc desc;
    view->serialize(&desc);
    // An axis view belongs to the viewport and is not a camera of the scene, so it is stored by
    // name with a camera id of 0.
    EXPECT_EQ(desc.cameraID, 0u);
    EXPECT_EQ(desc.virtualCamera, "Top");
    EXPECT_EQ(desc.renderPass, 19);
    // The value written while no painting channel is shown. Reading it back must give kNoChannel,
    // as checked on the copy at the end, and not a channel with that number.
    EXPECT_EQ(desc.channelID, 0xBEEF);

    SmartReference<ViewportScene> copy(new ViewportScene());
    copy->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
    copy->deserialize(&desc);
    const matrix c = copy->getCurrentCamera()->getWorldTransform();
    EXPECT_FLOAT_EQ(c.m[12], 1.5f);
    EXPECT_FLOAT_EQ(c.m[13], 20.0f);
    EXPECT_FLOAT_EQ(c.m[14], -2.0f);
    EXPECT_FLOAT_EQ(copy->getCurrentCamera()->orthographicScale, 12.0f);
    EXPECT_TRUE(copy->isOrthoCardinalCamera());
    EXPECT_EQ(copy->getViewportMode(), 19);
    EXPECT_FALSE(copy->getSettings().independentCenter);
    EXPECT_FLOAT_EQ(copy->getSettings().scaleReferenceColor[1], 0.0f);
    EXPECT_EQ(copy->getPaintingDisplayChannel(), ViewportScene::kNoChannel);
}

TEST_F(ViewportSceneTest, HostileWorkspaceValuesAreBroughtInRange)
{
    Workspace::ViewportNodeDesc desc;
    // Numbers outside their range go to the nearest end: pass 31 becomes 30, resolution -4 becomes
    // 0, anti-aliasing 9 becomes 1, selection 77 becomes 2 and upscaling 12 becomes 2. The channel
    // is different: 1000 becomes no channel instead of the highest one.
    desc.virtualCamera = "Perspective";
    desc.renderPass = 31;
    desc.channelID = 1000;
    desc.resolutionMode = -4;
    desc.antiAliasing = 9;
    desc.selectionMode = 77;
    // Clamping does not help with a value that is not a number, since every comparison with it is
    // false. It needs a check of its own, and so does the infinite position; a single one in the
    // camera's matrix would spoil all rays and views made from it.
    desc.camOrthoScale = std::nanf("");
    desc.camX = INFINITY;
    desc.imageUpscaleAdaptiveResolution = 12;
    view->deserialize(&desc);
    EXPECT_EQ(view->getViewportMode(), 30);
    EXPECT_EQ(view->getPaintingDisplayChannel(), ViewportScene::kNoChannel);
    EXPECT_EQ(view->getSettings().resolution, 0);
    EXPECT_EQ(view->getSettings().antiAliasing, 1);
    EXPECT_EQ(view->getSettings().selectionBehavior, 2);
    EXPECT_EQ(view->getUpscaleOptions().mode, 2u);
    EXPECT_TRUE(std::isfinite(camera()->orthographicScale));
    EXPECT_TRUE(std::isfinite(camera()->getWorldTransform().m[12]));
    // A camera id naming nothing leaves the camera.
    Workspace::ViewportNodeDesc missing;
    missing.cameraID = 987654321;
    missing.cameraName = "Nobody";
    // The pointer is compared, so falling back to some other camera, even an identical one, would
    // count as a failure.
    CameraSceneObject* before = view->getCurrentCamera();
    view->deserialize(&missing);
    EXPECT_EQ(view->getCurrentCamera(), before);
}

TEST_F(ViewportSceneTest, OptionFliesOnlyAfterAQuarterSecond)
{
    Input input;
    input.keys[Input::Alt].down = true;
    input.keys[Input::W].down = true;
    const float z0 = camera()->getWorldTransform().m[14];
    Input armed;  // Option not held: the delay is armed
    // Each call with Option up sets the delay back to a quarter of a second. The timer is static
    // and thus shared by all viewports, so setting it here also removes whatever an earlier test
    // left in it.
    view->flyKeys(armed, 0.1f);
    EXPECT_FLOAT_EQ(ViewportScene::sTimerHack, 0.25f);
    // Two steps of 0.1 bring the delay from 0.25 to 0.05. It is still running, so W does not move
    // the camera yet.
    view->flyKeys(input, 0.1f);
    view->flyKeys(input, 0.1f);
    EXPECT_FLOAT_EQ(camera()->getWorldTransform().m[14], z0);
    view->flyKeys(input, 0.1f);  // the delay runs out
    view->flyKeys(input, 0.1f);
    EXPECT_LT(camera()->getWorldTransform().m[14], z0);  // forward is -z
    const float z1 = camera()->getWorldTransform().m[14];
    // Holding Control together with Option arms the delay again. The next step takes it from 0.25
    // to 0.15, so the camera stays put even though Control is already up. This keeps a shortcut
    // with both keys from turning into flight.
    input.keys[Input::Ctrl].down = true;
    view->flyKeys(input, 0.1f);
    input.keys[Input::Ctrl].down = false;
    view->flyKeys(input, 0.1f);
    EXPECT_FLOAT_EQ(camera()->getWorldTransform().m[14], z1);
    EXPECT_GT(ViewportScene::sTimerHack, 0.0f);
}

TEST_F(ViewportSceneTest, OrthographicViewsFollowEachOtherUnlessIndependent)
{
    SmartReference<ViewportScene> top(new ViewportScene());
    top->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
    // The views are registered under ids in the editor so that one viewport can reach the others
    // when it passes its movement on.
    editor->registerWindow("viewport1", SmartReference<Window>(view.get()));
    editor->registerWindow("viewport2", SmartReference<Window>(top.get()));
    view->setVirtualCamera(ViewportScene::Front, false);
    top->setVirtualCamera(ViewportScene::Top, false);
    SmartReference<ViewportScene> perspective(new ViewportScene());
    editor->registerWindow("viewport3", SmartReference<Window>(perspective.get()));
    perspective->setVirtualCamera(ViewportScene::Perspective, false);
    // The perspective camera is the control: it is registered like the others, but it must not
    // change by a single bit when an axis view moves.
    const matrix perspectiveBefore = perspective->getCurrentCamera()->getWorldTransform();
    // Both flags are cleared in both views, because a view that is independent on either side
    // would not follow.
    for (ViewportScene* v : {view.get(), top.get()})
        v->getSettings().independentCenter = v->getSettings().independentScale = false;

    // The front view pans sideways (its right axis is x) and zooms.
    matrix m = camera()->getWorldTransform();
    m.m[12] += 5.0f;
    camera()->setWorldTransform(m);
    camera()->orthographicScale = 9.0f;
    view->independentTransformCheck(AxisBounds());
    // The front and top views share the x axis, so a pan along x shows in both and is passed on.
    EXPECT_NEAR(top->getCurrentCamera()->getWorldTransform().m[12], m.m[12], 1e-4f);
    EXPECT_FLOAT_EQ(top->getCurrentCamera()->orthographicScale, 9.0f);
    EXPECT_EQ(0, std::memcmp(perspectiveBefore.m, perspective->getCurrentCamera()->getWorldTransform().m,
                             sizeof(perspectiveBefore.m)));

    // Independent scale in either view keeps the sizes apart.
    top->getSettings().independentScale = true;
    camera()->orthographicScale = 3.0f;
    view->independentTransformCheck(AxisBounds());
    EXPECT_FLOAT_EQ(top->getCurrentCamera()->orthographicScale, 9.0f);
    // The editor outlives this test's viewports, so it must not keep them registered after the
    // test is done with them.
    for (const char* id : {"viewport1", "viewport2", "viewport3"})
        editor->unregisterWindow(id);
}

TEST_F(ViewportSceneTest, SplitAndWorkspaceFileKeepTheViewButNotTheFieldOfView)
{
    ViewportContainer* container = makeContainer(504.0f, 304.0f);
    auto* first = editor->getWindow<ViewportScene>("viewport0");
    ASSERT_NE(first, nullptr);
    first->setVirtualCamera(ViewportScene::Perspective, false);
    // Differs from the 45 degrees that a new camera has, so the check after loading can tell a
    // value that was not stored from one that was.
    first->getCurrentCamera()->fieldOfView = 30.0f;
    matrix m = first->getCurrentCamera()->getWorldTransform();
    m.m[12] = 4.0f;
    first->getCurrentCamera()->setWorldTransform(m);
    first->setViewportMode(8);
    // Splitting adds a second viewport to the container. It gets the next free id, viewport1, and
    // takes over the camera's pose and the pass from the first.
    first->splitVerticalHandler();
    auto* copy = editor->getWindow<ViewportScene>("viewport1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCurrentCamera()->name, "Perspective");
    EXPECT_NEAR(copy->getCurrentCamera()->getWorldTransform().m[12], 4.0f, 1e-4f);
    EXPECT_EQ(copy->getViewportMode(), 8);

    Workspace workspace;
    workspace.clear();
    Workspace::ViewportContainerDesc& desc = workspace.viewports.emplace_back();
    desc.id = "viewportcontainer0";
    container->serialize(desc);
    const std::string text = workspace.writeText();
    // Clears the old viewports so that the same ids can be given to the loaded ones. The pointers
    // first and copy are not used after this, since what they point to may be gone.
    editor->resetViewports();
    Workspace read;
    // The workspace goes through its text form and not straight from one description to the other,
    // so the writer and the reader are covered as well.
    ASSERT_TRUE(read.readText(text.data(), text.size()));
    SmartReference<ViewportContainer> loaded(new ViewportContainer());
    ASSERT_TRUE(loaded->deserialize(read.viewports[0]));
    for (const char* id : {"viewport0", "viewport1"}) {
        auto* v = editor->getWindow<ViewportScene>(id);
        ASSERT_NE(v, nullptr) << id;
        EXPECT_EQ(v->getCurrentCamera()->name, "Perspective") << id;
        EXPECT_NEAR(v->getCurrentCamera()->getWorldTransform().m[12], 4.0f, 1e-4f) << id;
        // Files keep no field of view.
        EXPECT_FLOAT_EQ(v->getCurrentCamera()->fieldOfView, 45.0f) << id;
        EXPECT_EQ(v->getViewportMode(), 8) << id;
    }
}

TEST_F(ViewportSceneTest, ReleaseOfTheFirstButtonReachesTheToolInRenderPixels)
{
    // Overrides the older release call, which takes plain coordinates with a height and a scale
    // instead of the full input.
    struct ReleaseTool : VPTool {
        ReleaseTool() : VPTool(makeToolCode('R', 'E', 'L', 'S'), "Release") {}
        void onMouseRelease(ToolState&, float x, float y, float h, float s) override
        {
            got = {x, y, h, s};
            ++count;
        }
        std::vector<float> got;
        int count = 0;
    };
    SmartReference<ReleaseTool> tool(new ReleaseTool());
    ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
    // The view is 300 points high, so the tool is told a height of 150 pixels and a scale of 0.5.
    // The position stays in points, 10 and 20, and it is up to the tool to multiply it by the
    // scale.
    view->getSettings().resolution = 0;  // Low: half the pixels
    // The release of another button does not get here: this call is meant for the first button
    // alone.
    view->onMouseUp(3, 10.0f, 20.0f, 0);
    EXPECT_EQ(tool->count, 0);
    view->onMouseUp(1, 10.0f, 20.0f, 0);
    ASSERT_EQ(tool->count, 1);
    EXPECT_EQ(tool->got, (std::vector<float>{10.0f, 20.0f, 150.0f, 0.5f}));
    // The active tool is global state, and a test tool left in it would receive the input of the
    // next test.
    ToolState::editor().setActiveTool(nullptr);
}

// A tool that records what the viewport tells it and takes presses when asked to.
class PressTool : public VPTool {
public:
    PressTool() : VPTool(makeToolCode('P', 'R', 'E', 'S'), "Press") {}
    // The answer decides who owns the press. True gives the tool the drags and the release that
    // follow; false leaves the press to the viewport, which may use it to set the camera focus.
    bool mouseDown(const VPInputParams& p) override
    {
        log.push_back("down " + std::to_string(p.button));
        last = p;
        return takes;
    }
    void mouseDrag(const VPInputParams& p) override
    {
        log.push_back("drag " + std::to_string(p.button));
        // Kept as plain numbers so that a whole series of drags can be compared with a table in
        // one step.
        drags.push_back({p.x, p.y, p.dx, p.dy, p.input.stylus.pressure});
        last = p;
    }
    bool tracesEveryMotion() const override { return traces; }
    void mouseUp(const VPInputParams& p) override
    {
        log.push_back("up " + std::to_string(p.button));
        last = p;
    }
    void mouseMove(const VPInputParams& p) override
    {
        log.push_back("move");
        last = p;
    }
    bool focusedInputKey(const Input&) override
    {
        log.push_back("key");
        return takesKeys;
    }
    // Joins the calls in the order they came, as in "down 1, drag 1, up 1", so one comparison
    // checks which calls were made, how often and in what order.
    std::string joined() const
    {
        std::string all;
        for (const std::string& entry : log)
            all += (all.empty() ? "" : ", ") + entry;
        return all;
    }

    bool takes = true;
    bool takesKeys = false;
    bool traces = false;
    std::vector<std::string> log;
    std::vector<std::array<float, 5>> drags;  // x, y, dx, dy, pressure
    // A copy of the most recent input from any of the mouse calls. It remains valid after the call
    // returns, but the next call overwrites it.
    VPInputParams last;
};

class ViewportToolInputTest : public ViewportSceneTest {
protected:
    void SetUp() override
    {
        ViewportSceneTest::SetUp();
        tool = new PressTool();
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        // Which button a tool holds is static and shared by all viewports, so a press left by an
        // earlier test would swallow the first one here.
        ViewportScene::sVPToolHasClick = false;
        ViewportScene::sVPMouseButton = 0;
        // Reading the hint also empties it. Tests call it once before an action to drop old text
        // and once after it to see what the action named.
        History::getAndClearHint();
    }
    void TearDown() override
    {
        // The editor lets go of the tool before the fixture does, and the tool goes before the
        // viewport it has been working with.
        ToolState::editor().setActiveTool(nullptr);
        ViewportScene::sVPToolHasClick = false;
        ViewportScene::sVPMouseButton = 0;
        UIFrame::mUserIsResizingAny = false;
        tool = nullptr;
        ViewportSceneTest::TearDown();
    }
    bool cameraMoved(const matrix& before) const
    {
        return std::memcmp(before.m, camera()->getWorldTransform().m, sizeof(before.m)) != 0;
    }
    SmartReference<PressTool> tool;
};

TEST_F(ViewportToolInputTest, TakenPressOwnsItsButtonsDragsAndRelease)
{
    const matrix before = camera()->getWorldTransform();
    view->onMouseDown(kLeft, 100.0f, 80.0f, 0);
    EXPECT_TRUE(ViewportScene::sVPToolHasClick);
    EXPECT_EQ(ViewportScene::sVPMouseButton, kLeft);
    // Another button meanwhile goes nowhere; Alt drags are the tool's, not a rotate.
    view->onMouseDown(kRight, 100.0f, 80.0f, 0);
    view->onMouseDrag(kLeft, 110.0f, 80.0f, 10.0f, 0.0f, kAlt);
    // A held press claims the drags of other buttons too, which is why the log has "drag 3"
    // although the tool was not told of the right button's press or release. Without the tool's
    // claim, Shift with a right drag would turn the sky.
    view->onMouseDrag(kRight, 110.0f, 80.0f, 10.0f, 0.0f, kShift);
    view->onMouseUp(kRight, 110.0f, 80.0f, 0);
    // The right button's release does not end the press: the one that counts belongs to the button
    // that started it.
    EXPECT_TRUE(ViewportScene::sVPToolHasClick);
    view->onMouseUp(kLeft, 110.0f, 80.0f, 0);
    EXPECT_FALSE(ViewportScene::sVPToolHasClick);
    EXPECT_EQ(ViewportScene::sVPMouseButton, 0u);
    EXPECT_EQ(tool->joined(), "down 1, drag 1, drag 3, up 1");
    EXPECT_FALSE(cameraMoved(before));

    // Released, the same Alt drag rotates again and the tool hears nothing of it.
    view->onMouseDrag(kLeft, 120.0f, 80.0f, 10.0f, 0.0f, kAlt);
    EXPECT_TRUE(cameraMoved(before));
    EXPECT_EQ(tool->log.size(), 4u);
}

TEST_F(ViewportToolInputTest, RefusedPressFallsBackToFocusOnlyForItsCombinations)
{
    // Focus needs a tool that was asked and refused, and a fitting combination: middle, plain or
    // with Control, or left with Shift and Control. A refused plain left press does nothing. With
    // no tool at all the plain middle button does not focus either, and with Alt the press is
    // navigation, so the tool is not asked.
    struct Case {
        const char* name;
        bool tool, takes;
        uint32_t button, modifiers;
        const char* toolLog;
        const char* hint;  // the camera focus names its undo step
    } cases[] = {
        {"taken plain left", true, true, kLeft, 0, "down 1", ""},
        {"taken Shift+Control left", true, true, kLeft, kShift | kCtrl, "down 1", ""},
        {"refused Shift+Control left", true, false, kLeft, kShift | kCtrl, "down 1", "Set Camera Focus"},
        {"refused plain middle", true, false, kMiddle, 0, "down 2", "Set Camera Focus"},
        {"refused plain left", true, false, kLeft, 0, "down 1", ""},
        {"refused Control middle", true, false, kMiddle, kCtrl, "down 2", "Set Camera Focus"},
        {"no tool, plain middle", false, false, kMiddle, 0, "", ""},
        {"Alt left is navigation", true, true, kLeft, kAlt, "", ""},
    };
    for (const Case& c : cases) {
        tool->log.clear();
        tool->takes = c.takes;
        ToolState::editor().setActiveTool(c.tool ? SmartReference<VPTool>(tool.get()) : nullptr);
        History::getAndClearHint();
        view->onMouseDown(c.button, 100.0f, 80.0f, c.modifiers);
        EXPECT_EQ(tool->joined(), c.toolLog) << c.name;
        EXPECT_EQ(History::getAndClearHint(), c.hint) << c.name;
        // The tool owns the press if it is active, is willing and was asked. An empty expected log
        // marks the Alt case, where it was not asked and so cannot own anything.
        EXPECT_EQ(ViewportScene::sVPToolHasClick, c.tool && c.takes && *c.toolLog != 0) << c.name;
        view->onMouseUp(c.button, 100.0f, 80.0f, c.modifiers);
        EXPECT_FALSE(ViewportScene::sVPToolHasClick) << c.name;
    }
}

TEST_F(ViewportToolInputTest, ToolInputCarriesRaysPositionAndModifiers)
{
    // The viewport is moved away from the origin so that window and viewport positions differ: the
    // point (150, 120) is (100, 100) in the viewport. With bounds at zero, mixing the two up would
    // not show.
    view->setBounds(GUIRect(50.0f, 20.0f, 450.0f, 320.0f));  // 400 x 300 at (50, 20)
    Input input;
    input.mouse.left.down = true;
    input.mouse.right.down = true;
    view->onMouseMove(150.0f, 120.0f, 4.0f, -2.0f, kShift | kAlt, &input);
    ASSERT_EQ(tool->joined(), "move");
    const VPInputParams& p = tool->last;
    EXPECT_EQ(p.viewport, view.get());
    EXPECT_EQ(p.scene, scene());
    EXPECT_FLOAT_EQ(p.x, 100.0f);
    EXPECT_FLOAT_EQ(p.y, 100.0f);
    EXPECT_FLOAT_EQ(p.dx, 4.0f);
    EXPECT_FLOAT_EQ(p.dy, -2.0f);
    EXPECT_EQ(p.modifiers, kShift | kAlt);
    // A mask with one bit for each held button: left is 1 and right, button 3, is 4. It comes from
    // the input state and not from a single button number, because a move has no button of its
    // own.
    EXPECT_EQ(p.buttons, 1u | 4u);
    EXPECT_TRUE(p.input.mouse.right.down);
    EXPECT_FLOAT_EQ(p.viewWidth, 400.0f);
    EXPECT_EQ(p.view.width, 400u);
    EXPECT_EQ(p.view.height, 300u);
    // Compares three components with a small tolerance and leaves out w.
    const auto same = [](const vec4& a, const vec4& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    EXPECT_TRUE(same(p.rayDirection, view->screenCoordsToRayDirection(150.0f, 120.0f, false)));
    // The previous ray goes through the point the pointer came from, (150 - 4, 120 + 2) = (146,
    // 122). Both rays are made with the present camera, so a tool sees the pointer's movement
    // alone in the difference.
    EXPECT_TRUE(same(p.rayDirectionPrev, view->screenCoordsToRayDirection(146.0f, 122.0f, false)));
    EXPECT_FALSE(same(p.rayDirection, p.rayDirectionPrev));
    EXPECT_TRUE(same(p.rayOrigin, view->screenCoordsToRayOrigin(150.0f, 120.0f)));

    // At a given point: rays there, no movement, the position relative to the viewport.
    const VPInputParams at = view->getWSInputParams(60.0f, 30.0f);
    EXPECT_FLOAT_EQ(at.x, 10.0f);
    EXPECT_FLOAT_EQ(at.y, 10.0f);
    EXPECT_FLOAT_EQ(at.dx, 0.0f);
    EXPECT_TRUE(same(at.rayDirection, view->screenCoordsToRayDirection(60.0f, 30.0f, false)));
    // A given point has no history, so the previous ray equals the current one and a tool that
    // works from the difference sees no movement.
    EXPECT_TRUE(same(at.rayDirectionPrev, at.rayDirection));

    // Low resolution renders half the pixels.
    view->getSettings().resolution = 0;
    EXPECT_FLOAT_EQ(view->getVPToolInputParams().pixelScale, 0.5f);
}

TEST_F(ViewportToolInputTest, DeletedViewportLetsGoOfItsToolPress)
{
    SmartReference<ViewportScene> other(new ViewportScene());
    other->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 100.0f));
    other->onMouseDown(kLeft, 50.0f, 50.0f, 0);
    ASSERT_TRUE(ViewportScene::sVPToolHasClick);
    // Until the viewport holding the press goes away, other buttons go nowhere.
    view->onMouseDown(kRight, 100.0f, 80.0f, 0);
    EXPECT_EQ(tool->joined(), "down 1");
    // Drops the viewport that holds the press while the button is still down. Its release will not
    // come any more, so the shared press state has to be cleared with it, or presses in the other
    // viewports would be blocked for good.
    other = nullptr;
    EXPECT_FALSE(ViewportScene::sVPToolHasClick);
    view->onMouseDown(kRight, 100.0f, 80.0f, 0);
    EXPECT_EQ(tool->joined(), "down 1, down 3");
}

// A slow tick takes several motion events of a drag: a tool that traces the pointer's
// path gets a drag at each of them, in order, each with its own movement and stylus;
// other tools get the tick's one drag to where the pointer is now.
TEST_F(ViewportToolInputTest, ATracingToolGetsEveryMotionOfTheTick)
{
    view->setBounds(GUIRect(50.0f, 20.0f, 450.0f, 320.0f));
    // The second entry repeats the first. It has no movement, so five recorded motions give four
    // drags.
    const int32_t path[][2] = {{110, 80}, {110, 80}, {118, 86}, {130, 88}, {140, 84}};
    Input input;
    input.mouse.left.down = true;
    for (const auto& at : path) {
        input.mouse.x = at[0];
        input.mouse.y = at[1];
        // Dividing by 256 is exact in floating point, so the pressures can be compared for
        // equality and each drag shows which motion it came from.
        input.stylus.pressure = float(at[0]) / 256.0f;
        input.recordMotion();
    }
    struct Case {
        bool traces;
        int32_t endX;  // the event's place; 139: not the trail's last, so not its trail
        std::vector<std::array<float, 5>> drags;
    } cases[] = {
        {true, 140,
         {{60, 60, 10, 0, 110 / 256.0f},
          {68, 66, 8, 6, 118 / 256.0f},
          {80, 68, 12, 2, 130 / 256.0f},
          {90, 64, 10, -4, 140 / 256.0f}}},
        {false, 140, {{90, 64, 40, 4, 140 / 256.0f}}},
        {true, 139, {{89, 64, 39, 4, 140 / 256.0f}}},
    };
    for (const Case& c : cases) {
        tool->traces = c.traces;
        tool->drags.clear();
        // A press at the same point before each case fixes where the first movement starts, and
        // the release below frees the buttons for the next case.
        view->onMouseDown(kLeft, 100.0f, 80.0f, 0);
        view->onMouseDrag(kLeft, float(c.endX), 84.0f, float(c.endX) - 100.0f, 4.0f, 0, &input);
        view->onMouseUp(kLeft, float(c.endX), 84.0f, 0);
        EXPECT_EQ(tool->drags, c.drags) << c.traces << " " << c.endX;
    }
}

// While the eyedropper's frame takes the clicks over a viewport, its middle button still
// sets the camera's focus and its wheel still moves the camera (a notch down moves it
// out); other buttons are not the viewport's.
TEST_F(ViewportSceneTest, TheEyedroppersFrameHandsOnTheMiddleButtonAndTheWheel)
{
    // Buttons 4 and 5 are the two directions of the wheel. The hints are compared by their
    // beginning, since the zoom hint carries more text after "Zoom ".
    struct Case {
        int button;
        bool used;
        const char* hint;
    } cases[] = {{4, true, "Zoom "}, {5, true, "Zoom "}, {2, true, "Set Camera Focus"}, {1, false, ""}, {3, false, ""}};
    matrix away;
    away.m[14] = 5.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The zoom cases move the camera, so each case starts again from z = 5. The view faces -z,
        // so moving out makes z larger.
        camera()->setWorldTransform(away);
        History::getAndClearHint();
        EXPECT_EQ(samplerFrameButton(*view, 100.0f, 80.0f, c.button), c.used);
        const std::string hint = History::getAndClearHint();
        EXPECT_EQ(hint.substr(0, std::string(c.hint).size()), c.hint);
        if (c.button == 5)
            EXPECT_GT(camera()->getWorldTransform().m[14], 5.0f) << "a notch down moves out";
        if (!c.used)
            EXPECT_EQ(camera()->getWorldTransform().m[14], 5.0f);
    }
}

TEST_F(ViewportToolInputTest, NoToolDragWhileAFrameIsResized)
{
    view->onMouseDown(kLeft, 100.0f, 80.0f, 0);
    UIFrame::mUserIsResizingAny = true;
    // The press stays with the tool through the resize: this one drag is dropped, the next arrives
    // as usual, and so does the release.
    view->onMouseDrag(kLeft, 110.0f, 80.0f, 10.0f, 0.0f, 0);
    UIFrame::mUserIsResizingAny = false;
    view->onMouseDrag(kLeft, 120.0f, 80.0f, 10.0f, 0.0f, 0);
    view->onMouseUp(kLeft, 120.0f, 80.0f, 0);
    EXPECT_EQ(tool->joined(), "down 1, drag 1, up 1");
}

TEST_F(ViewportToolInputTest, KeysReachTheToolWhichMayConsumeThem)
{
    Input input;
    // The tool is told of the key in both calls. Its answer is passed on as the result, so a
    // caller can tell whether the key is still free for something else.
    EXPECT_FALSE(view->focusedInputKey(input));
    tool->takesKeys = true;
    EXPECT_TRUE(view->focusedInputKey(input));
    EXPECT_EQ(tool->joined(), "key, key");
}

TEST_F(ViewportToolInputTest, ShiftRightDragTurnsTheSkyHalfADegreePerPoint)
{
    // With no tool active the drag goes to navigation and sky handling.
    ToolState::editor().setActiveTool(nullptr);
    SkyBoxSceneObject* sky = scene()->sky;
    ASSERT_NE(sky, nullptr);
    sky->setRotation(10.0f);
    const matrix before = camera()->getWorldTransform();
    // Horizontal movement alone counts: 10 points add 5 degrees to the 10 the sky had, and the 3
    // points downward are ignored. The later drag of -4 takes 2 degrees off again.
    view->onMouseDrag(kRight, 100.0f, 80.0f, 10.0f, 3.0f, kShift);
    EXPECT_FLOAT_EQ(sky->getRotation(), 15.0f);
    EXPECT_EQ(History::getAndClearHint(), "Rotate Sky");
    EXPECT_FALSE(cameraMoved(before));
    view->onMouseDrag(kRight, 90.0f, 80.0f, -4.0f, 0.0f, kShift);
    EXPECT_FLOAT_EQ(sky->getRotation(), 13.0f);

    // A locked camera does not stop the sky; only the sky's own lock does.
    camera()->flags |= SceneObject::FlagLocked;
    view->onMouseDrag(kRight, 90.0f, 80.0f, 2.0f, 0.0f, kShift);
    EXPECT_FLOAT_EQ(sky->getRotation(), 14.0f);
    camera()->flags &= ~SceneObject::FlagLocked;
    sky->flags |= SceneObject::FlagLocked;
    History::getAndClearHint();
    view->onMouseDrag(kRight, 90.0f, 80.0f, 2.0f, 0.0f, kShift);
    EXPECT_FLOAT_EQ(sky->getRotation(), 14.0f);
    // A locked sky leaves no hint either, so no undo step is named for a drag that changed
    // nothing.
    EXPECT_EQ(History::getAndClearHint(), "");
    sky->flags &= ~SceneObject::FlagLocked;
}

// Over the eyedropper's input frame the viewport gets no drag of its own: the frame
// turns the sky for Shift with a right drag.
TEST_F(ViewportToolInputTest, TheEyedroppersFrameTurnsTheSkyForAShiftRightDrag)
{
    SkyBoxSceneObject* sky = scene()->sky;
    ASSERT_NE(sky, nullptr);
    sky->setRotation(10.0f);
    const matrix before = camera()->getWorldTransform();
    // The frame passes just the horizontal movement, at the same half degree per point: 6 points
    // take the sky from 10 to 13.
    EXPECT_TRUE(samplerFrameSkyDrag(*view, 6.0f));
    EXPECT_FLOAT_EQ(sky->getRotation(), 13.0f);
    EXPECT_EQ(History::getAndClearHint(), "Rotate Sky");
    EXPECT_FALSE(cameraMoved(before));
    // No movement counts as not handled and leaves the sky as it is.
    EXPECT_FALSE(samplerFrameSkyDrag(*view, 0.0f));
    EXPECT_FLOAT_EQ(sky->getRotation(), 13.0f);
}

// The eyedropper finds the viewport under the pointer in any frame: a frame floating
// over the main frame takes the point where its viewport lies, the main frame's
// viewport the rest.
TEST_F(ViewportSceneTest, TheEyedropperFindsTheViewportUnderThePointerInEveryFrame)
{
    UIFrameDesc desc;
    desc.width = 1000.0f;
    desc.height = 400.0f;
    desc.frameBar = false;
    // The editor's main frame, made here when the fixture has none.
    UIFrame* main = UIFrame::getMainFrame() ? UIFrame::getMainFrame() : UIFrame::create(desc);
    ASSERT_NE(main, nullptr);
    // Placed at the screen's origin, so screen positions and positions in the main frame are the
    // same numbers in the cases below.
    main->setPlacement(0, 0, 1000, 400, false);
    desc.x = 50;
    desc.width = 300.0f;
    desc.activate = false;
    UIFrame* floating = UIFrame::create(desc);
    ASSERT_NE(floating, nullptr);
    UIFrame::updateAll();
    // Making a second frame must not change which one is the main frame, or the isMain answers
    // below would be the wrong way round.
    ASSERT_EQ(UIFrame::getMainFrame(), main);
    SmartReference<ViewportScene> inMain(new ViewportScene());
    SmartReference<ViewportScene> inFloating(new ViewportScene());
    main->getRoot()->add(SmartReference<Control>(inMain.get()));
    floating->getRoot()->add(SmartReference<Control>(inFloating.get()));
    inMain->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
    inFloating->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 300.0f));
    const std::vector<Viewport*> viewports = {inMain.get(), inFloating.get()};
    // The floating frame begins at x = 50 and is 300 wide, and its viewport covers 50 to 250 on
    // the screen. The point (100, 50) is 50 into it. At 350 the floating frame has just ended, so
    // the main frame's viewport gets the point. At 700 the main frame is hit, but its viewport
    // ends at 400, so nothing is found.
    const struct {
        int32_t x, y;
        Viewport* found;
        bool isMain;
        float lx, ly;
    } cases[] = {
        {100, 50, inFloating.get(), false, 50.0f, 50.0f},
        {350, 60, inMain.get(), true, 350.0f, 60.0f},
        {20, 10, inMain.get(), true, 20.0f, 10.0f},
        {700, 50, nullptr, false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        float x = 0.0f, y = 0.0f;
        bool isMain = false;
        EXPECT_EQ(samplerViewportUnder(viewports, c.x, c.y, x, y, isMain), c.found);
        // Without a viewport the position and the frame flag mean nothing, so they are not
        // checked.
        if (!c.found)
            continue;
        EXPECT_EQ(isMain, c.isMain);
        EXPECT_FLOAT_EQ(x, c.lx);
        EXPECT_FLOAT_EQ(y, c.ly);
    }
}

TEST_F(ViewportSceneTest, NewCameraCopiesTheViewAndJoinsTheList)
{
    matrix m;
    m.m[12] = 1.0f, m.m[13] = 2.0f, m.m[14] = 3.0f;
    camera()->setWorldTransform(m);
    camera()->fieldOfView = 30.0f;
    // The new camera takes the pose and field of view of the one being looked through and becomes
    // the current camera at once, so the picture does not jump. The next one is copied from it in
    // turn and gets the next number.
    CameraSceneObject* first = view->newCamera();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Camera 1");
    EXPECT_EQ(view->getCurrentCamera(), first);
    EXPECT_FLOAT_EQ(first->fieldOfView, 30.0f);
    EXPECT_FLOAT_EQ(first->getWorldTransform().m[14], 3.0f);
    EXPECT_EQ(view->newCamera()->name, "Camera 2");
    // The menu is filled by this call, so the items are counted after it.
    view->onBuildCameraList();
    Menu* menu = view->getCameraList()->getMenu().get();
    // "Cameras", then "Canvas", "Perspective" and the six axis views (no lights here).
    ASSERT_EQ(menu->getItemCount(), 9u);
    EXPECT_EQ(menu->getItem(1)->caption, "Canvas");
    EXPECT_EQ(menu->getItem(8)->caption, "Back");
}

}  // namespace
}  // namespace qorv
