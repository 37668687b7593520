// The device average of a texture equals the mean of its stored bytes for every size
// (the texels the 4 x 4 blocks leave over at the edges included), format and mask, and
// past 2^32 summed values; an empty mask keeps the colour, and the buffer's words are what
// the CPU writes for a known colour.
#include "texproject/Averager.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace qorv {
namespace {

using AveragerGpu = rux::test::GpuTest;

struct AveragerTexture {
    SmartReference<TextureResource> texture;
    std::array<uint32_t, 3> mean{};  // of the stored values, over the masked texels
};

// Texel (x, y)'s stored value of component c (0 to 255, or 0 to 65535 for RGBA16).
using AveragerFill = std::function<uint32_t(uint32_t x, uint32_t y, uint32_t c)>;

uint32_t averagerComponents(uint8_t format)
{
    return format == ImageFormat::R8 ? 1 : format == ImageFormat::RG8 ? 2 : 4;
}

AveragerTexture averagerMake(uint32_t w, uint32_t h, uint8_t format, bool srgb, const AveragerFill& fill,
                             const std::function<bool(uint32_t, uint32_t)>& masked = {})
{
    SmartReference<Image> image(Image::create(ImageDesc(w, h, format), "averager"));
    const uint32_t n = averagerComponents(format);
    const bool wide = format == ImageFormat::RGBA16;
    uint64_t sums[3] = {0, 0, 0}, count = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t bytes[4];
            for (uint32_t c = 0; c < n; ++c) {
                const uint32_t v = fill(x, y, c);
                // BGRA8 stores blue first; the value for component c is red, green, blue, alpha.
                const uint32_t slot = format == ImageFormat::BGRA8 && c < 3 ? 2 - c : c;
                const size_t at = (size_t(y) * w + x) * n + slot;
                if (wide) {
                    const uint16_t v16 = uint16_t(v);
                    std::memcpy(image->getData() + at * 2, &v16, 2);
                } else {
                    image->getData()[at] = uint8_t(v);
                }
                bytes[c] = wide ? uint32_t((uint64_t(v) * 255 + 32767) / 65535) : v;
            }
            if (masked && !masked(x, y))
                continue;
            for (uint32_t c = 0; c < 3; ++c)
                sums[c] += n < 3 ? bytes[0] : bytes[c];
            ++count;
        }
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.format = format;
    desc.sRGB = srgb;
    AveragerTexture made;
    made.texture = TextureResource::create(desc, image, 0, 1001);
    for (uint32_t c = 0; c < 3 && count; ++c)
        made.mean[c] = uint32_t((sums[c] + count / 2) / count);
    return made;
}

std::array<uint32_t, 4> averagerWords(Averager::AverageBuffer& average)
{
    std::array<uint32_t, 4> words{};
    if (const void* p = average.buffer.map(rux::BUFFER_MAP_READ)) {
        std::memcpy(words.data(), p, sizeof(words));
        average.buffer.unmap();
    }
    return words;
}

TEST_F(AveragerGpu, TheAverageIsTheMeanOfTheStoredValues)
{
    struct Case {
        uint32_t w, h;
        uint8_t format;
        bool srgb;
    };
    // One group and two (35, 36 texels), fewer texels than a block (3), blocks that leave
    // texels over on both axes (37 x 13), each layout the averager reads.
    const Case cases[] = {
        {1, 1, ImageFormat::BGRA8, false},  {3, 5, ImageFormat::BGRA8, false},
        {35, 35, ImageFormat::BGRA8, false}, {36, 36, ImageFormat::BGRA8, false},
        {37, 13, ImageFormat::BGRA8, false}, {64, 48, ImageFormat::BGRA8, true},
        {37, 13, ImageFormat::RGBA8, false}, {29, 31, ImageFormat::R8, false},
        {29, 31, ImageFormat::RG8, false},   {37, 13, ImageFormat::RGBA16, false},
    };
    std::mt19937 random(7);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << " x " << k.h << " format " << int(k.format) << " srgb " << k.srgb);
        const uint32_t top = k.format == ImageFormat::RGBA16 ? 65535 : 255;
        std::vector<uint32_t> values(size_t(k.w) * k.h * 4);
        for (uint32_t& v : values)
            v = random() % (top + 1);
        const AveragerTexture t = averagerMake(k.w, k.h, k.format, k.srgb,
                                               [&](uint32_t x, uint32_t y, uint32_t c) {
                                                   return values[(size_t(y) * k.w + x) * 4 + c];
                                               });
        ASSERT_TRUE(t.texture);
        Averager::AverageBuffer average;
        ASSERT_TRUE(Averager::computeAverageColor(average, t.texture.get()));
        EXPECT_EQ(average.state, 1u);
        EXPECT_TRUE(average.pending);
        const std::array<uint32_t, 4> words = averagerWords(average);
        EXPECT_EQ(words[0], t.mean[0]);
        EXPECT_EQ(words[1], t.mean[1]);
        EXPECT_EQ(words[2], t.mean[2]);
        EXPECT_EQ(words[3], 1u);
        const uint8_t* rgba = Averager::readAverageColor(average);
        EXPECT_EQ(rgba[0], t.mean[0]);
        EXPECT_EQ(rgba[2], t.mean[2]);
        EXPECT_FALSE(average.pending);
    }
}

// Only the texels right of and above the last whole 4 x 4 blocks are lit: a pass that
// covered whole blocks alone would see black.
TEST_F(AveragerGpu, TheTexelsTheBlocksLeaveOverCount)
{
    const AveragerTexture t = averagerMake(35, 38, ImageFormat::R8, false, [](uint32_t x, uint32_t y, uint32_t) {
        return x >= 32 || y >= 36 ? 255u : 0u;
    });
    Averager::AverageBuffer average;
    ASSERT_TRUE(Averager::computeAverageColor(average, t.texture.get()));
    EXPECT_GT(t.mean[0], 0u);
    EXPECT_EQ(averagerWords(average)[0], t.mean[0]);
}

TEST_F(AveragerGpu, AMaskLimitsTheAverageAndAnEmptyOneKeepsTheColour)
{
    const auto left = [](uint32_t x, uint32_t) { return x < 10; };
    // Red 200 left of x = 10, 20 right of it; the mask lets only the left through.
    const AveragerFill fill = [](uint32_t x, uint32_t, uint32_t c) { return c == 0 ? (x < 10 ? 200u : 20u) : 0u; };
    const AveragerTexture t = averagerMake(40, 20, ImageFormat::BGRA8, false, fill, left);
    const AveragerTexture mask = averagerMake(40, 20, ImageFormat::R8, false,
                                              [&](uint32_t x, uint32_t y, uint32_t) { return left(x, y) ? 255u : 0u; });
    const AveragerTexture empty =
        averagerMake(40, 20, ImageFormat::R8, false, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    const AveragerTexture otherSize =
        averagerMake(8, 8, ImageFormat::R8, false, [](uint32_t, uint32_t, uint32_t) { return 0u; });
    ASSERT_EQ(t.mean[0], 200u);

    Averager::AverageBuffer average;
    ASSERT_TRUE(Averager::computeAverageColor(average, t.texture.get(), mask.texture.get()));
    EXPECT_EQ(averagerWords(average)[0], 200u);
    // Nothing covered: the colour stays.
    Averager::setAverageColor(average, 9, 8, 7, 1);
    ASSERT_TRUE(Averager::computeAverageColor(average, t.texture.get(), empty.texture.get()));
    EXPECT_EQ(averagerWords(average), (std::array<uint32_t, 4>{9, 8, 7, 1}));
    // A mask of another size is left out: the whole texture counts.
    ASSERT_TRUE(Averager::computeAverageColor(average, t.texture.get(), otherSize.texture.get()));
    EXPECT_EQ(averagerWords(average)[0], (10 * 200 + 30 * 20 + 20) / 40u);
}

// 4160 x 4096 white texels sum past 2^32 in each component.
TEST_F(AveragerGpu, SumsPastThirtyTwoBitsCarry)
{
    // 255 over 4160 x 4096 texels sums past 2^32. Filled at once: the per-texel maker
    // takes a second and a half for these 17 million texels.
    constexpr uint32_t w = 4160, h = 4096;
    SmartReference<Image> image(Image::create(ImageDesc(w, h, ImageFormat::R8), "averager"));
    ASSERT_TRUE(image);
    std::memset(image->getData(), 255, size_t(w) * h);
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.format = ImageFormat::R8;
    const SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, 1001);
    ASSERT_TRUE(texture);
    Averager::AverageBuffer average;
    ASSERT_TRUE(Averager::computeAverageColor(average, texture.get()));
    EXPECT_EQ(averagerWords(average), (std::array<uint32_t, 4>{255, 255, 255, 1}));
}

TEST_F(AveragerGpu, KnownColoursAreStoredAsWords)
{
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, vec4(0.5f, 0.5f, 0.5f, 0.2f));
    EXPECT_EQ(averagerWords(average), (std::array<uint32_t, 4>{128, 128, 128, 1}));
    Averager::setAverageColor(average, vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(averagerWords(average), (std::array<uint32_t, 4>{255, 0, 0, 1}));
    EXPECT_EQ(average.buffer.getDesc().size, Averager::kBufferBytes);

    // Buffers made straight from a colour or from words.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Made {
        const char* what;
        std::array<float, 3> rgb;  // used when `fromWords` is false
        bool fromWords;
        std::array<uint32_t, 4> words;
    } made[] = {
        {"a colour rounds to bytes", {0.5f, 0.25f, 1.0f}, false, {128, 64, 255, 1}},
        {"outside 0..1 and NaN clamp", {1.2f, -0.1f, nan}, false, {255, 0, 0, 1}},
        {"words stay as given", {}, true, {7, 300, 9, 3}},
    };
    for (const Made& m : made) {
        Averager::AverageBuffer b;
        const bool ok = m.fromWords
                            ? Averager::createBuffer(b.buffer, m.words[0], m.words[1], m.words[2], m.words[3])
                            : Averager::createBuffer(b.buffer, m.rgb.data());
        ASSERT_TRUE(ok) << m.what;
        EXPECT_EQ(b.buffer.getDesc().size, Averager::kBufferBytes) << m.what;
        EXPECT_EQ(averagerWords(b), m.words) << m.what;
    }
}

}  // namespace
}  // namespace qorv
