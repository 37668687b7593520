// Bit-depth, sRGB and alpha conversions; dilation, cube maps, lines and blits.

#include "image/ColorSpace.h"
#include "image/ImageEditor.h"
#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;

// Copies the pixel data out as 16-bit words in storage order, so expectations can be written as
// component values. The data size must be even, or the copy would run past the vector.
std::vector<uint16_t> words(const Image& image)
{
    std::vector<uint16_t> out(image.getDataSize() / 2);
    std::memcpy(out.data(), image.getData(), image.getDataSize());
    return out;
}

TEST(ImageEditorConvert, WidenTo16Bit)
{
    SmartReference<Image> bgra = makeImage(1, 1, ImageFormat::BGRA8, {10, 20, 30, 40});
    // Passing COUNT leaves the choice of target to the editor, which picks RGBA16 for a BGRA8
    // source.
    SmartReference<Image> wide = ImageEditor::convertPixelFormatTo16bit(bgra, ImageFormat::COUNT, false);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->getFormat(), ImageFormat::RGBA16);
    // Each byte is multiplied by 256 and red moves to the front: 30 * 256 = 7680, 20 * 256 = 5120,
    // 10 * 256 = 2560, 40 * 256 = 10240.
    EXPECT_EQ(words(*wide), (std::vector<uint16_t>{7680, 5120, 2560, 10240}));
    SmartReference<Image> gray = makeImage(1, 1, ImageFormat::R8, {255});
    EXPECT_EQ(words(*ImageEditor::convertPixelFormatTo16bit(gray, ImageFormat::R16, false)), std::vector<uint16_t>{65280});
    // Without decoding, white stops at 255 * 256 = 65280; with decoding the value comes from the
    // 16-bit table and reaches 65535.
    EXPECT_EQ(words(*ImageEditor::convertPixelFormatTo16bit(gray, ImageFormat::R16, true)), std::vector<uint16_t>{65535});
    // The grey value goes into alpha too, so an R8 source does not become fully opaque.
    EXPECT_EQ(words(*ImageEditor::convertPixelFormatTo16bit(gray, ImageFormat::RGBA16, false)),
              (std::vector<uint16_t>{65280, 65280, 65280, 65280}));
    // RGBA8 is refused with a null result, although BGRA8 is accepted.
    EXPECT_FALSE(ImageEditor::convertPixelFormatTo16bit(makeImage(1, 1, ImageFormat::RGBA8), ImageFormat::COUNT, false));
    SmartReference<Image> already = makeImage(1, 1, ImageFormat::R16);
    // A source that already has 16 bits comes back as the same object, not as a copy, so a caller
    // that writes to the result also changes the source.
    EXPECT_EQ(ImageEditor::convertPixelFormatTo16bit(already, ImageFormat::COUNT, false).get(), already.get());
    // A 16-bit four-channel source is stored R, G, B, A: nothing is exchanged.
    SmartReference<Image> rgba16 = makeImage(1, 1, ImageFormat::RGBA16, {1, 0, 2, 0, 3, 0, 4, 0});
    // The byte pairs {1, 0}, {2, 0} and so on are the words 1, 2, 3, 4 on a little-endian machine,
    // and R16 takes the first.
    EXPECT_EQ(words(*ImageEditor::convertPixelFormatTo16bit(rgba16, ImageFormat::R16, false)), std::vector<uint16_t>{1});
}

TEST(ImageEditorConvert, NarrowTo8Bit)
{
    SmartReference<Image> wide = makeImage(1, 1, ImageFormat::RGBA16);
    const uint16_t v[4] = {65535, 32768, 0, 65535};
    std::memcpy(wide->getData(), v, 8);
    SmartReference<Image> narrow = ImageEditor::convertPixelFormat16to8bit(wide, false, false);
    ASSERT_TRUE(narrow);
    // The high bytes are 255, 128, 0, 255 in R, G, B, A order; the BGRA8 result stores blue first,
    // hence 0, 128, 255, 255.
    EXPECT_EQ(levelBytes(*narrow), (std::vector<uint8_t>{0, 128, 255, 255}));

    SmartReference<Image> ramp = makeImage(64, 1, ImageFormat::R16);
    uint16_t* p = reinterpret_cast<uint16_t*>(ramp->getData());
    // Both halves must come through dithering unchanged whatever the noise is. Multiples of 256
    // have a low byte of 0 and leave nothing to round up; 65535 has the largest low byte, but its
    // high byte is already 255 and must not wrap to 0.
    for (int i = 0; i < 64; ++i)
        p[i] = i < 32 ? (uint16_t)(256 * i) : 65535;
    SmartReference<Image> dithered = ImageEditor::convertPixelFormat16to8bit(ramp, true, false);
    ASSERT_TRUE(dithered);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(dithered->getData()[i], i < 32 ? i : 255) << i;
    SmartReference<Image> bytes = makeImage(1, 1, ImageFormat::R8);
    // An 8-bit source is handed back as the same object, whereas a float source gives null.
    EXPECT_EQ(ImageEditor::convertPixelFormat16to8bit(bytes, false, false).get(), bytes.get());
    EXPECT_FALSE(ImageEditor::convertPixelFormat16to8bit(makeImage(1, 1, ImageFormat::RGBA_FLOAT32), false, false));
}

TEST(ImageEditorConvert, WholeImageSRGB)
{
    SmartReference<Image> floats = makeImage(1, 1, ImageFormat::RGBA_FLOAT32);
    const float v[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    std::memcpy(floats->getData(), v, 16);
    EXPECT_TRUE(ImageEditor::linearTosRGB(floats));
    float out[4];
    std::memcpy(out, floats->getData(), 16);
    // For float pixels linearTosRGB reports success and leaves 0.5 as it was, while the decoding
    // call below does change it, so the two are not inverses here.
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_TRUE(ImageEditor::sRGBToLinear(floats));
    std::memcpy(out, floats->getData(), 16);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    // The tolerance ties the result to the project's own curve: the standard sRGB formula gives
    // about 0.21404 for 0.5. Alpha also starts at 0.5 and must stay there.
    EXPECT_NEAR(out[1], 0.21496746f, 1e-6f);
    EXPECT_EQ(out[3], 0.5f);

    SmartReference<Image> wide = makeImage(1, 1, ImageFormat::RGBA16);
    const uint16_t w[4] = {65535, 65535, 0, 1234};
    std::memcpy(wide->getData(), w, 8);
    EXPECT_TRUE(ImageEditor::sRGBToLinear(wide));
    // 65535 splits into entry 1023 and fraction 63, which lands exactly on entry 1024, the last
    // one used. The alpha word 1234 is not decoded.
    EXPECT_EQ(words(*wide), (std::vector<uint16_t>{ColorSpace::sLinearColorPiecewise16[1024],
                                                   ColorSpace::sLinearColorPiecewise16[1024], 0, 1234}));
    SmartReference<Image> bgra = makeImage(1, 1, ImageFormat::BGRA8, {128, 128, 128, 128});
    EXPECT_TRUE(ImageEditor::sRGBToLinear(bgra));
    // The colour bytes go from 128 to 55, while alpha, with the same starting value, shows that it
    // is skipped.
    EXPECT_EQ(levelBytes(*bgra), (std::vector<uint8_t>{55, 55, 55, 128}));
    // A block-compressed format and a null image are both refused with false.
    EXPECT_FALSE(ImageEditor::sRGBToLinear(makeImage(4, 4, ImageFormat::BC7)));
    EXPECT_FALSE(ImageEditor::linearTosRGB(nullptr));
}

TEST(ImageEditorConvert, Alpha)
{
    SmartReference<Image> image = makeImage(1, 1, ImageFormat::RGBA_FLOAT32);
    const float v[4] = {0.25f, 0.5f, 0.0f, 0.5f};
    std::memcpy(image->getData(), v, 16);
    ASSERT_TRUE(ImageEditor::predivideAlpha(image, false));
    float out[4];
    std::memcpy(out, image->getData(), 16);
    // Predividing gives 0.25 / 0.5 = 0.5 and 0.5 / 0.5 = 1.0, and premultiplying below returns to
    // 0.5 * 0.5 = 0.25. These values are exact in binary floating point, so they can be compared
    // for equality.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 1.0f);
    ASSERT_TRUE(ImageEditor::premultiplyAlpha(image, false));
    std::memcpy(out, image->getData(), 16);
    EXPECT_EQ(out[0], 0.25f);
    // With an alpha of 0 there is nothing to divide by; the colour bytes 9 are expected to become
    // 0.
    SmartReference<Image> clear = makeImage(1, 1, ImageFormat::BGRA8, {9, 9, 9, 0});
    ASSERT_TRUE(ImageEditor::predivideAlpha(clear, true));
    EXPECT_EQ(levelBytes(*clear), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_FALSE(ImageEditor::premultiplyAlpha(makeImage(4, 4, ImageFormat::DXT1), false));
}

TEST(ImageEditorDraw, Dilation)
{
    // A row of four pixels in which only the third is opaque.
    SmartReference<Image> image = makeImage(4, 1, ImageFormat::BGRA8, {0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 255, 0, 0, 0, 0});
    ImageEditor::DilationOffset* table = ImageEditor::createDilationTable(image);
    ASSERT_NE(table, nullptr);
    // Pixel 1 points one step right and pixel 3 one step left, both at the opaque pixel 2. Pixel 0
    // is two steps away and has a dx of 0.
    EXPECT_EQ(table[0].dx, 0);
    EXPECT_EQ(table[1].dx, 1);
    EXPECT_EQ(table[3].dx, -1);
    // The table is an array that the caller owns and must release with delete[].
    delete[] table;
    // A distance of 0 succeeds and changes nothing.
    EXPECT_TRUE(ImageEditor::dilate(image, 0, false));
    EXPECT_EQ(image->getData()[4], 0);
    ASSERT_TRUE(ImageEditor::dilate(image, 1, true));
    // One step fills pixels 1 and 3 from pixel 2, including their alpha of 255, and leaves pixel 0
    // empty because it is two steps away.
    EXPECT_EQ(levelBytes(*image), (std::vector<uint8_t>{0, 0, 0, 0, 7, 8, 9, 255, 7, 8, 9, 255, 7, 8, 9, 255}));

    std::vector<uint8_t> bytes(7 * 4, 0);
    bytes[0] = 50;
    bytes[3] = 255;
    // The only opaque pixel is now pixel 0, and byte 12 is the first byte of pixel 3, three steps
    // away. A distance of 2 must not reach it, a distance of 3 must bring the 50 there.
    for (int distance : {2, 3}) {
        SmartReference<Image> row = makeImage(4, 1, ImageFormat::BGRA8, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
        ASSERT_TRUE(ImageEditor::dilate(row, distance, false));
        EXPECT_EQ(row->getData()[12], distance == 3 ? 50 : 0);
    }
    EXPECT_FALSE(ImageEditor::createDilationTable(makeImage(2, 2, ImageFormat::R8)));
}

TEST(ImageEditorDraw, CubeMaps)
{
    struct Case {
        // The expected face side is a quarter of the panorama width, with 10 / 4 rounded down to
        // 2.
        uint32_t width, face;
    } sizes[] = {{4096, 1024}, {8192, 2048}, {10, 2}};
    for (const Case& c : sizes) {
        SmartReference<Image> pano = makeImage(c.width, 2, ImageFormat::R8);
        SmartReference<Image> cube = ImageEditor::convertPanoramaToCubeMap(pano, ImageFormat::COUNT, false);
        ASSERT_TRUE(cube);
        EXPECT_EQ(cube->getWidth(), c.face) << c.width;
        EXPECT_EQ(cube->getFaceCount(), 6u);
    }
    // A panorama whose left half is dark and right half bright: face 4 looks at u = 0.75.
    SmartReference<Image> pano = makeImage(64, 32, ImageFormat::R8);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            pano->getData()[y * 64 + x] = x < 32 ? 0 : 200;
    SmartReference<Image> cube = ImageEditor::convertPanoramaToCubeMap(pano, ImageFormat::COUNT, false);
    ASSERT_TRUE(cube);
    // u = 0.75 is column 48 of 64, inside the bright half that starts at column 32.
    EXPECT_EQ(cube->getLevel(4, 0).data[2 * 4 + 2], 200);

    SmartReference<Image> cross = makeImage(400, 300, ImageFormat::R8);
    for (uint32_t y = 0; y < 300; ++y)
        for (uint32_t x = 0; x < 400; ++x)
            cross->getData()[y * 400 + x] = (uint8_t)((y / 100) * 4 + x / 100);
    SmartReference<Image> faces = ImageEditor::convertCrossToCubeMap(cross, false, ImageFormat::COUNT);
    ASSERT_TRUE(faces);
    EXPECT_EQ(faces->getWidth(), 100u);
    // Face 0 comes from row 1, column 2 (value 6) and face 3 from row 0, column 1 (value 1). The
    // cells are uniform, so this checks their placement and not their orientation.
    EXPECT_EQ(faces->getLevel(0, 0).data[0], 1 * 4 + 2);
    EXPECT_EQ(faces->getLevel(3, 0).data[0], 0 * 4 + 1);
    // A 400 x 400 image does not divide into 4 by 3 square cells and gives null.
    EXPECT_FALSE(ImageEditor::convertCrossToCubeMap(makeImage(400, 400, ImageFormat::R8), false, ImageFormat::COUNT));
}

TEST(ImageEditorDraw, LinesAndBlits)
{
    // Counts pixels whose third byte is not 0, which is red in BGRA8. It therefore works only for
    // four-byte pixels and for lines drawn with some red.
    auto painted = [](Image* image) {
        int n = 0;
        for (uint64_t i = 0; i < image->getDataSize(); i += 4)
            n += image->getData()[i + 2] != 0;
        return n;
    };
    SmartReference<Image> canvas = makeImage(8, 8, ImageFormat::BGRA8);
    ImageEditor::drawLine(canvas, 0, 0, 3, 3, vec4(1, 0, 0, 1), false, false);
    // Both end points are drawn: 0 to 3 along the diagonal makes four pixels.
    EXPECT_EQ(painted(canvas), 4);
    SmartReference<Image> other = makeImage(8, 8, ImageFormat::BGRA8);
    ImageEditor::drawLine(other, 0, 0, 5, 2, vec4(1, 0, 0, 1), true, false);
    // The line covers x from 0 to 5, and one pixel per column makes six.
    EXPECT_EQ(painted(other), 6);
    SmartReference<Image> skip = makeImage(8, 8, ImageFormat::BGRA8);
    ImageEditor::drawLine(skip, 0, 0, 3, 0, vec4(1, 0, 0, 1), false, true);
    // The same kind of line without the last flag would have four pixels; with it, one is left
    // out.
    EXPECT_EQ(painted(skip), 3);
    ImageEditor::drawLine(skip, -5, -5, 20, 20, vec4(1, 0, 0, 1), false, false);  // clipped, no crash

    SmartReference<Image> source = makeImage(4, 4, ImageFormat::R8);
    // The pixel at (x, y) holds y * 4 + x + 1, so each value identifies its position in the
    // source.
    for (int i = 0; i < 16; ++i)
        source->getData()[i] = (uint8_t)(i + 1);
    SmartReference<Image> target = makeImage(8, 8, ImageFormat::R8);
    ASSERT_TRUE(ImageEditor::blit(target, source, -2, -2, 0, 0));
    // With an offset of -2, -2 the target's corner takes source pixel (2, 2), which is 2 * 4 + 2 +
    // 1 = 11. Byte 8 starts the second target row and takes (2, 3), or 15. Column 2 would need
    // source column 4, which does not exist, so it stays 0.
    EXPECT_EQ(target->getData()[0], 11);
    EXPECT_EQ(target->getData()[1], 12);
    EXPECT_EQ(target->getData()[8], 15);
    EXPECT_EQ(target->getData()[2], 0);
    // A source that lies wholly outside the target counts as success, while a difference in format
    // is refused.
    EXPECT_TRUE(ImageEditor::blit(target, source, 100, 100, 0, 0));
    EXPECT_FALSE(ImageEditor::blit(target, makeImage(2, 2, ImageFormat::RG8), 0, 0, 0, 0));
    EXPECT_FALSE(ImageEditor::blit(target, source, 0, 0, 1, 0));
}

}  // namespace
}  // namespace qorv
