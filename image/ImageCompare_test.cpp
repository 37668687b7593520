/*
 * Checks the image comparison functions, the difference image and the upscaler options on images
 * small enough to work out by hand. Inputs are built byte by byte, so the expected numbers follow
 * from the pixel values. Failing calls are recognised by infinity or a null image and, for the
 * metrics, by the logged text.
 */
#include "image/ImageCompare.h"

#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

using testing::makeImage;

TEST(ImageCompare, Metrics)
{
    SmartReference<Image> a = makeImage(2, 2, ImageFormat::RGBA8, std::vector<uint8_t>(16, 255));
    SmartReference<Image> b(a->duplicate());
    EXPECT_EQ(computeMae(a, a), 0.0f);
    EXPECT_EQ(computeMse(a, b), 0.0f);
    // Byte 4 is the first component of the second pixel. One component of 16 now differs by the
    // full range, so the mean is 1 / 16 = 0.0625; squaring a difference of 1 changes nothing,
    // hence the same figure for MSE.
    b->getData()[4] = 0;
    EXPECT_FLOAT_EQ(computeMae(a, b), 0.0625f);
    EXPECT_FLOAT_EQ(computeComparisonMetric(a, b, COMPARISON_MSE), 0.0625f);

    SmartReference<Image> g1 = makeImage(2, 2, ImageFormat::R8, {0, 0, 0, 0});
    SmartReference<Image> g2 = makeImage(2, 2, ImageFormat::R8, {51, 0, 0, 0});
    // 51 / 255 is 0.2, and 0.2 * 3 / 4 pixels gives 0.15, three times the plain mean of 0.05.
    EXPECT_NEAR(computeMae(g1, g2), 0.15f, 1e-6f);

    SmartReference<Image> bgra = makeImage(2, 2, ImageFormat::BGRA8, std::vector<uint8_t>(16, 255));
    EXPECT_EQ(computeMae(a, bgra), 0.0f);

    testing::LogCapture log;
    EXPECT_TRUE(std::isinf(computeMae(a, makeImage(2, 3, ImageFormat::RGBA8))));
    EXPECT_TRUE(log.contains("Images for comparison have different height"));
    EXPECT_TRUE(std::isinf(computeMae(g1, a)));
    EXPECT_TRUE(log.contains("Images have different channel counts"));
    EXPECT_TRUE(std::isinf(computeMae(makeImage(4, 4, ImageFormat::BC7), makeImage(4, 4, ImageFormat::BC7))));
    EXPECT_TRUE(log.contains("LHS image is not in a format viable for comparison"));
    // An unknown metric gives 0, unlike the infinity of the failures above.
    EXPECT_EQ(computeComparisonMetric(a, b, 7), 0.0f);
    EXPECT_TRUE(log.contains("Invalid comparison metric"));
}

TEST(ImageCompare, DifferenceImage)
{
    SmartReference<Image> a = makeImage(1, 2, ImageFormat::RGBA8, {0, 0, 0, 255, 255, 255, 255, 255});
    SmartReference<Image> same = generateDifferenceImage(a, a, 0.0f);
    ASSERT_TRUE(same);
    // Equal pixels come out faded: black becomes 204 (0.8 of 255), white stays 255.
    EXPECT_EQ(testing::levelBytes(*same), (std::vector<uint8_t>{204, 204, 204, 255, 255, 255, 255, 255}));
    SmartReference<Image> b(a->duplicate());
    b->getData()[0] = 255;
    SmartReference<Image> diff = generateDifferenceImage(a, b, 0.01f);
    ASSERT_TRUE(diff);
    EXPECT_EQ(testing::levelBytes(*diff)[1], 0);  // marked: green 0
    EXPECT_EQ(testing::levelBytes(*diff)[0], 193);
    EXPECT_FALSE(generateDifferenceImage(a, makeImage(1, 1, ImageFormat::RGBA8), 0.0f));
}

TEST(ImageCompare, Upscaler)
{
    ImageUpscaleOptions options;
    options.mode = 2;
    options.algorithm = IMAGE_UPSCALE_DLSS;
    EXPECT_FALSE(options.isEnabled(600.0f));
    EXPECT_TRUE(options.isEnabled(500.0f));
    options.algorithm = IMAGE_UPSCALE_NONE;
    EXPECT_FALSE(options.isEnabled(0.0f));
    EXPECT_STREQ(ImageUpscaler::getImageUpscaleAlgorithmName(1), "DLSS");
    EXPECT_STREQ(ImageUpscaler::getImageUpscaleAlgorithmName(9), "UNKNOWN");
    EXPECT_FALSE(ImageUpscaler::create(1));
    EXPECT_EQ(ImageUpscaler::choose(options), IMAGE_UPSCALE_NONE);
}

}  // namespace
}  // namespace qorv
