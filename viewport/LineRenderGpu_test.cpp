// The line renderer on the device: segments drawn into a target and read back.
#include "viewport/LineRender.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "viewport/QuickDraw.h"
#include "viewport/ViewportReadbackTestSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// LineRender::end leaves its shader bound, and the renderers in these tests are locals that are
// gone by teardown. The bindings are cleared before the base class tears down.
class LineRenderGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        rux::Render::setShader(nullptr);
        rux::Render::setVertexLayout(nullptr);
        rux::test::GpuTest::TearDown();
    }
};

// Used for both the target's pixels and the projection's units, so one unit is one pixel and
// coordinates in the tests can be read as pixel positions.
constexpr uint16_t kLineTargetSize = 64;

// Draws with `scene` under an orthographic projection of 64 x 64 units (origin at the
// lower-left corner) into a 64 x 64 RGBA8 target cleared to black, and reads it back
// (row 0 at the bottom).
std::vector<uint8_t> renderLines(const std::function<void()>& scene)
{
    // An ASSERT that fails inside scene returns from that lambda only, so the projection is still
    // popped and the readback still happens; the caller then goes on to its pixel checks.
    return test::readbackRender(kLineTargetSize, kLineTargetSize, [&scene] {
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::push();
        rux::Mat::loadOrtho(0.0f, float(kLineTargetSize), 0.0f, float(kLineTargetSize), -10.0f, 10.0f, 0.0f);
        // The scene runs in MODEL mode, so a matrix it pushes does not land on the projection
        // stack.
        rux::Mat::setMode(rux::Mat::MODEL);
        scene();
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::pop();
        rux::Mat::setMode(rux::Mat::MODEL);
    });
}

const uint8_t* linePixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    return test::readbackPixel(pixels, kLineTargetSize, x, y);
}

// Makes an opaque vertex at z = 0 whose tangent is +x, which suits horizontal segments; a test
// with another direction must overwrite the tangent. With alpha 255 the premultiplied colour
// equals the plain one.
LineRender::Vertex lineVertex(float x, float y, float halfWidth, uint8_t r, uint8_t g, uint8_t b)
{
    LineRender::Vertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.tangent[0] = 1.0f;
    v.width = halfWidth;
    v.color[0] = r;
    v.color[1] = g;
    v.color[2] = b;
    v.color[3] = 255;
    return v;
}

// The mesh is red in each case, so a green or blue result can only come from the colour passed to
// drawMesh.
TEST_F(LineRenderGpuTest, SegmentsDrawInTheirOwnOrTheDrawsColour)
{
    struct Case {
        const char* what;
        bool withColor;
        float color[4];
        uint8_t expected[3];
    };
    // The half-alpha case expects 128 because blue is premultiplied, 1 * 0.5 * 255 = 127.5, and
    // added to a black target.
    const Case cases[] = {
        {"vertex colours", false, {0, 0, 0, 0}, {255, 0, 0}},
        {"the draw's colour", true, {0, 1, 0, 1}, {0, 255, 0}},
        {"the draw's colour at half alpha", true, {0, 0, 1, 0.5f}, {0, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> pixels = renderLines([&c] {
            LineRender lines;
            LineRender::MeshDesc desc;
            // A half-width of 4 around y = 32 covers y from 28 to 36, that is pixel rows 28 to 35,
            // between columns 8 and 55.
            desc.addSegment(lineVertex(8, 32, 4, 255, 0, 0), lineVertex(56, 32, 4, 255, 0, 0));
            SmartReference<LineRender::Mesh> mesh = lines.createMesh(desc, nullptr, false);
            ASSERT_NE(mesh.get(), nullptr);
            EXPECT_EQ(mesh->vertexCount, 6u);
            lines.begin(false);
            lines.drawMesh(*mesh, 1.0f, c.withColor ? c.color : nullptr);
            lines.end();
        });
        // The middle of the segment, away from its edges; a tolerance of 2 absorbs rounding to 8
        // bits.
        const uint8_t* on = linePixel(pixels, 32, 32);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(on[k], c.expected[k], 2) << "channel " << k;
        // Four units either side of the line, nothing beyond.
        EXPECT_GT(int(linePixel(pixels, 32, 29)[0]) + linePixel(pixels, 32, 29)[1] + linePixel(pixels, 32, 29)[2], 100);
        // Row 40 has its centre at 40.5, well above the upper edge at 36, so the cleared black
        // must remain.
        const uint8_t* off = linePixel(pixels, 32, 40);
        EXPECT_EQ(int(off[0]) + off[1] + off[2], 0);
        EXPECT_EQ(int(linePixel(pixels, 4, 32)[0]), 0) << "before the segment's start";
    }
}

// Checks that an update takes effect between two draws of one mesh in the same frame, and that a
// description of another size is refused without harming the mesh.
TEST_F(LineRenderGpuTest, UpdatesRewriteAMeshOfTheSameSizeOnly)
{
    const std::vector<uint8_t> pixels = renderLines([] {
        LineRender lines;
        LineRender::MeshDesc desc;
        desc.addSegment(lineVertex(8, 16, 2, 255, 255, 255), lineVertex(56, 16, 2, 255, 255, 255));
        SmartReference<LineRender::Mesh> mesh = lines.createMesh(desc, nullptr, false);
        ASSERT_NE(mesh.get(), nullptr);
        // Drawn once where it was, then moved up: the first draw keeps its vertices.
        lines.begin(true);
        lines.drawMesh(*mesh, 1.0f);
        LineRender::MeshDesc moved;
        // Built with allocSegments and setSegment instead of addSegment, so that way of filling a
        // description is drawn as well. One segment gives 6 vertices, the same as the mesh holds.
        moved.allocSegments(1);
        moved.setSegment(lineVertex(8, 48, 2, 255, 255, 255), lineVertex(56, 48, 2, 255, 255, 255), 0);
        EXPECT_TRUE(lines.updateMesh(*mesh, moved));
        lines.drawMesh(*mesh, 1.0f);

        LineRender::MeshDesc twice;
        twice.addSegment(lineVertex(0, 0, 1, 0, 0, 0), lineVertex(1, 0, 1, 0, 0, 0));
        twice.addSegment(lineVertex(0, 0, 1, 0, 0, 0), lineVertex(1, 0, 1, 0, 0, 0));
        // Two segments are 12 vertices against the mesh's 6, so nothing is uploaded and the log
        // must give both counts.
        EXPECT_FALSE(lines.updateMesh(*mesh, twice));
        std::string log;
        Log::getBuffer(log, false);
        EXPECT_NE(log.find("LineRender::updateMesh src/dst mismatch 12 != 6"), std::string::npos);
        // Draws after the refused update, when the mesh should still hold the segment at y = 48.
        lines.drawMesh(*mesh, 1.0f);
        lines.end();
        EXPECT_EQ(lines.createMesh(LineRender::MeshDesc(), nullptr, false).get(), nullptr) << "no empty meshes";
    });
    // Row 16 is lit only by the first draw and row 48 only by the later ones. If the update
    // reached the vertices of the draw already recorded, row 16 would be black. Row 32 lies
    // between the two and belongs to neither.
    EXPECT_GT(linePixel(pixels, 32, 16)[0], 200);
    EXPECT_GT(linePixel(pixels, 32, 48)[0], 200);
    EXPECT_EQ(linePixel(pixels, 32, 32)[0], 0);
}

// Uses plain TEST, not the device fixture, because a MeshDesc is only a list in memory.
TEST(LineRenderDescTest, SegmentsBecomeTwoTrianglesWithSidesAndTextureCoordinates)
{
    LineRender::MeshDesc desc;
    const LineRender::Vertex a = lineVertex(1, 2, 0.5f, 10, 20, 30), b = lineVertex(5, 6, 0.5f, 40, 50, 60);
    desc.addSegment(a, b);
    ASSERT_EQ(desc.vertices.size(), 6u);
    // Expected values per corner in the order a, a', b', a, b', b: x is 1 for a and 5 for b, the
    // width is negative on the primed corners, u follows the end and v the side.
    const float xs[6] = {1, 1, 5, 1, 5, 5};
    const float widths[6] = {0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f};
    const float us[6] = {0, 0, 1, 0, 1, 1}, vs[6] = {1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(desc.vertices[i].position[0], xs[i]);
        EXPECT_EQ(desc.vertices[i].width, widths[i]);
        EXPECT_EQ(desc.vertices[i].uv[0], us[i]);
        EXPECT_EQ(desc.vertices[i].uv[1], vs[i]);
    }
    LineRender::MeshDesc set;
    set.allocSegments(2);
    ASSERT_EQ(set.vertices.size(), 12u);
    set.setSegment(a, b, 1);
    // Segment 7 would need 48 vertices where 12 exist.
    set.setSegment(a, b, 7);  // beyond the allocation: nothing
    // Slot 0 keeps its zeroed vertices, which shows that index 1 wrote to vertices 6 to 11 and not
    // to the front of the list.
    EXPECT_EQ(set.vertices[0].width, 0.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(set.vertices[6 + i].width, desc.vertices[i].width);
}

TEST_F(LineRenderGpuTest, UntexturedOverlaysDrawWhoeverLoadedTheWhiteImageFirst)
{
    // The materials load the white image as a global sRGB texture; the overlays must not
    // take that one for their own.
    rux::TextureDesc materialWhite;
    materialWhite.global = true;
    materialWhite.sRGB = true;
    // Loaded before whiteTexture is asked for below, since the test is about the materials'
    // version being there first.
    SmartReference<Resource> registered = TextureResource::create("data/texture/white.tga", materialWhite, 0, true);
    ASSERT_NE(registered.get(), nullptr);
    // (Once the editor that loaded it is gone, such a texture samples as nothing: the
    // overlays drew nothing at all after an editor had run.)
    SmartReference<TextureResource> white = QuickDraw::whiteTexture();
    ASSERT_NE(white.get(), nullptr);
    // Compares identity, not contents: both may come from the same image and still have to be
    // separate objects, as one is global and sRGB and the other is neither.
    EXPECT_NE(static_cast<Resource*>(white.get()), registered.get());
    EXPECT_FALSE(white->getDesc().global);
    EXPECT_FALSE(white->getDesc().sRGB);
    const std::vector<uint8_t> pixels = renderLines([&registered] {
        LineRender lines;
        LineRender::MeshDesc desc;
        desc.addSegment(lineVertex(8, 16, 3, 255, 0, 0), lineVertex(56, 16, 3, 255, 0, 0));
        SmartReference<LineRender::Mesh> mesh = lines.createMesh(desc, nullptr, false);
        ASSERT_NE(mesh.get(), nullptr);
        // With no texture passed, createMesh falls back to the overlays' white image; this checks
        // that the mesh did not pick up the materials' one.
        EXPECT_NE(static_cast<Resource*>(mesh->texture.get()), registered.get());
        lines.begin(false);
        lines.drawMesh(*mesh, 1.0f, nullptr);
        lines.end();
        // The second user of the white image is drawn in the same target. It is green at y = 48
        // while the segment is red at y = 16, so each check below can fail for one drawer alone.
        QuickDraw draw(QuickDraw::Raster, 1.0f);
        draw.color = vec4(0, 1, 0, 1);
        draw.lineWidth = 4.0f;
        draw.begin(QuickDraw::Lines);
        draw.vertex(8, 48, 0);
        draw.vertex(56, 48, 0);
        draw.end();
    });
    EXPECT_GT(linePixel(pixels, 32, 16)[0], 200) << "the line renderer's segment";
    EXPECT_GT(linePixel(pixels, 32, 48)[1], 200) << "the drawer's line";
    // Removes the texture registered above, so that this test's global version is not left for
    // later ones.
    Resource::remove(registered.get());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Draws through drawLineSegment and measures the lit area, which checks the matrix and the scale
// together: where the run starts and ends, and how thick it is.
TEST_F(LineRenderGpuTest, TheUnitSegmentIsLaidFromItsStartToItsEndAtAnyScale)
{
    LineRender lines;
    LineRender::MeshDesc unit;
    // The half-width is 3 / 256, chosen to go with the scale in the cases below.
    LineRender::Vertex a = lineVertex(0, 0, 0.01171875f, 255, 255, 255), b = lineVertex(1, 1, 0.01171875f, 255, 255, 255);
    a.position[2] = b.position[2] = 0.0f;
    b.position[2] = 1.0f;
    for (LineRender::Vertex* v : {&a, &b}) {
        // The unit vector along (1, 1, 1), as 1 / sqrt(3) is about 0.57735. For a horizontal run
        // the model matrix has zero y and z scales, so only the x part remains and the direction
        // follows the run.
        v->tangent[0] = v->tangent[1] = v->tangent[2] = 0.57735027f;
    }
    unit.addSegment(a, b);
    SmartReference<LineRender::Mesh> mesh = lines.createMesh(unit, nullptr, false);
    ASSERT_TRUE(mesh);
    struct Case {
        const char* what;
        vec3 from, to;
        float scale;
        int row;  // the horizontal run's row; -1: nothing drawn
    };
    // A scale of 256 makes the half-width 3 units.
    const Case cases[] = {
        {"a horizontal run", {10, 20, 0}, {50, 20, 0}, 256.0f, 20},
        {"scale 0 draws nothing", {10, 40, 0}, {50, 40, 0}, 0.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float white[4] = {1, 1, 1, 1};
        const std::vector<uint8_t> pixels = renderLines([&] {
            lines.begin(false);
            lines.drawLineSegment(*mesh, c.from, c.to, c.scale, white);
            lines.end();
        });
        // Collects the lowest and highest lit columns, with -1 meaning none, and in rows the
        // number of lit pixels in column 30, which is the line's thickness there.
        int first = -1, last = -1, rows = 0;
        for (int y = 0; y < kLineTargetSize; ++y)
            for (int x = 0; x < kLineTargetSize; ++x)
                if (linePixel(pixels, x, y)[0] > 128) {
                    // The scan goes row by row, so the first lit pixel met need not be the
                    // leftmost; hence the minimum.
                    first = first < 0 ? x : std::min(first, x);
                    last = std::max(last, x);
                    rows += x == 30;
                }
        // At scale 0 unitSegmentTransform refuses and drawLineSegment returns before it pushes a
        // matrix or draws, so no pixel may be lit.
        if (c.row < 0) {
            EXPECT_EQ(first, -1);
            continue;
        }
        // The run from x = 10 to 50 fills columns 10 to 49, and y from 17 to 23 fills the six rows
        // 17 to 22. One pixel of slack allows for rasterization at the edges.
        EXPECT_NEAR(first, 10, 1);
        EXPECT_NEAR(last, 49, 1);
        EXPECT_NEAR(rows, 6, 1) << "3 units either side of the run";
        EXPECT_GT(linePixel(pixels, 30, c.row)[0], 128);
    }
}

}  // namespace
}  // namespace qorv
