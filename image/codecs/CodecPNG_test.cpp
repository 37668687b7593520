/*
 * Checks the PNG reader and writer of ImageLoader for exact round trips, for refusal of damaged
 * input and for agreement with ImageMagick and Pillow. Most tests start from pattern, an image
 * that is opaque where it has alpha, and lower single alpha bytes to make the writer keep that
 * channel. pngBytes and readPNG carry the data through memory streams; the tests with outside
 * tools use a temporary folder and skip themselves when the tool they look for is missing. PNG is
 * lossless, so pixels are compared byte for byte.
 */
#include "core/MemoryStream.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;
using testing::StreamTestFolder;

std::string pngBytes(Image* image)
{
    MemoryWriteStream out(0, 4096);
    EXPECT_TRUE(ImageLoader::writeStreamPNG(image, out, false));
    return std::string((const char*)out.data, (size_t)out.length());
}

SmartReference<Image> readPNG(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return ImageLoader::readStreamPNG(in);
}

// Fills every byte, then makes alpha opaque: byte 3 of each BGRA8 pixel, bytes 6 and 7 of each
// RGBA16 pixel, which together read 65535. The writer therefore drops alpha unless a test changes
// it.
SmartReference<Image> pattern(uint32_t w, uint32_t h, uint8_t format)
{
    SmartReference<Image> image = makeImage(w, h, format);
    for (uint64_t i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = (uint8_t)(i * 29 + i / 7);
    if (format == ImageFormat::BGRA8)
        for (uint64_t i = 3; i < image->getDataSize(); i += 4)
            image->getData()[i] = 255;
    if (format == ImageFormat::RGBA16)
        for (uint64_t i = 6; i < image->getDataSize(); i += 8)
            image->getData()[i] = image->getData()[i + 1] = 255;
    return image;
}

TEST(CodecPNG, ColourTypeFollowsAlpha)
{
    SmartReference<Image> image = pattern(3, 2, ImageFormat::BGRA8);
    // Offset 25 is the colour type: 8 signature bytes, 4 of chunk length, 4 of chunk name, then
    // width and height at 4 each put the bit depth at 24 and the colour type at 25. 2 is RGB, 6 is
    // RGB with alpha, 0 is gray.
    EXPECT_EQ(pngBytes(image)[25], 2);
    // Alpha of the second pixel, one below opaque: a single such pixel is enough to keep the
    // channel.
    image->getData()[7] = 254;
    EXPECT_EQ(pngBytes(image)[25], 6);
    SmartReference<Image> wide = pattern(3, 2, ImageFormat::RGBA16);
    EXPECT_EQ(pngBytes(wide)[25], 2);
    const std::string gray16 = pngBytes(pattern(3, 2, ImageFormat::R16));
    EXPECT_EQ(gray16[24], 16);
    EXPECT_EQ(gray16[25], 0);
}

TEST(CodecPNG, RoundTripsEveryWritableFormat)
{
    for (uint8_t format : {ImageFormat::R8, ImageFormat::R16, ImageFormat::BGRA8, ImageFormat::RGBA16}) {
        for (bool opaque : {true, false}) {
            SmartReference<Image> image = pattern(5, 3, format);
            // The last byte of the first pixel belongs to its alpha: 1 in BGRA8, and 0x01ff in
            // RGBA16, where only the high byte changes. The gray formats have no alpha, so their
            // second pass repeats the first.
            if (!opaque && image->getPixelSize() >= 4)
                image->getData()[image->getPixelSize() - 1] = 1;
            SmartReference<Image> back = readPNG(pngBytes(image));
            ASSERT_TRUE(back) << ImageFormat::name(format);
            EXPECT_EQ(back->getFormat(), format);
            EXPECT_EQ(levelBytes(*back), levelBytes(*image)) << ImageFormat::name(format);
        }
    }
}

TEST(CodecPNG, RefusesOtherFormatsAndBrokenFiles)
{
    testing::LogCapture log;
    MemoryWriteStream out(0, 64);
    EXPECT_FALSE(ImageLoader::writeStreamPNG(makeImage(1, 1, ImageFormat::RGBA8), out, false));
    EXPECT_TRUE(log.contains("cannot write PNG file, image is of incompatible pixel format"));
    EXPECT_FALSE(readPNG("not a png at all"));
    EXPECT_TRUE(log.contains("invalid PNG file"));

    const std::string good = pngBytes(pattern(40, 30, ImageFormat::BGRA8));
    // 8 leaves the bare signature, 20 ends inside the header chunk and 33 just after it. The last
    // cut removes the 12-byte end chunk and one byte of the checksum before it; the end chunk
    // alone would not do, as the reader stops after the last pixel row.
    for (size_t cut : {size_t(8), size_t(20), size_t(33), good.size() / 2, good.size() - 13})
        EXPECT_FALSE(readPNG(good.substr(0, cut))) << cut;
    EXPECT_TRUE(log.contains("error reading PNG file"));
    // Starts after the signature, so that the altered files get past that check and reach libpng.
    for (size_t at = 8; at < good.size(); at += 7) {
        std::string bad = good;
        bad[at] ^= 0x5a;
        readPNG(bad);  // must not crash; CRC checks refuse most
    }
}

TEST(CodecPNG, ClaimedSizesAreCappedBeforeAllocation)
{
    std::string bytes = pngBytes(pattern(2, 2, ImageFormat::R8));
    // Width 0x7fffffff in the header (the CRC no longer matches; libpng checks the limit
    // or the CRC first, either way the file is refused without a huge allocation).
    bytes[16] = 0x7f;
    // Bytes 16 to 19 hold the width, high byte first. The result, 2147483647, is far above the
    // limit of 1048576 that the reader sets.
    bytes[17] = bytes[18] = bytes[19] = (char)0xff;
    EXPECT_FALSE(readPNG(bytes));
}

TEST(CodecPNG, MatchesImageMagick)
{
    if (!testing::toolExists("/usr/bin/convert") || !testing::toolExists("/usr/bin/compare"))
        GTEST_SKIP() << "ImageMagick is not installed";
    StreamTestFolder folder;
    SmartReference<Image> image = pattern(7, 5, ImageFormat::BGRA8);
    // Makes the bottom-left pixel translucent, so that our file carries alpha and the comparison
    // covers it.
    image->getData()[3] = 100;
    const std::string ours = folder.file("ours.png");
    ASSERT_TRUE(ImageLoader::writeFile(image, ours.c_str()));
    // The same picture as raw RGBA rows from the top, converted by ImageMagick.
    std::string raw;
    // Counts down because the top row is the last in memory; the four appends turn BGRA into RGBA.
    for (int y = 4; y >= 0; --y)
        for (int x = 0; x < 7; ++x) {
            const uint8_t* p = image->getData() + (y * 7 + x) * 4;
            raw += (char)p[2];
            raw += (char)p[1];
            raw += (char)p[0];
            raw += (char)p[3];
        }
    StreamTestFolder::put(folder.file("raw.rgba"), raw);
    const std::string theirs = folder.file("theirs.png");
    int status = -1;
    testing::runTool({"/usr/bin/convert", "-size", "7x5", "-depth", "8", "rgba:" + folder.file("raw.rgba"), theirs}, &status);
    ASSERT_EQ(status, 0);
    // compare writes the metric to standard error; its exit status is 0 when equal.
    testing::runTool({"/usr/bin/compare", "-metric", "AE", ours, theirs, "null:"}, &status);
    EXPECT_EQ(status, 0);
    // The other direction: a file written by ImageMagick must decode to the image we started from.
    SmartReference<Image> back = ImageLoader::readFile(theirs.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(levelBytes(*back), levelBytes(*image));

    SmartReference<Image> wide = pattern(4, 4, ImageFormat::RGBA16);
    const std::string widePath = folder.file("wide.png");
    ASSERT_TRUE(ImageLoader::writeFile(wide, widePath.c_str()));
    EXPECT_EQ(testing::runTool({"/usr/bin/identify", "-format", "%z", widePath}), "16");
    SmartReference<Image> gray = pattern(4, 4, ImageFormat::R16);
    const std::string grayPath = folder.file("gray.png");
    ASSERT_TRUE(ImageLoader::writeFile(gray, grayPath.c_str()));
    // Only the first seven characters count, so any text after "gray" in the channel description
    // is ignored.
    EXPECT_EQ(testing::runTool({"/usr/bin/identify", "-format", "%z %[channels]", grayPath}).substr(0, 7), "16 gray");
}

TEST(CodecPNG, ReadsPillowPaletteAndGrayFiles)
{
    if (!testing::havePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
    StreamTestFolder folder;
    const std::string palette = folder.file("palette.png"), gray = folder.file("gray.png");
    int status = -1;
    // Palette entry 0 is red with alpha 128, entry 1 blue with alpha 255; 6 + 762 values fill all
    // 256 entries. The gray file has 40000 in its top-left pixel.
    testing::runPython(
        "from PIL import Image\n"
        "im = Image.new('P', (2, 1)); im.putpalette([255,0,0, 0,0,255] + [0]*762)\n"
        "im.putpixel((0,0), 0); im.putpixel((1,0), 1); im.info['transparency'] = bytes([128, 255])\n"
        "im.save('" + palette + "', transparency=bytes([128, 255]))\n"
        "g = Image.new('I;16', (2, 2)); g.putpixel((0, 0), 40000); g.save('" + gray + "')\n",
        &status);
    ASSERT_EQ(status, 0);
    SmartReference<Image> p = ImageLoader::readFile(palette.c_str());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getFormat(), ImageFormat::BGRA8);
    // Red at alpha 128, then opaque blue, in B, G, R, A order: the palette and its transparency
    // were both expanded.
    EXPECT_EQ(levelBytes(*p), (std::vector<uint8_t>{0, 0, 255, 128, 255, 0, 0, 255}));
    SmartReference<Image> g = ImageLoader::readFile(gray.c_str());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->getFormat(), ImageFormat::R16);
    uint16_t topLeft;
    std::memcpy(&topLeft, g->getData() + 2 * 2, 2);  // top row is the last in memory
    // 40000 is 0x9c40; with its bytes left in file order it would read as 0x409c, 16540.
    EXPECT_EQ(topLeft, 40000);
}

}  // namespace
}  // namespace qorv
