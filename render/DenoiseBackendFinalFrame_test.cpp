// The final-frame targets on the device: formats by request, textures dropped when no
// longer asked for, the output's slots, and sizes a texture cannot hold.

#include "render/DenoiseBackendFinalFrame.h"

#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using DenoiseFinalFrameTest = rux::test::GpuTest;

TEST_F(DenoiseFinalFrameTest, ResizeMakesTheTargetsAskedFor)
{
    DenoiseBackendFinalFrame frame;
    ASSERT_TRUE(frame.resize(48, 32, true, true));
    EXPECT_EQ(rux::PIXEL_FORMAT_RGBA_FLOAT16, frame.color.getDesc().format);
    EXPECT_EQ(rux::PIXEL_FORMAT_R_FLOAT32, frame.depth.getDesc().format);
    EXPECT_EQ(rux::PIXEL_FORMAT_R11G11B10_FLOAT, frame.features0.getDesc().format);
    EXPECT_EQ(rux::PIXEL_FORMAT_RGBA_FLOAT16, frame.features1.getDesc().format);
    EXPECT_EQ(rux::PIXEL_FORMAT_R8, frame.alpha.getDesc().format);
    EXPECT_EQ(48, frame.color.getDesc().width);
    EXPECT_EQ(32, frame.alpha.getDesc().height);
    ASSERT_TRUE(frame.output.valid(false));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(frame.output.getDesc().attachments[slot].empty()) << slot;

    // Without features and alpha those textures go, and the output has two targets.
    ASSERT_TRUE(frame.resize(16, 16, false, false));
    EXPECT_FALSE(frame.features0.valid(false));
    EXPECT_FALSE(frame.features1.valid(false));
    EXPECT_FALSE(frame.alpha.valid(false));
    EXPECT_FALSE(frame.output.getDesc().attachments[0].empty());
    EXPECT_FALSE(frame.output.getDesc().attachments[1].empty());
    EXPECT_TRUE(frame.output.getDesc().attachments[2].empty());
    EXPECT_EQ(16, frame.depth.getDesc().width);

    // Sizes a texture cannot hold fail instead of wrapping to a small frame.
    EXPECT_FALSE(frame.resize(70000, 16, false, false));
    EXPECT_FALSE(frame.resize(0, 16, false, false));
}

}  // namespace
}  // namespace qorv
