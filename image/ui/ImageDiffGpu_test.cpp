// The viewer's difference sums on the device: identical images, an opposite pair large
// enough that a slot's sum passes 32 bits, and a seeded random pair against the sums
// worked out here on the CPU.
#include "image/ui/ImageDiff.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace qorv {
namespace {

// Makes a square texture of one mip level from raw pixels. The bytes must be exactly those of the
// image, size x size x channels, as they are copied in one piece. Returns null when the image
// cannot be created.
SmartReference<TextureResource> diffTexture(uint32_t size, uint8_t format, const std::vector<uint8_t>& bytes)
{
    SmartReference<Image> image(Image::create(ImageDesc(size, size, format)));
    if (!image)
        return {};
    std::memcpy(image->getData(), bytes.data(), bytes.size());
    rux::TextureDesc desc;
    desc.width = uint16_t(size);
    desc.height = uint16_t(size);
    desc.format = format;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
}

TEST(ImageDiffSlots, SumsCarryIntoTheHighWordAndEmptySlotsAreLeftOut)
{
    std::vector<uint32_t> words(ImageDiff::kBufferBytes / 4, 0u);
    // Slot 0: 2^32 + 2^32 * 3 ... a sum of 4 * 2^32 over 2^16 values; slot 7: 100 over 4.
    words[1] = 4;
    // sqrt(4 * 2^32 / 2^16) = 512, which is over 255, so this slot gives about 2.008. Real pixels
    // cannot reach that, but it shows whether the high word is weighed correctly.
    words[2] = 65536;
    words[7 * 4] = 100;
    words[7 * 4 + 2] = 4;
    const ImageDiffResult r = ImageDiff::fromSlots(words.data());
    const double sum = 4.0 * 4294967296.0 + 100.0, count = 65540.0;
    EXPECT_NEAR(r.rms, std::sqrt(sum / count) / 255.0, 1e-6);
    // Slot 7 has an RMS of only sqrt(100 / 4) = 5, so slot 0 sets the maximum.
    EXPECT_NEAR(r.max, std::sqrt(4.0 * 4294967296.0 / 65536.0) / 255.0, 1e-6);
    std::vector<uint32_t> none(ImageDiff::kBufferBytes / 4, 0u);
    EXPECT_EQ(ImageDiff::fromSlots(none.data()).rms, 0.0f);
    EXPECT_EQ(ImageDiff::fromSlots(none.data()).max, 0.0f);
}

class ImageDiffGpuTest : public rux::test::GpuTest {
protected:
    // The shader is unbound before the base fixture tears down.
    void TearDown() override
    {
        rux::Render::setShader(nullptr);
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(ImageDiffGpuTest, IdenticalOppositeAndRandomPairs)
{
    // Null textures give the zero result before any device work.
    EXPECT_EQ(ImageDiff::compute(nullptr, nullptr).rms, 0.0f);

    // White against black, 4096 square: each slot sums 65536 pixels of 4 x 255^2, far
    // past 32 bits, and still gives exactly 1.
    const uint32_t big = 4096;
    SmartReference<TextureResource> white = diffTexture(big, ImageFormat::RGBA8, std::vector<uint8_t>(big * big * 4, 255));
    SmartReference<TextureResource> black = diffTexture(big, ImageFormat::RGBA8, std::vector<uint8_t>(big * big * 4, 0));
    ASSERT_TRUE(white && black);
    ImageDiffResult r = ImageDiff::compute(&white->getTexture(), &black->getTexture());
    // Each slot holds 65536 * 4 * 65025 = 17045913600, nearly four times 2^32; divided by its
    // 262144 values that is 65025, whose root is 255. A lost carry would show here.
    EXPECT_FLOAT_EQ(r.rms, 1.0f);
    EXPECT_FLOAT_EQ(r.max, 1.0f);
    r = ImageDiff::compute(&white->getTexture(), &white->getTexture());
    EXPECT_EQ(r.rms, 0.0f);
    EXPECT_EQ(r.max, 0.0f);
    // Frees both large textures before the next pair is made.
    white = black = nullptr;

    // A seeded random pair against the same sums on the CPU.
    const uint32_t size = 256;
    // The fixed seed gives the same bytes on each run.
    std::mt19937 random(7);
    std::vector<uint8_t> a(size * size * 4), b(size * size * 4);
    for (uint8_t& v : a)
        v = uint8_t(random());
    for (uint8_t& v : b)
        v = uint8_t(random());
    SmartReference<TextureResource> ta = diffTexture(size, ImageFormat::RGBA8, a), tb = diffTexture(size, ImageFormat::RGBA8, b);
    ASSERT_TRUE(ta && tb);
    double total = 0.0, largest = 0.0;
    std::vector<double> slotSums(256, 0.0), slotCounts(256, 0.0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // The slot rule the shader must share. At this size there are 16 x 16 tiles, so each
            // slot gets exactly one, with 1024 channel values. Pixel (35, 20) is in tile (2, 1),
            // slot 2 + 16 = 18.
            const uint32_t slot = ((x / 16) + (y / 16) * 16) & 255;
            for (int c = 0; c < 4; ++c) {
                const double d = double(a[(y * size + x) * 4 + c]) - double(b[(y * size + x) * 4 + c]);
                slotSums[slot] += d * d;
                slotCounts[slot] += 1.0;
                total += d * d;
            }
        }
    for (int s = 0; s < 256; ++s)
        if (slotCounts[s] > 0)
            largest = std::max(largest, std::sqrt(slotSums[s] / slotCounts[s]));
    r = ImageDiff::compute(&ta->getTexture(), &tb->getTexture());
    // The tolerance allows for the shader working at lower precision than the doubles here.
    EXPECT_NEAR(r.rms, std::sqrt(total / (size * size * 4.0)) / 255.0, 1e-4);
    EXPECT_NEAR(r.max, largest / 255.0, 1e-4);

    // One-channel images compare their only channel.
    std::vector<uint8_t> monoA(size * size, 200), monoB(size * size, 100);
    SmartReference<TextureResource> ma = diffTexture(size, ImageFormat::R8, monoA), mb = diffTexture(size, ImageFormat::R8, monoB);
    ASSERT_TRUE(ma && mb);
    r = ImageDiff::compute(&ma->getTexture(), &mb->getTexture());
    // Every value differs by 100, so both results are 100/255. Counting the three absent channels
    // as equal would halve that, to sqrt(10000 / 4) = 50.
    EXPECT_NEAR(r.rms, 100.0 / 255.0, 1e-4);
    EXPECT_NEAR(r.max, 100.0 / 255.0, 1e-4);
}

}  // namespace
}  // namespace qorv
