// Headers whose sizes the rest of the file cannot fill are refused before the image is
// allocated: each case is a few bytes that once asked for megabytes to gigabytes.

#include "core/MemoryStream.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace qorv {
namespace {

using BudgetReader = SmartReference<Image> (*)(Stream&);

// Appends the lowest byte first, so 54 in 4 bytes becomes 36 00 00 00.
void budgetLe(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += (char)((v >> (8 * i)) & 0xff);
}

// The counterpart with the highest byte first, for PSD: 4000 in 4 bytes becomes 00 00 0f a0.
void be(std::string& s, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        s += (char)((v >> (8 * i)) & 0xff);
}

// The pixel offset of 54 is exactly what stands before the filler, 14 bytes of file header and 40
// of info header. At 24 bits a pixel, 4000 x 4000 needs 48,000,000 bytes, and 40 follow.
std::string bmpHeader(uint32_t width, uint32_t height)
{
    std::string s = "BM";
    budgetLe(s, 0, 8);
    budgetLe(s, 54, 4);
    budgetLe(s, 40, 4);
    budgetLe(s, width, 4);
    budgetLe(s, height, 4);
    budgetLe(s, 1, 2);
    budgetLe(s, 24, 2);
    budgetLe(s, 0, 4 * 6);
    return s + std::string(40, '\x7f');
}

// Height comes before width here. The compression word follows the three empty sections directly,
// so one builder serves both the raw case (0) and the packed case (1).
std::string psdHeader(uint32_t width, uint32_t height, uint16_t compression)
{
    std::string s = "8BPS";
    be(s, 1, 2);
    s += std::string(6, '\0');
    be(s, 3, 2);
    be(s, height, 4);
    be(s, width, 4);
    be(s, 8, 2);
    be(s, 3, 2);
    s += std::string(12, '\0');  // three empty sections
    be(s, compression, 2);
    return s + std::string(64, '\x01');
}

// The header is exactly 18 bytes, which the densest-file test relies on when it cuts the filler
// off and adds its own packet. Type 2 is raw and type 10 is run-length coded.
std::string tgaHeader(uint16_t width, uint16_t height, uint8_t type)
{
    std::string s;
    s += '\0';
    s += '\0';
    s += (char)type;
    s += std::string(9, '\0');
    budgetLe(s, width, 2);
    budgetLe(s, height, 2);
    s += (char)32;
    s += '\0';
    return s + std::string(100, '\x05');
}

// As in the PSD header, height is written before width.
std::string sifHeader(uint32_t width, uint32_t height)
{
    std::string s = "SIF ";
    budgetLe(s, 48, 4);
    budgetLe(s, 0x100F, 4);
    budgetLe(s, height, 4);
    budgetLe(s, width, 4);
    budgetLe(s, 16, 4);
    budgetLe(s, 0, 4);
    budgetLe(s, 4, 4);
    budgetLe(s, 4, 4);
    s += std::string(16, '\0');
    return s + std::string(40, '\0');
}

std::string qimgHeader(uint32_t width, uint32_t height)
{
    std::string s = "QIMG";
    budgetLe(s, 256, 2);
    budgetLe(s, 0x0104, 2);  // BGRA8
    budgetLe(s, width, 4);
    budgetLe(s, height, 4);
    budgetLe(s, 1, 4);
    budgetLe(s, 1, 2);
    budgetLe(s, 1, 2);
    budgetLe(s, 0, 4);
    return s + std::string(500, '\0');  // room for every chunk header, not for the pixels
}

// Writes a little-endian TIFF whose only directory starts at byte 8. Its nine entries of 12 bytes
// are in ascending tag order and end, with the closing offset, at byte 122.
std::string tiffHeader(uint32_t width, uint32_t height)
{
    std::string s = "II";
    budgetLe(s, 42, 2);
    budgetLe(s, 8, 4);
    // A 16-bit value (type 3) written as four little-endian bytes lands in the first two bytes of
    // the field, where TIFF expects it. The strip is said to start at 200 and hold width x height
    // bytes.
    const uint32_t entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},       {259, 3, 1}, {262, 3, 1},
                                   {273, 4, 200},   {277, 3, 1},      {278, 4, height}, {279, 4, width * height}};
    budgetLe(s, 9, 2);
    for (const auto& e : entries) {
        budgetLe(s, e[0], 2);
        budgetLe(s, e[1], 2);
        budgetLe(s, 1, 4);
        budgetLe(s, e[2], 4);
    }
    budgetLe(s, 0, 4);
    // Pads to byte 200 and adds 16 bytes, so the strip offset is valid and only the claimed strip
    // size exceeds the file.
    return s + std::string(200 - s.size() + 16, '\0');
}

// A small JPEG written here, its frame header then made to claim width x height.
std::string jpegClaiming(uint16_t width, uint16_t height)
{
    SmartReference<Image> small = testing::makeImage(16, 16, ImageFormat::BGRA8);
    MemoryWriteStream out(0, 1 << 16);
    if (!ImageLoader::writeStreamJPG(small, out, 0.9f))
        return {};
    std::string bytes((const char*)out.data, (size_t)out.length());
    // Looks for a baseline (C0) or progressive (C2) frame marker. Two marker bytes, two length
    // bytes and the precision byte come before the height at i + 5 and the width at i + 7, both
    // high byte first. The loop bound keeps those writes inside the string.
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        if ((uint8_t)bytes[i] == 0xFF && ((uint8_t)bytes[i + 1] == 0xC0 || (uint8_t)bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = (char)(height >> 8);
            bytes[i + 6] = (char)(height & 0xff);
            bytes[i + 7] = (char)(width >> 8);
            bytes[i + 8] = (char)(width & 0xff);
            return bytes;
        }
    // Without a frame header the result is empty, as after a failed write; the test asserts that
    // its bytes are not empty, so neither passes as a refusal.
    return {};
}

TEST(CodecHeaderBudget, HeadersPromisingMoreThanTheFileHoldsAreRefusedBeforeAllocating)
{
    struct Case {
        const char* what;
        BudgetReader reader;
        std::string bytes;
    };
    // For the Radiance case the least row is 4 + 8 x 32 = 260 bytes, so 4000 rows need 1,040,000
    // bytes where 64 follow the header.
    const Case cases[] = {
        {"PFM 144444444 x 1", &ImageLoader::readStreamPFM, "PF\n144444444\n1\n2 "},
        {"PFM grey 4000 x 4000", &ImageLoader::readStreamPFM, "Pf\n4000\n4000\n-1\n" + std::string(64, '\0')},
        {"BMP 4000 x 4000", &ImageLoader::readStreamBMP, bmpHeader(4000, 4000)},
        {"HDR 4000 x 4000", &ImageLoader::readStreamHDR, "#?RADIANCE\n\n-Y 4000 +X 4000\n" + std::string(64, '\x02')},
        {"PSD raw 4000 x 4000", &ImageLoader::readStreamPSD, psdHeader(4000, 4000, 0)},
        {"PSD packed 4000 x 4000", &ImageLoader::readStreamPSD, psdHeader(4000, 4000, 1)},
        {"TGA raw 4000 x 4000", &ImageLoader::readStreamTGA, tgaHeader(4000, 4000, 2)},
        {"TGA packed 4000 x 4000", &ImageLoader::readStreamTGA, tgaHeader(4000, 4000, 10)},
        {"SIF 4000 x 4000", &ImageLoader::readStreamSIF, sifHeader(4000, 4000)},
        {"QIMG 4096 x 4096", &ImageLoader::readStreamQIMG, qimgHeader(4096, 4096)},
        {"TIFF 4000 x 4000", &ImageLoader::readStreamTIF, tiffHeader(4000, 4000)},
        {"JPEG 4000 x 4000", &ImageLoader::readStreamJPG, jpegClaiming(4000, 4000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        // A fresh capture for each case, so that a message from an earlier format cannot satisfy
        // the check below.
        testing::LogCapture log;
        MemoryReadStream in(c.bytes.data(), (int64_t)c.bytes.size());
        EXPECT_FALSE(c.reader(in));
        // Ties the refusal to the size check: a reader that gave up for another reason, such as a
        // malformed header, would also return null.
        EXPECT_TRUE(log.contains("its header needs at least")) << log.text();
    }
}

// Files at the densest their format allows sit on the bound and still read.
TEST(CodecHeaderBudget, TheDensestFilesStillRead)
{
    // TGA: one run packet of 128 pixels.
    std::string tga = tgaHeader(128, 1, 10).substr(0, 18) + std::string("\xff\x01\x02\x03\x04", 5);
    // The packet byte ff is the run flag plus 127, meaning 128 pixels, followed by one 4-byte
    // colour. Pixel 127 must therefore start with the colour's first byte, 1.
    MemoryReadStream tgaIn(tga.data(), (int64_t)tga.size());
    SmartReference<Image> runs = ImageLoader::readStreamTGA(tgaIn);
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->getData()[4 * 127], 1);

    // Radiance: a row of 254 pixels as two runs of 127 per component.
    std::string hdr = "#?RADIANCE\n\n-Y 1 +X 254\n" + std::string("\x02\x02\x00\xfe", 4);
    // Each component is ff v ff v, 127 + 127 = 254 pixels in 4 bytes. With the mark the row is 4 +
    // 16 = 20 bytes, just what the reader asks for at least: 4 + 8 x ((254 + 126) / 127) = 20.
    for (const char value : {'\x80', '\x40', '\x20', '\x81'})
        hdr += std::string("\xff") + value + std::string("\xff") + value;
    MemoryReadStream hdrIn(hdr.data(), (int64_t)hdr.size());
    SmartReference<Image> row = ImageLoader::readStreamHDR(hdrIn);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->getWidth(), 254u);

    // JPEG: flat pictures with optimised tables, baseline and progressive, from Pillow.
    testing::StreamTestFolder folder;
    const std::string baseline = folder.file("flat.jpg"), progressive = folder.file("flat-p.jpg");
    int status = -1;
    testing::runPython("from PIL import Image\n"
                       "Image.new('L', (4000, 4000), 0).save('" + baseline + "', quality=1, optimize=True)\n"
                       "Image.new('RGB', (4000, 4000), (9, 9, 9)).save('" + progressive +
                           "', quality=1, optimize=True, progressive=True)\n",
                       &status);
    // The skip comes this late so that the TGA and Radiance checks above run even without Pillow.
    if (status != 0)
        GTEST_SKIP() << "Pillow is not installed";
    for (const std::string& path : {baseline, progressive}) {
        testing::LogCapture log;
        SmartReference<Image> flat = ImageLoader::readFile(path.c_str());
        ASSERT_TRUE(flat) << path << ": " << log.text();
        EXPECT_EQ(flat->getWidth(), 4000u);
    }
}

TEST(CodecHeaderBudget, AnImageLargerThanTheFreeMemoryIsRefusedWithItsSize)
{
    EXPECT_GT(availableMemoryBytes(), 0u);
    testing::LogCapture log;
    // The free amount is passed in, so the outcome does not depend on the machine: 3 << 30 bytes
    // are 3072 MiB against 1024.
    EXPECT_FALSE(imageFitsMemory(3ull << 30, 1ull << 30, "PNG"));
    EXPECT_TRUE(log.contains("PNG: the image needs 3072 MiB, more than the 1024 MiB of memory free")) << log.text();
    // The bound is inclusive: an image that needs exactly the free memory is still accepted.
    EXPECT_TRUE(imageFitsMemory(1ull << 30, 1ull << 30, "PNG"));
}

}  // namespace
}  // namespace qorv
