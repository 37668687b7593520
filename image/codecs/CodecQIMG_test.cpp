/*
 * Runs the QIMG writer and reader against each other through memory streams, without files except
 * where the zstd tool takes part. Images are filled with a repeatable pattern, written to a
 * string, and read back as they are or after the string has been cut or patched. The patches rely
 * on fixed offsets: version at 4, format code at 6, width and height at 8 and 12, mip count at 22,
 * rows per chunk at 24, and the first chunk header at 28. A change to the header layout must be
 * followed here. Refusals are checked by the logged message as well as by the result.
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

// A failed write is recorded as a test failure, but the bytes written so far are still returned.
// They are copied, since the stream ends with this function.
std::string qimgBytes(Image* image)
{
    MemoryWriteStream out(0, 1 << 16);
    EXPECT_TRUE(ImageLoader::writeStreamQIMG(image, out));
    return std::string((const char*)out.data, (size_t)out.length());
}

SmartReference<Image> readQIMG(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return ImageLoader::readStreamQIMG(in);
}

// Reads in the byte order of the host and does not check the length: s must hold 4 bytes from at.
uint32_t u32(const std::string& s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// Runs of three equal bytes that climb to 250 and start again, so the data compresses well. The
// offset of 17 per level makes levels differ, so that a mix-up between them shows.
void fillSmooth(Image* image)
{
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        Image::MipLevel& level = image->getLevel(i);
        for (uint64_t k = 0; k < level.size; ++k)
            level.data[k] = (uint8_t)((k / 3) % 251 + i * 17);
    }
}

// An xorshift generator: the same seed gives the same bytes, and the state runs on from level to
// level. A state of 0 would stay 0 for ever; the added 1 makes seed 0 usable.
void fillNoise(Image* image, uint32_t seed)
{
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        Image::MipLevel& level = image->getLevel(i);
        for (uint64_t k = 0; k < level.size; ++k) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            level.data[k] = (uint8_t)x;
        }
    }
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
void expectSame(const Image& a, const Image& b)
{
    ASSERT_EQ(a.getLevelCount(), b.getLevelCount());
    for (uint32_t i = 0; i < a.getLevelCount(); ++i)
        ASSERT_EQ(levelBytes(a, i), levelBytes(b, i)) << "level " << i;
}

TEST(CodecQIMG, RoundTripsFacesMipsAndSlices)
{
    struct Case {
        ImageDesc desc;
        bool noise;
    };
    ImageDesc cube(40, 24, ImageFormat::BGRA8);
    cube.faceCount = 6;
    cube.mipCount = 0;
    ImageDesc volume(16, 8, ImageFormat::RGBA16);
    volume.depth = 4;
    ImageDesc bc7(1004, 8, ImageFormat::BC7);
    ImageDesc floats(7, 5, ImageFormat::RGBA_FLOAT32);
    floats.mipCount = 0;
    // The last two cases span chunks. 1 x 600000 is cut into 524,288 and 75,712 rows, so the
    // average predictor must look back into the previous chunk; 600000 x 2 is wider than a chunk's
    // pixel count and gets one row per chunk.
    const Case cases[] = {{cube, false}, {cube, true}, {volume, false}, {bc7, true}, {floats, false},
                          {ImageDesc(1, 600000, ImageFormat::R8), false}, {ImageDesc(600000, 2, ImageFormat::RG8), true}};
    for (const Case& c : cases) {
        SmartReference<Image> image(new Image(c.desc));
        if (c.noise)
            fillNoise(image, 3);
        else
            fillSmooth(image);
        SmartReference<Image> back = readQIMG(qimgBytes(image));
        // Stops the test here, because the lines below use the image.
        ASSERT_TRUE(back) << ImageFormat::name(c.desc.format);
        EXPECT_EQ(back->getFaceCount(), image->getFaceCount());
        EXPECT_EQ(back->getDepth(), image->getDepth());
        expectSame(*image, *back);
    }
}

// BC6 and BC7 blocks cannot be flipped, so the file says which way their rows run:
// top-down images are written as version 258, older files (257) hold them bottom-up.
TEST(CodecQIMG, BlockRowOrderOfBC6AndBC7)
{
    // BC5 and BGRA8 appear only bottom-up: the reader restores the row order for BC6 and BC7
    // alone.
    struct Case {
        uint8_t format;
        bool topDown;
        uint16_t version;
    } cases[] = {
        {ImageFormat::BC7, true, 258},    {ImageFormat::BC7, false, 257}, {ImageFormat::BC6, true, 258},
        {ImageFormat::BC6, false, 257},   {ImageFormat::BC5, false, 257}, {ImageFormat::BGRA8, false, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << ImageFormat::name(c.format) << " " << c.topDown);
        SmartReference<Image> image = makeImage(8, 8, c.format);
        image->setTopDown(c.topDown);
        const std::string bytes = qimgBytes(image);
        uint16_t version = 0;
        std::memcpy(&version, bytes.data() + 4, 2);
        EXPECT_EQ(version, c.version);
        SmartReference<Image> back = readQIMG(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->isTopDown(), c.topDown);
    }
}

TEST(CodecQIMG, RowsPerChunk)
{
    // The field depends on the width and format only, so a 4-row image can still say 524,288. The
    // others: wider than a chunk gives 1, 1004 gives 522 rounded up to 524 for blocks, and 3000
    // gives 174.
    EXPECT_EQ(u32(qimgBytes(makeImage(1, 4, ImageFormat::R8)), 24), 524288u);
    EXPECT_EQ(u32(qimgBytes(makeImage(524289, 1, ImageFormat::R8)), 24), 1u);
    EXPECT_EQ(u32(qimgBytes(makeImage(1004, 4, ImageFormat::BC7)), 24), 524u);
    EXPECT_EQ(u32(qimgBytes(makeImage(3000, 2, ImageFormat::R8)), 24), 174u);
}

TEST(CodecQIMG, FormatCodesAndRefusals)
{
    SmartReference<Image> half = makeImage(3, 3, ImageFormat::RGBA_FLOAT16);
    fillNoise(half, 9);
    SmartReference<Image> back = readQIMG(qimgBytes(half));
    ASSERT_TRUE(back);
    // RGBA_FLOAT16 and RGBA16 share a code, and the reader picks the first format with it. The
    // bytes stay the same, only the format changes.
    EXPECT_EQ(back->getFormat(), ImageFormat::RGBA16);
    EXPECT_EQ(levelBytes(*back), levelBytes(*half));
    SmartReference<Image> bgra = readQIMG(qimgBytes(makeImage(2, 2, ImageFormat::BGRA8)));
    ASSERT_TRUE(bgra);
    EXPECT_EQ(bgra->getFormat(), ImageFormat::BGRA8);

    // These formats have code 0 in the table. The output must stay empty, since the refusal comes
    // before the header is written.
    for (uint8_t format : {ImageFormat::RGBA8, ImageFormat::RG32_UINT, ImageFormat::RG32_SINT, ImageFormat::DXT1}) {
        testing::LogCapture log;
        MemoryWriteStream out(0, 64);
        EXPECT_FALSE(ImageLoader::writeStreamQIMG(makeImage(4, 4, format), out)) << ImageFormat::name(format);
        EXPECT_TRUE(log.contains("unsupported pixel format"));
        EXPECT_EQ(out.length(), 0);
    }
    testing::LogCapture log;
    MemoryWriteStream out(0, 64);
    EXPECT_FALSE(ImageLoader::writeStreamQIMG(makeImage(6, 4, ImageFormat::BC4), out));
    EXPECT_TRUE(log.contains("invalid dimensions; compressed formats must have sizes that are even multiples of 4"));
}

TEST(CodecQIMG, VersionsAndCorruptHeaders)
{
    std::string bytes = qimgBytes(makeImage(5, 5, ImageFormat::R16));
    // The low byte comes first: 0, 1 is 256, the lowest version accepted, and 255, 0 is 255, the
    // highest refused.
    bytes[4] = 0;
    bytes[5] = 1;  // 256
    EXPECT_TRUE(readQIMG(bytes));
    bytes[4] = (char)255;
    bytes[5] = 0;
    testing::LogCapture log;
    EXPECT_FALSE(readQIMG(bytes));
    EXPECT_TRUE(log.contains("QIMG file version is too low; file is out of date or corrupt"));
    std::string code = qimgBytes(makeImage(5, 5, ImageFormat::R16));
    // No entry of the format table has 9 as its low byte.
    code[6] = 9;
    EXPECT_FALSE(readQIMG(code));
    EXPECT_TRUE(log.contains("invalid pixel format found in QIMG file"));
    // 44 bytes are enough for a header, so it is the signature that gets refused and not the
    // length.
    EXPECT_FALSE(readQIMG("QIMX" + std::string(40, '\0')));
    EXPECT_TRUE(log.contains("not a valid QIMG file"));
}

TEST(CodecQIMG, MipCountsAboveAndBelowTheChain)
{
    ImageDesc desc(8, 8, ImageFormat::R8);
    desc.mipCount = 0;
    SmartReference<Image> image(new Image(desc));
    fillSmooth(image);
    // Claim 6 levels where the chain has 4, appending two more 1 x 1 chunks.
    std::string bytes = qimgBytes(image);
    SmartReference<Image> one = makeImage(1, 1, ImageFormat::R8, {42});
    // Without the 28-byte header only the chunk is left. Appending works because the image has a
    // single face: with more, the extra levels would belong between the faces.
    const std::string extra = qimgBytes(one).substr(28);
    std::string longer = bytes + extra + extra;
    longer[22] = 6;
    SmartReference<Image> back = readQIMG(longer);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getMipCount(), 4u);
    expectSame(*image, *back);
    // Claim 2: the image holds the two levels read.
    std::string shorter = bytes;
    // The chunks of the last two levels stay in the stream unread, which is no error.
    shorter[22] = 2;
    SmartReference<Image> trimmed = readQIMG(shorter);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->getMipCount(), 2u);
    EXPECT_EQ(levelBytes(*trimmed, 1), levelBytes(*image, 1));
}

TEST(CodecQIMG, TruncatedAndCorruptChunksFail)
{
    SmartReference<Image> image = makeImage(30, 20, ImageFormat::BGRA8);
    fillSmooth(image);
    const std::string good = qimgBytes(image);
    // Covers cuts inside the header, a chunk header and the compressed data.
    for (size_t cut = 0; cut < good.size(); cut += 3)
        EXPECT_FALSE(readQIMG(good.substr(0, cut))) << cut;
    std::string big = good;
    // The top byte of the stored size: 0x40 makes it at least 1,073,741,824, while the work buffer
    // for this width holds 2,097,120 bytes.
    big[28 + 3] = 0x40;  // stored size far above the work buffer
    testing::LogCapture log;
    EXPECT_FALSE(readQIMG(big));
    EXPECT_TRUE(log.contains("invalid chunk size; file may be corrupt"));
    std::string frame = good;
    // Skips the 6-byte chunk header and the 4-byte zstd magic number.
    frame[28 + 6 + 4] ^= 0x7f;  // inside the zstd frame header
    EXPECT_FALSE(readQIMG(frame));
    EXPECT_TRUE(log.contains("file may be corrupt"));
    // A header claiming a huge image over a few chunks is refused before allocating.
    std::string huge = good;
    // At 13 rows per chunk this height needs 3077 chunks, or 18,462 bytes for their headers alone,
    // far more than the file has.
    const uint32_t side = 40000;
    std::memcpy(&huge[8], &side, 4);
    std::memcpy(&huge[12], &side, 4);
    EXPECT_FALSE(readQIMG(huge));
    EXPECT_TRUE(log.contains("QIMG file is truncated"));
}

TEST(CodecQIMG, ZstdToolDecodesTheFirstChunk)
{
    if (!testing::toolExists("/usr/bin/zstd"))
        GTEST_SKIP() << "zstd is not installed";
    // Two chunks, of 174 and 26 rows; only the first is handed to the tool.
    SmartReference<Image> image = makeImage(3000, 200, ImageFormat::R8);
    fillSmooth(image);
    const std::string bytes = qimgBytes(image);
    ASSERT_EQ(u32(bytes, 24), 174u);
    EXPECT_EQ(bytes[28 + 4], 2);  // average predictor
    EXPECT_EQ(bytes[28 + 5], 1);  // compressed
    const uint32_t stored = u32(bytes, 28);
    testing::StreamTestFolder folder;
    const std::string frame = folder.file("chunk.zst"), planes = folder.file("chunk");
    // The frame starts at 34, after the file header of 28 bytes and the chunk header of 6.
    testing::StreamTestFolder::put(frame, bytes.substr(34, stored));
    int status = -1;
    testing::runTool({"/usr/bin/zstd", "-q", "-d", frame, "-o", planes}, &status);
    ASSERT_EQ(status, 0);
    // The tool undoes only the compression, so this is the size of the byte planes before the
    // predictor is undone.
    EXPECT_EQ(testing::StreamTestFolder::get(planes).size(), 174u * 3000u);

    // Noise does not compress: its chunks are stored raw and read back unchanged.
    SmartReference<Image> noise = makeImage(1024, 512, ImageFormat::R8);
    fillNoise(noise, 5);
    const std::string raw = qimgBytes(noise);
    EXPECT_EQ(raw[28 + 5], 0);
    EXPECT_EQ(u32(raw, 28), 512u * 1024u);
    SmartReference<Image> back = readQIMG(raw);
    ASSERT_TRUE(back);
    EXPECT_EQ(levelBytes(*back), levelBytes(*noise));
}

}  // namespace
}  // namespace qorv
