// The render progress bar: when it shows, how far it fills, and the done and flash
// frames on a controlled clock.
#include "viewport/VPRenderProgress.h"

#include "core/Timer.h"
#include "gui/GUIDrawRecorder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// A renderer whose accumulated sample count the test sets.
class ProgressCountingRenderer : public SceneRenderer {
public:
    void setAccumulated(uint64_t samples) { mAccumulatedSamples = samples; }
};

// Time under the tests' control: testClock hands it to the bar, so an interval passes only when a
// test adds to it.
uint64_t gNow = 0;
uint64_t testClock() { return gNow; }

class VPRenderProgressTest : public test::ViewportFixture {
protected:
    void SetUp() override
    {
        test::ViewportFixture::SetUp();
        // Clock is static and shared by all bars, so TearDown has to put Timer::ticks back, or
        // later tests would run on this frozen time.
        VPRenderProgress::Clock = &testClock;
        gNow = 1000;
        if (!GUIDraw::isInitialized())
            GUIDraw::init(1.0f);
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
        renderer = new ProgressCountingRenderer();
        view->setSceneRenderer(renderer.get());
    }
    void TearDown() override
    {
        // The view was given the renderer's raw pointer, so the view's reference is dropped first.
        view = nullptr;
        renderer = nullptr;
        VPRenderProgress::Clock = &Timer::ticks;
        test::ViewportFixture::TearDown();
    }
    // The cast is unchecked: the GUIDraw backend in place must be a GUIDrawRecorder.
    GUIDrawRecorder& recorder() { return *static_cast<GUIDrawRecorder*>(GUIDraw::getBackend()); }
    // Draws the bar once; the recorded draws of that frame.
    std::vector<GUIDrawRecorder::Draw> draw()
    {
        // Clearing first leaves only this frame's draws, and returning them by value keeps them
        // intact when a test draws again.
        recorder().draws.clear();
        GUIDraw::beginScene(false);
        view->getRenderProgress()->drawSelf();
        GUIDraw::endScene();
        return recorder().draws;
    }
    SceneRenderOptions& options() { return view->getRenderOptions(); }

    SmartReference<ViewportScene> view;
    SmartReference<ProgressCountingRenderer> renderer;
};

TEST_F(VPRenderProgressTest, SitsNearTheLowerRightCornerAtTheFrameImagesSize)
{
    VPRenderProgress* bar = view->getRenderProgress();
    ASSERT_NE(bar->getFrameImage(), nullptr);
    const float w = bar->getFrameImage()->pointWidth(), h = bar->getFrameImage()->pointHeight();
    EXPECT_EQ(bar->getBounds().getWidth(), w);
    EXPECT_EQ(bar->getBounds().getHeight(), h);
    // The right edge lies 24 inside the 400 wide view: for an image 100 wide, x0 is 276 and the
    // bar ends at 376.
    EXPECT_EQ(bar->getBounds().getX0(), 400.0f - w - 24.0f);
    EXPECT_EQ(bar->getBounds().getY0(), h - 11.0f);
    EXPECT_FALSE(bar->getPickable());
}

TEST_F(VPRenderProgressTest, ShowsForHybridAlwaysAndForPathTracingWithSamplesToCome)
{
    // The path tracing rows probe both ends of the view mode range: 21 and 30 show, 20 and 31 just
    // outside do not. The rows with one or zero samples show that the denoise mode then decides,
    // and that mode 2 counts with zero samples but not with one.
    struct Case {
        int32_t renderer, viewMode, samples, denoise;
        bool shown;
    } cases[] = {
        {0, 0, 256, 1, false},  // raster: never
        {1, 0, 256, 0, true},   {1, 7, 1, 0, true},  // hybrid: in any view mode
        {2, 0, 256, 0, true},   {2, 21, 16, 0, true}, {2, 30, 16, 0, true}, {2, 20, 16, 0, false},
        {2, 31, 16, 0, false},  {2, 0, 1, 1, true},   {2, 0, 1, 0, false},  {2, 0, 1, 2, false},
        {2, 0, 0, 2, true},     {2, 0, 0, 0, false},  {3, 0, 256, 1, false},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.renderer = c.renderer;
        o.componentViewMode = c.viewMode;
        o.raytraceAccumFrameCount = c.samples;
        o.denoise.rayTraceDenoiseMode = c.denoise;
        EXPECT_EQ(VPRenderProgress::isShownFor(o), c.shown)
            << c.renderer << " " << c.viewMode << " " << c.samples << " " << c.denoise;
    }
    // Goes through drawSelf as well, which must consult isShownFor and return before it issues a
    // draw.
    options().renderer = 0;
    EXPECT_TRUE(draw().empty());
}

TEST_F(VPRenderProgressTest, FillFollowsTheAccumulatedSamples)
{
    options().renderer = 1;
    options().denoise.rayTraceDenoiseMode = 0;
    const GUIRect world = view->getRenderProgress()->getWorldBounds();
    // The expected fill counts one sample more than the accumulated ones and stops at 1: 1 of 256
    // gives 2/256, 63 of 128 gives 64/128 = 0.5, 15 of 16 is already full, and 256 of 256 stays at
    // 1 instead of 257/256.
    struct Case {
        int32_t target;
        uint64_t accumulated;
        float progress;
    } cases[] = {{256, 1, 2.0f / 256.0f}, {256, 16, 17.0f / 256.0f}, {256, 128, 129.0f / 256.0f},
                 {256, 256, 1.0f},       {16, 15, 1.0f},           {1, 0, 1.0f},
                 {128, 63, 0.5f}};
    for (const Case& c : cases) {
        options().hAcm = c.target;
        renderer->setAccumulated(c.accumulated);
        const auto draws = draw();
        // The order matters: the fill comes first, so that the frame image lies over it.
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].texture, view->getRenderProgress()->getBarImage());
        EXPECT_EQ(draws[0].blend, int(GUIDraw::BlendStraight));
        // The bar's scissor: from its left edge, progress x its width (whole pixels).
        EXPECT_EQ(draws[0].scissor.x, uint32_t(world.getX0()));
        // Both edges are cut to whole pixels before subtracting, which can differ from cutting the
        // width: a left edge of 10.6 and a fill of 5.5 give 16 - 10 = 6, not 5.
        EXPECT_EQ(draws[0].scissor.width, uint32_t(world.getX0() + c.progress * world.getWidth()) - uint32_t(world.getX0()))
            << c.target << " " << c.accumulated;
        EXPECT_EQ(draws[1].texture, view->getRenderProgress()->getFrameImage());
        EXPECT_FLOAT_EQ(view->getRenderProgress()->getLastProgress(), c.progress);
    }
    EXPECT_EQ(recorder().blend, int(GUIDraw::BlendPremultiplied));
}

TEST_F(VPRenderProgressTest, CompletionShowsDoneThenFlashAndARestartTheFrame)
{
    options().renderer = 1;
    options().hAcm = 16;
    renderer->setAccumulated(16);
    options().denoise.rayTraceDenoiseMode = 0;
    // Progress is already 1 here, so only the denoise mode of 0 keeps the frame image up.
    draw();
    EXPECT_EQ(view->getRenderProgress()->getLastOverlay(), VPRenderProgress::Overlay::Frame) << "denoising off";

    options().denoise.rayTraceDenoiseMode = 1;
    const uint64_t second = uint64_t(Timer::sTicksPerSecond);
    // Advances add up. The first draw stores the completion time, the second comes 0.49 s later
    // and still shows the done image, and the third reaches 0.5 s, where the strict comparison
    // with kDoneTime already gives the flash image. The last step shows that flash stays.
    struct Step {
        uint64_t advance;
        VPRenderProgress::Overlay overlay;
    } steps[] = {{0, VPRenderProgress::Overlay::Done},
                 {second * 49 / 100, VPRenderProgress::Overlay::Done},
                 {second / 100, VPRenderProgress::Overlay::Flash},
                 {second * 5, VPRenderProgress::Overlay::Flash}};
    for (const Step& s : steps) {
        gNow += s.advance;
        const auto draws = draw();
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(view->getRenderProgress()->getLastOverlay(), s.overlay) << s.advance;
        const GUITexture* expected = s.overlay == VPRenderProgress::Overlay::Done
                                         ? view->getRenderProgress()->getDoneImage()
                                         : view->getRenderProgress()->getFlashImage();
        EXPECT_EQ(draws[1].texture, expected);
    }
    // Accumulation restarts: the frame at once, and a new completion starts over.
    renderer->setAccumulated(0);
    // This draw is needed for the restart to register: it sees progress 1/16 and resets the
    // completion state. Without it the next complete draw would still measure from the old
    // completion and show the flash image.
    draw();
    EXPECT_EQ(view->getRenderProgress()->getLastOverlay(), VPRenderProgress::Overlay::Frame);
    renderer->setAccumulated(16);
    draw();
    EXPECT_EQ(view->getRenderProgress()->getLastOverlay(), VPRenderProgress::Overlay::Done);
}

TEST_F(VPRenderProgressTest, OutsideA3DViewportNothingIsDrawn)
{
    // A plain Viewport is a valid parent but not a ViewportScene, so the cast in drawSelf gives
    // null and it returns before reading render options.
    SmartReference<Viewport> plain(new Viewport());
    SmartReference<VPRenderProgress> bar(new VPRenderProgress());
    plain->add(SmartReference<Control>(bar.get()));
    recorder().draws.clear();
    GUIDraw::beginScene(false);
    bar->drawSelf();
    GUIDraw::endScene();
    EXPECT_TRUE(recorder().draws.empty());
}

}  // namespace
}  // namespace qorv
