// On the device: the falloff display's curve lands where the culling says, the right
// way up.
#include "paint/FalloffWidget.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qorv {
namespace {

using FalloffDisplayGpuTest = rux::test::GpuTest;

// Draws one display over the whole of a small target and reads the pixels back, so the curve is
// judged by alpha alone.
TEST_F(FalloffDisplayGpuTest, CurveFillsTheFacingSideOnly)
{
    constexpr uint32_t kW = 64, kH = 32;
    GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, kW, kH}));
    GUIDraw::init(1.0f);
    rux::TextureDesc desc;
    desc.width = kW;
    desc.height = kH;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    desc.sRGB = false;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    rux::Texture colour;
    ASSERT_TRUE(colour.create(desc));
    rux::OutputDesc outputDesc;
    outputDesc.attachments[0].texture = &colour;
    rux::Output output;
    ASSERT_TRUE(output.create(outputDesc));
    rux::Render::setOutput(&output);
    // The view matches both the target and the control's bounds at pixel ratio 1, so the rectangle
    // handed to the shader is 0, 0, 1, 1.
    rux::Render::setViewRect(rux::Rect{0, 0, kW, kH});
    rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);

    SmartReference<FalloffDisplay> display(new FalloffDisplay());
    display->setBounds(GUIRect::fromXYWH(0, 0, float(kW), float(kH)));
    display->falloffAmount = 0.7f;
    display->cullAngle = 90.0f;
    display->drawSelf();
    std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
    // The copy reads the current output, so it has to come before the output is reset.
    ASSERT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, kW, kH}, 0));
    rux::Render::setOutput(nullptr);
    // The shader sits in a static that would outlive this test, so it is dropped while the device
    // is still there.
    FalloffDisplay::releaseShader();
    GUIDraw::destroy();

    // Four bytes a pixel with alpha last: column 61 of row 0 is read from byte 61 * 4 + 3 = 247.
    const auto alphaAt = [&](uint32_t x, uint32_t row) { return pixels[(size_t(row) * kW + x) * 4 + 3]; };
    // Counts painted rows in one column near each side, 2 and 61, which keeps clear of the
    // outermost pixels.
    int facing = 0, beyond = 0;
    for (uint32_t row = 0; row < kH; ++row) {
        facing += alphaAt(2, row) > 0;
        beyond += alphaAt(kW - 3, row) > 0;
    }
    EXPECT_EQ(facing, int(kH)) << "surfaces facing the view get full paint";
    EXPECT_LE(beyond, 2) << "past the culling angle only the curve's base line shows";
    // Read-back row 0 is the bottom: the base line lies along the bottom edge.
    EXPECT_GT(alphaAt(kW - 3, 0), 0);
    // Together with the check on row 0, this fails if the curve is drawn upside down.
    EXPECT_EQ(alphaAt(kW - 3, kH - 1), 0);
}

}  // namespace
}  // namespace qorv
