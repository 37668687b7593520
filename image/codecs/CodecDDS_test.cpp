/*
 * Builds DDS files byte by byte in memory, feeds them to the loader and compares the resulting
 * pixels, level counts, refusals and log messages with known values. The writer is tested the
 * other way round, by reading fixed offsets in its output and by loading that output again. A last
 * test sets the DXT5 decoder against ImageMagick where that tool is installed. Expected pixel data
 * lists the bottom row first, while DDS rows run top-down, so many expectations look reversed
 * against the input; the BC7 image is the exception and stays top-down.
 */
#include "core/MemoryStream.h"
#include "image/ImageEditor.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;
using testing::StreamTestFolder;

// The defaults describe a 1 x 1 uncompressed 32-bit image whose masks give the byte order B, G, R,
// A. Each test changes only what it is about. A negative dxgi leaves out the extended header.
struct Header {
    uint32_t width = 1, height = 1, depth = 0, mips = 1, flags = 0x40, fourcc = 0, bits = 32;
    uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    uint32_t caps2 = 0;
    int32_t dxgi = -1;
};

std::string ddsHeader(const Header& h)
{
    std::string s = "DDS ";
    std::string body(124, '\0');
    // Offsets count from after the 4-byte magic, so a field put at 80 sits at byte 84 of the file,
    // which is where the writer tests look for it. Fields that are not put stay zero.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&body[at], &v, 4); };
    put(0, 124);
    put(8, h.height);
    put(12, h.width);
    put(20, h.depth);
    put(24, h.mips);
    put(72, 32);
    put(76, h.flags);
    put(80, h.fourcc);
    put(84, h.bits);
    for (int i = 0; i < 4; ++i)
        put(88 + 4 * i, h.masks[i]);
    put(108, h.caps2);
    s += body;
    // The extension makes the header 148 bytes instead of 128. Only its first word, the format
    // number, is filled in; the other four stay zero.
    if (h.dxgi >= 0) {
        std::string ext(20, '\0');
        const uint32_t v = (uint32_t)h.dxgi;
        std::memcpy(&ext[0], &v, 4);
        s += ext;
    }
    return s;
}

SmartReference<Image> readDDS(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return ImageLoader::readStreamDDS(in);
}

std::string ddsBytes(Image* image)
{
    MemoryWriteStream out(0, 4096);
    // A failed write is recorded without stopping, so the caller still gets whatever bytes were
    // produced.
    EXPECT_TRUE(ImageLoader::writeStreamDDS(image, out));
    return std::string((const char*)out.data, (size_t)out.length());
}

uint32_t at32(const std::string& s, size_t at)
{
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

TEST(CodecDDS, RGBMasksAndFlip)
{
    Header h;
    h.height = 2;
    // Swapping the red and blue masks makes the file order R, G, B, A, so the loader has to
    // reorder by mask and cannot just copy the bytes.
    h.masks[0] = 0xFF;
    h.masks[2] = 0xFF0000;
    // File rows top-down: top pixel R=1 G=2 B=3, bottom pixel R=5 G=6 B=7.
    SmartReference<Image> image = readDDS(ddsHeader(h) + std::string("\x01\x02\x03\xff\x05\x06\x07\xff", 8));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(levelBytes(*image), (std::vector<uint8_t>{7, 6, 5, 255, 3, 2, 1, 255}));
}

TEST(CodecDDS, TwentyFourBitMipsExpandWithOpaqueAlpha)
{
    Header h;
    h.width = 2;
    h.height = 2;
    h.mips = 2;
    h.bits = 24;
    h.masks[3] = 0;
    // Rows are packed without padding: 2 x 2 pixels of 3 bytes give 12 bytes, then the 1 x 1 level
    // adds 3. The second file row, 7 to 12, has to come out first, with 255 added as alpha after
    // each pixel.
    const std::string pixels = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12) + std::string("\x21\x22\x23", 3);
    SmartReference<Image> image = readDDS(ddsHeader(h) + pixels);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getMipCount(), 2u);
    EXPECT_EQ(levelBytes(*image, 0), (std::vector<uint8_t>{7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}));
    EXPECT_EQ(levelBytes(*image, 1), (std::vector<uint8_t>{0x21, 0x22, 0x23, 255}));
}

TEST(CodecDDS, CubeMipCountsAndUnsupportedFormats)
{
    Header cube;
    cube.width = cube.height = 512;
    cube.mips = 10;
    cube.flags = 0x20000;
    cube.bits = 8;
    cube.caps2 = 0xFE00;
    // One face is the sum of its ten square levels, 512 x 512 down to 1 x 1, which is 349525
    // bytes. Faces are filled with 1 to 6, so the last level of the last face, index 59, has to
    // hold 6; a wrong stride between faces or levels would show there.
    uint64_t faceBytes = 0;
    for (uint32_t s = 512; s; s >>= 1)
        faceBytes += (uint64_t)s * s;
    std::string file = ddsHeader(cube);
    for (int f = 0; f < 6; ++f)
        file += std::string(faceBytes, (char)(f + 1));
    SmartReference<Image> image = readDDS(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFaceCount(), 6u);
    EXPECT_EQ(image->getMipCount(), 10u);
    EXPECT_EQ(levelBytes(*image, 5 * 10 + 9)[0], 6);

    // Mip count 0 reads one level; a count above the chain reads the chain and skips the rest.
    Header zero;
    zero.mips = 0;
    SmartReference<Image> one = readDDS(ddsHeader(zero) + "abcd");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->getMipCount(), 1u);
    Header many;
    many.width = 2;
    many.height = 1;
    many.mips = 5;
    // A 2 x 1 image has two levels, 8 and 4 bytes. The file carries five, the last four of 4 bytes
    // each, so 12 of the 24 bytes are left over.
    SmartReference<Image> trimmed = readDDS(ddsHeader(many) + std::string(8 + 4 * 4, 'x'));
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->getMipCount(), 2u);

    Header dx10;
    dx10.flags = 0x4;
    dx10.fourcc = 0x30315844;  // "DX10"
    dx10.dxgi = 28;
    testing::LogCapture log;
    EXPECT_FALSE(readDDS(ddsHeader(dx10) + "abcd"));
    EXPECT_TRUE(log.contains("Unsupported DDS data format."));
    EXPECT_FALSE(readDDS("DDS " + std::string(10, '\0')));
    EXPECT_TRUE(log.contains("header size mismatch; invalid dds file"));
    const std::string good = ddsHeader(cube) + std::string(faceBytes, '\1');
    // The cuts fall at 0, 9, 18 and so on up to 396, both inside the 128-byte header and a little
    // way into the pixels, so each prefix is too short for what it claims.
    for (size_t cut = 0; cut < 400; cut += 9)
        EXPECT_FALSE(readDDS(good.substr(0, cut)));
    Header huge;
    // At four bytes a pixel this claims 2^62 bytes, a size that would wrap to zero in 32-bit
    // arithmetic.
    huge.width = huge.height = 0x40000000;
    EXPECT_FALSE(readDDS(ddsHeader(huge)));
}

TEST(CodecDDS, HeaderClaimingMoreThanTheStreamIsRefusedBeforeAllocating)
{
    // The first two rows pin the exact limit: 2 x 2 pixels of 4 bytes need 16 bytes, so 16 is
    // readable and 15 is not. The others enlarge the claim through levels, faces or dimensions
    // while the data stays short.
    struct Case {
        uint32_t width, height, mips, caps2;
        size_t pixelBytes;
        bool readable;
    } cases[] = {
        {2, 2, 1, 0, 16, true},
        {2, 2, 1, 0, 15, false},
        {2, 2, 2, 0, 16, false},                // the second level is missing
        {2, 2, 1, 0xFE00, 16, false},           // six faces claimed, one present
        {60000, 60000, 1, 0, 16, false},        // 14 GB claimed by a few bytes
        {16384, 16384, 15, 0xFE00, 64, false},  // a full chain of six faces
    };
    for (const Case& c : cases) {
        Header h;
        h.width = c.width;
        h.height = c.height;
        h.mips = c.mips;
        h.caps2 = c.caps2;
        SmartReference<Image> image = readDDS(ddsHeader(h) + std::string(c.pixelBytes, '\x7f'));
        EXPECT_EQ((bool)image, c.readable) << c.width << " x " << c.height << " mips " << c.mips;
    }
}

TEST(CodecDDS, WriterHeaders)
{
    ImageDesc desc(4, 4, ImageFormat::RGBA_FLOAT16);
    desc.faceCount = 6;
    SmartReference<Image> cube(new Image(desc));
    const std::string bytes = ddsBytes(cube);
    EXPECT_EQ(at32(bytes, 4 + 108), 0xFE00u);
    // Half-float RGBA has no mask layout; it is marked by the number 113 in the four-character
    // code field.
    EXPECT_EQ(at32(bytes, 84), 113u);
    EXPECT_EQ(bytes.size(), 128u + 6 * 4 * 4 * 8);

    SmartReference<Image> bc7 = makeImage(8, 8, ImageFormat::BC7);
    for (uint64_t i = 0; i < bc7->getDataSize(); ++i)
        bc7->getData()[i] = (uint8_t)i;
    const std::vector<uint8_t> before = levelBytes(*bc7);
    const std::string packed = ddsBytes(bc7);
    EXPECT_EQ(packed.substr(84, 4), "DX10");
    // The word after the 128-byte header is the DXGI format, 98 for BC7. Block data therefore
    // starts at 148.
    EXPECT_EQ(at32(packed, 128), 98u);
    EXPECT_EQ(levelBytes(*bc7), before);
    // BC7 blocks go in as they are held and come back as a top-down image.
    EXPECT_EQ(packed.substr(148), std::string(before.begin(), before.end()));
    SmartReference<Image> bc7Back = readDDS(packed);
    ASSERT_TRUE(bc7Back);
    EXPECT_TRUE(bc7Back->isTopDown());
    EXPECT_EQ(levelBytes(*bc7Back), before);

    SmartReference<Image> dxt = makeImage(4, 8, ImageFormat::DXT1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const std::vector<uint8_t> dxtBefore = levelBytes(*dxt);
    const std::string dxtFile = ddsBytes(dxt);
    EXPECT_EQ(levelBytes(*dxt), dxtBefore);  // flipped on a copy
    // The file starts with the image's second block, as the lower block row in memory is the upper
    // one in the file. Its colour endpoints 9 to 12 keep their order, while the four index bytes,
    // one per pixel row, are reversed.
    EXPECT_EQ(dxtFile.substr(128, 8), std::string("\x09\x0a\x0b\x0c\x10\x0f\x0e\x0d", 8));
    testing::LogCapture log;
    MemoryWriteStream out(0, 64);
    EXPECT_FALSE(ImageLoader::writeStreamDDS(makeImage(1, 1, ImageFormat::RGBA8), out));
    EXPECT_TRUE(log.contains("cannot write DDS file, image pixel format is not supported"));
    // Refusal has to come before the first write, so that no partial header is left in the stream.
    EXPECT_EQ(out.length(), 0);
}

TEST(CodecDDS, UncompressedRoundTrips)
{
    for (uint8_t format : {ImageFormat::R8, ImageFormat::BGRA8, ImageFormat::RG8, ImageFormat::R16, ImageFormat::RGBA16,
                           ImageFormat::RGBA_FLOAT32, ImageFormat::DXT5, ImageFormat::BC4, ImageFormat::BC5}) {
        ImageDesc desc(8, 4, format);
        desc.mipCount = 0;
        SmartReference<Image> image(new Image(desc));
        for (uint32_t i = 0; i < image->getLevelCount(); ++i)
            for (uint64_t k = 0; k < image->getLevel(i).size; ++k)
                image->getLevel(i).data[k] = (uint8_t)(k * 7 + i);
        SmartReference<Image> back = readDDS(ddsBytes(image));
        ASSERT_TRUE(back) << ImageFormat::name(format);
        ASSERT_EQ(back->getLevelCount(), image->getLevelCount());
        for (uint32_t i = 0; i < image->getLevelCount(); ++i)
            EXPECT_EQ(levelBytes(*back, i), levelBytes(*image, i)) << ImageFormat::name(format) << " level " << i;
    }
}

TEST(CodecDDS, ImageMagickDXT5DecodesLikeOurs)
{
    if (!testing::toolExists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    StreamTestFolder folder;
    const std::string path = folder.file("a.dds"), raw = folder.file("a.rgba");
    int status = -1;
    // Colour changes from top to bottom and alpha from left to right, so a mistake along either
    // axis changes the decoded pixels.
    testing::runTool({"/usr/bin/convert", "-size", "16x12", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx",
                      "i/w", "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0", path},
                     &status);
    ASSERT_EQ(status, 0);
    testing::runTool({"/usr/bin/convert", path, "-depth", "8", "rgba:" + raw}, &status);
    ASSERT_EQ(status, 0);
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getFormat(), ImageFormat::DXT5);
    SmartReference<Image> decoded = ImageEditor::convertPixelFormat(image, ImageFormat::RGBA8);
    ASSERT_TRUE(decoded);
    const std::string theirs = StreamTestFolder::get(raw);
    ASSERT_EQ(theirs.size(), 16u * 12 * 4);
    const std::vector<uint8_t> ours = levelBytes(*decoded);
    // Rows are 64 bytes, and row 0 of the raw dump is the top one, which is row 11 in our image. A
    // difference of 1 allows for rounding in the two decoders.
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t i = 0; i < 16 * 4; ++i)
            ASSERT_LE(std::abs((int)ours[(11 - y) * 64 + i] - (int)(uint8_t)theirs[y * 64 + i]), 1) << y << "," << i;
}

}  // namespace
}  // namespace qorv
