/*
 * Checks the PSD reader and writers through in-memory streams and, where they are installed,
 * against ImageMagick and Pillow. Small helpers turn an image into file bytes and bytes back into
 * an image, so a test can compare pixels after a round trip, look at single offsets, or change one
 * byte and expect a refusal. The layered test also walks the records by their length fields, which
 * checks the patched lengths and the order of the layers. Parts that need an outside tool are
 * skipped when it is missing.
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

std::string psdBytes(Image* image)
{
    MemoryWriteStream out(0, 4096);
    EXPECT_TRUE(ImageLoader::writeStreamPSD(image, out));
    return std::string((const char*)out.data, (size_t)out.length());
}

SmartReference<Image> readPSD(const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    return ImageLoader::readStreamPSD(in);
}

SmartReference<Image> colours(uint32_t w, uint32_t h)
{
    SmartReference<Image> image = makeImage(w, h, ImageFormat::BGRA8);
    // 5 is odd, so the values repeat only after 256 bytes and swapped rows or components show up.
    // The first alpha is 3 * 5 + 3 = 18, not opaque, which makes a dropped alpha visible.
    for (uint64_t i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = (uint8_t)(i * 5 + 3);
    return image;
}

TEST(CodecPSD, FlatFilesRoundTrip)
{
    SmartReference<Image> image = colours(5, 3);
    const std::string bytes = psdBytes(image);
    EXPECT_EQ(bytes[13], 3);  // the alpha is not written
    SmartReference<Image> back = readPSD(bytes);
    ASSERT_TRUE(back);
    std::vector<uint8_t> expect = levelBytes(*image);
    // The reader fills the missing alpha with 255, so the expectation does too.
    for (size_t i = 3; i < expect.size(); i += 4)
        expect[i] = 255;
    EXPECT_EQ(levelBytes(*back), expect);

    SmartReference<Image> gray = makeImage(2, 2, ImageFormat::R16, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::string g = psdBytes(gray);
    EXPECT_EQ(g[25], 1);  // grayscale mode
    // The second row in memory (5 to 8) is the top one and comes first in the file, with the bytes
    // of each 16-bit sample swapped: 5, 6 becomes 6, 5.
    EXPECT_EQ(g.substr(g.size() - 8), std::string("\x06\x05\x08\x07\x02\x01\x04\x03", 8));
    SmartReference<Image> grayBack = readPSD(g);
    ASSERT_TRUE(grayBack);
    EXPECT_EQ(levelBytes(*grayBack), levelBytes(*gray));

    SmartReference<Image> floats = makeImage(2, 1, ImageFormat::RGBA_FLOAT32);
    // Both alphas are 1.0, the value the reader supplies, as the file holds only RGB.
    const float v[8] = {0.5f, 0.25f, 2.0f, 1.0f, -1.0f, 0.0f, 8.0f, 1.0f};
    std::memcpy(floats->getData(), v, 32);
    const std::string f = psdBytes(floats);
    EXPECT_EQ(f.substr(26, 8), std::string("\x00\x00\x00\x4a" "hdrt", 8));
    SmartReference<Image> floatBack = readPSD(f);
    ASSERT_TRUE(floatBack);
    EXPECT_EQ(levelBytes(*floatBack), levelBytes(*floats));

    testing::LogCapture log;
    MemoryWriteStream out(0, 64);
    EXPECT_FALSE(ImageLoader::writeStreamPSD(makeImage(1, 1, ImageFormat::RGBA8), out));
    EXPECT_TRUE(log.contains("cannot write PSD file (image is of unsupported format)"));
}

TEST(CodecPSD, LargeDocumentLengthsAndBrokenFiles)
{
    std::string psd = psdBytes(colours(3, 2));
    // The same file as PSB: version 2 and an 8-byte layer and mask length.
    std::string psb = psd.substr(0, 34) + std::string(4, '\0') + psd.substr(34);
    // With the header and two empty sections before it, the layer length sits at offset 34, where
    // four more zeros widen it to 8 bytes. Byte 5 is the low half of the version.
    psb[5] = 2;
    SmartReference<Image> image = readPSD(psb);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 3u);

    testing::LogCapture log;
    EXPECT_FALSE(readPSD("8BPX" + psd.substr(4)));
    EXPECT_TRUE(log.contains("header signature doesn't match"));
    std::string rle3 = psd;
    // The compression word starts at 26 + 3 * 4 = 38. Setting its high byte gives 0x0300, above
    // the two types that are read.
    rle3[38] = 3;
    EXPECT_FALSE(readPSD(rle3));
    EXPECT_TRUE(log.contains("unhandled compression type"));
    std::string odd = psd;
    odd[23] = 7;
    EXPECT_FALSE(readPSD(odd));
    EXPECT_TRUE(log.contains("odd bitsPerChannel value (7)"));
    std::string two = psd;
    two[13] = 2;
    EXPECT_FALSE(readPSD(two));
    EXPECT_TRUE(log.contains("this PSD image has 2 channels"));
    // Each shorter prefix has to fail, from the empty file up to one that lacks just its last
    // byte.
    for (size_t cut = 0; cut < psd.size(); ++cut)
        EXPECT_FALSE(readPSD(psd.substr(0, cut)));
}

TEST(CodecPSD, ImageMagickFilesReadUpright)
{
    if (!testing::toolExists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    StreamTestFolder folder;
    for (const char* depth : {"8", "16"}) {
        const std::string path = folder.file((std::string("a") + depth + ".psd").c_str());
        int status = -1;
        // The red line covers the top row of a blue picture, so a wrong row order shows. A row of
        // 300 pixels is also longer than one packed run of 128.
        testing::runTool({"/usr/bin/convert", "-size", "300x3", "xc:blue", "-fill", "red", "-draw", "line 0,0 299,0",
                          "-type", "TrueColor", "-depth", depth, "-compress", "RLE", path},
                         &status);
        ASSERT_EQ(status, 0);
        SmartReference<Image> image = ImageLoader::readFile(path.c_str());
        ASSERT_TRUE(image) << depth;
        if (image->getFormat() == ImageFormat::BGRA8) {
            const std::vector<uint8_t> px = levelBytes(*image);
            EXPECT_EQ(px[0], 255);                 // bottom: blue
            EXPECT_EQ(px[2 * 300 * 4 + 2], 255);   // top: red
            EXPECT_EQ(px[3], 255);
        } else {
            ASSERT_EQ(image->getFormat(), ImageFormat::RGBA16);
            uint16_t blue, red, alpha;
            // Pixels are 8 bytes in R, G, B, A order, so blue is at byte 4 and alpha at 6. Row 2
            // in memory is the top one.
            std::memcpy(&blue, image->getData() + 4, 2);
            std::memcpy(&red, image->getData() + 2 * 300 * 8, 2);
            std::memcpy(&alpha, image->getData() + 6, 2);
            EXPECT_EQ(blue, 65535);  // big-endian RLE samples land in value components
            EXPECT_EQ(red, 65535);
            EXPECT_EQ(alpha, 65535);
        }
    }
}

TEST(CodecPSD, LayeredFiles)
{
    SmartReference<Image> a = colours(300, 2), b = colours(300, 2);
    // Listed from top to bottom: folder M holds folder S, which holds two pictures, and the two
    // entries of code 3 close S and then M.
    std::vector<ImageLoader::PSDLayer> layers;
    layers.emplace_back(2, "M");
    layers.emplace_back(2, "S");
    layers.emplace_back(0, "");
    layers.back().image = a;
    layers.emplace_back(0, "B");
    layers.back().image = b;
    layers.back().mask = 1;
    layers.emplace_back(3, "");
    layers.emplace_back(3, "");
    MemoryWriteStream out(0, 4096);
    ASSERT_TRUE(ImageLoader::writeStreamPSDLayered(layers.data(), (uint32_t)layers.size(), out, false));
    const std::string bytes((const char*)out.data, (size_t)out.length());
    // The merged image is the first picture's RGB; the composite reads back as such.
    SmartReference<Image> merged = readPSD(bytes);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->getWidth(), 300u);
    // Transparency rows of the first picture layer written (B, the bottom one): 3 runs.
    EXPECT_NE(bytes.find(std::string("\x81\xff\x81\xff\xd5\xff", 6)), std::string::npos);

    // Walk the layer records: order bottom to top, channel counts, names, and section
    // lengths that lead exactly to the global mask info and the merged image.
    auto be32 = [&](size_t at) {
        return (uint32_t)(uint8_t)bytes[at] << 24 | (uint32_t)(uint8_t)bytes[at + 1] << 16 |
               (uint32_t)(uint8_t)bytes[at + 2] << 8 | (uint8_t)bytes[at + 3];
    };
    size_t at = 26;
    at += 4 + be32(at);
    at += 4 + be32(at);
    const size_t section = at;
    const uint32_t sectionLength = be32(at), infoLength = be32(at + 4);
    // The merged image takes the rest of the file: a compression word of 2 bytes and three planes
    // of 300 * 2 bytes.
    EXPECT_EQ(section + 4 + sectionLength, bytes.size() - (2 + 3 * 600));
    EXPECT_EQ(section + 8 + infoLength + 4, section + 4 + sectionLength);
    at += 8;
    const uint32_t count = (uint8_t)bytes[at] << 8 | (uint8_t)bytes[at + 1];
    ASSERT_EQ(count, 6u);
    at += 2;
    std::vector<std::string> names;
    std::vector<int> channelCounts;
    for (uint32_t i = 0; i < count; ++i) {
        at += 16;
        const int n = (uint8_t)bytes[at] << 8 | (uint8_t)bytes[at + 1];
        channelCounts.push_back(n);
        // 2 for the count, 6 per channel (id and 32-bit length), and 12 for signature, blend mode
        // and the four single bytes after them.
        at += 2 + 6 * n + 12;
        const uint32_t extra = be32(at);
        size_t e = at + 4;
        // The mask block and the blending ranges come before the name, each with its own length.
        e += 4 + be32(e);
        e += 4 + be32(e);
        names.push_back(bytes.substr(e + 1, (uint8_t)bytes[e]));
        at += 4 + extra;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"</Layer Group>", "</Layer Group>", "B", "Image", "S", "M"}));
    EXPECT_EQ(channelCounts, (std::vector<int>{4, 4, 5, 4, 4, 4}));

    std::vector<ImageLoader::PSDLayer> bad = layers;
    // The first picture sets the size, so B with its 300 x 2 is now the one that does not match.
    bad[2].image = colours(4, 4);
    EXPECT_FALSE(ImageLoader::writeStreamPSDLayered(bad.data(), (uint32_t)bad.size(), out, false));
    // An entry without a picture leaves no size or format to write.
    std::vector<ImageLoader::PSDLayer> none(1);
    EXPECT_FALSE(ImageLoader::writeStreamPSDLayered(none.data(), 1, out, false));
    EXPECT_FALSE(ImageLoader::writeStreamPSDLayered(layers.data(), 0, out, false));

    if (!testing::havePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
    StreamTestFolder folder;
    const std::string path = folder.file("layers.psd");
    // Pillow skips the records of layers with a user mask (five channels) without
    // reading them, so it reads a list without masks.
    layers[3].mask = 0;
    MemoryWriteStream plain(0, 4096);
    // The merged alpha adds a fourth plane, which is why Pillow reports RGBA.
    ASSERT_TRUE(ImageLoader::writeStreamPSDLayered(layers.data(), (uint32_t)layers.size(), plain, true));
    StreamTestFolder::put(path, std::string((const char*)plain.data, (size_t)plain.length()));
    EXPECT_EQ(testing::runPython("from PIL import Image\n"
                                 "im = Image.open('" + path + "')\n"
                                 "print([l[0] for l in im.layers], im.size, im.mode)"),
              "['</Layer Group>', '</Layer Group>', 'B', 'Image', 'S', 'M'] (300, 2) RGBA\n");
}

}  // namespace
}  // namespace qorv
