/*
 * Drives the small display controls (progress bar and wheel, status box, image box, popup preview)
 * without a real device and checks what they compute and draw. The fixture installs a recording
 * backend, registers texture sizes and opens a scene before each test, then closes the scene and
 * destroys the drawing layer afterwards. A test sets a control's bounds, calls its handlers or
 * draw() directly, and reads results from the control or from the recorder's draw list. That list
 * keeps growing within a test, so it is cleared before a draw whose entries are counted afresh.
 */
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/ImageBox.h"
#include "gui/PopupImagePreview.h"
#include "gui/ProgressBar.h"
#include "gui/ProgressWheel.h"
#include "gui/StatusBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

class DisplaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the move, since the backend's owner is handed over on
        // the next line. It may be read only while that backend is installed, so not after
        // TearDown.
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
        rec = recorder.get();
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
        for (const char* name : {"progressbarframe.tga", "progressbar.tga", "progressbarpaused.tga"})
            GUIDraw::setTextureSize(name, 8, 8, false);
        for (const char* name : {"progressboxuptodate.tga", "progressboxoutofdate.tga", "progressboxuptodatepressed.tga",
                                 "progressboxoutofdatepressed.tga", "progressboxuptodatehover.tga",
                                 "progressboxoutofdatehover.tga"})
            GUIDraw::setTextureSize(name, 16, 8, false);
        GUIDraw::setTextureSize("imageboxframe.tga", 8, 8, false);
        // Several expected numbers come from this 64 x 32 size: the image box's desired size and
        // the popup's rectangles.
        GUIDraw::setTextureSize("preview.tga", 64, 32, false);
        // The scene stays open for the whole test body, so tests can call draw() at once; TearDown
        // ends it before the drawing layer goes.
        GUIDraw::beginScene(false);
    }
    void TearDown() override
    {
        GUIDraw::endScene();
        GUIDraw::destroy();
    }

    GUIDrawRecorder* rec = nullptr;
    Input input;
};

TEST_F(DisplaysTest, ProgressIsClampedAndFillsUnderItsOwnScissor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bar is 100 wide, so the fill's scissor width is the progress times 100 in whole units:
    // 0.333 gives 33. NaN counts as no progress, and without a function the 0.7 in the row is
    // never used.
    const struct {
        bool hasFunction;
        float value, expected;
        unsigned scissorWidth;  // 0: no fill drawn
    } cases[] = {
        {true, 1.5f, 1.0f, 100}, {true, -1.0f, 0.0f, 0}, {true, 0.5f, 0.5f, 50},
        {true, 0.333f, 0.333f, 33}, {true, nan, 0.0f, 0}, {false, 0.7f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SmartReference<ProgressBar> bar(new ProgressBar(""));
        bar->setBounds(GUIRect(10, 20, 110, 40));
        if (c.hasFunction)
            bar->progressFunction = [v = c.value] { return v; };
        EXPECT_FLOAT_EQ(bar->getProgress(), c.expected) << c.value;
        rec->draws.clear();
        // The depth is compared again after the draw, because a scissor left pushed would also cut
        // whatever is drawn next.
        const int depth = GUIDraw::getScissorDepth();
        bar->draw();
        if (c.scissorWidth == 0) {
            // The fatal form of the check leaves the test at once, which also keeps the draws[1]
            // reads further down from running past the end of the list.
            ASSERT_EQ(rec->draws.size(), 1u) << "only the empty bar, " << c.value;
            continue;
        }
        ASSERT_EQ(rec->draws.size(), 2u) << c.value;
        EXPECT_EQ(rec->draws[1].scissor.x, 10u);
        // The scissor's y is the bar's lower edge, unflipped: counted from the other side of the
        // 300 high surface it would be 260.
        EXPECT_EQ(rec->draws[1].scissor.y, 20u);
        EXPECT_EQ(rec->draws[1].scissor.width, c.scissorWidth) << c.value;
        EXPECT_EQ(rec->draws[1].scissor.height, 20u);
        EXPECT_EQ(GUIDraw::getScissorDepth(), depth) << "the fill's scissor is popped";
    }
}

TEST_F(DisplaysTest, ProgressBarDesiredSizeAndPausedArt)
{
    SmartReference<ProgressBar> bar(new ProgressBar("Baking"));
    float w, h;
    bool sx, sy;
    bar->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 64.0f);
    EXPECT_EQ(h, 20.0f);
    EXPECT_TRUE(sx);
    EXPECT_FALSE(sy);
    // With stretching off, the width asked for is returned as it stands and the horizontal stretch
    // flag drops.
    bar->desiredWidth = 256.0f;
    bar->barStretch = false;
    bar->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 256.0f);
    EXPECT_FALSE(sx);

    bar->setBounds(GUIRect(0, 0, 100, 20));
    // Full progress guarantees a second draw; at zero only the empty bar would be recorded and
    // there would be no fill texture to compare.
    bar->progressFunction = [] { return 1.0f; };
    bar->paused = true;
    rec->draws.clear();
    bar->draw();
    ASSERT_EQ(rec->draws.size(), 2u);
    EXPECT_EQ(rec->draws[1].texture, bar->pausedFillTexture.get());
}

TEST_F(DisplaysTest, StatusBoxIconsFollowStateAndItsActionNeedsALeftPress)
{
    SmartReference<StatusBox> box(new StatusBox());
    EXPECT_EQ(box->currentIcon(), box->outOfDateIcon.get()) << "without a status function: out of date";
    bool upToDate = true;
    box->statusFunction = [&] { return upToDate; };
    EXPECT_EQ(box->currentIcon(), box->upToDateIcon.get());
    int runs = 0;
    box->action = [&] { ++runs; };

    // Released far away: the press on the box is what counts.
    box->mouseDown(Input::LMB, 5, 5, input);
    EXPECT_EQ(box->currentIcon(), box->upToDatePressedIcon.get());
    box->mouseUp(Input::LMB, 900, 900, input);
    EXPECT_EQ(runs, 1);
    box->mouseDown(Input::RMB, 5, 5, input);
    box->mouseUp(Input::RMB, 5, 5, input);
    EXPECT_EQ(runs, 1) << "a right click never runs the action";
    // The left press was already used up by its own release, so this one finds nothing pending and
    // the count stays at 1.
    box->mouseUp(Input::LMB, 5, 5, input);
    EXPECT_EQ(runs, 1) << "a release without a press";

    // The 16 x 8 icon fitted into boxes of other shapes.
    const struct {
        // The icon keeps its 2:1 shape and is centred in the spare space. In the 40 x 8 box the
        // height limits it to 16 wide, leaving (40 - 16) / 2 = 12 on either side; in the 16 x 20
        // box the width limits it, leaving 6 below and above.
        GUIRect bounds, expected;
    } fits[] = {
        {GUIRect(0, 0, 40, 8), GUIRect(12, 0, 28, 8)},
        {GUIRect(0, 0, 16, 20), GUIRect(0, 6, 16, 14)},
        {GUIRect(0, 0, 16, 8), GUIRect(0, 0, 16, 8)},
    };
    for (const auto& f : fits) {
        box->setBounds(f.bounds);
        const GUIRect r = box->iconRect(box->upToDateIcon.get());
        EXPECT_EQ(r.getX0(), f.expected.getX0());
        EXPECT_EQ(r.getY0(), f.expected.getY0());
        EXPECT_EQ(r.getX1(), f.expected.getX1());
        EXPECT_EQ(r.getY1(), f.expected.getY1());
    }
    float w, h;
    bool sx, sy;
    box->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 16.0f);
    EXPECT_EQ(h, 8.0f);
}

TEST_F(DisplaysTest, ProgressWheelTurnsClockwiseOncePerSecond)
{
    // A turn is 360 degrees per second, negative being clockwise. At 1.25 s the whole turn is
    // dropped, so the angle is -90 and not -450.
    const struct {
        double t;
        float degrees;
    } cases[] = {{0.0, 0.0f}, {0.25, -90.0f}, {0.5, -180.0f}, {1.25, -90.0f}};
    for (auto c : cases)
        EXPECT_NEAR(ProgressWheel::angleAt(c.t), c.degrees, 1e-3f) << c.t;
}

TEST_F(DisplaysTest, ImageBoxSamplesStayInsideTheUnitSquare)
{
    SmartReference<Control> root(new Control());
    root->setBounds(GUIRect(0, 0, 400, 300));
    SmartReference<ImageBox> box(new ImageBox(false));
    box->setBounds(GUIRect(100, 100, 200, 150));
    root->add(box);
    int samples = 0, clicks = 0, ends = 0;
    box->onSample = [&] { ++samples; };
    box->onClick = [&] { ++clicks; };
    box->onSampleEnd = [&] { ++ends; };

    // A sample is the point's offset in the box divided by the box size, clamped to 0..1. For
    // (125, 140) that is 25 / 100 = 0.25 and 40 / 50 = 0.8. These calls move the location only:
    // the sample counter is still 0 after the loop.
    const struct {
        float x, y, u, v;
    } points[] = {{150, 125, 0.5f, 0.5f}, {100, 100, 0, 0}, {-500, 125, 0, 0.5f}, {900, 900, 1, 1}, {125, 140, 0.25f, 0.8f}};
    for (auto p : points) {
        box->updateSampleLoc(p.x, p.y);
        float u, v;
        box->getLastSampleLocation(u, v);
        EXPECT_FLOAT_EQ(u, p.u) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(v, p.v) << p.x << "," << p.y;
    }

    // A drag that leaves the box ends its samples but does not click.
    box->mouseDown(Input::LMB, 150, 125, input);
    box->mouseDrag(Input::LMB, 900, 125, 750, 0, input);
    box->mouseUp(Input::LMB, 900, 125, input);
    // One sample belongs to the press and release, one to the drag. The same split explains the
    // later totals: each plain click adds one, giving 3 and then 4.
    EXPECT_EQ(samples, 2);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ends, 1);
    // Inside: a click.
    box->mouseDown(Input::LMB, 150, 125, input);
    box->mouseUp(Input::LMB, 150, 125, input);
    EXPECT_EQ(clicks, 1);
    // Disabled: still samples, never clicks.
    box->setEnabled(false);
    box->mouseDown(Input::LMB, 150, 125, input);
    box->mouseUp(Input::LMB, 150, 125, input);
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(clicks, 1);
    // Without drag samples a drag samples nothing and the release ends nothing.
    box->setEnabled(true);
    box->setDragSamples(false);
    box->mouseDown(Input::LMB, 150, 125, input);
    box->mouseDrag(Input::LMB, 160, 125, 10, 0, input);
    box->mouseUp(Input::LMB, 160, 125, input);
    // The press still samples once, from 4 to 5. The end count of 3 comes from the drag, the click
    // and the disabled click; this release adds none, yet it counts as a click because it is
    // inside the box.
    EXPECT_EQ(samples, 5);
    EXPECT_EQ(ends, 3);
    EXPECT_EQ(clicks, 2);
}

TEST_F(DisplaysTest, ImageBoxDrawsPictureOverlayAndFrame)
{
    SmartReference<ImageBox> box(new ImageBox(false));
    box->setBounds(GUIRect(0, 0, 64, 32));
    box->setImage(GUIDraw::createTexture("preview.tga"));
    float w, h;
    bool sx, sy;
    box->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 64.0f);
    EXPECT_EQ(h, 32.0f);
    box->setFlipVertically(true);
    box->setsRGBDisplay(true);
    box->setChannel(3);
    box->draw();
    ASSERT_EQ(rec->draws.size(), 2u) << "picture and frame";
    EXPECT_EQ(rec->draws[0].mode, GUIDraw::FillSRGB);
    EXPECT_EQ(rec->draws[0].channel, 3);
    // The picture is drawn with its own blend value, and the premultiplied mode must be back in
    // force once draw() returns, or later controls would blend wrongly.
    EXPECT_EQ(rec->draws[0].blend, 0);
    float u0, v0, u1, v1;
    rec->draws[0].rects[0].getTexCoord(u0, v0, u1, v1);
    EXPECT_EQ(v0, 1.0f) << "flipped";
    EXPECT_EQ(v1, 0.0f);
    EXPECT_EQ(rec->draws[1].texture, box->frameTexture.get());
    EXPECT_EQ(rec->blend, GUIDraw::BlendPremultiplied);

    rec->draws.clear();
    box->setDrawFrame(false);
    box->setImageOverlay(GUIDraw::createTexture("preview.tga"));
    box->setAlphaBlend(true);
    box->draw();
    ASSERT_EQ(rec->draws.size(), 2u) << "picture and overlay";
    EXPECT_EQ(rec->draws[0].blend, GUIDraw::BlendStraight);
    EXPECT_EQ(rec->draws[1].mode, GUIDraw::FillSRGB);
    // The channel chosen on the box is still 3 here, but it applies to the picture alone; the
    // overlay shares only the sRGB mode.
    EXPECT_EQ(rec->draws[1].channel, -1);
}

TEST_F(DisplaysTest, PopupPreviewKeepsAMarginAndFadesOut)
{
    SmartReference<Control> root(new Control());
    root->setBounds(GUIRect(0, 0, 400, 300));
    SmartReference<Control> anchor(new Control());
    anchor->setBounds(GUIRect(300, 100, 400, 120));
    root->add(anchor);
    SmartReference<GUITexture> picture = GUIDraw::createTexture("preview.tga");
    GUIDraw::setTextureSize("huge.tga", 600, 500, false);

    // The anchor's corner is at (300, 100), so (90, 10) is the root point (390, 110). Centred
    // there, the 64 wide preview would span 358 to 422; it moves left by 30 to end at 392, 8 short
    // of the root's edge.
    const struct {
        const char* image;
        float x, y;  // anchor space
        GUIRect expected;
    } cases[] = {
        {"preview.tga", 0, 10, GUIRect(268, 94, 332, 126)},     // centred
        {"preview.tga", 90, 10, GUIRect(328, 94, 392, 126)},    // pushed left, 8 points spare
        {"huge.tga", 0, 10, GUIRect(8, 8, 608, 508)},           // too large: left and bottom at 8
    };
    for (const auto& c : cases) {
        SmartReference<PopupImagePreview> preview(new PopupImagePreview());
        preview->open(c.x, c.y, anchor.get(), GUIDraw::createTexture(c.image));
        EXPECT_EQ(preview->getParent(), root.get());
        const GUIRect& b = preview->getBounds();
        EXPECT_EQ(b.getX0(), c.expected.getX0()) << c.image << " " << c.x;
        EXPECT_EQ(b.getY0(), c.expected.getY0()) << c.image << " " << c.x;
        EXPECT_EQ(b.getX1(), c.expected.getX1()) << c.image << " " << c.x;
        EXPECT_EQ(b.getY1(), c.expected.getY1()) << c.image << " " << c.x;
        EXPECT_FALSE(preview->getPickable());
        preview->dismiss(true);
        EXPECT_EQ(preview->getParent(), nullptr);
    }

    // The fade takes 0.15 s each way: 0.075 s in gives half opacity, and a longer step stops at 1.
    // Fading out, 0.1 s leaves 1 - 0.1 / 0.15 = 1/3. The test's own reference lets the preview be
    // asked for its parent after it has been removed.
    SmartReference<PopupImagePreview> preview(new PopupImagePreview());
    preview->open(0, 10, anchor.get(), picture);
    EXPECT_FLOAT_EQ(preview->getOpacity(), 0.0f);
    preview->animateBy(0.075f);
    EXPECT_FLOAT_EQ(preview->getOpacity(), 0.5f);
    preview->animateBy(0.1f);
    EXPECT_FLOAT_EQ(preview->getOpacity(), 1.0f);
    preview->dismiss(false);
    preview->animateBy(0.1f);
    EXPECT_EQ(preview->getParent(), root.get());
    EXPECT_NEAR(preview->getOpacity(), 1.0f / 3.0f, 1e-5f);
    preview->animateBy(0.04f);
    EXPECT_EQ(preview->getParent(), root.get()) << "faded 0.14 s";
    preview->animateBy(0.02f);
    EXPECT_EQ(preview->getParent(), nullptr) << "removed after fading for more than 0.15 s";
}

}  // namespace
}  // namespace qorv
