// The viewer canvas's colour-map pictures, channel selection and flipped layout.
#include "image/ui/PreviewInputSurface.h"

#include "gui/GUIDraw.h"  // the canvas's texture references

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

using MapPair = PreviewInputSurface::MapPair;

const float* previewTexel(const Image& image, uint32_t x, uint32_t y = 0)
{
    return reinterpret_cast<const float*>(image.getData()) + (y * PreviewInputSurface::kColorMapWidth + x) * 4;
}

TEST(PreviewInputSurfaceTest, ColorMapPictures)
{
    EXPECT_FALSE(PreviewInputSurface::colorMapImage({}, false));

    // One key at 0.5: its colour with alpha 1 up to texel 126, then its own alpha.
    SmartReference<Image> one = PreviewInputSurface::colorMapImage({MapPair{0.5f, 0.2f, 0.4f, 0.6f, 0.25f}}, false);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->getDesc().width, 256u);
    EXPECT_EQ(one->getDesc().height, 16u);
    for (uint32_t x : {0u, 126u}) {
        EXPECT_FLOAT_EQ(previewTexel(*one, x)[1], 0.4f) << x;
        EXPECT_FLOAT_EQ(previewTexel(*one, x)[3], 1.0f) << x;
    }
    for (uint32_t x : {127u, 255u}) {
        EXPECT_FLOAT_EQ(previewTexel(*one, x)[2], 0.6f) << x;
        EXPECT_FLOAT_EQ(previewTexel(*one, x)[3], 0.25f) << x;
    }

    // A grey ramp given out of order: sorted, interpolated, only texel 255 takes the last
    // key's alpha; every row is the first.
    SmartReference<Image> ramp = PreviewInputSurface::colorMapImage(
        {MapPair{1.0f, 1.0f, 1.0f, 1.0f, 0.0f}, MapPair{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}, false);
    ASSERT_TRUE(ramp);
    EXPECT_FLOAT_EQ(previewTexel(*ramp, 0)[0], 0.0f);
    EXPECT_FLOAT_EQ(previewTexel(*ramp, 51)[0], 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(previewTexel(*ramp, 254)[3], 1.0f);
    EXPECT_FLOAT_EQ(previewTexel(*ramp, 255)[0], 1.0f);
    EXPECT_FLOAT_EQ(previewTexel(*ramp, 255)[3], 0.0f);
    EXPECT_FLOAT_EQ(previewTexel(*ramp, 51, 15)[0], 51.0f / 255.0f);

    // Positions that are not numbers or lie outside 0..1 are held to the ends.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SmartReference<Image> odd = PreviewInputSurface::colorMapImage(
        {MapPair{nan, 1.0f, 0.0f, 0.0f, 1.0f}, MapPair{7.0f, 0.0f, 0.0f, 1.0f, 1.0f}}, false);
    ASSERT_TRUE(odd);
    for (uint32_t x = 0; x < 256; ++x)
        ASSERT_TRUE(std::isfinite(previewTexel(*odd, x)[0]) && std::isfinite(previewTexel(*odd, x)[2])) << x;
    EXPECT_FLOAT_EQ(previewTexel(*odd, 255)[2], 1.0f);

    // Linearised: sRGB 0.5 is about 0.214.
    SmartReference<Image> linear = PreviewInputSurface::colorMapImage({MapPair{0.0f, 0.5f, 0.5f, 0.5f, 1.0f}}, true);
    ASSERT_TRUE(linear);
    EXPECT_NEAR(previewTexel(*linear, 10)[0], 0.214f, 0.002f);
}

TEST(PreviewInputSurfaceTest, ChannelSelection)
{
    const float base[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    const struct {
        uint32_t mask;
        int order[4];
        float multipliers[4];
    } cases[] = {
        {15, {0, 1, 2, 3}, {1, 0, 1, 1}},
        {8, {3, 1, 2, 3}, {1, 0, 0, 0}},
        {6, {1, 2, 2, 3}, {1, 1, 0, 0}},
        {0, {0, 1, 2, 3}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        float multipliers[4];
        int order[4];
        PreviewInputSurface::channelSelection(c.mask, base, multipliers, order);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(order[i], c.order[i]) << i;
            EXPECT_EQ(multipliers[i], c.multipliers[i]) << i;
        }
    }
}

TEST(PreviewInputSurfaceTest, FlipYReversesVAndKeepsTheSize)
{
    SmartReference<PreviewInputSurface> surface(new PreviewInputSurface());
    surface->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
    const GUIRect plain = surface->getCanvasRect();
    surface->setImageFlags(PreviewInputSurface::kFlipY);
    const CanvasInputSurface::UVBounds b = surface->getCanvasUVBounds();
    EXPECT_EQ(b.minV, 1.0f);
    EXPECT_EQ(b.maxV, 0.0f);
    const GUIRect flipped = surface->getCanvasRect();
    EXPECT_FLOAT_EQ(flipped.getWidth(), plain.getWidth());
    EXPECT_FLOAT_EQ(flipped.getHeight(), plain.getHeight());
    EXPECT_GT(flipped.getWidth(), 0.0f);
    // Respect RG: two-channel textures are no longer shown grey.
    EXPECT_TRUE(surface->dualChannelAsGray);
    surface->setImageFlags(PreviewInputSurface::kRespectRG);
    EXPECT_FALSE(surface->dualChannelAsGray);
}

}  // namespace
}  // namespace qorv
