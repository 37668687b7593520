// The drawer's CPU side: figure generation, colours, matrix stacks and shapes. Nothing
// here needs the device (figures are generated, not drawn).
#include "viewport/QuickDraw.h"

#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Collects just the x coordinates. With figures from build, x equals the input index, so the
// result reads as the order in which the inputs were used.
std::vector<float> positions(const QuickFigure& f)
{
    std::vector<float> out;
    for (const QuickFigure::Vertex& v : f.vertices)
        out.push_back(v.position[0]);
    return out;
}

// Input i lies at (i, i * i), so the points are distinct and no three are on one line; no segment
// or triangle is degenerate. generate is called directly, without end, which keeps the device out
// of it.
QuickFigure build(QuickDraw::ImmediateType kind, int count)
{
    QuickDraw draw(QuickDraw::Raster, 1.0f);
    draw.begin(kind);
    for (int i = 0; i < count; ++i)
        draw.vertex(float(i), float(i * i), 0.0f);
    QuickFigure figure;
    draw.generate(figure);
    return figure;
}

TEST(QuickDrawTest, FigureTypesAndVertexCounts)
{
    struct Case {
        QuickDraw::ImmediateType kind;
        int inputs;
        QuickFigure::Type type;
        size_t vertices;
    };
    // Points and line segments become six vertices each: 3 points give 18, a strip of 4 has 3
    // segments and gives 18, and a loop of 3 adds the closing segment for 18. Strips and fans of n
    // points give n - 2 triangles, so a fan of 5 gives 9. Quads give six for each complete group
    // of four, so the last 3 of 7 are dropped.
    const Case cases[] = {
        {QuickDraw::Points, 3, QuickFigure::Point, 18},
        {QuickDraw::PointSprites, 1, QuickFigure::PointSprite, 6},
        {QuickDraw::Lines, 5, QuickFigure::Line, 12},  // the fifth vertex is ignored
        {QuickDraw::Lines, 1, QuickFigure::Line, 0},
        {QuickDraw::LineStrip, 2, QuickFigure::LineStrip, 6},
        {QuickDraw::LineStrip, 4, QuickFigure::LineStrip, 18},
        {QuickDraw::LineLoop, 3, QuickFigure::LineStrip, 18},
        {QuickDraw::Triangles, 4, QuickFigure::Triangle, 4},  // a partial triangle passes through
        {QuickDraw::TriangleStrip, 4, QuickFigure::Triangle, 6},
        {QuickDraw::TriangleFan, 5, QuickFigure::Triangle, 9},
        {QuickDraw::TriangleFan, 2, QuickFigure::Triangle, 0},
        {QuickDraw::Quads, 7, QuickFigure::Triangle, 6},
        {QuickDraw::Quads, 3, QuickFigure::Triangle, 0},
        {QuickDraw::None, 3, QuickFigure::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " with " << c.inputs);
        const QuickFigure f = build(c.kind, c.inputs);
        EXPECT_EQ(c.type, f.type);
        EXPECT_EQ(c.vertices, f.vertices.size());
        EXPECT_EQ(c.vertices > 0, f.valid());
    }
    // With no input at all the type is None, whereas a single Lines vertex above still reports
    // Line with nothing in it.
    EXPECT_EQ(QuickFigure::None, build(QuickDraw::Lines, 0).type);
}

TEST(QuickDrawTest, TriangleOrdersFollowTheirKind)
{
    // The shared edge runs from 2 to 1 in the first triangle and from 1 to 2 in the second, so
    // both wind the same way. The fan splits its four points along 0-2, the quad along 1-3.
    EXPECT_EQ((std::vector<float>{2, 1, 0, 3, 1, 2}), positions(build(QuickDraw::TriangleStrip, 4)));
    EXPECT_EQ((std::vector<float>{0, 1, 2, 0, 2, 3}), positions(build(QuickDraw::TriangleFan, 4)));
    EXPECT_EQ((std::vector<float>{3, 0, 1, 3, 1, 2}), positions(build(QuickDraw::Quads, 4)));
}

TEST(QuickDrawTest, LineCornersCarryBothEndsAndStripDirections)
{
    QuickDraw draw(QuickDraw::Raster, 1.0f);
    draw.begin(QuickDraw::Lines);
    draw.color4(vec4(1, 0, 0, 1));
    draw.vertex(0, 0, 0);
    draw.color4(vec4(0, 0, 1, 1));
    draw.vertex(10, 0, 0);
    QuickFigure line;
    draw.generate(line);
    ASSERT_EQ(6u, line.vertices.size());
    // Corners 0, 1 and 3 take the colour of the first end and 2, 4 and 5 that of the second. All
    // six carry the same two end points, so the colour shows which end a corner belongs to.
    const float reds[6] = {1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(0.0f, line.vertices[i].position[0]);
        EXPECT_EQ(10.0f, line.vertices[i].otherEnd[0]);
        EXPECT_EQ(reds[i], line.vertices[i].color[0]);
        // Separate lines have no neighbours, so the incoming direction stays zero.
        EXPECT_EQ(0.0f, line.vertices[i].dirIn[0]);
    }

    // A two-point strip sees its own direction on both sides.
    draw.begin(QuickDraw::LineStrip);
    draw.vertex(0, 0, 0);
    draw.vertex(0, 5, 0);
    QuickFigure strip;
    draw.generate(strip);
    ASSERT_EQ(6u, strip.vertices.size());
    // The segment from (0, 0) to (0, 5) gives (0, 1): directions are normalised, not raw
    // differences.
    EXPECT_EQ(1.0f, strip.vertices[0].dirIn[1]);
    EXPECT_EQ(1.0f, strip.vertices[5].dirOut[1]);

    // A loop's last segment leaves along the first, and its first arrives from the last.
    draw.begin(QuickDraw::LineLoop);
    draw.vertex(0, 0, 0);
    draw.vertex(10, 0, 0);
    draw.vertex(10, 10, 0);
    QuickFigure loop;
    draw.generate(loop);
    ASSERT_EQ(18u, loop.vertices.size());
    const QuickFigure::Vertex& first = loop.vertices[0];
    // Six vertices per segment, so index 12 starts the third one, from (10, 10) back to (0, 0).
    // Its direction is (-10, -10) / 14.14, about -0.7071 on each axis, which is what the first
    // segment must see as incoming.
    const QuickFigure::Vertex& last = loop.vertices[12];
    EXPECT_NEAR(-0.7071f, first.dirIn[0], 1e-4);
    EXPECT_NEAR(-0.7071f, first.dirIn[1], 1e-4);
    EXPECT_EQ(1.0f, last.dirOut[0]);
    EXPECT_EQ(0.0f, last.dirOut[1]);
    EXPECT_EQ(10.0f, last.position[0]);
    EXPECT_EQ(0.0f, last.otherEnd[0]);
}

TEST(QuickDrawTest, DefaultsAndColours)
{
    // The negative scale is stored as given, as the uiScale check below expects.
    QuickDraw draw(QuickDraw::Raster, -1.0f);
    EXPECT_EQ(vec4(1, 1, 0, 1), draw.color);
    EXPECT_EQ(2.0f, draw.lineWidth);
    EXPECT_EQ(1, draw.depthMode);
    EXPECT_EQ(-1.0f, draw.uiScale);
    EXPECT_EQ(QuickDraw::None, draw.type);

    // The alpha passed in is ignored: 0.5 becomes 1. The secondary colour is set as well, which
    // for text means no shadow pass.
    draw.color3(vec4(0.2f, 0.4f, 0.6f, 0.5f));
    EXPECT_EQ(vec4(0.2f, 0.4f, 0.6f, 1.0f), draw.color);
    EXPECT_EQ(draw.color, draw.dualColor);

    struct Case {
        int preset;
        float alpha;
        vec4 primary, secondary;
    };
    // Preset 15 ignores the alpha argument, while -1 and 7 pass it into both colours. Preset 1 has
    // to stay last, because the checks after the loop expect its black and white to be still in
    // place.
    const Case cases[] = {
        {15, 0.3f, vec4(1, 1, 1, 1), vec4(0, 0, 0, 1)},
        {-1, 0.3f, vec4(0, 0, 0, 0.3f), vec4(0, 0, 0, 0.3f)},
        {7, 0.5f, vec4(1.0f, 0.2f, 0.5f, 0.5f), vec4(0.5f, 0.2f, 0.3f, 0.5f)},
        {1, 1.0f, vec4(0, 0, 0, 1), vec4(1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        draw.setDualColor(c.preset, c.alpha);
        EXPECT_EQ(c.primary, draw.color);
        EXPECT_EQ(c.secondary, draw.dualColor);
    }
    draw.setDualColor(10, 0.1f);  // leaves both as they were
    EXPECT_EQ(vec4(0, 0, 0, 1), draw.color);
    EXPECT_EQ(vec4(1, 1, 1, 1), draw.dualColor);

    // Both colours travel with each vertex.
    draw.begin(QuickDraw::Points);
    draw.vertex(0, 0, 0);
    QuickFigure f;
    draw.generate(f);
    EXPECT_EQ(0.0f, f.vertices[0].color[0]);
    EXPECT_EQ(1.0f, f.vertices[0].dualColor[0]);
}

TEST(QuickDrawTest, StacksHoldTwentyAndRefuseBeyond)
{
    testing::LogCapture log;
    QuickDraw draw(QuickDraw::Raster, 1.0f);
    // The stack starts with one identity entry, which a pop must refuse to remove; otherwise
    // back() would have nothing to return.
    draw.popMatrix();
    EXPECT_TRUE(log.contains("QuickDraw stack underflow!"));
    EXPECT_EQ(1u, draw.vertexStack.size());
    EXPECT_EQ(matrix(), draw.vertexStack.back());
    // Eighteen pushes on top of the initial entry make nineteen.
    for (int i = 1; i < 19; ++i)
        draw.pushMatrixRaster();
    ASSERT_EQ(19u, draw.rasterStack.size());
    draw.pushMatrixRaster();  // the twentieth is accepted
    EXPECT_EQ(20u, draw.rasterStack.size());
    EXPECT_FALSE(log.contains("overflow"));
    draw.pushMatrixRaster();
    EXPECT_EQ(20u, draw.rasterStack.size());
    EXPECT_TRUE(log.contains("QuickDraw stack overflow!"));

    // The vertex stack transforms points as they are added.
    draw.translate(5, 0, 0);
    draw.pushMatrix();
    draw.scale(2, 2, 2);
    draw.begin(QuickDraw::Points);
    draw.vertex(1, 1, 0);
    draw.popMatrix();
    draw.vertex(1, 1, 0);
    EXPECT_EQ(vec4(7, 2, 0, 1), draw.vertices[0].position);
    EXPECT_EQ(vec4(6, 1, 0, 1), draw.vertices[1].position);
}

TEST(QuickDrawTest, ShapesAndDeferredFigures)
{
    QuickDraw draw(QuickDraw::Raster, 1.0f);
    draw.deferred = true;
    // With radius 10 and three segments, rim points at 60 degrees either side of +x have x = 10 *
    // cos 60 = 5, as checked below.
    draw.drawXYCircle(0, 0, 10, 1, false);  // raised to 3 segments: a triangle outline
    ASSERT_EQ(1u, draw.deferredFigures.size());
    EXPECT_EQ(QuickFigure::LineStrip, draw.deferredFigures[0].type);
    EXPECT_EQ(18u, draw.deferredFigures[0].vertices.size());
    // The first two rim points lie symmetric about +x.
    EXPECT_NEAR(draw.vertices[0].position.y, -draw.vertices[1].position.y, 1e-3);
    EXPECT_NEAR(draw.vertices[0].position.x, 5.0f, 1e-3);

    draw.drawXYCircle(0, 0, 10, 1, true);  // centre plus four rim points
    EXPECT_EQ(5u, draw.vertices.size());
    EXPECT_EQ(0.5f, draw.vertices[0].texCoord[0]);
    // The fourth rim point repeats the first to close the fan.
    EXPECT_NEAR(draw.vertices[1].position.x, draw.vertices[4].position.x, 1e-3);

    draw.drawXYRect(1, 2, 3, 4, true);
    EXPECT_EQ(6u, draw.deferredFigures.back().vertices.size());
    // Drawing the rectangle changes the drawer's current texture coordinate and leaves it at (0,
    // 1).
    EXPECT_EQ(0.0f, draw.texCoord[0]);
    EXPECT_EQ(1.0f, draw.texCoord[1]);

    // Twelve edges of two points each. The box is centred on the origin, so sizes 2, 4 and 6 give
    // corners at 1, 2 and 3 either way, and the first edge runs along y.
    draw.drawWireBox(2, 4, 6);
    EXPECT_EQ(24u, draw.vertices.size());
    EXPECT_EQ(vec4(-1, -2, -3, 1), draw.vertices[0].position);
    EXPECT_EQ(vec4(-1, 2, -3, 1), draw.vertices[1].position);

    // end twice keeps the figure twice.
    draw.begin(QuickDraw::Lines);
    draw.vertex(0, 0, 0);
    draw.vertex(1, 0, 0);
    // Counted after the vertices are in but before end, so the difference is just the two end
    // calls; end leaves the vertices in place for the second.
    const size_t before = draw.deferredFigures.size();
    draw.end();
    draw.end();
    EXPECT_EQ(before + 2, draw.deferredFigures.size());
}

TEST(QuickDrawTest, ColourProcessorNamesAreIdentifiersOnly)
{
    testing::LogCapture log;
    QuickDraw draw(QuickDraw::Raster, 1.0f);
    const struct {
        const char* name;
        const char* stored;
    } cases[] = {{"grey_1", "grey_1"}, {"a b", ""}, {"x\"; #include", ""}, {"", ""}, {nullptr, ""}};
    for (const auto& c : cases) {
        // A known name is stored first, so an empty result shows that a refused name clears the
        // old one instead of leaving it.
        draw.setColorProcessor("keep");
        draw.setColorProcessor(c.name);
        EXPECT_EQ(std::string(c.stored), draw.colorProcessor) << (c.name ? c.name : "null");
    }
    EXPECT_TRUE(log.contains("not an identifier"));
}

}  // namespace
}  // namespace qorv
