// The eyedropper without a GPU: desktop images per monitor (cropping, orientation,
// clamping, scale, which monitor a point belongs to), the run's states and callbacks,
// the channel bookkeeping, and what happens to material samples after the texel read.
// The desktop capture itself runs on a real X server in its own test.
#include "paint/ColorSampler.h"
#include "paint/ScreenSampler.h"

#include "app/Input.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/PickerWindow.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameHeadless.h"
#include "platform/linux/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

namespace qorv {
namespace {

// A headless desktop and a clean sampler for each test.
class ColorSamplerTest : public ::testing::Test {
protected:
    // The sampler, its hooks and the screen buffer are shared by the whole process, so each test
    // clears what an earlier one may have left. The headless platform goes in before the sampler
    // is reset.
    void SetUp() override
    {
        previous = UIFrame::getPlatform();
        UIFrame::setPlatform(&platform);
        ColorSampler::get().reset();
        ColorSampler::setHooks({});
        ScreenSampler::freeScreenBuffer();
    }
    void TearDown() override
    {
        // The material test ends with its run still going, and a failed ASSERT can leave one in
        // other tests. The run is ended here while the headless platform is still installed.
        if (ColorSampler::get().waitingForInput())
            ColorSampler::get().setInactive();
        ColorSampler::setHooks({});
        ScreenSampler::freeScreenBuffer();
        // The headless platform is a member of this fixture, so the shared pointer must stop
        // naming it before the fixture is destroyed.
        UIFrame::setPlatform(previous);
    }

    // Gives every image a capture of its own size whose pixel (x, y from the top) is
    // (blue x, green y, red monitor index).
    void fillCaptures()
    {
        // Call this after the captures exist, that is after createScreenBuffer or spawnActive. It
        // replaces the pixels of the images already in the buffer and adds none.
        for (const SmartReference<ScreenShot>& shot : ScreenSampler::getScreenBuffer()) {
            // rect holds left, right, top, bottom in display points, and scale turns points into
            // pixels: 50 x 40 points at scale 2 make an image of 100 x 80.
            shot->width = uint32_t(std::lround((shot->rect[1] - shot->rect[0]) * shot->scale));
            shot->height = uint32_t(std::lround((shot->rect[3] - shot->rect[2]) * shot->scale));
            shot->pixels.reset(new uint8_t[size_t(shot->width) * shot->height * 3]);
            for (uint32_t y = 0; y < shot->height; ++y)
                for (uint32_t x = 0; x < shot->width; ++x) {
                    // Rows are stored bottom first, so the top row (y 0) goes to the end of the
                    // buffer, at row height - 1. Rows are packed at three bytes per pixel without
                    // padding.
                    uint8_t* p = shot->pixels.get() + 3 * (size_t(shot->width) * (shot->height - 1 - y) + x);
                    // The bytes wrap at 256. The monitors used with this helper are at most 100
                    // pixels a side, so each coordinate can be read back unambiguously.
                    p[0] = uint8_t(x);
                    p[1] = uint8_t(y);
                    p[2] = uint8_t(shot->monitor);
                }
        }
    }

    static std::string logText()
    {
        std::string text;
        Log::getBuffer(text, false);
        return text;
    }

    UIFrameHeadlessPlatform platform;
    UIFramePlatform* previous = nullptr;
};

// Checks how a requested rectangle is cut to the screen. The source bytes hold their own
// coordinates, so the top-left pixel of the result shows which part was copied and whether the
// rows kept their order.
TEST_F(ColorSamplerTest, CapturesCropUprightToTheirMonitor)
{
    // A 4 x 3 screen, bottom row first: pixel (x, y from the top) = (x, y, 7).
    const uint32_t w = 4, h = 3;
    std::vector<uint8_t> screen(w * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = screen.data() + 3 * ((h - 1 - y) * w + x);
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
        }
    struct Case {
        const char* what;
        // left and top count from the top-left corner of the screen, although the rows in memory
        // start at the bottom.
        int64_t left, top, width, height;
        bool ok;
        uint32_t outW, outH, firstX, firstY;  // top-left pixel of the crop
    };
    // A partly covered rectangle shrinks and is not padded. Left 3 with width 10 keeps only column
    // 3 of 4, and top 2 keeps only row 2 of 3. Left -2 with width 3 covers columns -2 to 0, of
    // which only column 0 exists. A rectangle starting at column 4 touches nothing and fails.
    const Case cases[] = {
        {"whole", 0, 0, 4, 3, true, 4, 3, 0, 0},
        {"lower right", 2, 1, 2, 2, true, 2, 2, 2, 1},
        {"hanging past the edges", 3, 2, 10, 10, true, 1, 1, 3, 2},
        {"starting left of the screen", -2, 0, 3, 1, true, 1, 1, 0, 0},
        {"outside", 4, 0, 2, 2, false, 0, 0, 0, 0},
        {"empty", 0, 0, 0, 2, false, 0, 0, 0, 0},
        {"huge sizes stay in 64 bits", 0, 0, int64_t(1) << 40, int64_t(1) << 40, true, 4, 3, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<uint8_t[]> out;
        // 99 is no expected size, so the failing cases pass only if cropCapture writes zeros
        // itself.
        uint32_t outW = 99, outH = 99;
        ASSERT_EQ(ScreenSampler::cropCapture(screen.data(), w, h, c.left, c.top, c.width, c.height, out, outW, outH), c.ok)
            << c.what;
        EXPECT_EQ(outW, c.outW) << c.what;
        EXPECT_EQ(outH, c.outH) << c.what;
        if (!c.ok)
            continue;
        // Reading through ScreenShot::getPixel checks that the crop's row order is the one
        // getPixel expects, with (0, 0) at the top left.
        ScreenShot shot;
        shot.pixels = std::move(out);
        shot.width = outW;
        shot.height = outH;
        // getPixel gives components from 0 to 1, and multiplying by 255 and rounding recovers the
        // stored byte.
        const vec4 first = shot.getPixel(0, 0);
        EXPECT_EQ(std::lround(first.z * 255), c.firstX) << c.what;  // blue byte → z
        EXPECT_EQ(std::lround(first.y * 255), c.firstY) << c.what;
        EXPECT_EQ(std::lround(first.x * 255), 7) << c.what;
    }
}

TEST_F(ColorSamplerTest, ScreenColoursComeFromTheMonitorUnderThePoint)
{
    // Main 100 x 80; a second monitor of scale 2 to its right, bottom-aligned (display y
    // 40 to 80); a third stacked above the main one (frame coordinates grow upwards, so
    // it starts at y 80).
    platform.screens.resize(3);
    platform.screens[0] = {0, 0, 100, 80, 0, 0, 100, 80, 1.0f};
    platform.screens[1] = {100, 0, 50, 40, 100, 0, 50, 40, 2.0f};
    platform.screens[2] = {0, 80, 100, 60, 0, 80, 100, 60, 1.0f};
    // Makes one image per platform screen in the same order, which lets the monitor index serve as
    // the expected red byte below.
    ScreenSampler::createScreenBuffer();
    ASSERT_EQ(ScreenSampler::getScreenBuffer().size(), 3u);
    fillCaptures();
    // Display rectangles are y down from the main monitor's top.
    const float* stacked = ScreenSampler::getScreenBuffer()[2]->rect;
    // The stacked monitor spans 80 to 140 in frame coordinates and the main one's top is at 80, so
    // its display rows run from 80 - 140 = -60 to 80 - 80 = 0.
    EXPECT_EQ(stacked[2], -60.0f);
    EXPECT_EQ(stacked[3], 0.0f);

    struct Case {
        const char* what;
        int32_t x, y;
        int monitor, px, py;
    };
    // Points are in display coordinates and px, py in image pixels. (110, 60) lies 10 and 20
    // points from the second monitor's corner at (100, 40), which scale 2 turns into pixel (20,
    // 40). On the stacked monitor y -50 is 10 rows below its top at -60. Points on no monitor fall
    // back to monitor 0 and are clamped to its edge.
    const Case cases[] = {
        {"main, inside", 10, 20, 0, 10, 20},
        {"main, bottom-right corner", 99, 79, 0, 99, 79},
        {"left of every monitor: monitor 0, x clamped", -30, 5, 0, 0, 5},
        {"below every monitor: the last row", 5, 500, 0, 5, 79},
        {"scale 2 doubles the offset from the top-left corner", 110, 60, 1, 20, 40},
        {"stacked above the main monitor: picked by y", 10, -50, 2, 10, 10},
    };
    for (const Case& c : cases) {
        const vec4 color = ScreenSampler::getScreenColorAt(c.x, c.y);
        // fillCaptures put the monitor in red, the column in blue and the row in green, so one
        // colour tells both which image was read and where.
        EXPECT_EQ(std::lround(color.x * 255), c.monitor) << c.what;
        EXPECT_EQ(std::lround(color.z * 255), c.px) << c.what;
        EXPECT_EQ(std::lround(color.y * 255), c.py) << c.what;
        EXPECT_EQ(color.w, 1.0f) << c.what;
    }

    ColorSampler& sampler = ColorSampler::get();
    const struct {
        int32_t x, y;
        // The shared edge belongs to the main monitor: x 100 still gives 0 and x 101 gives 1.
        // (101, 20) is right of the main monitor but above the second one's top at 40, so it lies
        // on none and gives 0, as (-5, -5) does.
        uint32_t monitor;
    } monitors[] = {{10, 20, 0}, {100, 60, 0}, {101, 60, 1}, {101, 20, 0}, {10, -50, 2}, {-5, -5, 0}};
    for (const auto& m : monitors) {
        // The position is written straight into the sampler, so no run or tick is needed for this
        // lookup.
        sampler.mMouseScreen[0] = m.x;
        sampler.mMouseScreen[1] = m.y;
        EXPECT_EQ(sampler.mouseOverMonitor(), m.monitor) << m.x << ", " << m.y;
    }

    // Images without pixels, and no images at all, read opaque black.
    ScreenSampler::getScreenBuffer()[0]->pixels.reset();
    // The image is still in the list and still found by its rectangle. Only its pixels are gone.
    const vec4 blank = ScreenSampler::getScreenColorAt(10, 20);
    EXPECT_EQ(blank.x + blank.y + blank.z, 0.0f);
    EXPECT_EQ(blank.w, 1.0f);
    // With the list empty there is no monitor 0 to fall back on either.
    ScreenSampler::freeScreenBuffer();
    const vec4 none = ScreenSampler::getScreenColorAt(10, 20);
    EXPECT_EQ(none.x + none.y + none.z, 0.0f);
    EXPECT_EQ(none.w, 1.0f);
}

TEST_F(ColorSamplerTest, ARunStartsOnceStopsOnceAndFreesTheCaptures)
{
    ColorSampler& sampler = ColorSampler::get();
    // overlays counts up on init and down on free, so 1 means exactly one is alive and 0 that each
    // init was matched by a free.
    int suspended = 0, restored = 0, overlays = 0;
    ColorSampler::Hooks hooks;
    // The hooks capture these locals by reference, so switching this flag later changes the answer
    // of the hook already installed.
    bool allowSuspend = false;
    hooks.suspendTool = [&] {
        ++suspended;
        return allowSuspend;
    };
    hooks.restoreTool = [&] { ++restored; };
    hooks.initOverlay = [&] { ++overlays; };
    hooks.freeOverlay = [&] { --overlays; };
    ColorSampler::setHooks(std::move(hooks));

    // The tool state refuses: no run.
    EXPECT_FALSE(sampler.spawnActive(ColorSampler::ColorTarget(2, 2)));
    // A refused start must leave nothing behind: no run and no overlay.
    EXPECT_FALSE(sampler.waitingForInput());
    EXPECT_EQ(overlays, 0);

    allowSuspend = true;
    ColorSampler::ColorTarget target(2, 2);
    target.sourceType = 0;
    ASSERT_TRUE(sampler.spawnActive(target));
    EXPECT_TRUE(sampler.waitingForInput());
    EXPECT_EQ(overlays, 1);
    // The captures are made by the start itself, before any tick.
    EXPECT_EQ(ScreenSampler::getScreenBuffer().size(), 1u);
    // The second start is refused with a log message, and the run in progress carries on, as the
    // select below shows.
    EXPECT_FALSE(sampler.spawnActive(target));
    EXPECT_NE(logText().find("ColorSampler::spawnActive - already active (check waitingForInput first)"),
              std::string::npos);

    int selected = 0;
    // The callback ends the run from inside select(), so the sampler has to cope with its run and
    // callbacks going away while one of them is executing.
    sampler.mSelectCallback = [&] {
        ++selected;
        sampler.setInactive();
    };
    sampler.select();
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(sampler.waitingForInput());
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(overlays, 0);
    EXPECT_TRUE(ScreenSampler::getScreenBuffer().empty());
    // Callbacks were cleared with the run; calls outside a run do nothing.
    sampler.select();
    sampler.cancel();
    EXPECT_EQ(selected, 1);
    // Ending a run when none is active is harmless and is reported by the return value.
    EXPECT_FALSE(sampler.setInactive());
}

TEST_F(ColorSamplerTest, ChannelMasksFollowTheSourceAndTarget)
{
    struct Case {
        uint32_t source, target, setSource;
        uint32_t maskAtStart, maskAfterSet;
        bool differ;
    };
    // A new target has its channel's bit only when source and target agree: 2 to 2 gives 4, while
    // 5 to 2 gives 0. Setting the source then yields both bits, 32 + 4 = 36 for the second row. In
    // the third row the old source 2 leaves no bit behind: only 7 and 13 remain. An unusable
    // source leaves just the target's bit but still counts as differing.
    const Case cases[] = {
        {2, 2, 2, 1u << 2, 1u << 2, false},
        {5, 2, 5, 0, (1u << 5) | (1u << 2), true},
        {2, 13, 7, 0, (1u << 7) | (1u << 13), true},
        // Channels outside the table add no bit (a shift of 32 is undefined).
        {2, 2, ColorSampler::kUnsetChannel, 1u << 2, 1u << 2, true},
        {2, 2, 40, 1u << 2, 1u << 2, true},
    };
    for (const Case& c : cases) {
        ColorSampler::ColorTarget target(c.source, c.target);
        EXPECT_EQ(target.channelMask, c.maskAtStart) << c.source << "→" << c.target;
        EXPECT_EQ(target.sourceType, 0u);
        ColorSampler& sampler = ColorSampler::get();
        // The target is assigned directly, since the channel bookkeeping works without a run.
        sampler.mTarget = target;
        sampler.setSourceChannel(c.setSource);
        EXPECT_EQ(sampler.mTarget.channelMask, c.maskAfterSet) << c.setSource;
        EXPECT_EQ(sampler.mTarget.channelsDiffer, c.differ) << c.setSource;
    }
    EXPECT_STREQ(ColorSampler::ColorTarget(2, 2).channelName.c_str(), "Albedo");
}

TEST_F(ColorSamplerTest, DesktopSamplesLandInTheSourceChannel)
{
    // A single 64 x 64 monitor at scale 1 makes mouse positions and image pixels the same numbers.
    platform.screens[0] = {0, 0, 64, 64, 0, 0, 64, 64, 1.0f};
    ColorSampler& sampler = ColorSampler::get();
    bool overViewport = false;
    std::vector<ColorSampler::ColorSamples> shown;
    ColorSampler::Hooks hooks;
    // A null return means that the point is over no viewport. The address of the flag merely
    // serves as a handle that is not null.
    hooks.findViewport = [&](int32_t, int32_t, float& x, float& y, bool& main) -> void* {
        x = y = 1.0f;
        main = true;
        return overViewport ? &overViewport : nullptr;
    };
    hooks.showSamples = [&](const ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource&) {
        shown.push_back(samples);
    };
    ColorSampler::setHooks(std::move(hooks));

    struct Case {
        const char* what;
        uint32_t sourceType, sourceChannel;
        bool overViewport;
        int validEntry;  // -1: none
    };
    // Type 2 reads the desktop wherever the mouse is, type 1 only over a viewport. validEntry is
    // the one entry that should hold a colour. A source channel that is unset or past the table
    // falls back to entry 2.
    const Case cases[] = {
        {"type 2 samples outside viewports", 2, 2, false, 2},
        {"an unset source channel reads as channel 2", 2, ColorSampler::kUnsetChannel, false, 2},
        {"another source channel", 2, 13, false, 13},
        {"a channel past the table reads as channel 2", 2, 40, false, 2},
        {"type 1 samples nothing outside viewports", 1, 2, false, -1},
        {"type 1 over a viewport", 1, 2, true, 2},
    };
    for (const Case& c : cases) {
        ColorSampler::ColorTarget target(2, 2);
        target.sourceType = c.sourceType;
        // Set after construction, so the constructor's own handling of channels has no part in
        // this case.
        target.sourceChannel = c.sourceChannel;
        overViewport = c.overViewport;
        ASSERT_TRUE(sampler.spawnActive(target)) << c.what;
        // Has to follow spawnActive, which makes the captures that are overwritten here.
        fillCaptures();
        platform.mouseX = 10;
        platform.mouseY = 20;
        // Each case uses the same mouse position, and an unchanged position is not sampled again,
        // so the remembered one is spoilt first.
        sampler.mMouseMainFrame[0] = -1.0f;  // a fresh position: the tick samples
        shown.clear();
        sampler.update();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        for (uint32_t j = 0; j < ColorSampler::kChannels; ++j)
            EXPECT_EQ(shown[0][j].valid, int(j) == c.validEntry) << c.what << " entry " << j;
        if (c.validEntry >= 0) {
            const ColorSampler::ColorSample& s = shown[0][size_t(c.validEntry)];
            // The flag tells how the source bytes were encoded. The colour beside it is already
            // linear: byte 10 becomes about 0.0030 and byte 20 about 0.0070.
            EXPECT_TRUE(s.isSRGB) << c.what;
            // Blue byte 10 and green byte 20, linearised.
            EXPECT_NEAR(s.color.z, std::pow((10 / 255.0 + 0.055) / 1.055, 2.4), 1e-4) << c.what;
            EXPECT_NEAR(s.color.y, std::pow((20 / 255.0 + 0.055) / 1.055, 2.4), 1e-4) << c.what;
            EXPECT_EQ(s.color.w, 1.0f) << c.what;
        }
        // The same position in the next tick samples nothing new.
        sampler.update();
        EXPECT_EQ(shown.size(), 1u) << c.what;
        // The next case needs its own start, which would be refused while this run is active.
        sampler.setInactive();
    }
}

TEST_F(ColorSamplerTest, MaterialSamplesSkipNormalsAndExpandSingleChannels)
{
    ColorSampler& sampler = ColorSampler::get();
    // Only the address is used, as a viewport handle that is not null. The hooks below ignore what
    // it points to.
    int dummyViewport = 0;
    ColorSampler::Hooks hooks;
    hooks.findViewport = [&](int32_t, int32_t, float&, float&, bool& main) -> void* {
        main = true;
        return &dummyViewport;
    };
    hooks.materialSource = [](void*, float, float) {
        ColorSampler::ColorSource source;
        source.kind = 0;
        source.channelMask = ColorSampler::kAllChannels;
        return source;
    };
    // Every channel reads a texel: grey (0.5, 0.25) in one or two components for
    // channels 4 and 5, sRGB for channel 3, plain elsewhere.
    hooks.gatherMaterial = [](ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource&,
                              const ColorSampler::ColorTarget&) {
        // The hook stands in for the texel read and fills each entry, Normal included, so whatever
        // differs in the shown samples was done by the sampler afterwards.
        for (uint32_t j = 0; j < ColorSampler::kChannels; ++j) {
            samples[j] = {};
            samples[j].color = {0.5f, 0.25f, 0.125f, 0.75f};
            samples[j].valid = true;
        }
        samples[3].isSRGB = true;
        samples[4].isSingleChannel = true;  // one component: (v, 0)
        samples[4].color = {0.5f, 0.0f, 0.0f, 0.0f};
        samples[5].isSingleChannel = true;  // two components: (v, a)
        samples[5].hasAlpha = true;
        samples[5].color = {0.5f, 0.25f, 0.0f, 0.0f};
    };
    std::vector<ColorSampler::ColorSamples> shown;
    hooks.showSamples = [&](const ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource& source) {
        shown.push_back(samples);
        EXPECT_TRUE(source.sampleLayer);  // scope 1
    };
    ColorSampler::setHooks(std::move(hooks));

    ColorSampler::ColorTarget target(2, 2);
    // ColorTarget(2, 2) starts with the bit of channel 2 alone, so the mask is widened to cover
    // the channels checked below.
    target.channelMask = ColorSampler::kAllChannels;
    sampler.mLayerScope = 1;
    ASSERT_TRUE(sampler.spawnActive(target));
    sampler.update();
    ASSERT_EQ(shown.size(), 1u);
    const ColorSampler::ColorSamples& s = shown[0];
    // The hook marked this entry valid, so the sampler itself must have dropped it.
    EXPECT_FALSE(s[1].valid);  // Normal
    struct Case {
        uint32_t channel;
        vec4 expected;
    };
    // The sRGB curve takes 0.5 to about 0.214.
    const float srgbHalf = float(std::pow((0.5 + 0.055) / 1.055, 2.4));
    // Channel 2 passes through unchanged. Channel 3 has its three colours linearised while alpha
    // stays 0.75. Channels 4 and 5 spread their first component over red, green and blue. Channel
    // 5's second component moves from green to alpha, and channel 4 keeps its alpha of 0.
    const Case cases[] = {
        {2, {0.5f, 0.25f, 0.125f, 0.75f}},
        {3, {srgbHalf, float(std::pow((0.25 + 0.055) / 1.055, 2.4)), float(std::pow((0.125 + 0.055) / 1.055, 2.4)), 0.75f}},
        {4, {0.5f, 0.5f, 0.5f, 0.0f}},
        {5, {0.5f, 0.5f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s[c.channel].valid) << c.channel;
        EXPECT_NEAR(s[c.channel].color.x, c.expected.x, 1e-5f) << c.channel;
        EXPECT_NEAR(s[c.channel].color.y, c.expected.y, 1e-5f) << c.channel;
        EXPECT_NEAR(s[c.channel].color.z, c.expected.z, 1e-5f) << c.channel;
        EXPECT_NEAR(s[c.channel].color.w, c.expected.w, 1e-5f) << c.channel;
    }
}

// A root window red above y 500 and blue below, captured through the X server: the
// sample at (100, 100) is red and at (100, 700) blue, so the image is upright.
TEST_F(ColorSamplerTest, DesktopSamplingOfATwoColourRootIsUpright)
{
    // The body runs against a virtual X server whose screen size matches the rectangles painted
    // and the platform screen set up below. The last text is the message for when that is not
    // possible.
    test::runInsideXvfb(
        [&] {
            Display* display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            const int screen = DefaultScreen(display);
            const ::Window root = RootWindow(display, screen);
            GC gc = XCreateGC(display, root, 0, nullptr);
            XSetForeground(display, gc, 0xFF0000);
            // X counts y downwards from the top, so this is the upper half.
            XFillRectangle(display, root, gc, 0, 0, 1600, 500);
            XSetForeground(display, gc, 0x0000FF);
            XFillRectangle(display, root, gc, 0, 500, 1600, 500);
            XFreeGC(display, gc);
            // Drawing requests are buffered on this connection. Waiting until the server has
            // carried them out makes sure that the capture finds the painted root.
            XSync(display, False);

            platform.screens[0] = {0, 0, 1600, 1000, 0, 0, 1600, 1000, 1.0f};
            ColorSampler& sampler = ColorSampler::get();
            ColorSampler::ColorTarget target(2, 2);
            // Type 2 reads the desktop without a viewport, and none is provided here.
            target.sourceType = 2;
            ASSERT_TRUE(sampler.spawnActive(target));
            ASSERT_EQ(ScreenSampler::getScreenBuffer().size(), 1u);
            EXPECT_EQ(ScreenSampler::getScreenBuffer()[0]->width, 1600u);
            EXPECT_EQ(ScreenSampler::getScreenBuffer()[0]->height, 1000u);
            vec4 samples[2];
            const int32_t ys[2] = {100, 700};
            // The two positions differ in y, so each tick sees a moved mouse and samples anew. The
            // colour is copied out before the next tick overwrites it.
            for (int i = 0; i < 2; ++i) {
                platform.mouseX = 100;
                platform.mouseY = ys[i];
                sampler.update();
                samples[i] = sampler.mSamples[2].color;
                ASSERT_TRUE(sampler.mSamples[2].valid);
            }
            sampler.setInactive();
            XCloseDisplay(display);
            // Full and zero bytes stay 1 and 0 when linearised, so the tolerance can be tight. An
            // image stored upside down would swap the two colours.
            EXPECT_NEAR(samples[0].x, 1.0f, 1e-6f);
            EXPECT_NEAR(samples[0].z, 0.0f, 1e-6f);
            EXPECT_NEAR(samples[1].x, 0.0f, 1e-6f);
            EXPECT_NEAR(samples[1].z, 1.0f, 1e-6f);
            // Writes the two colours as JSON only when the variable names a folder. The checks
            // above do not depend on it.
            if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
                std::ofstream out(std::string(folder) + "/sampler_desktop.json");
                const auto rgba = [](const vec4& c) {
                    return "[" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + ", " +
                           std::to_string(c.w) + "]";
                };
                out << "{\"top\": " << rgba(samples[0]) << ", \"bottom\": " << rgba(samples[1]) << "}\n";
            }
        },
        "1600x1000x24", "", 60.0, "desktop sampling on a real X server is not tested");
}

TEST_F(ColorSamplerTest, TheInputFramesClickSamplesWhatItLandsOn)
{
    test::runInsideXvfb(
        [&] {
            Display* display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            const ::Window root = DefaultRootWindow(display);
            GC gc = XCreateGC(display, root, 0, nullptr);
            // Repaints the whole root and waits for the server, so a capture made right after the
            // call sees the new colour.
            const auto paintRoot = [&](unsigned long colour) {
                XSetForeground(display, gc, colour);
                XFillRectangle(display, root, gc, 0, 0, 400, 300);
                XSync(display, False);
            };
            paintRoot(0xFF0000);
            platform.screens[0] = {0, 0, 400, 300, 0, 0, 400, 300, 1.0f};
            platform.mouseX = 50;
            platform.mouseY = 50;

            // The frame's events of one tick, handed over at the end of the update.
            std::vector<std::pair<ColorSampler::FrameEvent, int>> pending;
            ColorSampler::Hooks hooks;
            hooks.pumpInput = [&] {
                // The list is taken over before any event is delivered, because a select callback
                // may end the run in the middle of the loop. The clear() gives the moved-from
                // vector a definite empty state.
                const auto events = std::move(pending);
                pending.clear();
                for (const auto& [event, button] : events)
                    ColorSampler::get().inputFrameEvent(event, button);
            };
            ColorSampler::setHooks(std::move(hooks));
            ColorSampler& sampler = ColorSampler::get();
            int previews = 0;
            // No sample has negative components, so a select callback that was never called fails
            // the checks on taken.
            vec4 taken{-1, -1, -1, -1};
            sampler.mPreviewCallback = [&] { ++previews; };
            // The colour is copied before the run is ended. Both callbacks are installed before
            // spawnActive, so the start has to leave them in place.
            sampler.mSelectCallback = [&] {
                taken = ColorSampler::get().mSamples[2].color;
                ColorSampler::get().setInactive();
            };
            ColorSampler::ColorTarget target(2, 2);
            target.sourceType = 2;
            ASSERT_TRUE(sampler.spawnActive(target));

            // Other buttons are left alone; a left press shows the sample, a drag keeps it.
            pending = {{ColorSampler::FrameEvent::Press, 3}, {ColorSampler::FrameEvent::Release, 3}};
            sampler.update();
            EXPECT_EQ(previews, 0);
            // Both events arrive in one tick and each one calls the preview, which makes two.
            // Neither ends the run.
            pending = {{ColorSampler::FrameEvent::Press, 1}, {ColorSampler::FrameEvent::Drag, 1}};
            sampler.update();
            EXPECT_EQ(previews, 2);
            EXPECT_TRUE(sampler.waitingForInput());
            // The desktop changed under the held button: the release takes what is there now.
            paintRoot(0x00FF00);
            // The mouse has not moved from (50, 50), so the release cannot rely on the check for a
            // new position: it has to read the desktop again. A kept sample would still be red.
            pending = {{ColorSampler::FrameEvent::Release, 1}};
            sampler.update();
            EXPECT_FALSE(sampler.waitingForInput());
            EXPECT_NEAR(taken.x, 0.0f, 1e-6f);
            EXPECT_NEAR(taken.y, 1.0f, 1e-6f);
            // These callbacks refer to locals of this function, while the sampler outlives it.
            sampler.mPreviewCallback = ControlCallback();
            sampler.mSelectCallback = ControlCallback();
            XFreeGC(display, gc);
            XCloseDisplay(display);
        },
        "400x300x24", "", 60.0, "the input frame's clicks on a real X server are not tested");
}

}  // namespace
}  // namespace qorv

#include "gui/ColorPicker.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"  // the controls' texture references
#include "gui/Window.h"

namespace qorv {
namespace {

// The picker arms the sampler while it is open: a click on a desktop pixel (full-screen
// sampling, as Ctrl held gives) writes its colour into the well and the sampler stays
// armed for the next click; Escape on the sampler cancels the picker (the well gets its
// opening colour back) and ends the run; a second start while one runs is refused.
TEST_F(ColorSamplerTest, AnOpenPickerKeepsTheSamplerArmedUntilItIsCancelled)
{
    // The recorder takes the place of a real drawing backend and has to be set before init. The
    // scene is opened for the picker window's controls and closed again at the end of the test.
    GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 600, 400}));
    GUIDraw::init(1.0f);
    GUIDraw::beginScene(false);
    PickerWindowHooks pickerHooks;
    // These hooks join the two sides: the picker window starts, stops and queries the sampler only
    // through them, and the run passed to spawnForPicker carries the way back.
    pickerHooks.startSampler = [](const PickerSamplerRun& run) { return ColorSampler::spawnForPicker(run); };
    pickerHooks.stopSampler = [] { ColorSampler::get().setInactive(); };
    pickerHooks.samplerRunning = [] { return ColorSampler::get().waitingForInput(); };
    // Hands over the linear colour of one channel and reports whether that entry was actually
    // sampled.
    pickerHooks.samplerResult = [](int32_t channel, float* rgb) {
        const ColorSampler::ColorSample& sample = ColorSampler::get().mSamples[size_t(channel)];
        rgb[0] = sample.color.x, rgb[1] = sample.color.y, rgb[2] = sample.color.z;
        return sample.valid;
    };
    pickerHooks.samplerSourceType = [](uint32_t type) { ColorSampler::get().updateSourceType(type); };
    PickerWindow::setHooks(std::move(pickerHooks));
    platform.screens[0] = {0, 0, 64, 64, 0, 0, 64, 64, 1.0f};
    ColorSampler& sampler = ColorSampler::get();

    PickerWindow* window = PickerWindow::allocColorPickerWindow();
    float color[3] = {1.0f, 1.0f, 1.0f};
    SmartReference<ColorPicker> well(new ColorPicker("Base"));
    // The well edits this array in place, so both the pick and the cancel can be read from it.
    well->trackColor(color);
    int cancels = 0;
    well->onCancel = [&cancels] { ++cancels; };
    // Taken before opening and compared at the end, to catch a reference to the window that the
    // run would keep.
    const int32_t heldBefore = window->refCount;
    well->openWindow();
    ASSERT_TRUE(sampler.waitingForInput()) << "opening the picker arms the sampler";
    EXPECT_EQ(sampler.getSourceType(), 1u) << "viewport pixels until full-screen sampling is on";
    PickerSamplerRun again;
    EXPECT_FALSE(ColorSampler::spawnForPicker(again)) << "one run at a time";
    // Changes the source type of the run already going, from 1 to 2, with no restart.
    PickerWindow::forceFullScreenMode(true);
    EXPECT_EQ(sampler.getSourceType(), 2u);
    EXPECT_TRUE(window->samplerToggle->getLit());

    // Replaces the capture made when the picker opened. The remembered mouse position is then
    // spoilt so that the next tick samples.
    fillCaptures();
    platform.mouseX = 10;
    platform.mouseY = 20;
    sampler.mMouseMainFrame[0] = -1.0f;
    // The tick takes the sample and select() delivers it to the well, so the order matters.
    sampler.update();
    sampler.select();
    // Green byte 20 gives about 0.0070 and blue byte 10 about 0.0030, both far from the opening
    // white. Red is the index of monitor 0.
    const float green = float(std::pow((20 / 255.0 + 0.055) / 1.055, 2.4));
    const float blue = float(std::pow((10 / 255.0 + 0.055) / 1.055, 2.4));
    EXPECT_NEAR(color[0], 0.0f, 2e-3);
    EXPECT_NEAR(color[1], green, 2e-3);
    EXPECT_NEAR(color[2], blue, 2e-3);
    EXPECT_TRUE(sampler.waitingForInput()) << "a pick leaves the sampler armed";
    EXPECT_TRUE(PickerWindow::isShown());

    // All other keys are zero, so only Escape can cause what follows.
    Input escape{};
    escape.keys[Input::Escape].down = escape.keys[Input::Escape].pressed = true;
    sampler.globalInputKey(escape);
    // One key press has to undo both sides: the run ends, the well's cancel callback fires once,
    // and the window is hidden with no active swatch.
    EXPECT_FALSE(sampler.waitingForInput());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(PickerWindow::getActiveSwatch(), nullptr);
    EXPECT_FALSE(PickerWindow::isShown());
    for (float c : color)
        EXPECT_FLOAT_EQ(c, 1.0f) << "cancelling restores the opening colour";
    EXPECT_EQ(window->refCount, heldBefore) << "the run holds nothing of the window";

    // Full-screen sampling, the window and its hooks are static and would carry over into later
    // tests. The drawing scene and backend are taken down last.
    PickerWindow::forceFullScreenMode(false);
    PickerWindow::freePickerWindow();
    PickerWindow::setHooks(PickerWindowHooks());
    PickerWindow::sFullScreenSampling = false;
    GUIDraw::endScene();
    GUIDraw::destroy();
}

TEST_F(ColorSamplerTest, TheLightsColourWellIsFoundInsideItsDrawer)
{
    // A "Color" well outside the light's drawer, and the light's own one inside it.
    SmartReference<Window> scene(new Window());
    // It has the same label as the wanted well and is added first, so a search by name alone would
    // return it.
    SmartReference<ColorPicker> decoy(new ColorPicker("Color"));
    scene->add(decoy);
    SmartReference<Drawer> other(new Drawer("Camera"));
    scene->add(other);
    SmartReference<Drawer> light(new Drawer("Light"));
    scene->add(light);
    // The drawer's controls sit in a window of their own, so the search has to go down through the
    // drawer's contents.
    SmartReference<Window> contents(new Window());
    light->setContainedWindow(contents, false);
    // Placed ahead of the right one, so taking the first picker in the drawer would fail as well.
    SmartReference<ColorPicker> intensity(new ColorPicker("Intensity"));
    SmartReference<ColorPicker> color(new ColorPicker("Color"));
    contents->add(intensity);
    contents->add(color);
    // Starting from the scene finds the inner well. Starting from the empty Camera drawer, or from
    // null, gives null.
    EXPECT_EQ(ColorSampler::findLightColorPicker(scene.get()), color.get());
    EXPECT_EQ(ColorSampler::findLightColorPicker(other.get()), nullptr);
    EXPECT_EQ(ColorSampler::findLightColorPicker(nullptr), nullptr);
}

}  // namespace
}  // namespace qorv
