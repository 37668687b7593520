// On the device: the symmetry shading lights the meshes along a mirror plane or round a
// radial axis and leaves the rest dark, at the on-screen width its UI scale gives.
#include "paint/viewtools/VPToolBrushSymmetry.h"

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "viewport/VPGuideStates.h"
#include "viewport/ViewportReadbackTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace qorv
