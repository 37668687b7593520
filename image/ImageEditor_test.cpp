/*
 * Checks the image editing functions on tiny images whose results can be worked out by hand. Tests
 * build an image from literal bytes or a simple pattern, run one operation and compare the level's
 * bytes or decoded pixels with the expected numbers. Many also pass an input that must be refused,
 * such as a block format, a zero size or a bad channel index, and some then confirm that the
 * pixels were not touched. The tests share no state, so their order does not matter.
 */
#include "image/ImageEditor.h"

#include "image/ImagePixels.h"
#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;

TEST(ImageEditor, FlipRowsAndBlocks)
{
    SmartReference<Image> dxt = makeImage(4, 4, ImageFormat::DXT1, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(ImageEditor::flipVertical(dxt));
    // The first four bytes hold the block's two end colours and stay; the last four are one index
    // byte per texel row and reverse.
    EXPECT_EQ(levelBytes(*dxt), (std::vector<uint8_t>{1, 2, 3, 4, 8, 7, 6, 5}));

    SmartReference<Image> bc7 = makeImage(4, 4, ImageFormat::BC7, {9, 9, 9});
    // BC7 is refused, and the first byte shows that the data stayed as it was.
    EXPECT_FALSE(ImageEditor::flipVertical(bc7));
    EXPECT_EQ(levelBytes(*bc7)[0], 9);

    // Three rows of 12 bytes, each filled with its own row number, so bytes 0, 12 and 24 tell
    // which row ended up where.
    std::vector<uint8_t> rows(36);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = (uint8_t)(i / 12);
    SmartReference<Image> bgra = makeImage(3, 3, ImageFormat::BGRA8, rows);
    ASSERT_TRUE(ImageEditor::flipVertical(bgra));
    const std::vector<uint8_t> flipped = levelBytes(*bgra);
    EXPECT_EQ(flipped[0], 2);
    EXPECT_EQ(flipped[12], 1);
    EXPECT_EQ(flipped[24], 0);
    EXPECT_FALSE(ImageEditor::flipVertical(nullptr));
}

TEST(ImageEditor, FlipDXT5AlphaRowsAndBlockRows)
{
    // Two block rows of one DXT5 block each: the blocks trade places and the alpha
    // index rows (12 bits each) reverse.
    std::vector<uint8_t> bytes(32, 0);
    // The two end values take the low 16 bits, then the four index rows start at bits 16, 28, 40
    // and 52.
    const uint64_t alpha = 0x1111 | (0x123ull << 16) | (0x456ull << 28) | (0x789ull << 40) | (0xabcull << 52);
    std::memcpy(bytes.data(), &alpha, 8);
    // Marks the first byte of the second block, which must come out as byte 0.
    bytes[16] = 0x77;
    SmartReference<Image> image = makeImage(4, 8, ImageFormat::DXT5, bytes);
    ASSERT_TRUE(ImageEditor::flipVertical(image));
    const std::vector<uint8_t> out = levelBytes(*image);
    EXPECT_EQ(out[0], 0x77);
    uint64_t moved;
    std::memcpy(&moved, out.data() + 16, 8);
    EXPECT_EQ(moved, 0x1111 | (0xabcull << 16) | (0x789ull << 28) | (0x456ull << 40) | (0x123ull << 52));
}

// Block images whose height is not a multiple of 4 flip by their picture's rows: inside a
// single block row only the rows the picture has reverse (the padding stays below them);
// taller ones get new blocks. Checked through the decoded pixels, against the picture's
// rows reversed.
TEST(ImageEditor, FlipBlockImagesOfPartialHeights)
{
    // One DXT1 block, 2 rows: the rows' index bytes trade places, the padding's stay.
    SmartReference<Image> shortDxt = makeImage(4, 2, ImageFormat::DXT1, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(ImageEditor::flipVertical(shortDxt));
    EXPECT_EQ(levelBytes(*shortDxt), (std::vector<uint8_t>{1, 2, 3, 4, 6, 5, 7, 8}));

    // Heights 2 and 3 fit in one block row; 5, 6 and 7 need two, the second partly filled.
    for (uint32_t h : {2u, 3u, 5u, 6u, 7u}) {
        SmartReference<Image> picture = makeImage(8, h, ImageFormat::BGRA8);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                uint8_t* p = picture->getData() + ((uint64_t)y * 8 + x) * 4;
                p[0] = 0;
                // Green tells the two block columns apart (30 and 90) and red the rows, from 40 up
                // to 220 at row 6, so a misplaced row or block shows as a large difference.
                p[1] = (uint8_t)(30 + 60 * (x / 4));
                p[2] = (uint8_t)(40 + 30 * y);
                p[3] = 255;
            }
        for (uint8_t format : {ImageFormat::BC4, ImageFormat::BC5}) {
            SCOPED_TRACE(std::string(ImageFormat::name(format)) + " height " + std::to_string(h));
            SmartReference<Image> blocks =
                format == ImageFormat::BC4 ? ImageEditor::encodeBC4(picture, false) : ImageEditor::encodeBC5(picture, false);
            ASSERT_TRUE(blocks);
            ASSERT_TRUE(ImageEditor::flipVertical(blocks));
            SmartReference<Image> pixels = ImageEditor::decodeBlocks(blocks);
            ASSERT_TRUE(pixels);
            const uint32_t size = pixels->getPixelSize();
            int worst = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < 8; ++x) {
                    // Row y of the decoded image must match row h - 1 - y of the picture. Red sits
                    // at byte 2 there but comes first in the decoded pixel.
                    const uint8_t* p = picture->getData() + ((uint64_t)(h - 1 - y) * 8 + x) * 4;
                    const uint8_t* q = pixels->getData() + ((uint64_t)y * 8 + x) * size;
                    worst = std::max(worst, std::abs((int)q[0] - (int)p[2]));
                    if (size > 1)
                        worst = std::max(worst, std::abs((int)q[1] - (int)p[1]));
                }
            // Block encoding is lossy, so a small error is allowed; it stays well below the 30
            // levels between neighbouring rows.
            EXPECT_LT(worst, 12);
        }
    }
}

TEST(ImageEditor, Swizzle)
{
    SmartReference<Image> image = makeImage(1, 1, ImageFormat::RGBA_FLOAT32);
    const float v[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(image->getData(), v, 16);
    const uint32_t swap[4] = {2, 1, 0, 3};
    ASSERT_TRUE(ImageEditor::swizzle(image, swap));
    float out[4];
    std::memcpy(out, image->getData(), 16);
    EXPECT_EQ(out[0], 0.3f);
    EXPECT_EQ(out[2], 0.1f);
    EXPECT_EQ(out[3], 0.4f);
    // Index 4 is past the last channel, so the call must fail and leave the earlier swap in place.
    const uint32_t bad[4] = {0, 1, 2, 4};
    EXPECT_FALSE(ImageEditor::swizzle(image, bad));
    std::memcpy(out, image->getData(), 16);
    EXPECT_EQ(out[0], 0.3f);
    SmartReference<Image> gray = makeImage(1, 1, ImageFormat::R8, {7});
    EXPECT_TRUE(ImageEditor::swizzle(gray, swap));
    EXPECT_FALSE(ImageEditor::swizzle(makeImage(4, 4, ImageFormat::DXT1), swap));
    SmartReference<Image> bgra = makeImage(1, 1, ImageFormat::BGRA8, {1, 2, 3, 4});
    const uint8_t narrow[4] = {3, 2, 1, 0};
    EXPECT_TRUE(ImageEditor::swizzle(bgra, narrow));
    // The indices count channels as they are stored: full reversal of B, G, R, A bytes gives 4, 3,
    // 2, 1, while reversal in R, G, B, A order would give 2, 1, 4, 3.
    EXPECT_EQ(levelBytes(*bgra), (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST(ImageEditor, ResizeAveragesBoxesOfBilinearTaps)
{
    SmartReference<Image> image = makeImage(4, 4, ImageFormat::R8);
    for (int i = 0; i < 16; ++i)
        image->getData()[i] = (uint8_t)(i < 8 ? 0 : 200);  // bottom half 0, top half 200
    SmartReference<Image> half = ImageEditor::resize(image, 2, 2, false);
    ASSERT_TRUE(half);
    // Halving makes each result the mean of a 2 x 2 box. No box crosses the edge between 0 and
    // 200, so no mixed value may appear.
    EXPECT_EQ(levelBytes(*half), (std::vector<uint8_t>{0, 0, 200, 200}));
    SmartReference<Image> wide = ImageEditor::resize(image, 8, 8, false, ImageFormat::RGBA_FLOAT32);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->getFormat(), ImageFormat::RGBA_FLOAT32);
    EXPECT_FALSE(ImageEditor::resize(image, 0, 4, false));
    EXPECT_FALSE(ImageEditor::resize(makeImage(4, 4, ImageFormat::BC4), 2, 2, false));
}

TEST(ImageEditor, GenerateMipmaps)
{
    std::vector<uint8_t> pixels(16, 255);
    // Texel (1, 1) falls in the first 2 x 2 box, whose mean is 3 * 255 / 4 = 191.25, stored as
    // 191.
    pixels[5] = 0;
    SmartReference<Image> image = makeImage(4, 4, ImageFormat::R8, pixels);
    ASSERT_TRUE(ImageEditor::generateMipmaps(image, false));
    ASSERT_EQ(image->getMipCount(), 3u);
    EXPECT_EQ(levelBytes(*image, 1)[0], 191);
    EXPECT_EQ(image->getLevel(0, 2).width, 1u);
    EXPECT_EQ(levelBytes(*image), pixels);

    SmartReference<Image> odd = makeImage(5, 5, ImageFormat::RGBA8, std::vector<uint8_t>(100, 80));
    ASSERT_TRUE(ImageEditor::generateMipmaps(odd, true));
    // An odd size rounds down, 5 to 2, and a flat colour must survive the trip through linear
    // light unchanged.
    EXPECT_EQ(odd->getLevel(0, 1).width, 2u);
    EXPECT_EQ(levelBytes(*odd, 1)[0], 80);

    ImageDesc volume(4, 4, ImageFormat::R8);
    // Images with depth are refused, as are block formats.
    volume.depth = 2;
    SmartReference<Image> vol(new Image(volume));
    EXPECT_FALSE(ImageEditor::generateMipmaps(vol, false));
    EXPECT_FALSE(ImageEditor::generateMipmaps(makeImage(8, 8, ImageFormat::BC7), false));
}

TEST(ImageEditor, SRGBMipsAverageInLinearLight)
{
    // Half the texels are opaque white and half transparent black, so colour and alpha both
    // average to one half but are stored differently.
    std::vector<uint8_t> pixels(16);
    for (int i = 0; i < 4; ++i) {
        const uint8_t v = (i % 2) ? 255 : 0;
        pixels[4 * i + 0] = pixels[4 * i + 1] = pixels[4 * i + 2] = v;
        pixels[4 * i + 3] = v;
    }
    SmartReference<Image> image = makeImage(2, 2, ImageFormat::BGRA8, pixels);
    ASSERT_TRUE(ImageEditor::generateMipmaps(image, true));
    const std::vector<uint8_t> top = levelBytes(*image, 1);
    EXPECT_EQ(top[0], 188);  // encode(0.5) x 255 rounded
    EXPECT_EQ(top[3], 127);  // alpha averaged as stored
}

TEST(ImageEditor, ConvertPixelFormat)
{
    SmartReference<Image> rgba = makeImage(2, 1, ImageFormat::RGBA8, {10, 20, 30, 40, 50, 60, 70, 80});
    SmartReference<Image> red = ImageEditor::convertPixelFormat(rgba, ImageFormat::R8);
    ASSERT_TRUE(red);
    // The single channel takes red, the first byte of each pixel.
    EXPECT_EQ(levelBytes(*red), (std::vector<uint8_t>{10, 50}));
    EXPECT_FALSE(ImageEditor::convertPixelFormat(rgba, ImageFormat::BC7));
    EXPECT_FALSE(ImageEditor::convertPixelFormat(makeImage(4, 4, ImageFormat::BC4), ImageFormat::RGBA8));
}

TEST(ImageEditor, DecodeDXT1PartialBlocks)
{
    // 6 x 6: two block columns, two block rows. Endpoints white and black, c0 > c1:
    // index i of texel i % 4 so each column shows a different palette entry.
    std::vector<uint8_t> bytes(32);
    for (int b = 0; b < 4; ++b) {
        uint8_t* block = bytes.data() + 8 * b;
        // The first end colour becomes 0xffff, white, while the second stays zero from the
        // vector's initial fill.
        block[0] = 0xff;
        block[1] = 0xff;
        for (int r = 0; r < 4; ++r)
            block[4 + r] = 0b11100100;  // columns 0..3 take indices 0, 1, 2, 3
    }
    SmartReference<Image> image = makeImage(6, 6, ImageFormat::DXT1, bytes);
    SmartReference<Image> out = ImageEditor::convertPixelFormat(image, ImageFormat::RGBA8);
    ASSERT_TRUE(out);
    const std::vector<uint8_t> px = levelBytes(*out);
    // 6 x 6 x 4 bytes: the padding texels of the partial blocks must not appear in the output.
    ASSERT_EQ(px.size(), 144u);
    // Indices 2 and 3 are two thirds and one third of white, expected as 169 and 84. Columns 4 and
    // 5 begin the next block and so repeat indices 0 and 1.
    const uint8_t expect[6] = {255, 0, 169, 84, 255, 0};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(px[(y * 6 + x) * 4], expect[x]) << x << "," << y;
}

}  // namespace
}  // namespace qorv
