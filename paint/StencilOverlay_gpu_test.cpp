// The brush stencil over the view on the device (lavapipe): where a repeating stencil
// lands over a view twice as wide as high, and that a running stroke hides it.
#include "paint/StencilWidget.h"

#include "paint/StencilTestImages.h"

#include "app/Preferences.h"
#include "core/Slice.h"
#include "rux/src/Context.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

// Read by the captureless lambdas the tests install as StencilWidget::OverlayClock. That hook is a
// plain function pointer, so the time has to live outside the tests, and setting it before a draw
// fixes how far the fade has come.
double gOverlayClock = 0.0;

class StencilOverlayGpu : public rux::test::GpuTest {
protected:
    // Taken during static initialisation, before a test body replaces the clock, so TearDown can
    // put the same function back.
    static inline double (*sClockBefore)() = StencilWidget::OverlayClock;
    void TearDown() override
    {
        // The preferences and the clock are process-wide. Without this reset the opacity of 1 set
        // by the second test would carry over into later tests.
        Preferences::Global.paint_stencilOpacity = 0.5f;
        Preferences::Global.paint_hideStencilWhenPainting = true;
        StencilWidget::OverlayClock = sClockBefore;
        StencilWidget::clearPreprocessedStencil();
        // The output refers to the target, so it goes first, and both go before the base fixture's
        // TearDown.
        output.destroy();
        target.destroy();
        rux::test::GpuTest::TearDown();
    }

    // The view both cases draw over: twice as wide as high.
    static constexpr uint16_t kW = 64, kH = 32;
    // A failed ASSERT here returns from this helper only, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void makeTarget()
    {
        rux::TextureDesc desc;
        desc.width = kW;
        desc.height = kH;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.renderTarget = true;
        ASSERT_TRUE(target.create(desc));
        ASSERT_TRUE(output.create(&target, nullptr));
    }

    rux::Texture target;
    rux::Output output;
};

SmartReference<TextureResource> overlayTopLeftStencil()
{
    // Only columns 0-7 of rows 0-7 are light, so a flip or shift along either axis moves the light
    // quarter and shows up in the pixel checks.
    return test::makeStencilImage(16, [](uint32_t x, uint32_t y) { return x < 8 && y < 8; });
}

TEST_F(StencilOverlayGpu, ARepeatingStencilTilesAWideViewAtTheImagesAspect)
{
    constexpr uint16_t w = kW, h = kH;
    ASSERT_NO_FATAL_FAILURE(makeTarget());

    BrushStencilSettings stencil;
    stencil.enabled = true;
    stencil.texture = overlayTopLeftStencil();
    stencil.repeat = true;
    ASSERT_TRUE(stencil.texture);
    Preferences::Global.paint_stencilOpacity = 0.5f;
    Preferences::Global.paint_hideStencilWhenPainting = true;
    int viewport = 0;
    StencilWidget::OverlayClock = [] { return gOverlayClock; };

    struct Case {
        const char* what;
        bool strokeActive;
        double now;
        bool drawn;
    };
    // The order matters, because the cases share one viewport and the fade runs on from case to
    // case. The second case starts it at 50.0 and counts as drawn although its pixels are still
    // black; one second later the stencil is at full strength.
    const Case cases[] = {
        {"a stroke running hides it", true, 50.0, false},
        {"faded in", false, 50.0, true},  // first shown frame: strength 0
        {"at full strength", false, 51.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rux::Render::setOutput(&output);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 1);
        gOverlayClock = c.now;
        EXPECT_EQ(StencilWidget::drawStencilOverlay(&viewport, stencil, c.strokeActive), c.drawn);
        rux::Render::setOutput(nullptr);
        // The drawing has to be complete before the target is mapped and read.
        rux::Render::finish();
        const rux::MappedTexture m = target.map(rux::BUFFER_MAP_READ);
        ASSERT_NE(m.data, nullptr);
        const bool topFirst = rux::Render::getContext().textureOriginTopLeft;
        int wrong = 0, lit = 0;
        const bool full = c.now > 50.5;
        for (uint32_t row = 0; row < h; ++row) {
            const uint8_t* src = static_cast<const uint8_t*>(m.data) + size_t(m.rowPitch) * row;
            // Rows are counted from the bottom whichever way the device stores them: with the top
            // row first, row 0 of 32 becomes y = 31.
            const uint32_t y = topFirst ? h - 1 - row : row;  // from the bottom
            for (uint32_t x = 0; x < w; ++x) {
                // The image's square spans the middle half of the view's width (aspect 2)
                // and repeats: its light quarter lies over x 16-31 and 48-63 of the top half.
                const bool inTopHalf = y >= h / 2 + 1 && y < h - 1;
                // One tile is 32 pixels wide and the middle one starts at x = 16, so light columns
                // begin at 16 and 48. A pixel on each side of a boundary is left out, since
                // filtering mixes light and dark there.
                const bool inLightColumns = (x >= 17 && x < 31) || (x >= 49 && x < 63);
                const bool inDarkColumns = (x >= 1 && x < 15) || (x >= 33 && x < 47);
                const bool inBottomHalf = y >= 1 && y < h / 2 - 1;  // row 0 blends with the repeat
                const int v = src[4 * x];
                // -1 marks a boundary pixel that is not compared. Light over black at opacity 0.5
                // gives 255 x 0.5, about 128.
                int expected = -1;
                if (full && inTopHalf && inLightColumns)
                    expected = 128;
                else if (!full || inBottomHalf || (inTopHalf && inDarkColumns))
                    expected = 0;
                if (expected < 0)
                    continue;
                // Counts the pixels expected to be light, not those found so, which proves that
                // the full-strength case really compared some.
                lit += expected > 0;
                // `wrong` goes up for each mismatch, but only the first four are reported one by
                // one.
                if (std::abs(v - expected) > 2 && ++wrong <= 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << v << ", expected " << expected;
            }
        }
        target.unmap();
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(lit > 0, full);
    }
}

TEST_F(StencilOverlayGpu, OutsideItsSquareANonRepeatingStencilGoesOnAsItsEdge)
{
    constexpr uint16_t h = kH;
    ASSERT_NO_FATAL_FAILURE(makeTarget());

    BrushStencilSettings stencil;
    stencil.enabled = true;
    stencil.texture = overlayTopLeftStencil();
    stencil.repeat = false;
    ASSERT_TRUE(stencil.texture);
    // Full opacity makes the light part read 255 rather than 128.
    Preferences::Global.paint_stencilOpacity = 1.0f;
    StencilWidget::OverlayClock = [] { return gOverlayClock; };
    int viewport = 0;
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // The first draw starts the fade and the second, a second later, is the one read back; the
    // clear between them removes whatever the first left.
    for (double now : {70.0, 71.0}) {  // the second frame is at full strength
        gOverlayClock = now;
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 1);
        ASSERT_TRUE(StencilWidget::drawStencilOverlay(&viewport, stencil, false));
    }
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    const rux::MappedTexture m = target.map(rux::BUFFER_MAP_READ);
    ASSERT_NE(m.data, nullptr);
    const bool topFirst = rux::Render::getContext().textureOriginTopLeft;
    auto red = [&](uint32_t x, uint32_t yFromBottom) {
        const uint32_t row = topFirst ? h - 1 - yFromBottom : yFromBottom;
        return int(static_cast<const uint8_t*>(m.data)[size_t(m.rowPitch) * row + 4 * x]);
    };
    // The square spans x 16-47; left of it the image's first column (light in its top
    // half) goes on, right of it the last (dark) one.
    struct Probe {
        const char* what;
        uint32_t x, y;
        int red;
    };
    // Inside the square, x = 24 lies a quarter of the way across (8 of 32 pixels) and x = 40 three
    // quarters, so they fall in the light and the dark half. Heights 24 and 8 do the same for top
    // and bottom.
    const Probe probes[] = {
        {"inside, the light quarter", 24, 24, 255}, {"inside, dark", 40, 24, 0},
        {"left, top: the light edge", 4, 24, 255},  {"left, bottom: dark", 4, 8, 0},
        {"right, top: the dark edge", 58, 24, 0},   {"right, bottom", 58, 8, 0},
    };
    for (const Probe& p : probes)
        EXPECT_NEAR(red(p.x, p.y), p.red, 2) << p.what;
    target.unmap();
}

}  // namespace
}  // namespace qorv
