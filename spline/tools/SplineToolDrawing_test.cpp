// The spline tools' drawing decisions: outline styles, grid passes and the plane's
// placement on a canvas.
#include "spline/tools/SplineToolDrawing.h"

#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// A spline whose shapes all lie on the symmetry axis.
class SnappedTestSpline : public SplineBase {
public:
    // Makes splineLineStyle look for a twin without any geometry on the axis.
    bool shapeIsSnappedToSymmetryAxis(int32_t) const override { return true; }
};

// Exact comparison is right here because the styles copy the constants without computing on them.
bool sameOverlayColor(const vec4& a, const vec4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TEST(SplineToolDrawing, LineStyles)
{
    enum Look { None, Plain, Hover, Selected };
    struct Case {
        const char* what;
        // Runs after the common shapes exist and picks the shape to style. The hovered index
        // starts at -1, so a case that leaves it alone has nothing hovered.
        void (*setup)(TestSplineDelegate&, int32_t& shape, int32_t& hovered);
        bool held, emphasize, intact;
        Look look;
        float width;
    };
    // Shapes: 0 group G (no points) holding 1 "A"; 2 "B" at the root.
    const Case cases[] = {
        {"nothing", [](TestSplineDelegate&, int32_t& s, int32_t&) { s = 1; }, false, false, true, None, 0},
        {"emphasized", [](TestSplineDelegate&, int32_t& s, int32_t&) { s = 1; }, false, true, true, Plain, 3},
        {"selected", [](TestSplineDelegate& d, int32_t& s, int32_t&) { s = 2, d.selectShape(2, false, false); },
         false, false, true, Selected, 3},
        {"selected, broken", [](TestSplineDelegate& d, int32_t& s, int32_t&) { s = 2, d.selectShape(2, false, false); },
         false, false, false, Selected, 3},
        {"ancestor selected", [](TestSplineDelegate& d, int32_t& s, int32_t&) { s = 1, d.selectShape(0, false, false); },
         false, false, true, Plain, 2},
        {"hovered", [](TestSplineDelegate&, int32_t& s, int32_t& h) { s = 2, h = 2; }, false, false, true, Hover, 3},
        {"hovered while pressed", [](TestSplineDelegate&, int32_t& s, int32_t& h) { s = 2, h = 2; }, true, false, true,
         None, 0},
        {"its group hovered", [](TestSplineDelegate&, int32_t& s, int32_t& h) { s = 1, h = 0; }, false, false, true,
         Hover, 3},
        {"hidden", [](TestSplineDelegate& d, int32_t& s, int32_t&) { s = 2, d.spline->setShapeVisible(2, false); },
         false, true, true, None, 0},
        {"hidden but selected",
         [](TestSplineDelegate& d, int32_t& s, int32_t&) {
             s = 2, d.spline->setShapeVisible(2, false), d.selectShape(2, false, false);
         },
         false, false, true, Selected, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new delegate for each case keeps selection and visibility from leaking into the next
        // one.
        TestSplineDelegate d;
        // The cases name shapes by number, so the order of these three additions must stay.
        const int32_t g = addDelegateTestShape(*d.spline, "G", 0);
        const int32_t a = addDelegateTestShape(*d.spline, "A", 3);
        addDelegateTestShape(*d.spline, "B", 3);
        ASSERT_TRUE(d.spline->addShapeChild(g, a, 0));
        int32_t shape = -1, hovered = -1;
        c.setup(d, shape, hovered);
        const SplineLineStyle style = splineLineStyle(d, shape, hovered, c.held, c.emphasize, c.intact);
        EXPECT_EQ(style.drawn, c.look != None);
        EXPECT_EQ(style.width, c.width);
        // Only the selected look has a case with a broken outline. A broken hover or plain case
        // would need its own branch here.
        const vec4 expected = c.look == Selected ? (c.intact ? SplineUIDetails::lineInnerSelected
                                                             : SplineUIDetails::lineInnerSelected_broken)
                              : c.look == Hover  ? SplineUIDetails::lineInnerHover
                                                 : SplineUIDetails::lineInner;
        // An undrawn style never had its colours set, so they are not compared.
        EXPECT_TRUE(c.look == None || sameOverlayColor(style.inner, expected));
    }

    // A hidden shape whose symmetry twin is selected draws in the selected style.
    TestSplineDelegate sym;
    sym.spline = SmartReference<SplineBase>(new SnappedTestSpline);
    const int32_t s = addDelegateTestShape(*sym.spline, "S", 3);
    // The shape and its instance make up the two that the twin search requires.
    const int32_t twin = addDelegateTestInstance(*sym.spline, s);
    sym.spline->setShapeVisible(s, false);
    sym.selectShape(twin, false, false);
    // The shape is hidden and not itself selected, so it can be drawn only because its twin's
    // selection counts.
    const SplineLineStyle style = splineLineStyle(sym, s, -1, false, false, true);
    EXPECT_TRUE(style.drawn);
    EXPECT_TRUE(sameOverlayColor(style.inner, SplineUIDetails::lineInnerSelected));
}

TEST(SplineToolDrawing, GridPasses)
{
    // The sides differ, 2 wide and 4 high, so the checks can tell which of them sets the fade
    // length.
    const vec4 rect(-1, -1, 1, 3);
    auto passes = splineGridPasses(0.5f, 0.0f, rect);
    EXPECT_FALSE(passes[0].drawn) << "no secondary opacity, no outer pass";
    EXPECT_TRUE(passes[1].drawn);
    // The preference is squared, 0.5 * 0.5, and with no secondary opacity nothing is taken off it.
    EXPECT_FLOAT_EQ(passes[1].opacity, 0.25f);
    EXPECT_FLOAT_EQ(passes[1].fadeLength, 0.0f);

    passes = splineGridPasses(0.9f, 0.5f, rect);
    EXPECT_TRUE(passes[0].drawn);
    EXPECT_FLOAT_EQ(passes[0].opacity, 0.25f);
    // The outer rectangle grows by a full width or height on each side: -1 - 2 = -3 here, and 3 +
    // 4 = 7 for the largest y.
    EXPECT_FLOAT_EQ(passes[0].rect.x, -3.0f);
    EXPECT_FLOAT_EQ(passes[0].rect.w, 7.0f);
    EXPECT_FLOAT_EQ(passes[0].fadeLength, 1.0f);
    // The squares are 0.81 and 0.25, so the inner pass needs about 0.747 to reach 0.81 on top of
    // the outer one.
    EXPECT_NEAR(passes[1].opacity, 1.0f - (1.0f - 0.81f) / 0.75f, 1e-6f);

    // The squares are 0.04 and 0.81, and 1 - 0.96 / 0.19 is about -4, which is clamped to 0.
    passes = splineGridPasses(0.2f, 0.9f, rect);
    EXPECT_FALSE(passes[1].drawn) << "a primary below the secondary leaves no inner pass";
}

TEST(SplineToolDrawing, PlaneOnTheCanvas)
{
    struct Case {
        const char* what;
        vec4 plane;
        float aspect, width, height;
        vec2 corner0, corner1;  // where the plane's min and max corners land in UV
    };
    // In the last case an aspect of 2 doubles y about the centre, so -1 and 1 land at -0.5 and 1.5
    // while x still fills 0 to 1. In the wide control the aspect step makes up for the height
    // limit, so the plane fills the canvas again.
    const Case cases[] = {
        {"square in square", vec4(-1, -1, 1, 1), 1.0f, 100.0f, 100.0f, vec2(0, 0), vec2(1, 1)},
        {"square in a wide control", vec4(-1, -1, 1, 1), 1.0f, 200.0f, 100.0f, vec2(0, 0), vec2(1, 1)},
        {"offset plane", vec4(2, 2, 4, 4), 1.0f, 100.0f, 100.0f, vec2(0, 0), vec2(1, 1)},
        {"wide canvas", vec4(-1, -1, 1, 1), 2.0f, 100.0f, 100.0f, vec2(0, -0.5f), vec2(1, 1.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The UV bounds are the unit square, so the cases exercise only the plane, the aspect and
        // the control size.
        const matrix m = splineCanvasConversionMatrix(c.plane, vec2(0, 0), vec2(1, 1), c.aspect, c.width, c.height);
        // The w of 1 is what makes the matrix's translation count.
        const vec4 p0 = m.mulPoint(vec4(c.plane.x, c.plane.y, 0, 1));
        const vec4 p1 = m.mulPoint(vec4(c.plane.z, c.plane.w, 0, 1));
        EXPECT_NEAR(p0.x, c.corner0.x, 1e-5f);
        EXPECT_NEAR(p0.y, c.corner0.y, 1e-5f);
        EXPECT_NEAR(p1.x, c.corner1.x, 1e-5f);
        EXPECT_NEAR(p1.y, c.corner1.y, 1e-5f);
    }
    // Degenerate sizes give the identity.
    EXPECT_EQ(splineCanvasConversionMatrix(vec4(0, 0, 0, 0), vec2(0, 0), vec2(1, 1), 1, 100, 100), matrix());
    // The check above stops at the zero extent and this one at the zero width. Both return before
    // any scaling, so exact equality with a default matrix holds.
    EXPECT_EQ(splineCanvasConversionMatrix(vec4(-1, -1, 1, 1), vec2(0, 0), vec2(1, 1), 1, 0, 100), matrix());
}

TEST(SplineToolDrawing, PointLooks)
{
    struct Case {
        const char* what;
        vec4 position, in, out;
        bool selected, hovered, showHandles;
        int32_t pressed, hoveredHandle;
        bool drawn;
        int32_t pointImage;
        bool inDrawn, outDrawn;
        int32_t inImage, outImage;
    };
    // The short handle has a squared length of 8.1e-9, just under the limit of 1e-8; the other one
    // has 0.01.
    const vec4 p(0.5f, 0.5f, 0, 1), shortHandle(0.00009f, 0, 0, 0), handle(0.1f, 0, 0, 0);
    // The first case turns on selection, hover, handles and a press together, so only the w of 0
    // can explain that nothing is drawn.
    const Case cases[] = {
        {"w 0 draws nothing", vec4(0.5f, 0.5f, 0, 0), handle, handle, true, true, true, 1, 1, false, 0, false, false, 0, 0},
        {"plain, no handles shown", p, handle, handle, false, false, false, 0, 0, true, 0, false, false, 0, 0},
        {"handles shorter than 1e-4 stay hidden", p, shortHandle, handle, false, false, true, 0, 0, true, 0, false, true,
         0, 0},
        {"selected, second handle pressed", p, handle, handle, true, false, true, 2, 0, true, 2, true, true, 0, 2},
        {"hovered first handle", p, handle, handle, false, true, true, 0, 1, true, 1, true, true, 1, 0},
        {"pressed handle of an unselected point", p, handle, handle, false, false, true, 1, 0, true, 0, true, true, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplinePoint point;
        point.position = c.position;
        point.inHandle = c.in;
        point.outHandle = c.out;
        const SplinePointLook look = splinePointLook(point, c.selected, c.hovered, c.showHandles, c.pressed,
                                                     c.hoveredHandle);
        EXPECT_EQ(look.drawn, c.drawn);
        // A look that is not drawn keeps its defaults, so the remaining fields say nothing about
        // the case.
        if (!c.drawn)
            continue;
        EXPECT_EQ(look.pointImage, c.pointImage);
        EXPECT_EQ(look.handles[0].drawn, c.inDrawn);
        EXPECT_EQ(look.handles[1].drawn, c.outDrawn);
        // The images are compared for hidden handles as well, because the style is chosen whether
        // or not the handle is drawn.
        EXPECT_EQ(look.handles[0].image, c.inImage);
        EXPECT_EQ(look.handles[1].image, c.outImage);
        // The end is the point plus the handle, 0.5 + 0.1 = 0.6, and it is filled in even in the
        // case that shows no handles.
        EXPECT_FLOAT_EQ(look.handles[1].end.x, c.position.x + c.out.x);
    }
}

TEST(SplineToolDrawing, TextureStripsBreakAtSeams)
{
    // The gaps in x are 0.005, 0.795, 0.005 and 0.005. Only the second exceeds 0.01, so the cut
    // leaves two points before it and three after.
    const std::vector<vec4> points = {vec4(0.1f, 0.1f, 0, 1), vec4(0.105f, 0.1f, 0, 1), vec4(0.9f, 0.1f, 0, 1),
                                      vec4(0.905f, 0.1f, 0, 1), vec4(0.91f, 0.1f, 0, 1)};
    const auto strips = splitSplineStripAtSeams(points);
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].size(), 2u);
    EXPECT_EQ(strips[1].size(), 3u);
    EXPECT_TRUE(splitSplineStripAtSeams({}).empty());
}

} // namespace
} // namespace qorv

#include "spline/tools/SplineOverlayImages.h"

#include <fstream>
#include <iterator>

namespace qorv {
namespace {

// Every mark the spline tools draw has its image in the program's data (made by the GUI
// art script): an uncompressed 32-bit picture with a solid figure on a see-through
// ground, so a mark never falls back to a plain figure in a shipped build.
TEST(SplineOverlayImages, EveryMarkHasItsImageInTheProgramsData)
{
    for (size_t i = 0; i < SplineOverlayImages::kNames.size(); ++i) {
        const char* path = SplineOverlayImages::path(int32_t(i));
        // The path is relative, so the test must run from the directory that holds the data
        // folder.
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path;
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A TGA header is 18 bytes long; this has to hold before the header bytes are indexed
        // below.
        ASSERT_GE(bytes.size(), 18u) << path;
        EXPECT_EQ(bytes[2], 2) << path << ": uncompressed true colour";
        EXPECT_EQ(bytes[16], 32) << path;
        // TGA stores width and height as 16-bit values with the low byte first: the bytes 64 and 1
        // mean 64 + 256 = 320.
        const int w = bytes[12] | (bytes[13] << 8), h = bytes[14] | (bytes[15] << 8);
        ASSERT_GT(w, 0);
        // An exact match leaves no room for an image ID, a colour map or a footer. It is also what
        // lets the pixels start at offset 18 and keeps the loop below inside the buffer.
        ASSERT_EQ(bytes.size(), 18u + size_t(w) * size_t(h) * 4u) << path;
        int solid = 0, clear = 0;
        for (size_t p = 0; p < size_t(w) * size_t(h); ++p) {
            // Alpha is the last of a pixel's four bytes, so pixel 2 has it at 18 + 8 + 3 = 29.
            // Values from 1 to 200, such as soft edges, count as neither solid nor clear.
            solid += bytes[18 + p * 4 + 3] > 200 ? 1 : 0;
            clear += bytes[18 + p * 4 + 3] == 0 ? 1 : 0;
        }
        // The figure must cover more than an eighth of the picture: over 128 pixels of a 32 by 32
        // image.
        EXPECT_GT(solid, w * h / 8) << path;
        EXPECT_GT(clear, 0) << path << ": the ground shows through";
    }
    EXPECT_STREQ(SplineOverlayImages::path(0), "data/gui/viewport/splinevertex.tga");
    // An index without an image still has to give a C string, as EXPECT_STREQ would not accept a
    // null pointer here.
    EXPECT_STREQ(SplineOverlayImages::path(21), "");
}

}  // namespace
}  // namespace qorv
