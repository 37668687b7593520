/*
 * Checks the histogram display from its numbers to its pixels. Hand-made bins go through the
 * static steps, scaling and tile merging, with no device. The grid test puts a recording backend
 * under GUIDraw and reads back the quads it was sent, and the last test draws curves into a small
 * render target and reads its pixels. The draw backend and the cached shader are shared state, so
 * the tests that use them release them in a fixed order.
 */
#include "image/ui/HistogramDisplay.h"

#include "core/Resource.h"
#include "gui/GUIDrawRecorder.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qorv {
namespace {

// A histogram with the given counts in bins of one channel (0 red .. 3 alpha).
Histogram histogramOf(std::initializer_list<std::tuple<int, int, uint32_t>> counts)
{
    Histogram h;
    // The trailing parentheses zero the array, so a bin that is not listed counts as empty.
    h.bins.reset(new uint32_t[Histogram::kBinCount]());
    for (auto [channel, level, count] : counts) {
        h.bins[256 * channel + level] = count;
        // Only channel 0 adds to the pixel count, since a pixel has one value in each channel: {0,
        // 10, 100}, {0, 20, 50}, {1, 20, 100} makes 150 pixels, not 250.
        if (channel == 0)
            h.pixelCount += count;
    }
    return h;
}

TEST(HistogramDisplayTest, ScaleMakesTheLargestShownBinFillTheHeight)
{
    // The largest bins are 40, 80, 20 and 10. RGB mode divides all three colours by their common
    // largest, 80, so the curves stay comparable; a single-channel mode uses its own largest and
    // zeroes the rest.
    Histogram h = histogramOf({{0, 3, 40}, {1, 9, 80}, {2, 1, 20}, {3, 255, 10}});
    struct Case {
        int32_t mode;
        vec4 scale;
    } cases[] = {
        {HistogramDisplay::ModeRGB, vec4(1 / 80.0f, 1 / 80.0f, 1 / 80.0f, 0)},
        {HistogramDisplay::ModeRed, vec4(1 / 40.0f, 0, 0, 0)},
        {HistogramDisplay::ModeGreen, vec4(0, 1 / 80.0f, 0, 0)},
        {HistogramDisplay::ModeBlue, vec4(0, 0, 1 / 20.0f, 0)},
        {HistogramDisplay::ModeAlpha, vec4(0, 0, 0, 1 / 10.0f)},
        {HistogramDisplay::ModeNone, vec4(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        vec4 s = HistogramDisplay::scaleFor(h, c.mode);
        EXPECT_FLOAT_EQ(c.scale.x, s.x) << c.mode;
        EXPECT_FLOAT_EQ(c.scale.y, s.y) << c.mode;
        EXPECT_FLOAT_EQ(c.scale.z, s.z) << c.mode;
        EXPECT_FLOAT_EQ(c.scale.w, s.w) << c.mode;
    }
    // An empty channel counts as a largest bin of 1, never a division by zero.
    Histogram redOnly = histogramOf({{0, 0, 5}});
    EXPECT_FLOAT_EQ(1.0f, HistogramDisplay::scaleFor(redOnly, HistogramDisplay::ModeAlpha).w);
    // With no bins at all the scale is 0, unlike the 1 of an empty channel.
    EXPECT_FLOAT_EQ(0.0f, HistogramDisplay::scaleFor(Histogram(), HistogramDisplay::ModeRGB).x);
}

TEST(HistogramDisplayTest, TileMergeSumsCountedTilesOnceUntilTheyChange)
{
    HistogramDisplay::TileHistograms tiles;
    tiles[0] = histogramOf({{0, 10, 4}});
    tiles[0].hash = 111;
    tiles[1] = histogramOf({{0, 10, 6}, {0, 20, 1}});
    tiles[1].hash = 222;
    tiles[2] = histogramOf({{0, 30, 100}});
    tiles[2].hash = 333;
    tiles[5] = Histogram();  // no bins: counted in the hash, adds nothing
    Histogram shown;
    EXPECT_TRUE(HistogramDisplay::mergeTiles(shown, tiles, {0, 1, 5, 7}));  // tile 2 excluded, 7 missing
    // Tile 0 gives 4 and tile 1 gives 6 + 1; bin 10 gets 4 + 6.
    EXPECT_EQ(11u, shown.pixelCount);
    EXPECT_EQ(10u, shown.bins[10]);
    EXPECT_EQ(1u, shown.bins[20]);
    EXPECT_EQ(0u, shown.bins[30]);
    EXPECT_EQ(0.0f, shown.mean.x);
    // The same tiles with the same hashes: the merge reports that nothing changed.
    EXPECT_FALSE(HistogramDisplay::mergeTiles(shown, tiles, {0, 1, 5, 7}));
    // The bins stay as they were; a new hash is enough to make the next merge report a change.
    tiles[1].hash = 223;
    EXPECT_TRUE(HistogramDisplay::mergeTiles(shown, tiles, {0, 1, 5}));
    EXPECT_TRUE(HistogramDisplay::mergeTiles(shown, tiles, {0, 1, 2}));
    // 4 + 7 + 100: each merge starts from zero instead of adding to the 11 already shown.
    EXPECT_EQ(111u, shown.pixelCount);
}

TEST(HistogramDisplayTest, DesiredSizeIsAtLeastTheDesiredHeight)
{
    HistogramDisplay display;
    // The bounds are 40 high, less than either desired height tried here, so the desired height
    // decides.
    display.setBounds(GUIRect(0, 0, 200, 40));
    float w = 0, h = 0;
    bool sx = false, sy = false;
    display.getDesiredSize(w, h, sx, sy);
    EXPECT_FLOAT_EQ(256.0f, h);
    EXPECT_TRUE(sx);
    display.desiredHeight = 64.0f;
    display.getDesiredSize(w, h, sx, sy);
    EXPECT_FLOAT_EQ(64.0f, h);
}

TEST(HistogramDisplayTest, FrameAndQuarterGridLinesWithoutADevice)
{
    auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
    // The raw pointer is taken before the move, because GUIDraw owns the recorder afterwards and
    // the test still has to read its draws.
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    GUIDraw::setTextureSize("splineframe.tga", 8, 8, false);
    GUIDraw::setTextureSize("splineline.tga", 1, 1, false);
    GUIDraw::beginScene(false);
    {
        // The display lives in an inner block so that it is gone before the scene ends and GUIDraw
        // is destroyed.
        HistogramDisplay display;
        // The bounds are corners, and the grid spans one less than their difference: 211 - 1 - 10
        // = 200 wide gives lines at x = 60, 110, 160, and 121 - 1 - 20 = 100 high gives y = 45,
        // 70, 95.
        display.setBounds(GUIRect(10, 20, 211, 121));
        Histogram h;
        h.bins.reset(new uint32_t[Histogram::kBinCount]());
        h.bins[5] = 3;
        h.pixelCount = 3;
        display.setHistogram(&h);
        display.drawSelf();
        GUIDraw::end();
        const GUITexture* line = GUIDraw::createTexture("splineline.tga").get();
        const GUITexture* frame = GUIDraw::createTexture("splineframe.tga").get();
        size_t frames = 0, lines = 0;
        std::vector<float> ys, xs;
        for (const GUIDrawRecorder::Draw& d : rec->draws) {
            frames += d.texture == frame;
            if (d.texture != line)
                continue;
            lines += d.rects.size();
            for (const GUIRect& r : d.rects) {
                // A line is a quad around it: the mean of its corners lies on it.
                float cx = 0, cy = 0, w0 = 1e9f, w1 = -1e9f;
                for (int i = 0; i < 4; ++i) {
                    cx += r.vertex(i).x / 4;
                    cy += r.vertex(i).y / 4;
                    w0 = std::min(w0, r.vertex(i).x);
                    w1 = std::max(w1, r.vertex(i).x);
                }
                // A wide quad is a horizontal line, of which y matters; a narrow one is vertical,
                // of which x matters.
                if (w1 - w0 > 2)
                    ys.push_back(cy);
                else
                    xs.push_back(cx);
            }
        }
        EXPECT_GE(frames, 1u);
        EXPECT_EQ(6u, lines);
        // Sorted so that the order of drawing does not matter to the comparison.
        std::sort(ys.begin(), ys.end());
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ((std::vector<float>{45, 70, 95}), ys);
        EXPECT_EQ((std::vector<float>{60, 110, 160}), xs);

        // The first pass is dropped, so that the loop below sees only what is drawn with grid and
        // frame off.
        rec->draws.clear();
        display.drawGrid = display.drawFrame = false;
        display.drawSelf();
        GUIDraw::end();
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            EXPECT_TRUE(d.texture != line && d.texture != frame);
    }
    GUIDraw::endScene();
    GUIDraw::destroy();
}

class HistogramDisplayGpuTest : public rux::test::GpuTest {
protected:
    // The display's shader and both resource caches are emptied before the base fixture tears
    // down, so no shader outlives it.
    void TearDown() override
    {
        HistogramDisplay::releaseShader();
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        GpuTest::TearDown();
    }
};

TEST_F(HistogramDisplayGpuTest, CurvesRiseFromTheBottomInProportionToTheBins)
{
    // One column per level, so column x shows bin x, and 16 rows to measure the height in.
    constexpr uint32_t kW = 256, kH = 16;
    rux::TextureDesc d;
    d.width = kW;
    d.height = kH;
    d.format = rux::PIXEL_FORMAT_RGBA8;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    ASSERT_TRUE(target.create(d));
    rux::Output output;
    ASSERT_TRUE(output.create(&target, nullptr));
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);

    Histogram h = histogramOf({{0, 10, 100}, {0, 20, 50}, {1, 20, 100}});
    // The red scale is 1/100 and the green scale 0, so the 100 green counts at level 20 must not
    // raise that column above red's half.
    ASSERT_TRUE(HistogramDisplay::drawCurves(h, HistogramDisplay::scaleFor(h, HistogramDisplay::ModeRed), 0.0f, true));
    // Filled with a non-zero byte, so a read-back that wrote nothing would fail the checks for
    // zero.
    std::vector<uint8_t> pixels(kW * kH * 4, 0xEE);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, kW, kH}, 0));
    // Unbound before the local output and texture go out of scope.
    rux::Render::setOutput(nullptr);
    // Read-back row 0 is the bottom row.
    auto alpha = [&](uint32_t x, uint32_t rowFromBottom) { return pixels[(rowFromBottom * kW + x) * 4 + 3]; };
    auto red = [&](uint32_t x, uint32_t rowFromBottom) { return pixels[(rowFromBottom * kW + x) * 4 + 0]; };
    for (uint32_t row = 0; row < kH; ++row) {
        EXPECT_GT(alpha(10, row), 0) << row;  // the largest bin fills the column
        EXPECT_GT(red(10, row), 0) << row;
        EXPECT_EQ(0, alpha(30, row)) << row;  // an empty bin shows nothing
    }
    EXPECT_GT(alpha(20, 0), 0);  // half as many: the lower half only
    // 50 of 100 reaches row 8 of 16. Rows 6 and 9 are tested, leaving the two rows at the edge to
    // rounding.
    EXPECT_GT(alpha(20, kH / 2 - 2), 0);
    EXPECT_EQ(0, alpha(20, kH / 2 + 1));
    EXPECT_EQ(0, alpha(20, kH - 1));
}

}  // namespace
}  // namespace qorv
