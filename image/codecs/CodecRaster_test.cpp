// BMP, PFM and Radiance HDR.

#include "core/MemoryStream.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;

using RasterReader = SmartReference<Image> (*)(Stream&);

// Takes the reader as a plain function pointer, so one helper serves the static BMP, PFM and HDR
// readers. The string only has to live until the call returns.
SmartReference<Image> readWith(RasterReader reader, const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return reader(in);
}

// Appends the lowest byte first, whatever the byte order of the host.
void rasterLe(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += (char)((v >> (8 * i)) & 0xff);
}

// Builds a BMP with a 14-byte file header and a 40-byte info header, followed by the palette and
// the pixels. The caller supplies the row padding, and nothing checks that the pixels match the
// stated size, which lets tests describe broken files.
std::string bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const std::string& pixels,
                const std::string& palette = "")
{
    std::string s = "BM";
    rasterLe(s, 0, 4);
    rasterLe(s, 0, 4);
    // Offset of the pixels from the start of the file: 54 without a palette, 62 with one of two
    // entries.
    rasterLe(s, 14 + 40 + (uint32_t)palette.size(), 4);
    rasterLe(s, 40, 4);
    rasterLe(s, (uint32_t)width, 4);
    // A negative height keeps its two's complement bits in the cast and so reaches the file as the
    // signed value that marks top-down rows.
    rasterLe(s, (uint32_t)height, 4);
    rasterLe(s, 1, 2);
    rasterLe(s, bits, 2);
    rasterLe(s, compression, 4);
    rasterLe(s, 0, 4 * 3);
    // Number of 4-byte palette entries.
    rasterLe(s, (uint32_t)palette.size() / 4, 4);
    rasterLe(s, 0, 4);
    return s + palette + pixels;
}

TEST(CodecBMP, PixelDepths)
{
    // 16-bit: 0x7FFF has alpha 0, 0xFFFF alpha 255; one row padded to 4 bytes.
    SmartReference<Image> sixteen = readWith(ImageLoader::readStreamBMP, bmp(2, 1, 16, 0, std::string("\xff\x7f\xff\xff", 4)));
    ASSERT_TRUE(sixteen);
    // Both pixels have all 15 colour bits set and differ only in the top bit, which becomes the
    // alpha.
    EXPECT_EQ(levelBytes(*sixteen), (std::vector<uint8_t>{255, 255, 255, 0, 255, 255, 255, 255}));
    // 24-bit rows of 1 pixel padded to 4 bytes; negative height means top-down.
    SmartReference<Image> top = readWith(ImageLoader::readStreamBMP,
                                         bmp(1, -2, 24, 0, std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8)));
    ASSERT_TRUE(top);
    // Images hold their bottom row first, so the second row of a top-down file comes out first.
    // The fourth byte of each file row is padding and must not show up as a pixel.
    EXPECT_EQ(levelBytes(*top), (std::vector<uint8_t>{4, 5, 6, 255, 1, 2, 3, 255}));
    // 8-bit with a two-entry table; index 7 is past the table and reads black.
    SmartReference<Image> mapped = readWith(
        ImageLoader::readStreamBMP, bmp(3, 1, 8, 0, std::string("\x01\x00\x07\x00", 4), std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8)));
    ASSERT_TRUE(mapped);
    // Indexes 1, 0 and 7 in that order; the fourth byte in the file is padding. The unused fourth
    // byte of a palette entry is 0, yet the alpha must come out as 255.
    EXPECT_EQ(levelBytes(*mapped), (std::vector<uint8_t>{0x40, 0x50, 0x60, 255, 0x10, 0x20, 0x30, 255, 0, 0, 0, 255}));
}

TEST(CodecBMP, RefusesBadFiles)
{
    // Each case breaks one thing and names the message it must cause. The height 0x80000000 is the
    // one negative value that has no positive 32-bit counterpart, so it cannot be turned into a
    // row count by negation. The 60000 x 60000 file is short of data too, but must be reported as
    // too large.
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"XX" + std::string(40, '\0'), "this file does not appear to be a valid BMP file"},
        {bmp(1, 1, 4, 0, "abcd"), "unsupported bit depth (4)"},
        {bmp(1, 1, 32, 3, "abcd"), "compression mode '3' in this BMP file is not supported"},
        {bmp(0, 1, 32, 0, "abcd"), "this file does not appear to be a valid BMP file"},
        {bmp(1, (int32_t)0x80000000, 32, 0, "abcd"), "this file does not appear to be a valid BMP file"},
        {bmp(4, 4, 32, 0, "abcd"), "this BMP file is truncated"},
        {bmp(60000, 60000, 32, 0, "abcd"), "image too large or invalid"},
    };
    for (const Case& c : cases) {
        testing::LogCapture log;
        EXPECT_FALSE(readWith(ImageLoader::readStreamBMP, c.bytes)) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
    // Three rows of 9 bytes, each padded to 12, make exactly 36 bytes. With nothing to spare,
    // every shorter prefix must be refused.
    const std::string good = bmp(3, 3, 24, 0, std::string(36, 'x'));
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(readWith(ImageLoader::readStreamBMP, good.substr(0, cut)));
}

TEST(CodecBMP, ReadsImageMagickFilesUpright)
{
    if (!testing::toolExists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    testing::StreamTestFolder folder;
    const std::string path = folder.file("a.bmp");
    int status = -1;
    // Top row red, bottom row blue.
    testing::runTool({"/usr/bin/convert", "-size", "3x2", "xc:blue", "-fill", "red", "-draw", "point 0,0 point 1,0 point 2,0",
                      "-type", "TrueColor", "BMP3:" + path},
                     &status);
    // Without a file from the tool the checks below would say nothing about the reader.
    ASSERT_EQ(status, 0);
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(image);
    // Pixels are stored as blue, green, red, alpha, so index 0 is blue and index 2 red. A row of 3
    // pixels takes 12 bytes, which is where the top row starts.
    const std::vector<uint8_t> px = levelBytes(*image);
    EXPECT_EQ(px[0], 255);  // row 0 (bottom): blue
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[12 + 2], 255);  // row 1 (top): red
}

// Takes the bytes from the value by shifting, highest first, so the result does not depend on the
// host: 1.0 is 3F 80 00 00.
std::string floatsBE(std::initializer_list<float> values)
{
    std::string s;
    for (float v : values) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 3; i >= 0; --i)
            s += (char)((u >> (8 * i)) & 0xff);
    }
    return s;
}

// In a PFM header the sign of the scale gives the byte order, positive being big-endian, and its
// size is a factor for the values. Negative values are scaled without clamping, and the added
// alpha stays 1.
TEST(CodecPFM, BigEndianScaleDoublesValues)
{
    SmartReference<Image> image = readWith(ImageLoader::readStreamPFM, "PF\n1 1\n2.0\n" + floatsBE({1.0f, 0.5f, -3.0f}));
    ASSERT_TRUE(image);
    float px[4];
    std::memcpy(px, image->getData(), 16);
    EXPECT_EQ(px[0], 2.0f);
    EXPECT_EQ(px[1], 1.0f);
    EXPECT_EQ(px[2], -6.0f);
    EXPECT_EQ(px[3], 1.0f);
}

TEST(CodecPFM, WriteThenReadKeepsThePicture)
{
    SmartReference<Image> image = makeImage(2, 3, ImageFormat::RGBA_FLOAT32);
    float* f = reinterpret_cast<float*>(image->getData());
    // Every fourth float is the alpha. PFM has no alpha channel and the reader fills in 1, so any
    // other value here would not survive the round trip.
    for (int i = 0; i < 24; ++i)
        f[i] = (i % 4 == 3) ? 1.0f : (float)i * 0.25f;
    MemoryWriteStream out(0, 256);
    ASSERT_TRUE(ImageLoader::writeStreamPFM(image, out));
    const std::string bytes((const char*)out.data, (size_t)out.length());
    // The negative scale declares little-endian data. The 17 characters are 3 for the type, 4 for
    // the size and 10 for the scale.
    EXPECT_EQ(bytes.substr(0, 17), "PF\n2 3\n-1.000000\n");
    SmartReference<Image> back = readWith(ImageLoader::readStreamPFM, bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(levelBytes(*back), levelBytes(*image));

    SmartReference<Image> gray = makeImage(2, 1, ImageFormat::R_FLOAT32);
    MemoryWriteStream grayOut(0, 256);
    ASSERT_TRUE(ImageLoader::writeStreamPFM(gray, grayOut));
    // A header of 17 bytes and two floats of 4 bytes: a gray image is written with one channel,
    // not widened to three.
    EXPECT_EQ(grayOut.length(), 17 + 8);
    testing::LogCapture log;
    EXPECT_FALSE(ImageLoader::writeStreamPFM(makeImage(1, 1, ImageFormat::BGRA8), grayOut));
    EXPECT_TRUE(log.contains("cannot write PFM file, Image is of incompatible pixel format"));
}

TEST(CodecPFM, RefusesBadHeaders)
{
    // Digits only, so what is wrong with this width is its length and not its characters.
    const std::string longToken(100, '7');
    // In order: a wrong type, a zero width, a negative height, an overlong number, 2 bytes of
    // pixels where 12 are needed, and an end right after the type. All of them share one message.
    for (const std::string& bytes : {std::string("P6\n1 1\n-1\n"), std::string("PF\n0 1\n-1\n"), std::string("PF\n1 -4\n-1\n"),
                                     "PF\n" + longToken + " 1\n-1\n", std::string("PF\n1 1\n-1\n\x01\x02"), std::string("PF")}) {
        testing::LogCapture log;
        EXPECT_FALSE(readWith(ImageLoader::readStreamPFM, bytes)) << bytes;
        EXPECT_TRUE(log.contains("invalid pfm file"));
    }
}

TEST(CodecPFM, ImageMagickAgreesOnOrientation)
{
    if (!testing::toolExists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    testing::StreamTestFolder folder;
    SmartReference<Image> image = makeImage(1, 2, ImageFormat::R_FLOAT32);
    const float v[2] = {0.25f, 0.75f};  // bottom, top
    std::memcpy(image->getData(), v, 8);
    const std::string path = folder.file("a.pfm");
    ASSERT_TRUE(ImageLoader::writeFile(image, path.c_str()));
    EXPECT_EQ(testing::runTool({"/usr/bin/convert", path, "-format", "%[fx:round(p{0,0}.r*100)] %[fx:round(p{0,1}.r*100)]", "info:"}),
              "75 25");
}

// The empty line ends the header fields; the resolution line must follow it directly, and the
// pixels start after its newline.
std::string hdrHeader(const char* resolution) { return std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n") + resolution + "\n"; }

TEST(CodecHDR, FlatRowsTopDown)
{
    // Six pixels of 4 bytes each, stored plainly. Only the first is set: mantissas 128, 64 and 0
    // with exponent 129, which stands for a factor of 2.
    std::string pixels(24, '\0');
    pixels[0] = (char)128;
    pixels[1] = 64;
    pixels[2] = 0;
    pixels[3] = (char)129;
    SmartReference<Image> image = readWith(ImageLoader::readStreamHDR, hdrHeader("-Y 2 +X 3") + pixels);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 3u);
    EXPECT_EQ(image->getHeight(), 2u);
    // The first pixel in the file belongs to the top row, which is row 1 in memory, 3 pixels of 4
    // floats further on. The values are 128 / 255 x 2 = 1.0039 and 64 / 255 x 2 = 0.5020.
    const float* row1 = reinterpret_cast<const float*>(image->getData()) + 12;
    EXPECT_NEAR(row1[0], 1.0039f, 1e-4f);
    EXPECT_NEAR(row1[1], 0.5020f, 1e-4f);
    EXPECT_EQ(row1[2], 0.0f);
    EXPECT_EQ(row1[3], 1.0f);
}

TEST(CodecHDR, RunLengthRows)
{
    // One row of 4 pixels: red a run of 4 x 255, green literal 4 bytes, blue run, exponent run.
    std::string row("\x02\x02\x00\x04", 4);
    // A count above 128 is a run of count - 128 equal bytes, so 0x84 repeats the next byte 4
    // times; a lower count, here 4, is followed by that many literal bytes. The row starts with
    // the marker 2, 2 and the width in two bytes, high byte first.
    row += std::string("\x84\xff", 2) + std::string("\x04\x00\x40\x80\xff", 5) + std::string("\x84\x00", 2) +
           std::string("\x84\x81", 2);
    SmartReference<Image> image = readWith(ImageLoader::readStreamHDR, "#?RGBE\nEXPOSURE=0.5\n\n+Y 1 +X 4\n" + row);
    ASSERT_TRUE(image);
    const float* p = reinterpret_cast<const float*>(image->getData());
    EXPECT_FLOAT_EQ(p[0], 1.0f);  // 255/255 x 2 x 0.5
    // Green of the last pixel, the literal 0xFF. The second pixel has 0x40, hence 64 / 255 in the
    // next check. The factor 2 of the exponent 0x81 and the exposure of 0.5 cancel out.
    EXPECT_FLOAT_EQ(p[4 * 3 + 1], 1.0f);
    EXPECT_FLOAT_EQ(p[4 + 1], 64.0f / 255.0f);

    std::string bad("\x02\x02\x00\x04", 4);
    // 0xC8 is 200, and 200 - 128 = 72.
    bad += std::string("\xc8\xff", 2);  // a run of 72 in a row of 4
    bad += std::string(16, '\0');        // room for the row, so the run is what is refused
    testing::LogCapture log;
    EXPECT_FALSE(readWith(ImageLoader::readStreamHDR, hdrHeader("-Y 1 +X 4") + bad));
    EXPECT_TRUE(log.contains("invalid row size found in hdr file"));
}

TEST(CodecHDR, RefusesBadFiles)
{
    testing::LogCapture log;
    EXPECT_FALSE(readWith(ImageLoader::readStreamHDR, "P6\n"));
    EXPECT_TRUE(log.contains("invalid hdr file"));
    EXPECT_FALSE(readWith(ImageLoader::readStreamHDR, hdrHeader("-Y 0 +X 3")));
    EXPECT_TRUE(log.contains("invalid dimensions found in hdr file (3 x 0)") || log.contains("invalid dimensions"));
    // The 24 bytes are exactly the six plain pixels, and 0x40 cannot be taken for the run-length
    // marker. Every cut, in the header or in the pixels, must therefore fail.
    const std::string good = hdrHeader("-Y 2 +X 3") + std::string(24, '\x40');
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(readWith(ImageLoader::readStreamHDR, good.substr(0, cut)));
}

TEST(CodecHDR, MatchesImageMagick)
{
    if (!testing::toolExists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    testing::StreamTestFolder folder;
    const std::string path = folder.file("a.hdr"), raw = folder.file("a.raw");
    int status = -1;
    // A gradient written by ImageMagick (run-length coded rows), and its own decoding as
    // raw floats, top row first (declared sRGB so they are written as decoded).
    testing::runTool({"/usr/bin/convert", "-size", "40x8", "gradient:red-blue", "-colorspace", "RGB", path}, &status);
    ASSERT_EQ(status, 0);
    testing::runTool({"/usr/bin/convert", path, "-set", "colorspace", "sRGB", "-depth", "32", "-define", "quantum:format=floating-point", "-endian", "LSB",
                      "RGB:" + raw},
                     &status);
    ASSERT_EQ(status, 0);
    SmartReference<Image> ours = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->getWidth(), 40u);
    const std::string theirs = testing::StreamTestFolder::get(raw);
    // Three floats of 4 bytes per pixel. A shorter file would make the comparison below read past
    // its end.
    ASSERT_EQ(theirs.size(), 40u * 8 * 12);
    const float* a = reinterpret_cast<const float*>(ours->getData());
    const float* b = reinterpret_cast<const float*>(theirs.data());
    // Our rows run bottom to top with 4 floats per pixel, the raw file top to bottom with 3, so
    // the row index is mirrored and the strides differ. Alpha is not compared. The tolerance
    // leaves room for small differences in how the two decoders scale the 8-bit mantissas.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                ASSERT_NEAR(a[((7 - y) * 40 + x) * 4 + c], b[(y * 40 + x) * 3 + c], 0.02f) << x << "," << y;
}

}  // namespace
}  // namespace qorv
