// On the device: the symmetry shading lights the meshes along a mirror plane or round a
// radial axis and leaves the rest dark, at the on-screen width its UI scale gives; the
// overlay draws the same on a device started again in the same process.
#include "paint/viewtools/VPToolBrushSymmetry.h"

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportReadbackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {
namespace {

using namespace rux::literals;
using SymmetryShadingGpuTest = rux::test::GpuTest;

// The shading of `settings` over a square filling the target (world x and y from -1 to 1
// at z 0, seen straight on): the alpha across row `y` of 8.
std::vector<uint8_t> symmetryShadedRow(const BrushSymmetrySettings& settings, float scale, uint16_t width, int y)
{
    rux::Buffer quad;
    rux::VertexLayout layout;
    EXPECT_TRUE(createGuideQuad(quad, layout, true));
    const std::vector<uint8_t> pixels = test::readbackRender(width, 8, [&] {
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::loadIdentity();
        rux::Mat::setMode(rux::Mat::VIEW);
        rux::Mat::loadIdentity();
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::loadIdentity();
        ASSERT_TRUE(VPToolBrushSymmetry::beginSymmetryShading(settings, scale));
        const matrix identity;
        rux::Render::setParam44f("uModel"_sp, identity.m);
        rux::Render::setVertexLayout(&layout);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(6, 0);
        rux::Render::setVertexLayout(nullptr);
        VPToolBrushSymmetry::endSymmetryShading();
    });
    std::vector<uint8_t> row(width);
    for (uint16_t x = 0; x < width; ++x)
        row[x] = test::readbackPixel(pixels, width, x, y)[3];
    return row;
}

TEST_F(SymmetryShadingGpuTest, BandAlongTheMirrorPlaneAndRoundTheRadialAxis)
{
    constexpr uint16_t kWidth = 64;
    BrushSymmetrySettings mirror;  // the plane x = 0
    mirror.enabled = true;
    // The band fades out a fiftieth of the UI scale from the plane: 0.2 world units, a
    // tenth of the target's width.
    const std::vector<uint8_t> row = symmetryShadedRow(mirror, 10.0f, kWidth, 7);
    EXPECT_GT(row[kWidth / 2], 150) << "the plane itself is lit";
    EXPECT_LT(row[2], 60) << "far from the plane only the faint glow is left";
    EXPECT_LT(row[kWidth - 3], 60);
    EXPECT_GT(int(row[kWidth / 2 - 1]), int(row[kWidth / 2 - 6])) << "the band fades away from the plane";

    // A radial axis along z lights round the point it passes through, not along x = 0:
    // the top row passes 0.875 units from it.
    BrushSymmetrySettings radial;
    radial.enabled = true;
    radial.type = BrushSymmetrySettings::Radial;
    radial.axisPreset[1] = BrushSymmetrySettings::AxisZ;
    EXPECT_LT(symmetryShadedRow(radial, 10.0f, kWidth, 7)[kWidth / 2], 60);
    EXPECT_GT(symmetryShadedRow(radial, 100.0f, kWidth, 4)[kWidth / 2], 150) << "a wider band reaches the middle row";
}

// Two vertical lines in clip space, one through the middle of the target and one near its
// right edge, drawn as the hint round a cursor in the middle: the alpha across row 8.
std::vector<uint8_t> wireframeHintRow(float fade, uint16_t width, const vec4* colour = nullptr, int channel = 0)
{
    static const float kLines[12] = {0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.9f, -1.0f, 0.0f, 0.9f, 1.0f, 0.0f};
    rux::BufferDesc desc;
    desc.data = kLines;
    desc.size = sizeof(kLines);
    desc.type = rux::BUFFER_VERTEX;
    rux::Buffer lines;
    rux::VertexLayout layout;
    rux::VertexLayoutDesc attributes;
    attributes.add(0, rux::VERTEX_FORMAT_FLOAT3, 0);
    EXPECT_TRUE(lines.create(desc) && layout.create(attributes, &lines));
    const uint16_t height = 16;
    const std::vector<uint8_t> pixels = test::readbackRender(width, height, [&] {
        const bool drawn = VPToolBrushSymmetry::drawWireframeHint(
            float(width) / 2.0f, float(height) / 2.0f, float(width), float(height), fade, [&] {
                const matrix identity;
                rux::Render::setParam44f("uModelViewProjectionMatrix"_sp, identity.m);
                rux::Render::setVertexLayout(&layout);
                rux::Render::setPrimitiveType(rux::PRIMITIVE_LINES);
                rux::Render::draw(4, 0);
            },
            colour);
        rux::Render::setVertexLayout(nullptr);
        EXPECT_TRUE(drawn);
    });
    std::vector<uint8_t> row(width);
    for (uint16_t x = 0; x < width; ++x)
        row[x] = test::readbackPixel(pixels, width, x, height / 2)[channel];
    return row;
}

TEST_F(SymmetryShadingGpuTest, TheWireframeHintFadesAwayFromTheCursor)
{
    constexpr uint16_t kWidth = 64;
    // The middle line passes through the cursor, the other 29 pixels from it.
    uint8_t middle = 0;
    for (uint16_t x = kWidth / 2 - 1; x <= kWidth / 2; ++x)
        middle = std::max(middle, wireframeHintRow(10.0f, kWidth)[x]);
    EXPECT_GT(middle, 40) << "the line at the cursor shows";
    const std::vector<uint8_t> narrow = wireframeHintRow(10.0f, kWidth);
    uint8_t edge = 0;
    for (uint16_t x = kWidth - 8; x < kWidth; ++x)
        edge = std::max(edge, narrow[x]);
    EXPECT_EQ(edge, 0) << "a line beyond the fade is not drawn";
    const std::vector<uint8_t> wide = wireframeHintRow(75.0f, kWidth);
    edge = 0;
    for (uint16_t x = kWidth - 8; x < kWidth; ++x)
        edge = std::max(edge, wide[x]);
    EXPECT_GT(edge, 5) << "a wider fade reaches it";

    // The object highlight: one pass in its own colour, every line however far.
    const vec4 green(0.0f, 1.0f, 0.0f, 1.0f);
    const std::vector<uint8_t> highlight = wireframeHintRow(1e30f, kWidth, &green, 1);
    edge = 0;
    for (uint16_t x = kWidth - 8; x < kWidth; ++x)
        edge = std::max(edge, highlight[x]);
    EXPECT_GT(edge, 200);
    EXPECT_EQ(wireframeHintRow(1e30f, kWidth, &green, 0)[kWidth - 4], 0) << "no red in the green";
}

// A device restart in one process: the overlay's programs and states go with the old
// device, and the first draw on the new one gives what the draw before it gave.
TEST_F(SymmetryShadingGpuTest, AfterARestartTheFirstDrawGivesWhatTheDrawBeforeGave)
{
    constexpr uint16_t kWidth = 64;
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> draw;  // makes its own buffers
    };
    const Case cases[] = {
        {"symmetry shading",
         [] {
             BrushSymmetrySettings mirror;
             mirror.enabled = true;
             return symmetryShadedRow(mirror, 10.0f, kWidth, 7);
         }},
        {"wireframe hint", [] { return wireframeHintRow(75.0f, kWidth); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = c.draw();
        ASSERT_GT(*std::max_element(before.begin(), before.end()), 0) << "the draw before shows something";
        ASSERT_NO_FATAL_FAILURE(rux::test::restartDevice());
        EXPECT_EQ(c.draw(), before);
    }
}

}  // namespace
}  // namespace qorv
