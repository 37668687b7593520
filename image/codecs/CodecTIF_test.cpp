/*
 * Runs the TIFF reader on files that ImageMagick and OpenImageIO create on the spot. Each test
 * skips itself when the tools are absent and makes its file in its own StreamTestFolder. The last
 * test then hands damaged bytes to the stream reader, while the others load by name and compare
 * chosen pixels. An image read from a top-left file holds its bottom row first, so the picture's
 * top row sits at the end of the data.
 */
#include "core/MemoryStream.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::StreamTestFolder;

bool haveTools()
{
    return testing::toolExists("/usr/bin/convert") && testing::toolExists("/usr/bin/tiffinfo");
}

// Runs convert with args followed by the output path, which convert expects last. A failed run is
// recorded with EXPECT because the ASSERT macros do not compile in a function that returns a
// value.
std::string make(StreamTestFolder& folder, const char* name, const std::vector<std::string>& args)
{
    const std::string path = folder.file(name);
    std::vector<std::string> argv = {"/usr/bin/convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    int status = -1;
    testing::runTool(argv, &status);
    EXPECT_EQ(status, 0) << name;
    return path;
}

// Reads one channel of an RGBA16 image, 8 bytes a pixel and 2 a channel: pixel 10, channel 0
// starts at byte 80. Pixels count from the first stored row.
uint16_t word(const Image& image, uint64_t pixel, uint32_t channel)
{
    uint16_t v;
    std::memcpy(&v, image.getData() + pixel * 8 + channel * 2, 2);
    return v;
}

TEST(CodecTIF, SixteenBitPlanarRGBReadsUprightWithOpaqueAlpha)
{
    if (!haveTools())
        GTEST_SKIP() << "ImageMagick or libtiff-tools is not installed";
    StreamTestFolder folder;
    // Top row red, the rest blue.
    const std::string path = make(folder, "planar.tif",
                                  {"-size", "5x3", "xc:blue", "-fill", "red", "-draw", "line 0,0 4,0", "-depth", "16",
                                   "-type", "TrueColor", "-interlace", "Plane", "-compress", "none"});
    // Proves the file really has separate planes; an interleaved one would pass the pixel checks
    // without exercising them.
    EXPECT_NE(testing::runTool({"/usr/bin/tiffinfo", path}).find("separate"), std::string::npos);
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFormat(), ImageFormat::RGBA16);
    EXPECT_EQ(word(*image, 0, 2), 65535);        // bottom-left blue
    EXPECT_EQ(word(*image, 0, 0), 0);
    // The picture is 5 wide and 3 high, so pixel 10 starts the last stored row.
    EXPECT_EQ(word(*image, 2 * 5, 0), 65535);    // top-left red
    // The file has no alpha channel, so the reader must fill in full alpha for all 15 pixels.
    for (uint64_t i = 0; i < 15; ++i)
        ASSERT_EQ(word(*image, i, 3), 65535);
}

TEST(CodecTIF, TileLargerThanTheImage)
{
    if (!haveTools())
        GTEST_SKIP() << "ImageMagick or libtiff-tools is not installed";
    StreamTestFolder folder;
    const std::string path = make(folder, "tiled.tif",
                                  {"-size", "100x100", "gradient:white-black", "-depth", "16", "-define",
                                   "tiff:tile-geometry=256x256", "-compress", "zip"});
    // One 256 by 256 tile holds the whole 100 by 100 picture, so the reader must take only the
    // part of the tile that the image covers.
    EXPECT_NE(testing::runTool({"/usr/bin/tiffinfo", path}).find("Tile Width: 256"), std::string::npos);
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFormat(), ImageFormat::R16);
    uint16_t bottom, top;
    std::memcpy(&bottom, image->getData(), 2);
    // Row 99 starts at byte 99 * 100 * 2 = 19800.
    std::memcpy(&top, image->getData() + 99 * 100 * 2, 2);
    EXPECT_EQ(top, 65535);  // white at the top of the picture
    EXPECT_EQ(bottom, 0);
}

TEST(CodecTIF, OrientationOtherThanTopLeftIsLoggedNotFlipped)
{
    if (!haveTools())
        GTEST_SKIP() << "ImageMagick or libtiff-tools is not installed";
    StreamTestFolder folder;
    // The orient option sets the tag and leaves the pixels alone, so the white point is still the
    // first pixel in the file.
    const std::string path = make(folder, "orient.tif",
                                  {"-size", "2x2", "xc:black", "-fill", "white", "-draw", "point 0,0", "-depth", "16",
                                   "-type", "Grayscale", "-orient", "BottomLeft"});
    testing::LogCapture log(false);
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_TRUE(log.contains("Unexpected Tiff orientation, 4"));
    uint16_t first;
    std::memcpy(&first, image->getData(), 2);
    // A row is 4 bytes, so a flip would have moved the white pixel to byte 4 and left 0 here.
    EXPECT_EQ(first, 65535);  // the file's first row stays first
}

TEST(CodecTIF, EightBitColourAndFloats)
{
    if (!haveTools())
        GTEST_SKIP() << "ImageMagick or libtiff-tools is not installed";
    StreamTestFolder folder;
    const std::string rgb = make(folder, "rgb.tif", {"-size", "3x2", "xc:blue", "-fill", "red", "-draw", "line 0,0 2,0", "-depth", "8"});
    SmartReference<Image> image = ImageLoader::readFile(rgb.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFormat(), ImageFormat::BGRA8);
    // A row is three BGRA pixels, 12 bytes, so 12 + 2 is the red byte of the top-left pixel. Byte
    // 3 is alpha, which the file lacks.
    const std::vector<uint8_t> px = levelBytes(*image);
    EXPECT_EQ(px[0], 255);       // bottom-left: blue byte
    EXPECT_EQ(px[12 + 2], 255);  // top-left: red byte
    EXPECT_EQ(px[3], 255);

    const std::string bilevel = make(folder, "bw.tif", {"-size", "8x2", "xc:white", "-fill", "black", "-draw", "point 0,0", "-type", "Bilevel", "-depth", "1"});
    SmartReference<Image> bw = ImageLoader::readFile(bilevel.c_str());
    ASSERT_TRUE(bw);
    EXPECT_EQ(bw->getFormat(), ImageFormat::R8);
    // One-bit samples widen to whole bytes of 0 or 255, so the second stored row starts at index
    // 8.
    EXPECT_EQ(levelBytes(*bw)[8], 0);  // top-left black
    EXPECT_EQ(levelBytes(*bw)[0], 255);
    const std::string floats = folder.file("f.tif");
    // Only the float part needs oiiotool, so this skip comes after the integer checks have run.
    if (!testing::toolExists("/usr/bin/oiiotool"))
        GTEST_SKIP() << "OpenImageIO tools are not installed";
    int status = -1;
    testing::runTool({"/usr/bin/oiiotool", "--pattern", "constant:color=0.5,0.25,1", "2x1", "3", "-d", "float", "-o", floats}, &status);
    ASSERT_EQ(status, 0);
    SmartReference<Image> f = ImageLoader::readFile(floats.c_str());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getFormat(), ImageFormat::RGBA_FLOAT32);
    float v[4];
    std::memcpy(v, f->getData(), 16);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 0.25f);
    EXPECT_EQ(v[3], 1.0f);

}

TEST(CodecTIF, BrokenFilesFailWithoutCrashing)
{
    if (!haveTools())
        GTEST_SKIP() << "ImageMagick or libtiff-tools is not installed";
    StreamTestFolder folder;
    const std::string path = make(folder, "x.tif", {"-size", "20x20", "gradient:red-blue", "-depth", "16", "-compress", "lzw"});
    const std::string good = StreamTestFolder::get(path);
    // Cuts start with an empty stream. The results are ignored; what counts is that each call
    // returns.
    for (size_t cut = 0; cut < good.size(); cut += 41) {
        MemoryReadStream in(good.data(), (int64_t)cut);
        ImageLoader::readStreamTIF(in);
    }
    // Each pass changes one byte of a fresh copy. Damage to pixel values may still decode, so no
    // result is expected.
    for (size_t at = 0; at < good.size(); at += 17) {
        std::string bad = good;
        bad[at] ^= 0x5c;
        MemoryReadStream in(bad.data(), (int64_t)bad.size());
        ImageLoader::readStreamTIF(in);
    }
    // A little-endian TIFF signature with no directory offset after it must give null. The length
    // is passed because the string contains a zero byte.
    MemoryReadStream in("II*\0", 4);
    EXPECT_FALSE(ImageLoader::readStreamTIF(in));
}

}  // namespace
}  // namespace qorv
