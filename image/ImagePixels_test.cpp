/*
 * Pins down the per-pixel converters by passing known bytes or floats through ImageReader,
 * ImageWriter and HalfFloat and comparing the results, mostly exactly. The written() helper covers
 * one-pixel writes, while the round-trip test runs generated byte patterns through reader, writer
 * and reader again. The last tests bind converters to image memory through ImageSampler and
 * CubeSampler. Expected numbers rely on truncation instead of rounding, so a change of rounding in
 * a converter shows up here. The tests share no state and can run in any order.
 */
#include "image/ImagePixels.h"

#include "image/ColorSpace.h"
#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace qorv {
namespace {

// The writers give NaN a defined result, the top of the range: 255 in an 8-bit channel and
// 2147483647 in R32_SINT.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Writes one pixel and returns its first sizeof(T) bytes, so a T narrower than the pixel sees just
// the leading channel. Takes at most four components; missing ones are 0, and a missing alpha is
// 1.
template <class T>
T written(uint8_t format, bool sRGB, std::initializer_list<float> rgba)
{
    float c[4] = {0, 0, 0, 1};
    std::copy(rgba.begin(), rgba.end(), c);
    // 16 bytes hold the widest pixel, four 32-bit floats.
    uint8_t bytes[16] = {};
    ImageWriter(format, sRGB)(c, bytes);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

TEST(ImagePixels, EveryConvertibleFormatHasBothConverters)
{
    for (uint8_t f = 0; f < ImageFormat::COUNT; ++f) {
        // Relies on the order of the format codes: those between RGBA_FLOAT32 and BGR5_A1 are the
        // ones without converters. A new format placed in that gap has to be convertible to
        // neither floats nor bytes, or this condition must change.
        const bool convertible = f <= ImageFormat::RGBA_FLOAT32 || f >= ImageFormat::BGR5_A1;
        for (bool sRGB : {false, true}) {
            EXPECT_EQ((bool)ImageReader(f, sRGB), convertible) << ImageFormat::name(f);
            EXPECT_EQ((bool)ImageWriter(f, sRGB), convertible) << ImageFormat::name(f);
        }
    }
    // 45 is the first code past the table, so it catches an off-by-one in the bounds check.
    EXPECT_FALSE(ImageReader(45, false));
    EXPECT_FALSE(ImageWriter(200, true));
}

TEST(ImagePixels, Unorm8WriterClampsAndTruncates)
{
    // 0.999 * 255 = 254.7, which truncates to 254; rounding would give 255.
    float c[4] = {0.999f, -0.5f, 1.7f, kNaN};
    uint8_t b[4];
    ImageWriter(ImageFormat::RGBA8, false)(c, b);
    EXPECT_EQ(b[0], 254);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 255);
    EXPECT_EQ(b[3], 255);
    float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // sRGB encoding turns 0.5 into about 0.735, and 0.735 * 255 truncates to 187. Alpha stays
    // linear: 127.5 becomes 127.
    ImageWriter(ImageFormat::RGBA8, true)(half, b);
    EXPECT_EQ(b[0], 187);
    EXPECT_EQ(b[3], 127);
    ImageWriter(ImageFormat::RGBA8, false)(half, b);
    EXPECT_EQ(b[0], 127);
    ImageWriter(ImageFormat::BGRA8, false)(c, b);
    EXPECT_EQ(b[2], 254);  // red goes to the third byte
    EXPECT_EQ(b[0], 255);
}

TEST(ImagePixels, Readers)
{
    float c[4];
    const uint8_t gray = 128;
    ImageReader(ImageFormat::R8, false)(&gray, c);
    EXPECT_NEAR(c[0], 0.50196f, 1e-5f);
    // A one-channel 8-bit format is spread over red, green and blue, whereas R_FLOAT16 below fills
    // red and leaves green at 0.
    EXPECT_EQ(c[2], c[0]);
    EXPECT_EQ(c[3], 1.0f);
    const uint16_t one = 0x3C00;
    ImageReader(ImageFormat::R_FLOAT16, false)(&one, c);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 0.0f);
    const int32_t pair[2] = {-1, 5};
    ImageReader(ImageFormat::RG32_SINT, false)(pair, c);
    // The literal rounds to 4294967296 as a float, just as the converted integer does, so exact
    // comparison works.
    EXPECT_EQ(c[0], 4294967295.0f);  // read as unsigned, like RG32_UINT
    const uint16_t word = 65535;
    ImageReader(ImageFormat::R16_UINT, false)(&word, c);
    EXPECT_EQ(c[0], 1.0f);  // normalised, not as integer
    const uint8_t bgra[4] = {10, 20, 255, 0};
    ImageReader(ImageFormat::BGRA8, true)(bgra, c);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_NEAR(c[2], ColorSpace::decode(10 / 255.0f), 1e-7f);
    EXPECT_EQ(c[3], 0.0f);
}

TEST(ImagePixels, HalfFloatEncoding)
{
    // 65520 truncates to the largest ordinary half, 65504. 70000 / 65536 = 1.068, and 0.068 * 1024
    // truncates to 69 (0x45) beside exponent 31. 2^-20 is 16 steps of 2^-24, and 2^-25 is less
    // than one step.
    struct Case {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},         {65504.0f, 0x7BFF},     {65520.0f, 0x7BFF}, {70000.0f, 0x7C45},
        {std::ldexp(1.0f, -20), 0x0010}, {std::ldexp(1.0f, -25), 0x0000}, {-0.0f, 0x8000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HalfFloat::fromFloat(c.value), c.half) << c.value;
    EXPECT_EQ(HalfFloat::toFloat(0x7C00), 65536.0f);
    EXPECT_EQ(HalfFloat::toFloat(0x0001), std::ldexp(1.0f, -24));
    // The one-channel writer stores the plain encoding, but the four-channel writer limits the
    // value to 65504 first.
    EXPECT_EQ(written<uint16_t>(ImageFormat::R_FLOAT16, false, {70000.0f}), 0x7C45);
    EXPECT_EQ(written<uint16_t>(ImageFormat::RGBA_FLOAT16, false, {70000.0f}), 0x7BFF);
}

TEST(ImagePixels, PackedFormats)
{
    // Red 31 fills bits 11-15 and green 15 (from 15.5) bits 6-10. Alpha 0.99 truncates to 0.
    EXPECT_EQ(written<uint16_t>(ImageFormat::BGR5_A1, false, {1, 0.5f, 0, 0.99f}), 0xFBC0);
    const uint32_t rgb10 = written<uint32_t>(ImageFormat::RGB10_A2, false, {1, 0, 0.5f, 1});
    EXPECT_EQ(rgb10 >> 22, 1023u);
    EXPECT_EQ((rgb10 >> 2) & 1023, 511u);
    EXPECT_EQ(rgb10 & 3, 3u);
    // An 11-bit float is the half without its sign and last four mantissa bits: 0x3C00 >> 4 =
    // 0x3C0. With no sign bit, -3 becomes 0.
    const uint32_t small = written<uint32_t>(ImageFormat::R11G11B10_FLOAT, false, {1, 2, -3});
    EXPECT_EQ(small & 0x7ff, 0x3C0u);
    EXPECT_EQ((small >> 11) & 0x7ff, 0x400u);
    EXPECT_EQ(small >> 22, 0u);
    float back[3];
    HalfFloat::toFloat(small, back);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[1], 2.0f);
}

TEST(ImagePixels, IntegerWritersClamp)
{
    EXPECT_EQ(written<uint32_t>(ImageFormat::R32_UINT, false, {5e9f}), 4294967295u);
    EXPECT_EQ(written<uint32_t>(ImageFormat::R32_UINT, false, {-1.0f}), 0u);
    EXPECT_EQ(written<int32_t>(ImageFormat::R32_SINT, false, {3e9f}), 2147483647);
    EXPECT_EQ(written<int32_t>(ImageFormat::R32_SINT, false, {kNaN}), 2147483647);
    EXPECT_EQ(written<int8_t>(ImageFormat::R8_SINT, false, {-300.0f}), -128);
    EXPECT_EQ(written<uint16_t>(ImageFormat::R16_UINT, false, {1234.9f}), 1234);
}

TEST(ImagePixels, EveryFormatRoundTripsItsOwnValues)
{
    for (uint8_t f = 0; f < ImageFormat::COUNT; ++f) {
        const ImageReader reader(f, false);
        const ImageWriter writer(f, false);
        // R16_UINT reads normalised but writes integers, RG32_SINT reads as unsigned:
        // neither is meant to round-trip.
        if (!reader || f == ImageFormat::R16_UINT || f == ImageFormat::RG32_SINT)
            continue;
        const uint32_t size = ImageFormat::pixelSize(f);
        for (int seed = 1; seed < 50; ++seed) {
            uint8_t bytes[16], again[16];
            // The sum wraps at 256, giving varied but repeatable bytes.
            for (uint32_t i = 0; i < size; ++i)
                bytes[i] = (uint8_t)(seed * 37 + i * 11);
            float c[4];
            reader(bytes, c);
            bool representable = true;
            for (float v : c)  // half and 11:11:10 writers limit values above 65504
                representable = representable && !std::isnan(v) && std::fabs(v) <= 65504.0f;
            // The limit applies to wide formats too, so a 32-bit channel above 65504 also skips
            // its seed.
            if (!representable)
                continue;
            writer(c, again);
            float d[4];
            reader(again, d);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(c[k], d[k]) << ImageFormat::name(f) << " seed " << seed;
        }
    }
}

TEST(ImagePixels, SamplerAndBilinear)
{
    SmartReference<Image> image = testing::makeImage(3, 2, ImageFormat::RGBA16);
    const ImageSampler sampler(image, false, 0, 0);
    EXPECT_EQ(sampler.pixelSize, 8u);
    EXPECT_EQ(sampler.width, 3u);
    EXPECT_EQ(sampler.widthF, 3.0f);

    SmartReference<Image> gray = testing::makeImage(2, 1, ImageFormat::R_FLOAT32);
    const float values[2] = {1.0f, 3.0f};
    std::memcpy(gray->getData(), values, 8);
    const ImageSampler g(gray, false, 0, 0);
    float c[4];
    g.sampleBilinear(c, 1.0f, 0.5f);  // clamped: the average of the last two columns
    EXPECT_FLOAT_EQ(c[0], 2.0f);
    // u = 0.25 is the centre of the first of two columns, so the second gets no weight.
    g.sampleBilinear(c, 0.25f, 0.5f);
    EXPECT_FLOAT_EQ(c[0], 1.0f);

    const ImageSampler none(nullptr, false, 0, 0);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.reader, ImageReader(ImageFormat::BGRA8, false).function);
}

TEST(ImagePixels, CubeSamplerViewsFacesInOrder)
{
    ImageDesc desc(2, 2, ImageFormat::R8);
    desc.faceCount = 6;
    SmartReference<Image> cube(new Image(desc));
    const CubeSampler sampler(cube, false, 0);
    EXPECT_EQ(sampler.samplers[0].data, nullptr);
    // Equal pointers show that the samplers look into the cube's own memory, not a copy.
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_EQ(sampler.samplers[1 + f].data, cube->getLevel(f, 0).data);
}

}  // namespace
}  // namespace qorv
