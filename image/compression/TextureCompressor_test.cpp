/*
 * Checks the GPU compressor by downloading its blocks, decoding them on the processor with a small
 * independent BC4 decoder and comparing the result with the source picture. Quality is judged by
 * PSNR, both against a fixed floor and against the CPU encoder. Further tests cover the staging
 * buffer's reuse, the refused locations, the 16-bit round trip through BCJor and the metrics
 * message. Except for the plain shape arithmetic, the tests run on the fixture and create real
 * textures.
 */
#include "image/compression/TextureCompressor.h"

#include "image/ImageEditor.h"
#include "image/ImageTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureTestSupport_test.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

using testing::makeImage;

// Decodes one BC4 block (8 bytes) into 16 values, texel k = row * 4 + column.
void decodeBC4(const uint8_t* block, uint8_t out[16])
{
    const uint32_t r0 = block[0], r1 = block[1];
    uint32_t palette[8] = {r0, r1};
    // With r0 > r1 the palette has six values between the ends: 200 and 60 give 180 for index 2
    // and 80 for index 7. Otherwise it has four, then 0 and 255: 60 and 200 give 88 for index 2
    // and 172 for index 5. Division rounds down.
    for (int i = 2; i < 8; ++i)
        palette[i] = r0 > r1 ? ((8 - i) * r0 + (i - 1) * r1) / 7 : (i < 6 ? ((6 - i) * r0 + (i - 1) * r1) / 5 : (i == 6 ? 0 : 255));
    // The 48 index bits are gathered into one integer because 3-bit indices cross bytes: texel 5
    // uses bits 15 to 17, from the second and third index bytes.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= (uint64_t)block[2 + i] << (8 * i);
    for (int k = 0; k < 16; ++k)
        out[k] = (uint8_t)palette[(bits >> (3 * k)) & 7];
}

// The channel decoded from BC4 (stride 8) or BC5 (stride 16, channel 0 or 1) blocks.
std::vector<uint8_t> decodeChannel(const Image& blocks, uint32_t w, uint32_t h, uint32_t blockBytes, int channel)
{
    std::vector<uint8_t> out(w * h);
    const uint32_t bx = (w + 3) / 4;
    for (uint32_t by = 0; by < (h + 3) / 4; ++by)
        for (uint32_t bxi = 0; bxi < bx; ++bxi) {
            uint8_t values[16];
            // The downloaded blocks are read as tightly packed, without the staging buffer's
            // 256-byte pitch. A BC5 block is two BC4 blocks in a row, so channel 1 starts 8 bytes
            // in.
            decodeBC4(blocks.getData() + (by * bx + bxi) * blockBytes + 8 * channel, values);
            for (int k = 0; k < 16; ++k) {
                const uint32_t x = bxi * 4 + (k & 3), y = by * 4 + (k >> 2);
                // Blocks on the right and bottom edges may reach past the picture; those texels
                // are dropped.
                if (x < w && y < h)
                    out[y * w + x] = values[k];
            }
        }
    return out;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sse = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sse += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // Equal data would divide by zero and gets 99 instead. An error of one level everywhere gives
    // about 48 dB; 30 dB, the floor used below, is an RMS error of about 8 levels. b must be at
    // least as long as a.
    return sse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * a.size() / sse);
}

// A picture with smooth and sharp areas in each channel (RGBA8, bytes r, g, b, a).
SmartReference<Image> testPicture(uint32_t w, uint32_t h)
{
    SmartReference<Image> image = makeImage(w, h, ImageFormat::RGBA8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = image->getData() + 4 * (y * w + x);
            // The ramps divide by w - 1 and h - 1, so both sizes must be at least 2. Red and blue
            // are smooth, green jumps between 30 and 200 every three pixels and swaps on each row,
            // and alpha climbs diagonally and wraps past 255, which puts a hard edge in some
            // blocks.
            p[0] = (uint8_t)(x * 255 / (w - 1));
            p[1] = (uint8_t)((x / 3 + y * 5) % 2 ? 200 : 30);
            p[2] = (uint8_t)(y * 255 / (h - 1));
            p[3] = (uint8_t)((x * 7 + y * 13) & 255);
        }
    return image;
}

std::vector<uint8_t> channelOf(const Image& image, int channel)
{
    std::vector<uint8_t> out(image.getWidth() * image.getHeight());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = image.getData()[4 * i + channel];
    return out;
}

class TextureCompressorTest : public testing::TextureProjectTest {
protected:
    SmartReference<TextureResource> blockTexture(uint32_t w, uint32_t h, uint8_t format, uint8_t mips = 1)
    {
        rux::TextureDesc desc;
        desc.width = (uint16_t)w;
        desc.height = (uint16_t)h;
        desc.format = format;
        desc.mipLevels = mips;
        // Created without pixels, so what a test later downloads has to come from the compressor.
        return TextureResource::create(desc, nullptr, 0, 0);
    }
};

TEST(TextureCompressorShape, BlocksAndRowPitch)
{
    // 4 blocks of 8 bytes need only 8 bytes per pixel row, so the 256-byte alignment decides the
    // pitch here; in the second case it merely rounds 1000 up to 1024.
    TextureCompressor::Shape s = TextureCompressor::shapeFor(13, 5, 8);
    EXPECT_EQ(4u, s.blocksX);
    EXPECT_EQ(2u, s.blocksY);
    EXPECT_EQ(256u, s.rowPitch);
    EXPECT_EQ(2048u, 4u * s.rowPitch * s.blocksY);
    s = TextureCompressor::shapeFor(1000, 4, 16);
    EXPECT_EQ(250u, s.blocksX);
    EXPECT_EQ(1024u, s.rowPitch);
}

TEST_F(TextureCompressorTest, BC4AndBC5MatchTheSourceAndTheCPUEncoder)
{
    const uint32_t w = 32, h = 16;
    SmartReference<Image> picture = testPicture(w, h);
    SmartReference<TextureResource> source = TextureResource::create(rux::TextureDesc(), picture, 0, 0);
    ASSERT_TRUE(source);
    // One compressor serves all five compressions, so the staging buffer is carried from BC4 to
    // BC5 too; both need 4 x 256 x 4 = 4096 bytes at this size.
    TextureCompressor compressor;

    for (uint32_t component = 0; component < 4; ++component) {
        SmartReference<TextureResource> bc4 = blockTexture(w, h, rux::PIXEL_FORMAT_BC4);
        ASSERT_TRUE(bc4);
        TextureCompressor::Location dst{&bc4->getTexture()}, src{&source->getTexture()};
        src.component = component;
        ASSERT_TRUE(compressor.compressBC4(dst, src));
        SmartReference<Image> blocks = LayerPaintSupport::downloadTexture(bc4.get(), false);
        ASSERT_TRUE(blocks);
        const std::vector<uint8_t> original = channelOf(*picture, component);
        const double gpu = psnr(original, decodeChannel(*blocks, w, h, 8, 0));

        // The CPU encoder gets the same channel as a one-channel image, so both results are
        // measured against identical values.
        SmartReference<Image> single = makeImage(w, h, ImageFormat::R8, original);
        SmartReference<Image> cpuBlocks = ImageEditor::encodeBC4(single.get(), false);
        ASSERT_TRUE(cpuBlocks);
        const double cpu = psnr(original, decodeChannel(*cpuBlocks, w, h, 8, 0));
        EXPECT_GT(gpu, 30.0) << component;
        // 3 dB less means about twice the mean squared error, the most the GPU encoder may lose to
        // the CPU one.
        EXPECT_GT(gpu, cpu - 3.0) << "component " << component << ": GPU " << gpu << " dB, CPU " << cpu << " dB";
    }

    SmartReference<TextureResource> bc5 = blockTexture(w, h, rux::PIXEL_FORMAT_BC5);
    TextureCompressor::Location dst{&bc5->getTexture()}, src{&source->getTexture()};
    ASSERT_TRUE(compressor.compressBC5(dst, src));
    SmartReference<Image> blocks = LayerPaintSupport::downloadTexture(bc5.get(), false);
    ASSERT_TRUE(blocks);
    EXPECT_GT(psnr(channelOf(*picture, 0), decodeChannel(*blocks, w, h, 16, 0)), 30.0);
    EXPECT_GT(psnr(channelOf(*picture, 1), decodeChannel(*blocks, w, h, 16, 1)), 30.0);
}

TEST_F(TextureCompressorTest, RectanglesBuffersAndRefusals)
{
    SmartReference<TextureResource> source = TextureResource::create(rux::TextureDesc(), testPicture(32, 16), 0, 0);
    SmartReference<TextureResource> bc4 = blockTexture(32, 16, rux::PIXEL_FORMAT_BC4, 2);
    SmartReference<TextureResource> bc5 = blockTexture(32, 16, rux::PIXEL_FORMAT_BC5);
    TextureCompressor compressor;
    TextureCompressor::Location src{&source->getTexture()};
    TextureCompressor::Location dst4{&bc4->getTexture()}, dst5{&bc5->getTexture()};

    // 13 x 5 -> 4 x 2 blocks, a 2048-byte buffer; a smaller BC4 rectangle keeps it.
    ASSERT_TRUE(compressor.compressBC4(dst4, src, 13, 5));
    EXPECT_EQ(2048u, compressor.blockBufferSize());
    // 4 x 4 pixels need 4 x 256 x 1 = 1024 bytes, which fit in the 2048 already held.
    ASSERT_TRUE(compressor.compressBC4(dst4, src, 4, 4));
    EXPECT_EQ(2048u, compressor.blockBufferSize());
    // BC5 follows the exact size.
    ASSERT_TRUE(compressor.compressBC5(dst5, src, 8, 8));
    // 2 x 2 blocks need 2048 bytes, the size left by BC4, so this call still reuses the buffer.
    // The next one needs 1024 and replaces it, where BC4 would have kept the larger one.
    EXPECT_EQ(2048u, compressor.blockBufferSize());
    ASSERT_TRUE(compressor.compressBC5(dst5, src, 4, 4));
    EXPECT_EQ(1024u, compressor.blockBufferSize());
    compressor.clear();
    EXPECT_EQ(0u, compressor.blockBufferSize());

    struct Case {
        const char* what;
        TextureCompressor::Location dst, src;
        int w, h;
        bool bc5;
    };
    TextureCompressor::Location mip1 = dst4;
    mip1.mip = 1;
    TextureCompressor::Location component4 = src;
    component4.component = 4;
    TextureCompressor::Location offEdge = src;
    offEdge.x = 20;
    TextureCompressor::Location plain{&source->getTexture()};
    // Each case breaks one rule and keeps the rest valid. At mip 1, -1 means 32 x 16 on a level of
    // 16 x 8; the offset source would reach 20 + 16 = 36 of 32 pixels; the plain destination has
    // room for the rectangle but the wrong format. The empty location has to be refused before its
    // texture is read.
    const Case refused[] = {
        {"level-0 size at mip 1", mip1, src, -1, -1, false},
        {"BC4 into BC5", dst5, src, -1, -1, false},
        {"BC5 into BC4", dst4, src, -1, -1, true},
        {"component 4", dst4, component4, 4, 4, false},
        {"past the edge", dst4, offEdge, 16, 4, false},
        {"plain destination", plain, src, 4, 4, false},
        {"no texture", TextureCompressor::Location{}, src, 4, 4, true},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(c.bc5 ? compressor.compressBC5(c.dst, c.src, c.w, c.h) : compressor.compressBC4(c.dst, c.src, c.w, c.h))
            << c.what;
    // The same location passes once the size is given, which shows that the first case failed for
    // its size and not for its level.
    EXPECT_TRUE(compressor.compressBC4(mip1, src, 16, 8)); // mip 1 is 16 x 8
}

// The packed loss recovers most of what 8 bits lose on a smooth field, and on one whose
// blocks span the whole range (where the first channel misses by up to 18 levels) it
// keeps the mean loss near one level (a packer keeping only two levels of loss: about
// 5.5 levels).
TEST_F(TextureCompressorTest, BCJorKeepsMoreThanEightBits)
{
    const uint32_t w = 16, h = 12;
    const struct {
        // The smooth field peaks at 15 x 3001 + 11 x 97 plus at most 44, below 65536, so it never
        // wraps. The other one is meant to wrap, which scatters its values. The limits of 100 and
        // 400 steps are about 0.4 and 1.6 levels of 8 bits.
        const char* what;
        uint16_t (*value)(uint32_t x, uint32_t y);
        double meanLimit; // 16-bit steps; one 8-bit level is 257
    } fields[] = {
        {"smooth", [](uint32_t x, uint32_t y) { return uint16_t(x * 3001 + y * 97 + (x * y % 5) * 11); }, 100.0},
        {"full range in every block",
         [](uint32_t x, uint32_t y) { return uint16_t((x * 7919u + y * 104729u + x * y * 31u) % 65536u); }, 400.0},
    };
    TextureCompressor compressor;
    for (const auto& field : fields) {
        SCOPED_TRACE(field.what);
        SmartReference<Image> values = makeImage(w, h, ImageFormat::R16);
        uint16_t* v = (uint16_t*)values->getData();
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                v[y * w + x] = field.value(x, y);
        SmartReference<TextureResource> source = TextureResource::create(rux::TextureDesc(), values, 0, 0);
        ASSERT_TRUE(source);
        SmartReference<TextureResource> packed = blockTexture(w, h, rux::PIXEL_FORMAT_BC5);
        rux::TextureDesc rebuiltDesc;
        rebuiltDesc.width = w;
        rebuiltDesc.height = h;
        rebuiltDesc.format = rux::PIXEL_FORMAT_R_FLOAT32;
        // recombineBCJOR binds this texture as a load/store attachment, so it has to be created
        // writable.
        rebuiltDesc.loadStore = true;
        SmartReference<TextureResource> rebuilt = TextureResource::create(rebuiltDesc, nullptr, 0, 0);
        ASSERT_TRUE(rebuilt);

        // The sizes are left at -1 and come from each call's destination, 16 x 12 both times. The
        // packed texture is the destination of the first call and the source of the second, so the
        // order matters.
        ASSERT_TRUE(compressor.compressBCJOR({&packed->getTexture()}, {&source->getTexture()}));
        ASSERT_TRUE(compressor.recombineBCJOR({&rebuilt->getTexture()}, {&packed->getTexture()}));
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(rebuilt.get(), false);
        ASSERT_TRUE(back);
        const float* r = (const float*)back->getData();
        double worst = 0, sum = 0;
        for (uint32_t i = 0; i < w * h; ++i) {
            // The source is read as normalised 16-bit values, so the rebuilt floats are scaled by
            // 65535 to compare them in the original steps.
            const double e = std::fabs(r[i] * 65535.0 - v[i]);
            worst = std::max(worst, e);
            sum += e;
        }
        EXPECT_LT(sum / (w * h), field.meanLimit) << "worst " << worst;
        EXPECT_FALSE(compressor.compressBCJOR({&rebuilt->getTexture()}, {&source->getTexture()})); // not BC5
    }
}

TEST_F(TextureCompressorTest, MetricsAreLogged)
{
    SmartReference<TextureResource> source = TextureResource::create(rux::TextureDesc(), testPicture(8, 8), 0, 0);
    SmartReference<TextureResource> bc4 = blockTexture(8, 8, rux::PIXEL_FORMAT_BC4);
    TextureCompressor compressor(false, true);
    // The capture must exist before the compression, which logs its message before it returns.
    testing::LogCapture log(false);
    ASSERT_TRUE(compressor.compressBC4({&bc4->getTexture()}, {&source->getTexture()}));
    // 8 x 8 pixels are 2 x 2 = 4 blocks. The match stops after the block count, since the mode
    // counts and errors depend on the shader's encoding choices.
    EXPECT_TRUE(log.contains("BC4 compression complete:\n  -1.0000 ms\n  8 x 8\n  Blocks: 4\n")) << log.text();
}

}  // namespace
}  // namespace qorv
