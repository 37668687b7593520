#include "io/viewer/ImageTiler.h"

#include "image/Image.h"
#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

SmartReference<Image> tilerTestSolid(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); i += 4)
        bytes[i] = b, bytes[i + 1] = g, bytes[i + 2] = r, bytes[i + 3] = a;
    return testing::makeImage(width, height, ImageFormat::BGRA8, bytes);
}

TEST(ViewerImageTiler, GridDoublesColumnsThenRows)
{
    struct Case {
        uint32_t count, columns, rows;
    };
    const Case cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 4, 2}, {8, 4, 2}, {9, 4, 4}, {7, 4, 2}};
    for (const Case& c : cases) {
        uint32_t columns = 0, rows = 0;
        ImageTiler::gridFor(c.count, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.count;
        EXPECT_EQ(rows, c.rows) << c.count;
    }
}

TEST(ViewerImageTiler, AtlasCellsGuttersAndScaleBias)
{
    ImageTiler tiler;
    EXPECT_FALSE(tiler.compute(256)) << "no tiles, no atlas";
    tiler.addImage(SmartReference<Image>(), "missing");
    tiler.addImage(tilerTestSolid(64, 64, 10, 20, 30, 255), "");
    EXPECT_TRUE(tiler.tiles.empty());

    tiler.addImage(tilerTestSolid(64, 64, 10, 20, 30, 255), "emissiveTex");
    tiler.addImage(tilerTestSolid(32, 32, 200, 100, 50, 128), "fuzzTex");
    tiler.addImage(tilerTestSolid(16, 16, 0, 0, 0, 0), "aoTex");
    ASSERT_EQ(tiler.tiles.size(), 3u);
    EXPECT_EQ(tiler.tiles[0].scaleBias[0], 1.0f);
    const SmartReference<Image> atlas = tiler.compute(256);
    ASSERT_TRUE(atlas);
    // 2 x 2 cells of 128 x 128, gutter 128 / 64 = 2.
    EXPECT_EQ(atlas->getWidth(), 256u);
    EXPECT_EQ(atlas->getHeight(), 256u);
    const float expected[3][4] = {{124 / 256.0f, 124 / 256.0f, 2 / 256.0f, 2 / 256.0f},
                                  {124 / 256.0f, 124 / 256.0f, 130 / 256.0f, 2 / 256.0f},
                                  {124 / 256.0f, 124 / 256.0f, 2 / 256.0f, 130 / 256.0f}};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(tiler.tiles[k].scaleBias[i], expected[k][i]) << k << " " << i;
    const uint8_t* p = atlas->getData();
    auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* q = p + (size_t(y) * 256 + x) * 4;
        return std::vector<int>{q[0], q[1], q[2], q[3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{10, 20, 30, 255}));       // gutter repeats the tile
    EXPECT_EQ(pixel(60, 60), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(pixel(200, 60), (std::vector<int>{200, 100, 50, 128}));
    EXPECT_EQ(pixel(60, 200), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(200, 200), (std::vector<int>{255, 255, 255, 255})) << "the unused cell stays white";
}

TEST(ViewerImageTiler, WideFirstImageAndTooNarrowAtlas)
{
    ImageTiler tiler;
    tiler.addImage(tilerTestSolid(64, 16, 1, 2, 3, 4), "subdermisTex");
    const SmartReference<Image> atlas = tiler.compute(128);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->getWidth(), 128u);
    EXPECT_EQ(atlas->getHeight(), 32u);
    tiler.addImage(tilerTestSolid(4, 4, 1, 2, 3, 4), "translucencyTex");
    EXPECT_FALSE(tiler.compute(1)) << "no pixels per cell";
}

}  // namespace
}  // namespace qorv
