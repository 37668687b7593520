/*
 * Checks the SIF writer and reader against each other and against rows spelled out byte by byte,
 * all in memory. The helpers turn an image into file bytes and back, so a test can cut or patch
 * the bytes in between. Damaged input is judged by its log message as well as by the result,
 * because the reader still returns an image when only the rows are bad.
 */
#include "core/MemoryStream.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;

std::string sifBytes(Image* image)
{
    MemoryWriteStream out(0, 256);
    EXPECT_TRUE(ImageLoader::writeStreamSIF(image, out));
    return std::string((const char*)out.data, (size_t)out.length());
}

SmartReference<Image> readSIF(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return ImageLoader::readStreamSIF(in);
}

// Drops the 4-byte magic and the 48-byte header.
std::string rowOf(Image* image) { return sifBytes(image).substr(52); }

TEST(CodecSIF, RowCoding)
{
    // 16 clear pixels of 4 bytes are 64 zero bytes: count 0x40, low byte first, and no literals.
    EXPECT_EQ(rowOf(makeImage(16, 1, ImageFormat::BGRA8)), std::string("\x40\x00\x00\x00", 4));
    SmartReference<Image> full = makeImage(2, 1, ImageFormat::BGRA8, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(rowOf(full), std::string("\x00\x00\x08\x00\x01\x02\x03\x04\x05\x06\x07\x08", 12));
    // Six zero bytes hold one whole word; the remaining two are stored as literals although they
    // are zero.
    EXPECT_EQ(rowOf(makeImage(6, 1, ImageFormat::R8)), std::string("\x04\x00\x02\x00\x00\x00", 6));
    SmartReference<Image> middle = makeImage(12, 1, ImageFormat::R8, {0, 0, 0, 0, 9, 8, 7, 6, 0, 0, 0, 0});
    EXPECT_EQ(rowOf(middle), std::string("\x04\x00\x04\x00\x09\x08\x07\x06\x04\x00\x00\x00", 12));
    EXPECT_EQ(rowOf(makeImage(3, 1, ImageFormat::R8, {0, 5, 0})), std::string("\x00\x00\x03\x00\x00\x05\x00", 7));
}

TEST(CodecSIF, RoundTripsAndFormatPartners)
{
    for (uint8_t format : {ImageFormat::R8, ImageFormat::RG8, ImageFormat::BGRA8, ImageFormat::RGBA16, ImageFormat::RG16,
                           ImageFormat::RGBA_FLOAT16}) {
        SmartReference<Image> image = makeImage(37, 9, format);
        // Blocks of 13 bytes, one filled and two zero, make runs begin and end off the word
        // boundaries.
        for (uint64_t i = 0; i < image->getDataSize(); ++i)
            image->getData()[i] = (i / 13) % 3 ? 0 : (uint8_t)(i + 1);
        SmartReference<Image> back = readSIF(sifBytes(image));
        ASSERT_TRUE(back) << ImageFormat::name(format);
        // The header holds 8 bytes and 4 channels for both RGBA formats, so the float one comes
        // back as RGBA16 with the same bytes.
        EXPECT_EQ(back->getFormat(), format == ImageFormat::RGBA_FLOAT16 ? ImageFormat::RGBA16 : format);
        EXPECT_EQ(levelBytes(*back), levelBytes(*image));
    }
    // Rows longer than one 16-bit count split into several pairs.
    SmartReference<Image> wide = makeImage(20000, 2, ImageFormat::BGRA8);
    // Fills the first row with nonzero bytes and leaves the second clear. At 80000 bytes a row,
    // each splits into runs of 65532 and 14468, once as literals and once as zeros.
    for (uint64_t i = 0; i < wide->getDataSize() / 2; ++i)
        wide->getData()[i] = (uint8_t)(i | 1);
    SmartReference<Image> back = readSIF(sifBytes(wide));
    ASSERT_TRUE(back);
    EXPECT_EQ(levelBytes(*back), levelBytes(*wide));
}

TEST(CodecSIF, RefusalsAndShortStreams)
{
    testing::LogCapture log;
    // The writer accepts R16, but the reader has no format for 2 bytes and 1 channel.
    EXPECT_FALSE(readSIF(sifBytes(makeImage(2, 2, ImageFormat::R16))));
    EXPECT_TRUE(log.contains("Format with 1 channels and 2 bytes per pixel not handled yet"));
    EXPECT_FALSE(readSIF("SIX "));
    EXPECT_TRUE(log.contains("invalid sif file"));
    MemoryWriteStream out(0, 64);
    EXPECT_FALSE(ImageLoader::writeStreamSIF(makeImage(1, 1, ImageFormat::RGBA8), out));
    EXPECT_TRUE(log.contains("cannot write SIF file, image pixel format is not supported"));

    SmartReference<Image> image = makeImage(8, 4, ImageFormat::BGRA8);
    for (uint64_t i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = (uint8_t)(i + 1);
    const std::string bytes = sifBytes(image);
    // Each row takes 4 + 32 bytes, so losing 40 removes the whole fourth row and the last 4
    // literals of the third.
    SmartReference<Image> cut = readSIF(bytes.substr(0, bytes.size() - 40));
    ASSERT_TRUE(cut);
    EXPECT_TRUE(log.contains("Error reading row in SIF image"));
    EXPECT_EQ(levelBytes(*cut)[0], 1);
    std::string past = bytes;
    // Byte 2 of the first pair is the low byte of its literal count, which was 32.
    past[52 + 2] = 100;  // a literal count beyond the row
    ASSERT_TRUE(readSIF(past));
    EXPECT_TRUE(log.contains("Trying to read past the line (100 of 32)"));
}

}  // namespace
}  // namespace qorv
