/*
 * Runs the JPEG reader and writer of ImageLoader over memory streams and over files exchanged with
 * ImageMagick. The memory tests build a synthetic gradient, encode it with jpgBytes and hand the
 * bytes, whole, cut or altered, to readJPG. JPEG is lossy, so pixels are compared within a
 * tolerance or against a threshold, not for equality. Refusals are checked by the logged message
 * as well as by the failed call.
 */
#include "core/MemoryStream.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;
using testing::StreamTestFolder;

// Neighbouring pixels differ by 4 across and 2 up, and the channels by 40. At 32 x 24 the largest
// value is 31 * 4 + 23 * 2 + 2 * 40 = 250, so nothing wraps and the picture is smooth enough for a
// tight tolerance; larger sizes wrap past 255. Alpha is 255 because the reader fills in that
// value.
SmartReference<Image> gradient(uint32_t w, uint32_t h, uint8_t format)
{
    SmartReference<Image> image = makeImage(w, h, format);
    const uint32_t channels = image->getPixelSize();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                image->getData()[(y * w + x) * channels + c] = c == 3 ? 255 : (uint8_t)(x * 4 + y * 2 + c * 40);
    return image;
}

std::string jpgBytes(Image* image, float quality)
{
    MemoryWriteStream out(0, 4096);
    // EXPECT, not ASSERT: an ASSERT returns without a value, which a function returning a string
    // cannot do.
    EXPECT_TRUE(ImageLoader::writeStreamJPG(image, out, quality));
    return std::string((const char*)out.data, (size_t)out.length());
}

SmartReference<Image> readJPG(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return ImageLoader::readStreamJPG(in);
}

TEST(CodecJPG, RoundTripStaysClose)
{
    for (uint8_t format : {ImageFormat::R8, ImageFormat::BGRA8}) {
        SmartReference<Image> image = gradient(32, 24, format);
        SmartReference<Image> back = readJPG(jpgBytes(image, 0.95f));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getFormat(), format);
        const std::vector<uint8_t> a = levelBytes(*image), b = levelBytes(*back);
        ASSERT_EQ(a.size(), b.size());
        // The tolerance of 6 also catches layout errors: a picture turned upside down would be off
        // by 46 in its first row, and swapped red and blue by 80.
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_LE(std::abs(a[i] - b[i]), 6) << i;  // rows stay the same way up
    }
}

TEST(CodecJPG, RefusesOtherFormatsAndBrokenFiles)
{
    testing::LogCapture log;
    MemoryWriteStream out(0, 64);
    EXPECT_FALSE(ImageLoader::writeStreamJPG(makeImage(2, 2, ImageFormat::RGBA16), out, 0.9f));
    EXPECT_TRUE(log.contains("cannot write jpeg file (incompatible pixel format)"));
    // Long enough to reach libjpeg, which finds no start marker and leaves through the error
    // manager; hence the library error message and not the one for an empty stream.
    EXPECT_FALSE(readJPG("definitely not a jpeg"));
    EXPECT_TRUE(log.contains("error reading JPEG file"));
    const std::string good = jpgBytes(gradient(40, 40, ImageFormat::BGRA8), 0.8f);
    for (size_t cut = 0; cut < good.size(); cut += 37)
        readJPG(good.substr(0, cut));  // short files decode partly or fail; never crash
    // Starting at 2 keeps the start marker intact, so the damage reaches the header and scan
    // parsing. Results are not checked, as an altered file may still decode.
    for (size_t at = 2; at < good.size(); at += 11) {
        std::string bad = good;
        bad[at] ^= 0x33;
        readJPG(bad);
    }
}

// A file cut short still decodes (the library fills in what is missing), but the user is
// told the picture is incomplete; a whole file says nothing of the kind.
TEST(CodecJPG, AFileCutShortDecodesWithAWarning)
{
    const std::string good = jpgBytes(gradient(64, 64, ImageFormat::BGRA8), 0.9f);
    const struct {
        size_t length;
        bool warned;
    } cases[] = {{good.size(), false}, {good.size() * 3 / 4, true}, {good.size() / 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        testing::LogCapture log(false);
        // The refusal for a file too short for its blocks logs the same opening words, so a
        // returned image is what shows that this was the warning. For 64 x 64 that check asks for
        // only (64 + 7) / 8 = 8 bytes.
        EXPECT_TRUE(readJPG(good.substr(0, c.length)));
        EXPECT_EQ(log.contains("JPEG file is truncated"), c.warned) << log.text();
    }
}

TEST(CodecJPG, ImageMagickSeesQuality95Progressive)
{
    if (!testing::toolExists("/usr/bin/identify") || !testing::toolExists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    StreamTestFolder folder;
    const std::string path = folder.file("a.JPEG");
    ASSERT_TRUE(ImageLoader::writeFile(gradient(16, 16, ImageFormat::BGRA8), path.c_str()));
    // No quality is passed, so this pins the default of writeFile; the second word reports the
    // progressive scans set up by encodeJPEG.
    EXPECT_EQ(testing::runTool({"/usr/bin/identify", "-format", "%Q %[interlace]", path}), "95 JPEG");

    // A CMYK file from ImageMagick is refused.
    const std::string cmyk = folder.file("cmyk.jpg");
    int status = -1;
    testing::runTool({"/usr/bin/convert", "-size", "8x8", "xc:red", "-colorspace", "CMYK", cmyk}, &status);
    ASSERT_EQ(status, 0);
    testing::LogCapture log;
    EXPECT_FALSE(ImageLoader::readFile(cmyk.c_str()));
    EXPECT_TRUE(log.contains("unhandled color space"));

    // ImageMagick's own file reads upright: top half red, bottom half blue.
    const std::string theirs = folder.file("theirs.jpg");
    testing::runTool({"/usr/bin/convert", "-size", "16x16", "xc:blue", "-fill", "red", "-draw", "rectangle 0,0 15,7",
                      "-quality", "100", theirs},
                     &status);
    ASSERT_EQ(status, 0);
    SmartReference<Image> image = ImageLoader::readFile(theirs.c_str());
    ASSERT_TRUE(image);
    const std::vector<uint8_t> px = levelBytes(*image);
    EXPECT_GT(px[0], 200);                   // bottom-left: blue byte high
    EXPECT_GT(px[(15 * 16) * 4 + 2], 200);   // top-left: red byte high
}

}  // namespace
}  // namespace qorv
