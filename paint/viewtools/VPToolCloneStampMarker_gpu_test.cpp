// The clone source's marker on the device: the sample-point sprite, tinted, centred on
// the source's projected place and nowhere else.
#include "paint/viewtools/VPToolCloneStampMarker.h"

#include "paint/StrokePoint.h"
#include "paint/transfer/VPToolCloneStamp.h"
#include "render/VPDrawParams.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Mat.h"
#include "viewport/ViewportReadbackTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qorv {
namespace {

using CloneMarkerGpuTest = rux::test::GpuTest;

constexpr uint16_t kSide = 64;

// The marker of a source at `world` drawn under identity matrices (x and y from -1 to 1
// fill the target), read back over black.
std::vector<uint8_t> drawnMarker(const vec4& world)
{
    registerCloneStampMarker();
    SurfaceContact source;
    source.hitPos = world;
    const VPDrawParams params;
    std::vector<uint8_t> pixels = test::readbackRender(kSide, kSide, [&] {
        for (rux::Mat::Mode mode : {rux::Mat::PROJECTION, rux::Mat::VIEW, rux::Mat::MODEL}) {
            rux::Mat::setMode(mode);
            rux::Mat::loadIdentity();
        }
        VPToolCloneStamp::DrawSourceHook(&params, nullptr, source);
    }, 0.0f);
    VPToolCloneStamp::DrawSourceHook = nullptr;
    return pixels;
}

TEST_F(CloneMarkerGpuTest, TheSpriteSitsOnTheSourceTinted)
{
    ASSERT_NE(cloneStampMarkerSprite(), nullptr) << "the sample-point image is generated with the GUI art";
    // x 0.5 lands three quarters across.
    const std::vector<uint8_t> pixels = drawnMarker(vec4(0.5f, 0.0f, 0.0f, 1.0f));
    const uint8_t* dot = test::readbackPixel(pixels, kSide, 48, 32);
    // The pink tint at half strength over black: red above green and blue, both lit.
    EXPECT_GT(dot[0], 60);
    EXPECT_GT(dot[0], dot[1]);
    EXPECT_GT(dot[1], 30);
    EXPECT_NEAR(dot[1], dot[2], 2);
    EXPECT_LT(dot[0], 200) << "half the colour, not all of it";
    // Between the dot and the ring the sprite is clear; the mirror place is untouched.
    for (const int x : {42, 16}) {
        const uint8_t* p = test::readbackPixel(pixels, kSide, x, 32);
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "at x " << x;
    }
    // The ring, 10 to 13 pixels out either side.
    for (const int x : {48 - 12, 48 + 11})
        EXPECT_GT(test::readbackPixel(pixels, kSide, x, 32)[0], 60) << "at x " << x;
}

}  // namespace
}  // namespace qorv
