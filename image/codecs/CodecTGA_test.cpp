/*
 * Feeds hand-built TGA files to the reader and passes images through the writer and back, all in
 * memory except for one file. Each input is a header from the shared helper with pixel bytes
 * appended, and colour-map fields are patched in where needed. Row order gets special care: images
 * hold the bottom row first, and the last test confirms that with Pillow as an independent reader.
 */
#include "core/MemoryStream.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;

// Builds the 18-byte header with 16-bit sizes stored low byte first. All other bytes stay zero,
// which means no ID field and no colour map.
std::string tgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor = 0)
{
    std::string s(18, '\0');
    s[2] = (char)type;
    s[12] = (char)(w & 0xff);
    s[13] = (char)(w >> 8);
    s[14] = (char)(h & 0xff);
    s[15] = (char)(h >> 8);
    s[16] = (char)depth;
    s[17] = (char)descriptor;
    return s;
}

SmartReference<Image> readTGA(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return ImageLoader::readStreamTGA(in);
}

TEST(CodecTGA, OriginBitFlips)
{
    const std::string rows = std::string("\x01\x02\x03\x04", 4) + std::string("\x05\x06\x07\x08", 4);
    SmartReference<Image> top = readTGA(tgaHeader(2, 1, 2, 32, 0x20) + rows);
    ASSERT_TRUE(top);
    // With bit 0x20 set, the first row in the file is the top one and ends up last in memory.
    EXPECT_EQ(levelBytes(*top), (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
    SmartReference<Image> bottom = readTGA(tgaHeader(2, 1, 2, 32, 0) + rows);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(levelBytes(*bottom), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CodecTGA, PixelDepthsAndRunLengths)
{
    // The bytes are 0x7FFF, low byte first: all three colours full and the top bit clear, yet
    // alpha is expected to be 255.
    SmartReference<Image> sixteen = readTGA(tgaHeader(2, 1, 1, 16) + std::string("\xff\x7f", 2));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(levelBytes(*sixteen), (std::vector<uint8_t>{255, 255, 255, 255}));
    SmartReference<Image> rgb = readTGA(tgaHeader(2, 2, 1, 24) + std::string("\x01\x02\x03\x04\x05\x06", 6));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(levelBytes(*rgb), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
    // A run of 3 gray pixels then a raw packet of 1; the run that would pass the end stops.
    SmartReference<Image> rle = readTGA(tgaHeader(11, 4, 1, 8) + std::string("\x82\x09\x00\x07\x85\x01", 6));
    // 0x82 repeats 9 three times and 0x00 takes the single pixel 7. That fills the row of four, so
    // the packet 0x85 is never decoded.
    ASSERT_TRUE(rle);
    EXPECT_EQ(rle->getFormat(), ImageFormat::R8);
    EXPECT_EQ(levelBytes(*rle), (std::vector<uint8_t>{9, 9, 9, 7}));
    // Colour-mapped: the first byte of each entry, indices below the first entry give 0.
    std::string mapped = tgaHeader(1, 3, 1, 8);
    mapped[1] = 1;
    mapped[3] = 1;  // first index 1
    mapped[5] = 2;  // two entries
    mapped[7] = 24;
    // The entries start with 0x10 and 0x20, and the pixels are the indices 0, 1 and 2.
    mapped += std::string("\x10\x11\x12\x20\x21\x22", 6) + std::string("\x00\x01\x02", 3);
    SmartReference<Image> m = readTGA(mapped);
    ASSERT_TRUE(m);
    EXPECT_EQ(levelBytes(*m), (std::vector<uint8_t>{0, 0x10, 0x20}));
}

TEST(CodecTGA, RefusesBadHeadersAndShortData)
{
    testing::LogCapture log;
    // One refusal each for an unknown type, a width of 0, an unsupported depth, 5 bytes where 64
    // are needed, and a file shorter than the header.
    EXPECT_FALSE(readTGA(tgaHeader(5, 1, 1, 32)));
    EXPECT_FALSE(readTGA(tgaHeader(2, 0, 1, 32)));
    EXPECT_FALSE(readTGA(tgaHeader(2, 1, 1, 15)));
    EXPECT_FALSE(readTGA(tgaHeader(2, 4, 4, 32) + "short"));
    EXPECT_FALSE(readTGA("tiny"));
    EXPECT_TRUE(log.contains("cannot understand this TGA file"));
    // Read as packets, the bytes 0x83 are runs of 4 pixels in 5 bytes each, so even all 40 bytes
    // fill only 32 of the 64 pixels. The cuts below therefore end inside the header, behind a
    // packet byte and in the middle of a pixel.
    const std::string good = tgaHeader(10, 8, 8, 32) + std::string(40, '\x83');
    for (size_t cut = 0; cut < good.size(); ++cut)
        readTGA(good.substr(0, cut));  // never reads past its data
}

TEST(CodecTGA, WritesAndReadsBack)
{
    SmartReference<Image> image = makeImage(3, 2, ImageFormat::BGRA8);
    for (int i = 0; i < 24; ++i)
        image->getData()[i] = (uint8_t)(i * 10);
    for (bool alpha : {true, false}) {
        MemoryWriteStream out(0, 256);
        ASSERT_TRUE(ImageLoader::writeStreamTGA(image, out, alpha));
        EXPECT_EQ(out.data[16], alpha ? 32 : 24);
        EXPECT_EQ(out.data[17], 0);
        // The header plus six pixels, with nothing after them.
        EXPECT_EQ(out.length(), 18 + 6 * (alpha ? 4 : 3));
        SmartReference<Image> back = readTGA(std::string((const char*)out.data, (size_t)out.length()));
        ASSERT_TRUE(back);
        // A file of 24 bits holds no alpha, so the reader fills in 255 for each fourth byte.
        std::vector<uint8_t> expect = levelBytes(*image);
        if (!alpha)
            for (size_t i = 3; i < expect.size(); i += 4)
                expect[i] = 255;
        EXPECT_EQ(levelBytes(*back), expect);
    }
    testing::LogCapture log;
    MemoryWriteStream out(0, 256);
    // Only the byte order differs from BGRA8, but the writer does not convert and refuses it.
    EXPECT_FALSE(ImageLoader::writeStreamTGA(makeImage(1, 1, ImageFormat::RGBA8), out, true));
    EXPECT_TRUE(log.contains("cannot write TGA file, image is of incompatible pixel format"));
}

TEST(CodecTGA, PillowReadsOurFilesUpright)
{
    // ImageMagick 6 leaves bottom-origin TGA rows unflipped (it only records the
    // orientation), so Pillow is the reference here.
    if (!testing::havePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
    testing::StreamTestFolder folder;
    // In blue, green, red, alpha order: red and green in the first row, then blue and a
    // half-transparent gray in the last.
    SmartReference<Image> image = makeImage(2, 2, ImageFormat::BGRA8, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 9, 9, 9, 128});
    const std::string path = folder.file("a.tga");
    ASSERT_TRUE(ImageLoader::writeFile(image, path.c_str()));
    // The top-left pixel is the image's last row, first pixel: blue.
    EXPECT_EQ(testing::runPython("from PIL import Image\n"
                                 "im = Image.open('" + path + "')\n"
                                 "print(im.mode, im.getpixel((0, 0)), im.getpixel((1, 0)))"),
              "RGBA (0, 0, 255, 255) (9, 9, 9, 128)\n");
}

}  // namespace
}  // namespace qorv
