// The clone source's marker on the device: the sample-point sprite, tinted, centred on
// the source's projected place and nowhere else.
#include "paint/viewtools/VPToolCloneStampMarker.h"

#include "paint/StrokePoint.h"
#include "paint/transfer/VPToolCloneStamp.h"
#include "render/VPDrawParams.h"
#include "render/View.h"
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

// Seen by a camera 5 units up the z axis looking down it: a source in front of the eye
// shows at the middle, one behind it (which the projection would mirror onto the view)
// nowhere.
TEST_F(CloneMarkerGpuTest, OnlyASourceInFrontOfTheEyeShows)
{
    ASSERT_NE(cloneStampMarkerSprite(), nullptr);
    registerCloneStampMarker();
    struct Case {
        const char* name;
        float z;
        bool shown;
    };
    for (const Case& c : {Case{"in front", 0.0f, true}, Case{"behind", 10.0f, false}}) {
        SCOPED_TRACE(c.name);
        SurfaceContact source;
        source.hitPos = vec4(0.0f, 0.0f, c.z, 1.0f);
        VPDrawParams params;
        params.view.width = params.view.height = kSide;
        params.view.transform.m[14] = 5.0f;
        const std::vector<uint8_t> pixels = test::readbackRender(kSide, kSide, [&] {
            rux::Mat::setMode(rux::Mat::MODEL);
            rux::Mat::loadIdentity();
            params.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
            params.view.pushViewMatrix();
            VPToolCloneStamp::DrawSourceHook(&params, nullptr, source);
            for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
                rux::Mat::setMode(mode);
                rux::Mat::pop();
            }
            rux::Mat::setMode(rux::Mat::MODEL);
        });
        int lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
        EXPECT_EQ(lit > 0, c.shown) << lit << " texels lit";
        if (c.shown)
            EXPECT_GT(test::readbackPixel(pixels, kSide, kSide / 2, kSide / 2)[0], 60) << "the dot at the middle";
    }
    VPToolCloneStamp::DrawSourceHook = nullptr;
}

}  // namespace
}  // namespace qorv
