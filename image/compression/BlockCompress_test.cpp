/*
 * Checks the block encoders at three depths: single blocks against known bits, whole images
 * encoded by one job against many, and DDS files read by decoders outside this code. Images hold
 * their bottom row first while the outside decoders return the top row first, so most pictures
 * here change from row to row and an upside-down result shows as a large error. The outside checks
 * run Python scripts that print error figures, which the tests parse and compare with limits.
 * Those tests skip themselves when the tools they need are not installed.
 */
#include "core/JobQueue.h"
#include "core/MemoryStream.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/compression/BlockDecoders.h"
#include "image/compression/BlockEncoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;
using testing::StreamTestFolder;

// BC4 decoding for checks (red_0 > red_1 blocks only, as the encoder writes).
void decodeBC4(const uint8_t* block, uint8_t out[16])
{
    uint64_t v;
    std::memcpy(&v, block, 8);
    const int a = block[0], b = block[1];
    // Listed in index order: 0 is a, 1 is b, and 2 to 7 step from a towards b with the encoder's
    // own truncating division, so both sides agree on each value exactly.
    int palette[8] = {a, b};
    for (int k = 1; k <= 6; ++k)
        palette[1 + k] = ((7 - k) * a + k * b) / 7;
    for (int i = 0; i < 16; ++i)
        out[i] = a == b ? (uint8_t)a : (uint8_t)palette[(v >> (16 + 3 * i)) & 7];
}

TEST(BlockCompress, BC4Blocks)
{
    uint8_t constant[16];
    std::memset(constant, 200, 16);
    uint8_t out[8];
    bc::encodeBC4Block(constant, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{200, 0, 0, 0, 0, 0, 0, 0}));

    uint8_t twoValues[16];
    // Pixels 0, 3, 6 and so on are 0, the others 255. Only the endpoints 255 and 0 reproduce both
    // without error, so the search must end on that pair, with index 1 for the zeros and 0 for the
    // rest.
    for (int i = 0; i < 16; ++i)
        twoValues[i] = (i % 3) ? 255 : 0;
    bc::encodeBC4Block(twoValues, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    uint64_t v;
    std::memcpy(&v, out, 8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((v >> (16 + 3 * i)) & 7, (i % 3) ? 0u : 1u) << i;

    uint8_t ramp[16], decoded[16];
    // Values 40 to 175 in steps of 9. With the endpoints at the extremes 49 would be 9 away from
    // its nearest palette value, over the limit below. Moved inwards to 171 and 44 the palette is
    // 44, 62, 80, 98, 116, 134, 152, 171 and each value lies within 5, so this also tests the
    // endpoint search.
    for (int i = 0; i < 16; ++i)
        ramp[i] = (uint8_t)(40 + i * 9);
    bc::encodeBC4Block(ramp, out);
    decodeBC4(out, decoded);
    for (int i = 0; i < 16; ++i)
        EXPECT_LE(std::abs(decoded[i] - ramp[i]), 6);
}

TEST(BlockCompress, EdgeBlocksRepeatTheLastColumnAndRow)
{
    // 6 x 5 pixels make 2 x 2 blocks, and three of the four are partial.
    SmartReference<Image> image = makeImage(6, 5, ImageFormat::R8);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            image->getData()[y * 6 + x] = (uint8_t)(x * 40 + y * 8);
    SmartReference<Image> bc4 = ImageEditor::encodeBC4(image, false);
    ASSERT_TRUE(bc4);
    ASSERT_EQ(bc4->getDataSize(), 4u * 8);
    uint8_t decoded[16];
    decodeBC4(bc4->getData() + 3 * 8, decoded);  // bottom-right block: columns 4-5, row 4
    for (int i = 0; i < 16; ++i) {
        // The block has two real pixels, 4 * 40 + 32 = 192 and 5 * 40 + 32 = 232, so each of its
        // rows should read 192, 232, 232, 232.
        const int x = 4 + std::min(i % 4, 1), y = 4;
        EXPECT_LE(std::abs(decoded[i] - (x * 40 + y * 8)), 3) << i;
    }
}

TEST(BlockCompress, FormatsAndThreads)
{
    // Refusals come back as null: BC5 needs a green channel, BC7 takes BGRA8 but not RGBA8, and
    // BC6H takes float formats.
    EXPECT_FALSE(ImageEditor::encodeBC5(makeImage(4, 4, ImageFormat::R8), false));
    EXPECT_FALSE(ImageEditor::encodeBC7(makeImage(4, 4, ImageFormat::RGBA8), false));
    EXPECT_FALSE(ImageEditor::encodeBC6H(makeImage(4, 4, ImageFormat::BGRA8), false));
    EXPECT_FALSE(ImageEditor::encodeBC4(nullptr, false));

    ImageDesc cube(24, 20, ImageFormat::BGRA8);
    cube.faceCount = 6;
    cube.mipCount = 0;
    SmartReference<Image> image(new Image(cube));
    // The bytes depend on the level index as well as the position, so a stripe written to the
    // wrong face or level changes the result.
    for (uint32_t i = 0; i < image->getLevelCount(); ++i)
        for (uint64_t k = 0; k < image->getLevel(i).size; ++k)
            image->getLevel(i).data[k] = (uint8_t)((k * 37 + i * 11) ^ (k >> 3));
    SmartReference<Image> floats = ImageEditor::convertPixelFormat(image, ImageFormat::RGBA_FLOAT16);
    ASSERT_TRUE(floats);
    using Encoder = SmartReference<Image> (*)(Image*, bool, JobQueue*);
    const Encoder encoders[4] = {ImageEditor::encodeBC4, ImageEditor::encodeBC5, ImageEditor::encodeBC6H, ImageEditor::encodeBC7};
    // Encoder 2 is BC6H and needs the float copy; the others read the BGRA8 image.
    for (int e = 0; e < 4; ++e) {
        Image* source = e == 2 ? floats.get() : image.get();
        // One job working through the stripes in order is the reference. Threaded jobs claim them
        // in no fixed order, so equal bytes show that a stripe's place and content do not depend
        // on which job encodes it.
        SmartReference<Image> single = encoders[e](source, false, nullptr);
        SmartReference<Image> threaded = encoders[e](source, true, nullptr);
        ASSERT_TRUE(single && threaded) << e;
        ASSERT_EQ(single->getLevelCount(), image->getLevelCount());
        for (uint32_t i = 0; i < single->getLevelCount(); ++i)
            ASSERT_EQ(levelBytes(*single, i), levelBytes(*threaded, i)) << e << " level " << i;
    }
}

TEST(BlockCompress, BC6HKnownBlocks)
{
    float zeros[16][3] = {};
    uint8_t out[16];
    bc::encodeBC6HBlock(zeros, out);
    // Mode 11 is stored as the five bits 00011, which is 3. Black has zero endpoints and zero
    // indices, so the remaining bytes are empty.
    EXPECT_EQ(out[0], 0x03);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(out[i], 0) << i;

    // 495 stands for 1.0 exactly: it expands to 495 * 64 + 32 = 31712, and 31712 * 31 / 64 rounds
    // down to 15360, or 0x3C00, the half float 1.0.
    float ones[16][3];
    for (auto& p : ones)
        p[0] = p[1] = p[2] = 1.0f;
    bc::encodeBC6HBlock(ones, out);
    // Mode 11, six 10-bit endpoints of 495, indices 0.
    auto bits = [&](int from, int count) {
        // Collects `count` bits from bit `from`, lowest first, the order in which the block stores
        // its fields. A call can return at most 32 bits.
        uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v |= (uint32_t)((out[(from + i) >> 3] >> ((from + i) & 7)) & 1) << i;
        return v;
    };
    EXPECT_EQ(bits(0, 5), 3u);
    // Five mode bits and six 10-bit fields end at bit 64, so the indices start at bit 65.
    for (int e = 0; e < 6; ++e)
        EXPECT_EQ(bits(5 + 10 * e, 10), 495u) << e;
    // The 63 index bits, 3 for pixel 0 and 4 for each of the other 15, are read in two parts
    // because they do not fit one 32-bit value.
    EXPECT_EQ(bits(65, 63 - 32) | bits(96, 32), 0u);

    // Pixel 0 at the box maximum: the endpoints are swapped so its index fits 3 bits.
    float ramp[16][3];
    // Were endpoint 0 the minimum, pixel 0 would need index 15, which takes four bits where the
    // format keeps three. With the endpoints exchanged its index is 0.
    for (int i = 0; i < 16; ++i)
        ramp[i][0] = ramp[i][1] = ramp[i][2] = i == 0 ? 1.0f : 0.0f;
    bc::encodeBC6HBlock(ramp, out);
    ASSERT_EQ(bits(0, 5), 3u);
    // Bits 5 and 35 start the red fields of endpoints 0 and 1.
    EXPECT_GT(bits(5, 10), bits(35, 10));  // endpoint 0 is the maximum
    EXPECT_EQ(bits(65, 3), 0u);            // pixel 0's index

    // The unsigned format has no negative values, so -4 has to come out as 0 and the block must
    // begin like the black one.
    float negative[16][3];
    for (auto& p : negative)
        p[0] = p[1] = p[2] = -4.0f;
    bc::encodeBC6HBlock(negative, out);
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0);
}

// A picture (bottom row first) as a BC7 DDS file.
std::string bc7DDS(Image* picture, bool mode6Only)
{
    // Needed in the mode 6 case too: it supplies an image of the right size and row order, and
    // runs bc7Init before the direct calls to encodeBC7Block below. Each block is then
    // overwritten.
    SmartReference<Image> bc7 = ImageEditor::encodeBC7(picture, true);
    if (mode6Only) {
        // The same encoder held to mode 6, block by block.
        const uint32_t w = picture->getWidth(), h = picture->getHeight();
        for (uint32_t by = 0; by < (h + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
                uint8_t rgba[16][4];
                for (int i = 0; i < 16; ++i) {
                    // Clamping to the last column and row gives the same padding as the encoder's
                    // own gathering, so the two files differ by the modes allowed and not by their
                    // edges.
                    const uint32_t x = std::min(bx * 4 + i % 4, w - 1), y = std::min(by * 4 + i / 4, h - 1);
                    // BC7 block rows are top-down.
                    const uint8_t* p = picture->getData() + ((uint64_t)(h - 1 - y) * w + x) * 4;
                    rgba[i][0] = p[2];
                    rgba[i][1] = p[1];
                    rgba[i][2] = p[0];
                    rgba[i][3] = p[3];
                }
                bc::BC7Settings settings;
                settings.mode6Only = true;
                bc::encodeBC7Block(rgba, bc7->getData() + ((uint64_t)by * ((w + 3) / 4) + bx) * 16, settings);
            }
    }
    MemoryWriteStream out(0, 1 << 16);
    EXPECT_TRUE(ImageLoader::writeStreamDDS(bc7, out));
    // The length is passed because the file holds zero bytes, at which a plain C string would end.
    return std::string((const char*)out.data, (size_t)out.length());
}

TEST(BlockCompress, BC7DecodedByPillowBeatsModeSixAlone)
{
    if (!testing::havePillow() || !testing::toolExists("/usr/bin/convert"))
        GTEST_SKIP() << "Pillow or ImageMagick is not installed";
    StreamTestFolder folder;
    // Pictures built into ImageMagick. rose: is 70 x 46, so its right and bottom blocks are
    // partial.
    for (const char* name : {"rose:", "logo:", "wizard:"}) {
        const std::string png = folder.file("source.png");
        int status = -1;
        // Alpha is turned off but the file is still written with four channels, so the picture is
        // opaque and the score below can leave alpha out.
        testing::runTool({"/usr/bin/convert", name, "-alpha", "off", "PNG32:" + png}, &status);
        ASSERT_EQ(status, 0);
        SmartReference<Image> picture = ImageLoader::readFile(png.c_str());
        ASSERT_TRUE(picture);
        const std::string both = folder.file("both.dds"), six = folder.file("six.dds");
        StreamTestFolder::put(both, bc7DDS(picture, false));
        StreamTestFolder::put(six, bc7DDS(picture, true));
        const std::string result = testing::runPython(
            "from PIL import Image\nimport numpy as np\n"
            "src = np.asarray(Image.open('" + png + "').convert('RGBA'), dtype=np.float64)\n"
            "def psnr(p):\n"
            "    d = np.asarray(Image.open(p).convert('RGBA'), dtype=np.float64)[:src.shape[0], :src.shape[1]]\n"
            "    return 10 * np.log10(255.0 ** 2 / np.mean((d[..., :3] - src[..., :3]) ** 2))\n"
            "print('%.2f %.2f' % (psnr('" + both + "'), psnr('" + six + "')))\n");
        float modes16 = 0, mode6 = 0;
        ASSERT_EQ(std::sscanf(result.c_str(), "%f %f", &modes16, &mode6), 2) << result;
        std::printf("%s BC7 PSNR %.2f dB (modes 1 and 6), %.2f dB (mode 6 only)\n", name, modes16, mode6);
        // 30 dB is a mean squared error of about 65, roughly 8 levels per channel. An upside-down
        // picture would fall well short of it.
        EXPECT_GT(modes16, 30.0f) << name;  // decodes upright and close
        // 2 dB more means a mean squared error about 1.6 times smaller, so the encoder has to gain
        // clearly from its second mode.
        EXPECT_GE(modes16, mode6 + 2.0f) << name;
    }
}

// Every format the encoders and the DDS writer share comes out upright in another
// program's decoder: a picture whose red grows from its top row down and whose green
// grows to the right by block columns (so every block's colours lie on a line, which
// every format keeps), written as a file the way a user's writeOut does.
TEST(BlockCompress, DDSFilesDecodeUprightElsewhere)
{
    if (!testing::havePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
    // Red runs from 40 in the top row to 215 in the eighth, and green is 30, 90 or 150 by block
    // column, so nothing is clipped at 255.
    constexpr uint32_t w = 12, h = 8;
    auto red = [](uint32_t top) { return 40 + 25 * top; };  // by rows counted from the top
    auto green = [](uint32_t x) { return 30 + 60 * (x / 4); };
    SmartReference<Image> picture = makeImage(w, h, ImageFormat::BGRA8);
    SmartReference<Image> hdr = makeImage(w, h, ImageFormat::RGBA_FLOAT32);
    for (uint32_t y = 0; y < h; ++y)  // y counts from the bottom, as images hold rows
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = picture->getData() + ((uint64_t)y * w + x) * 4;
            p[0] = 0;
            p[1] = (uint8_t)green(x);
            p[2] = (uint8_t)red(h - 1 - y);
            p[3] = 255;
            // The same colours divided by 255, so that the decoded 8-bit values can be held to the
            // same expected numbers.
            float* f = reinterpret_cast<float*>(hdr->getData()) + ((uint64_t)y * w + x) * 4;
            f[0] = (float)red(h - 1 - y) / 255.0f;
            f[1] = (float)green(x) / 255.0f;
            f[2] = 0.0f;
            f[3] = 1.0f;
        }
    // BC4 stores a single channel, so green is not compared for it.
    struct Case {
        const char* name;
        SmartReference<Image> (*encode)(Image*, bool, JobQueue*);  // null: the picture as it is
        bool floats;
        bool hasGreen;
    } cases[] = {
        {"BGRA8", nullptr, false, true},
        {"BC4", &ImageEditor::encodeBC4, false, false},
        {"BC5", &ImageEditor::encodeBC5, false, true},
        {"BC6H", &ImageEditor::encodeBC6H, true, true},
        {"BC7", &ImageEditor::encodeBC7, false, true},
    };
    StreamTestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image* source = c.floats ? hdr.get() : picture.get();
        SmartReference<Image> image = c.encode ? c.encode(source, false, nullptr) : SmartReference<Image>(source);
        ASSERT_TRUE(image);
        const std::string path = folder.file((std::string(c.name) + ".dds").c_str());
        ASSERT_TRUE(ImageLoader::writeFile(image, path.c_str()));
        // Pillow 9 knows BC4 and BC5 only by their older names, the same block formats.
        std::string bytes = StreamTestFolder::get(path);
        // Byte 84 of a DDS file is its four-character format code: 4 bytes of magic, 72 of header,
        // then the pixel format's size and flags. A file with another code passes through
        // unchanged.
        if (bytes.compare(84, 4, "BC4U") == 0)
            bytes.replace(84, 4, "ATI1");
        if (bytes.compare(84, 4, "BC5U") == 0)
            bytes.replace(84, 4, "ATI2");
        const std::string forPillow = folder.file((std::string(c.name) + "-pillow.dds").c_str());
        StreamTestFolder::put(forPillow, bytes);
        // The worst error of red and of green against the upright picture, and of red
        // against the picture upside down.
        const std::string result = testing::runPython(
            "from PIL import Image\nimport numpy as np\n"
            "d = np.asarray(Image.open('" + forPillow + "').convert('RGB'), dtype=np.float64)\n"
            "t = np.arange(" + std::to_string(h) + ")[:, None]\n"
            "x = np.arange(" + std::to_string(w) + ")[None, :]\n"
            "r = 40 + 25 * t + 0 * x\n"
            "g = 30 + 60 * (x // 4) + 0 * t\n"
            "print('%d %d %.1f %.1f %.1f' % (d.shape[0], d.shape[1], np.max(np.abs(d[..., 0] - r)),\n"
            "      np.max(np.abs(d[..., 1] - g)), np.max(np.abs(d[..., 0] - r[::-1]))))\n");
        uint32_t rows = 0, columns = 0;
        // The starting values would fail the limits below, so a figure that was not read cannot
        // pass for a good one.
        float redError = 1e9f, greenError = 1e9f, flippedError = 0.0f;
        ASSERT_EQ(std::sscanf(result.c_str(), "%u %u %f %f %f", &rows, &columns, &redError, &greenError, &flippedError), 5)
            << result;
        EXPECT_EQ(rows, h);
        EXPECT_EQ(columns, w);
        // Neighbouring rows differ by 25, so a shift of a single row already breaks this limit.
        EXPECT_LT(redError, 12.0f);
        if (c.hasGreen) {
            EXPECT_LT(greenError, 12.0f);
        }
        // Against the reversed picture the top row is off by 215 - 40 = 175, less the encoding
        // error, so an upright image passes 100 with room to spare.
        EXPECT_GT(flippedError, 100.0f);
    }
}

// A DXT image of a bottom-up BGRA8 picture, encoded block by block (edges repeated).
SmartReference<Image> encodeDXT(const Image& picture, uint8_t format)
{
    const uint32_t w = picture.getWidth(), h = picture.getHeight();
    SmartReference<Image> image = makeImage(w, h, format);
    const uint32_t blockBytes = format == ImageFormat::DXT1 ? 8 : 16;
    uint8_t* out = image->getData();
    // Block rows follow the picture's rows in memory, bottom first, so unlike BC7 there is no
    // mirroring here. A partial block row is the last one and holds the picture's top rows.
    for (uint32_t by = 0; by < (h + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx, out += blockBytes) {
            uint8_t rgba[16][4];
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = std::min(4 * bx + i % 4, w - 1), y = std::min(4 * by + i / 4, h - 1);
                const uint8_t* p = picture.getData() + ((uint64_t)y * w + x) * 4;
                // Puts the picture's blue-first bytes in the order red, green, blue, alpha that
                // the block encoders read.
                const uint8_t bgra[4] = {p[2], p[1], p[0], p[3]};
                std::memcpy(rgba[i], bgra, 4);
            }
            if (format == ImageFormat::DXT1) {
                bc::encodeDXT1ColourBlock(rgba, true, out);
                continue;
            }
            // Both 16-byte formats put alpha in the first 8 bytes and colour in the last 8. DXT5's
            // alpha block has the BC4 layout, so the BC4 encoder writes it.
            if (format == ImageFormat::DXT3) {
                bc::encodeExplicitAlphaBlock(rgba, out);
            } else {
                uint8_t alpha[16];
                for (int i = 0; i < 16; ++i)
                    alpha[i] = rgba[i][3];
                bc::encodeBC4Block(alpha, out);
            }
            bc::encodeDXT1ColourBlock(rgba, false, out + 8);
        }
    return image;
}

// Heights that leave the last block row partial: the DDS writer's files decode upright in
// another program's decoder, and our reader turns them back into the picture. Red (and
// alpha) change by rows counted from the top, green by block columns.
TEST(BlockCompress, DDSBlockRowsOfPartialHeightsStayUpright)
{
    if (!testing::havePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
    constexpr uint32_t w = 8;
    struct Format {
        const char* name;
        uint8_t format;
        bool hasGreen, hasAlpha;
    } formats[] = {
        {"DXT1", ImageFormat::DXT1, true, false}, {"DXT3", ImageFormat::DXT3, true, true},
        {"DXT5", ImageFormat::DXT5, true, true},  {"BC4", ImageFormat::BC4, false, false},
        {"BC5", ImageFormat::BC5, true, false},
    };
    StreamTestFolder folder;
    // `format` points into the `formats` array above, which outlives the list.
    struct Written {
        std::string label, forPillow;
        uint32_t height;
        const Format* format;
    };
    std::vector<Written> written;
    // check() prints one line per file: the row count, then the worst red, green and alpha errors.
    // The calls are appended in the order of `written`, which is how the lines are matched to
    // files later.
    std::string script = "from PIL import Image\nimport numpy as np\n"
                         "def check(path, h):\n"
                         "    d = np.asarray(Image.open(path).convert('RGBA'), dtype=np.float64)\n"
                         "    t = np.arange(h)[:, None]\n"
                         "    x = np.arange(" + std::to_string(w) + ")[None, :]\n"
                         "    print('%d %.1f %.1f %.1f' % (d.shape[0], np.max(np.abs(d[..., 0] - (40 + 25 * t + 0 * x))),\n"
                         "          np.max(np.abs(d[..., 1] - (30 + 60 * (x // 4) + 0 * t))),\n"
                         "          np.max(np.abs(d[..., 3] - (255 - 20 * t + 0 * x)))))\n";
    // None is a multiple of 4. At height 7 red reaches 190 and alpha falls to 135, so neither
    // leaves the byte range.
    for (uint32_t h : {1u, 2u, 3u, 5u, 6u, 7u}) {
        SmartReference<Image> picture = makeImage(w, h, ImageFormat::BGRA8);
        for (uint32_t y = 0; y < h; ++y)  // y counts from the bottom
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t top = h - 1 - y;
                uint8_t* p = picture->getData() + ((uint64_t)y * w + x) * 4;
                p[0] = 0;
                p[1] = (uint8_t)(30 + 60 * (x / 4));
                p[2] = (uint8_t)(40 + 25 * top);
                p[3] = (uint8_t)(255 - 20 * top);
            }
        for (const Format& f : formats) {
            const std::string label = std::string(f.name) + " height " + std::to_string(h);
            SCOPED_TRACE(label);
            // BC4 and BC5 go through the public encoders, the DXT formats through encodeDXT above.
            SmartReference<Image> image = f.format == ImageFormat::BC4   ? ImageEditor::encodeBC4(picture, false)
                                          : f.format == ImageFormat::BC5 ? ImageEditor::encodeBC5(picture, false)
                                                                         : encodeDXT(*picture, f.format);
            ASSERT_TRUE(image);
            const std::string name = std::string(f.name) + "-" + std::to_string(h);
            const std::string path = folder.file((name + ".dds").c_str());
            ASSERT_TRUE(ImageLoader::writeFile(image, path.c_str()));
            std::string bytes = StreamTestFolder::get(path);
            if (bytes.compare(84, 4, "BC4U") == 0)
                bytes.replace(84, 4, "ATI1");
            if (bytes.compare(84, 4, "BC5U") == 0)
                bytes.replace(84, 4, "ATI2");
            const std::string forPillow = folder.file((name + "-pillow.dds").c_str());
            StreamTestFolder::put(forPillow, bytes);
            written.push_back({label, forPillow, h, &f});
            script += "check('" + forPillow + "', " + std::to_string(h) + ")\n";
            // Read back: the rows come out as the picture holds them.
            SmartReference<Image> back = ImageLoader::readFile(path.c_str());
            ASSERT_TRUE(back);
            SmartReference<Image> pixels = ImageEditor::decodeBlocks(back);
            ASSERT_TRUE(pixels);
            const uint32_t size = pixels->getPixelSize();
            int worst = 0;
            // Both images are compared in memory order, so this checks that writing and then
            // reading a file restores the row order as well as the colours.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint8_t* p = picture->getData() + ((uint64_t)y * w + x) * 4;
                    const uint8_t* q = pixels->getData() + ((uint64_t)y * w + x) * size;
                    // R8 and RG8 hold red (and green) first; BGRA8 holds red third.
                    const int red = size == 4 ? q[2] : q[0];
                    worst = std::max(worst, std::abs(red - (int)p[2]));
                }
            // Below the 25 between neighbouring rows, so a displaced row cannot pass.
            EXPECT_LT(worst, 16);
        }
    }
    // One interpreter for every file.
    std::istringstream lines(testing::runPython(script));
    for (const Written& file : written) {
        SCOPED_TRACE(file.label);
        std::string line;
        // If the script stops early the lines run out here, and the trace names the first file
        // without a result.
        ASSERT_TRUE(std::getline(lines, line));
        uint32_t rows = 0;
        float redError = 1e9f, greenError = 1e9f, alphaError = 1e9f;
        ASSERT_EQ(std::sscanf(line.c_str(), "%u %f %f %f", &rows, &redError, &greenError, &alphaError), 4) << line;
        EXPECT_EQ(rows, file.height);
        EXPECT_LT(redError, 12.0f);
        if (file.format->hasGreen) {
            EXPECT_LT(greenError, 12.0f);
        }
        if (file.format->hasAlpha) {
            // DXT3 keeps 4 bits of alpha in levels 17 apart, so the nearest is at most 8 away.
            // Rows differ by 20, so a shifted row still fails.
            EXPECT_LT(alphaError, 12.0f);
        }
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST(BlockCompress, BC6HDecodedByOpenImageIO)
{
    // A trial import: any failure, of the interpreter or of either module, leads to the skip.
    int status = -1;
    testing::runPython("import OpenImageIO, numpy", &status);
    if (status != 0)
        GTEST_SKIP() << "OpenImageIO is not installed for /usr/bin/python3";
    // Two regions per block, each holding just the two corners of its bounding box (the
    // encoder's endpoints), so only endpoint quantisation separates the decoded values
    // from the source; values above 1.
    SmartReference<Image> image = makeImage(16, 8, ImageFormat::RGBA_FLOAT32);
    float* f = reinterpret_cast<float*>(image->getData());
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            float* p = f + (y * 16 + x) * 4;
            // The left and right halves of each block are its two regions, and the checkerboard of
            // `high` gives each region exactly two colours.
            const bool left = (x % 4) < 2;
            const bool high = (x + y) % 2 == 0;
            // Odd block columns keep all their colours close together (the finer mode
            // fits them); even ones spread far apart.
            if ((x / 4) % 2 == 1) {
                // The left half takes (0.55, 1.1, 1.65) and (0.5, 1, 1.5), the right half values
                // of similar size.
                const float t = high ? 0.55f : 0.5f;
                p[0] = (left ? 1.0f : 1.3f) * t;
                p[1] = (left ? 2.0f : 1.7f) * t;
                p[2] = (left ? 3.0f : 3.2f) * t;
            } else {
                // In block column 2, t is 3 for the high pixels, so blue reaches 9 on the left
                // while the right half stays at 1.5 or less.
                const float t = high ? 2.5f + 0.25f * (float)(x / 4) : 0.5f;
                p[0] = left ? t : high ? 6.0f + (float)(y / 4) : 0.75f;
                p[1] = left ? 2.0f * t : 0.25f;
                p[2] = left ? 3.0f * t : high ? 1.5f : 0.125f;
            }
            p[3] = 1.0f;
        }
    SmartReference<Image> bc6 = ImageEditor::encodeBC6H(image, false);
    ASSERT_TRUE(bc6);
    MemoryWriteStream out(0, 4096);
    ASSERT_TRUE(ImageLoader::writeStreamDDS(bc6, out));
    StreamTestFolder folder;
    const std::string dds = folder.file("a.dds"), raw = folder.file("a.raw");
    StreamTestFolder::put(dds, std::string((const char*)out.data, (size_t)out.length()));
    StreamTestFolder::put(raw, std::string((const char*)image->getData(), (size_t)image->getDataSize()));


    // The raw floats are bottom row first, so the script reverses them to match the decoded file.
    // Dividing by s + 1 makes the limit nearly absolute for dark values and relative for bright
    // ones: 0.07 allows an error of 0.7 at 9.
    const std::string result = testing::runPython(
        "import OpenImageIO as oiio, numpy as np\n"
        "d = oiio.ImageBuf('" + dds + "').get_pixels(oiio.FLOAT)[:, :, :3]\n"
        "s = np.fromfile('" + raw + "', dtype=np.float32).reshape(8, 16, 4)[::-1, :, :3]\n"
        "print('%.4f' % np.max(np.abs(d - s) / (s + 1)))\n");
    float worst = 1e9f;
    ASSERT_EQ(std::sscanf(result.c_str(), "%f", &worst), 1) << result;
    // Wide blocks take the coarse two-region mode (7-bit base), close ones the fine one.
    EXPECT_EQ(bc6->getData()[0] & 3, 1);
    // Byte 16 starts the second block, from a close-coloured column. Modes whose low two bits are
    // 00 or 01 are stored in two bits and the rest in five, hence the wider mask here than for the
    // first block.
    EXPECT_EQ(bc6->getData()[16] & 31, 14);
    EXPECT_LT(worst, 0.07f);
}

}  // namespace
}  // namespace qorv
