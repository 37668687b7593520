/*
 * Drives the static GUIDraw calls against a recording backend and checks what reaches it, so no
 * device is needed. Each case issues rectangles between begin and end, then reads the recorded
 * draws, or compares the recorder's scissor after pushes and pops. GUIDraw keeps its state between
 * calls, so the fixtures install a fresh recorder before each case and reset the shared settings
 * after it. The texture cases add a folder of small image files and look at names, sizes and
 * sharing.
 */
#include "gui/GUIDraw.h"

#include "gui/GUIDrawRecorder.h"
#include "gui/UIFrame.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qorv {
namespace {

class GUIDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
        // The raw pointer must be taken before the move: GUIDraw owns the recorder from then on,
        // and rec only observes it.
        rec = recorder.get();
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
    }
    void TearDown() override
    {
        GUIDraw::destroy();
        // This static outlives the case; a value of 2 left behind would make later cases pick
        // double resolution art.
        UIFrame::sMaxPointToPixelMultiplier = 1.0f;
    }

    GUIDrawRecorder* rec = nullptr;
};

TEST_F(GUIDrawTest, BatchesSixteenRectanglesPerDraw)
{
    GUIDraw::begin(nullptr);
    // One rectangle more than a batch holds. Each x0 equals its index, so 16.0 in the second draw
    // shows that the overflow is the last one given.
    for (int i = 0; i < 17; ++i)
        GUIDraw::rect(GUIRect(float(i), 0, float(i) + 1, 1));
    GUIDraw::end();
    ASSERT_EQ(rec->draws.size(), 2u);
    EXPECT_EQ(rec->draws[0].rects.size(), 16u);
    EXPECT_EQ(rec->draws[1].rects.size(), 1u);
    EXPECT_EQ(rec->draws[1].rects[0].getX0(), 16.0f);

    GUIDraw::begin(nullptr);
    GUIDraw::end();
    EXPECT_EQ(rec->draws.size(), 2u) << "an empty batch draws nothing";
}

TEST_F(GUIDrawTest, ChannelsOutsideZeroToFourShowTheFullColour)
{
    // 0 and 4 are the ends of the range that passes unchanged; 7 and -3 lie beyond either end and
    // arrive as -1.
    const struct {
        int given, passed;
    } cases[] = {{0, 0}, {4, 4}, {7, -1}, {-3, -1}};
    for (auto c : cases) {
        GUIDraw::begin(nullptr, GUIDraw::FillGray, c.given);
        GUIDraw::rect(GUIRect());
        GUIDraw::end();
        EXPECT_EQ(rec->draws.back().channel, c.passed) << c.given;
        EXPECT_EQ(rec->draws.back().mode, GUIDraw::FillGray);
    }
}

TEST_F(GUIDrawTest, ScissorsConvertToPixelsIntersectAndUnwind)
{
    GUIDraw::setPixelRatio(2.0f);
    // This takes a stack level too, which is why three pops are needed at the end to reach depth
    // 0.
    GUIDraw::pushScissorNone();
    EXPECT_EQ(rec->scissor, (rux::Rect{0, 0, 400, 300})) << "the view, clamped to the target";
    GUIDraw::pushScissor(rux::Rect{10, 10, 20, 20}, true);
    EXPECT_EQ(rec->scissor, (rux::Rect{20, 20, 40, 40}));
    // At ratio 2 this is 200 to 210 pixels, clear of the 20 to 60 left by the scissor below it.
    GUIDraw::pushScissor(rux::Rect{100, 100, 5, 5}, true);
    EXPECT_EQ(rec->scissor.width, 0u) << "no overlap gives an empty scissor";
    EXPECT_EQ(rec->scissor.height, 0u);
    rux::Rect points;
    GUIDraw::popScissor();
    GUIDraw::getScissor(points);
    EXPECT_EQ(points, (rux::Rect{10, 10, 20, 20}));
    // 15 to 50 points is 30 to 100 pixels; cut by the enclosing 20 to 60 it leaves 30 to 60, so 30
    // wide.
    GUIDraw::pushScissor(GUIRect(15, 15, 50, 50), true);  // nested, partly outside
    EXPECT_EQ(rec->scissor, (rux::Rect{30, 30, 30, 30}));
    GUIDraw::popScissor();
    GUIDraw::popScissor();
    GUIDraw::popScissor();
    EXPECT_EQ(GUIDraw::getScissorDepth(), 0);
    GUIDraw::popScissor();  // empty stack: nothing happens
    EXPECT_EQ(GUIDraw::getScissorDepth(), 0);
}

TEST_F(GUIDrawTest, SeventeenthScissorIsNotSavedAndItsPopRestoresTheOneBelow)
{
    // x equals the push index and nothing is intersected, so the x in force tells which push set
    // it. The 17th push still takes effect (x = 16) although the depth stays at 16. The 16th had
    // saved x = 14, so one pop skips 15.
    for (uint32_t i = 0; i < 17; ++i)
        GUIDraw::pushScissor(rux::Rect{i, 0, 100, 100}, false);
    EXPECT_EQ(GUIDraw::getScissorDepth(), 16);
    EXPECT_EQ(rec->scissor.x, 16u);
    GUIDraw::popScissor();
    EXPECT_EQ(rec->scissor.x, 14u) << "restores what the 16th push saved";
}

TEST_F(GUIDrawTest, SceneInstallsStatesAndTheViewScissor)
{
    // A scissor unlike the view makes both steps visible: the scene replaces it, and its end puts
    // it back.
    rec->scissor = {5, 5, 10, 10};
    GUIDraw::beginScene(false);
    EXPECT_EQ(rec->sceneDepth, 1);
    EXPECT_EQ(rec->blend, GUIDraw::BlendPremultiplied);
    EXPECT_EQ(rec->scissor, rec->view);
    GUIDraw::endScene();
    EXPECT_EQ(rec->sceneDepth, 0);
    EXPECT_EQ(rec->scissor, (rux::Rect{5, 5, 10, 10}));
}

TEST_F(GUIDrawTest, NineSlicePiecesSnapToPixels)
{
    struct Case {
        float ratio, texture;
        GUIRect rect;
        float corner;  // expected corner size in points
        float x0, x1;  // expected snapped edges
    };
    // Edges snap down to whole pixels: at ratio 2, 20.7 points is 41.4 pixels, which becomes 41,
    // or 20.5 points. Corners are half the texture size, so 8 gives 4, while a size of 1 gives
    // corners of no width and still nine pieces.
    const Case cases[] = {
        {1.0f, 8.0f, GUIRect(0.5f, 0.0f, 20.7f, 10.0f), 4.0f, 0.0f, 20.0f},
        {2.0f, 8.0f, GUIRect(0.3f, 0.0f, 20.7f, 10.0f), 4.0f, 0.0f, 20.5f},
        {1.0f, 1.0f, GUIRect(0.0f, 0.0f, 10.0f, 10.0f), 0.0f, 0.0f, 10.0f},
    };
    for (const Case& c : cases) {
        // The recorder keeps adding draws, and the checks below expect exactly one per case.
        rec->draws.clear();
        GUIDraw::setPixelRatio(c.ratio);
        GUIRect frame = c.rect;
        // One red corner on the frame lets the check on piece 8 see that corner colours are
        // carried into the pieces.
        frame.setColorCorner(GUIRect::TopLeft, 1, 0, 0, 1);
        GUIDraw::begin(nullptr);
        GUIDraw::stretchedFrameRect(frame, c.texture, c.texture, true);
        GUIDraw::end();
        ASSERT_EQ(rec->draws.size(), 1u);
        const std::vector<GUIRect>& p = rec->draws[0].rects;
        ASSERT_EQ(p.size(), 9u);
        // The checks rely on the order of the pieces: 0 starts at the left edge and 3 ends at the
        // right edge.
        EXPECT_FLOAT_EQ(p[0].getWidth(), c.corner) << c.ratio;
        EXPECT_FLOAT_EQ(p[0].getX0(), c.x0);
        EXPECT_FLOAT_EQ(p[3].getX1(), c.x1);
        // Middle pieces sample the texture's centre texel column.
        float uL, vB, uR, vT;
        p[4].getTexCoord(uL, vB, uR, vT);
        EXPECT_EQ(uL, 0.5f);
        EXPECT_EQ(uR, 0.5f);
        p[1].getTexCoord(uL, vB, uR, vT);
        EXPECT_EQ(vB, 0.5f);
        EXPECT_EQ(vT, 1.0f);
        // Each piece takes the frame's corner colours.
        EXPECT_EQ(p[8].vertex(GUIRect::TopLeft).g, 0.0f);
        // The pieces tile the snapped rectangle without overlap.
        float area = 0.0f;
        for (const GUIRect& piece : p)
            area += piece.getWidth() * piece.getHeight();
        // Each case starts at y = 0, so the height is just the snapped top edge. The second case
        // expects 20.5 * 10 = 205.
        EXPECT_FLOAT_EQ(area, (c.x1 - c.x0) * (std::floor(c.rect.getY1() * c.ratio) / c.ratio));
    }
    rec->draws.clear();
    GUIDraw::begin(nullptr);
    GUIDraw::stretchedFrameRect(GUIRect(0, 0, 10, 10), 4, 4, false);
    GUIDraw::end();
    EXPECT_EQ(rec->draws[0].rects.size(), 8u) << "no centre";
}

TEST_F(GUIDrawTest, LinesAndOutlines)
{
    // All three calls share one batch: 1 line, 4 edges and 1 single edge make 6 quads, below the
    // limit of 16, so they land in one draw in call order.
    GUIDraw::begin(nullptr);
    GUIDraw::line(0, 0, 10, 0, 2, 1, 0, 0, 1);
    GUIDraw::outlineRect(GUIRect(0, 0, 10, 20), 2, 0, 1, 0, 1, GUIDraw::EdgeAll);
    GUIDraw::outlineRect(GUIRect(0, 0, 10, 20), 2, 0, 1, 0, 1, GUIDraw::EdgeLeft);
    GUIDraw::end();
    const std::vector<GUIRect>& q = rec->draws.at(0).rects;
    ASSERT_EQ(q.size(), 6u);
    // The width of 2 is split evenly about the line, so vertices 0 and 1 sit at y = 1 and y = -1.
    EXPECT_FLOAT_EQ(q[0].vertex(0).y, 1.0f);  // start, offset to the left of the direction
    EXPECT_FLOAT_EQ(q[0].vertex(1).y, -1.0f);
    EXPECT_FLOAT_EQ(q[0].vertex(2).x, 10.0f);
    EXPECT_EQ(q[0].vertex(3).u, 1.0f);
    EXPECT_EQ(q[0].vertex(3).r, 1.0f);
    // Top, bottom, left, right; each inset by half the width.
    EXPECT_FLOAT_EQ(q[1].vertex(0).y, 20.0f);  // top line centred at 19
    EXPECT_FLOAT_EQ(q[1].vertex(1).y, 18.0f);
    EXPECT_FLOAT_EQ(q[2].vertex(0).y, 2.0f);  // bottom line centred at 1
    // Vertex 0 lies left of the line's direction, so the larger x here means that the side edges
    // run downward.
    EXPECT_FLOAT_EQ(q[3].vertex(0).x, 2.0f);  // left line centred at 1
    EXPECT_FLOAT_EQ(q[4].vertex(0).x, 10.0f);  // right line centred at 9
    EXPECT_FLOAT_EQ(q[5].vertex(0).x, 2.0f);  // EdgeLeft alone
}

// Adds a new folder on disk for each case, so images of the same name can't mix between cases.
class GUITextureTest : public GUIDrawTest {
protected:
    void SetUp() override
    {
        GUIDrawTest::SetUp();
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home ? home : "/tmp") + "/guitexXXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's writable
        // buffer, and the folder name is read only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }

    // A w x h BGRA image file.
    std::string writeImage(const char* name, uint16_t w, uint16_t h)
    {
        const std::string path = folder + "/" + name;
        SmartReference<Image> image(Image::create(ImageDesc(w, h, ImageFormat::BGRA8)));
        // A fatal ASSERT can't be used in a function that returns a value, so a failed write is
        // reported and the case goes on.
        EXPECT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        return path;
    }

    std::string folder;
};

TEST_F(GUITextureTest, DoubleResolutionArtOnlyOnDenseScreens)
{
    const std::string normal = writeImage("button.tga", 8, 8);
    writeImage("button_2x.tga", 16, 16);

    // The _2x file already exists here, so this shows that the multiplier, not the presence of the
    // file, decides.
    UIFrame::sMaxPointToPixelMultiplier = 1.0f;
    SmartReference<GUITexture> t = GUIDraw::createTexture(normal.c_str());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, normal) << "absolute paths get no prefix";
    EXPECT_FALSE(t->doubleResolution);
    EXPECT_EQ(GUIDraw::createTexture(normal.c_str()).get(), t.get()) << "shared by path";
    // Textures are shared by path, so the loaded ones are dropped before the same path is asked
    // for at another multiplier.
    GUIDraw::destroy();

    UIFrame::sMaxPointToPixelMultiplier = 2.0f;
    t = GUIDraw::createTexture(normal.c_str());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->doubleResolution);
    EXPECT_EQ(t->width, 16u);
    // 16 pixels at double resolution measure 8 points, the same layout size as the normal art.
    EXPECT_EQ(t->pointWidth(), 8.0f);

    const std::string only = writeImage("plain.tga", 6, 4);
    t = GUIDraw::createTexture(only.c_str());
    ASSERT_TRUE(t) << "a missing _2x file falls back silently";
    EXPECT_FALSE(t->doubleResolution);
    EXPECT_FALSE(GUIDraw::createTexture((folder + "/missing.tga").c_str()));
}

TEST_F(GUITextureTest, RelativeNamesLiveUnderTheControlFolder)
{
    // The case writes no image: the size is set under the relative name, and looking up that same
    // name gives it back.
    GUIDraw::setTextureSize("made.tga", 10, 6, false);
    SmartReference<GUITexture> t = GUIDraw::createTexture("made.tga");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "data/gui/control/made.tga");
    EXPECT_EQ(t->pointHeight(), 6.0f);
    EXPECT_STREQ(GUIDraw::getImagePath(), "data/gui/control");
}

}  // namespace
}  // namespace qorv
