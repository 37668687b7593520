// The whole-image depth and encoding conversions against the per-component rules they
// stand for, written out here one pixel at a time: the pixel converters for the sRGB
// conversions of 8-bit and 16-bit unsigned formats, the piecewise curves for RGBA16 and
// R16, the widening and the dithered narrowing formulas. Every component value occurs in
// each image, and images above and below 65,536 pixels take both the table and the
// direct path.

#include "image/ColorSpace.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"
#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::levelBytes;

// Interpolates between two neighbouring table entries picked by the top ten bits of v. The low six
// bits run from 0 to 63 and the divisor is 63, not 64, so f = 63 yields table[k + 1] exactly: v =
// 63 and v = 64 both give table[1]. The top value 65535 has k = 1023 and reads table[1024], so a
// table needs 1025 entries.
uint16_t exactPiecewise(const uint16_t* table, uint32_t v)
{
    const uint32_t k = v >> 6, f = v & 63;
    // The weights add up to 63, so the sum is at most 63 * 65535 = 4,128,705 and fits in 32 bits.
    // The division truncates.
    return (uint16_t)(((63 - f) * table[k] + f * table[k + 1]) / 63);
}

// Decides whether the helpers below read components as uint16_t or as bytes. A format not listed
// here is handled as one byte per component, so float formats must not be passed to them.
bool isWide(uint8_t format)
{
    return format == ImageFormat::R16 || format == ImageFormat::RG16 || format == ImageFormat::RGBA16;
}

// Every value of a component (256 or 65,536) within the first pixels, each component
// shifted against the others, then a second pass with another stride.
SmartReference<Image> exactPattern(uint32_t width, uint32_t height, uint8_t format)
{
    SmartReference<Image> image = testing::makeImage(width, height, format);
    const uint32_t n = ImageFormat::channelCount(format);
    const uint64_t count = uint64_t(width) * height * n;
    if (isWide(format)) {
        uint16_t* p = reinterpret_cast<uint16_t*>(image->getData());
        // i / n is the pixel and i % n the component. Below pixel 65,536 the first component
        // equals the pixel index; from there on the stride is 40503, so pixel 65,537 holds 40503
        // after the cast drops the high bits.
        for (uint64_t i = 0; i < count; ++i)
            p[i] = uint16_t((i / n) * (i / n < 65536 ? 1 : 40503) + (i % n) * 4099);
    } else {
        uint8_t* p = image->getData();
        // 97 * 256 is a multiple of 256, so the stride alone would repeat the same run every 256
        // pixels; the last term moves each run on by one. In the first component pixel 256 gives 0
        // + 1 = 1 and pixel 257 gives 97 + 1 = 98.
        for (uint64_t i = 0; i < count; ++i)
            p[i] = uint8_t((i / n) * (i / n < 256 ? 1 : 97) + (i % n) * 61 + (i / n) / 256);
    }
    return image;
}

// Relies on makeImage giving the same data size for the same width, height and format, since the
// byte count is taken from the source alone.
SmartReference<Image> copyOf(const Image& image)
{
    SmartReference<Image> copy = testing::makeImage(image.getDesc().width, image.getDesc().height, image.getFormat());
    std::memcpy(copy->getData(), image.getData(), image.getDataSize());
    return copy;
}

// The sRGB conversions one pixel at a time.
void exactSRGB(Image& image, bool toLinear)
{
    const uint8_t format = image.getFormat();
    const uint32_t size = image.getPixelSize(), n = ImageFormat::channelCount(format);
    const uint64_t pixels = uint64_t(image.getDesc().width) * image.getDesc().height;
    uint8_t* data = image.getData();
    // R8 decodes through the 16-bit table and keeps the high byte, so the result is truncated, not
    // rounded. R8 in the encoding direction takes the reader and writer below.
    if (toLinear && format == ImageFormat::R8) {
        for (uint64_t k = 0; k < pixels; ++k)
            data[k] = (uint8_t)(ColorSpace::sLinearColorLUT16[data[k]] >> 8);
        return;
    }
    // RGBA16 takes the piecewise curve in both directions, R16 only when decoding; R16 encoding
    // and RG16 both ways fall through to the converters. The limit of three components leaves
    // alpha as it was.
    if ((toLinear && format == ImageFormat::R16) || format == ImageFormat::RGBA16) {
        const uint16_t* table = toLinear ? ColorSpace::sLinearColorPiecewise16 : ColorSpace::sGammaColorPiecewise16;
        uint16_t* p = reinterpret_cast<uint16_t*>(data);
        for (uint64_t k = 0; k < pixels; ++k)
            for (uint32_t c = 0; c < std::min(n, 3u); ++c)
                p[k * n + c] = exactPiecewise(table, p[k * n + c]);
        return;
    }
    // The two flags are opposite, so just one side applies the sRGB curve: the reader when
    // decoding, the writer when encoding. Each pixel is read into c before it is written, which
    // lets both work on the same bytes.
    const ImageReader reader(format, toLinear);
    const ImageWriter writer(format, !toLinear);
    for (uint64_t k = 0; k < pixels; ++k) {
        float c[4];
        reader(data + k * size, c);
        writer(c, data + k * size);
    }
}

// Each output component j picks a source component through map and is then scaled, decoded or
// copied. Decoding stops at j < 3, so a fourth output stays linear even when it repeats a grey or
// green source value.
SmartReference<Image> exactWiden(const Image& image, uint8_t format, bool sRGB)
{
    const uint8_t source = image.getFormat();
    const uint32_t in = ImageFormat::channelCount(source), out = ImageFormat::channelCount(format);
    const bool wide = isWide(source);
    // One source component fills the whole pixel; with two, the second also fills blue and alpha.
    // BGRA8 stores red in byte 2, so {10, 20, 30, 40} is read as 30, 20, 10, 40. A target with
    // fewer components uses only the start of the map, so BGRA8 to R16 keeps red.
    static const uint32_t kOne[4] = {0, 0, 0, 0}, kTwo[4] = {0, 1, 1, 1}, kFour[4] = {2, 1, 0, 3}, kFourWide[4] = {0, 1, 2, 3};
    const uint32_t* map = in == 1 ? kOne : in == 2 ? kTwo : wide ? kFourWide : kFour;
    SmartReference<Image> result = testing::makeImage(image.getDesc().width, image.getDesc().height, format);
    uint16_t* o = reinterpret_cast<uint16_t*>(result->getData());
    const uint64_t pixels = uint64_t(image.getDesc().width) * image.getDesc().height;
    for (uint64_t k = 0; k < pixels; ++k)
        for (uint32_t j = 0; j < out; ++j) {
            uint32_t v;
            if (wide) {
                v = reinterpret_cast<const uint16_t*>(image.getData())[k * in + map[j]];
                if (sRGB && j < 3)
                    v = exactPiecewise(ColorSpace::sLinearColorPiecewise16, v);
            } else {
                v = image.getData()[k * in + map[j]];
                // Undecoded bytes are multiplied by 256, not 257, so 255 becomes 65280 rather than
                // 65535. The table already holds 16-bit values.
                v = (sRGB && j < 3) ? ColorSpace::sLinearColorLUT16[v] : v * 256;
            }
            o[k * out + j] = (uint16_t)v;
        }
    return result;
}

// Encoding comes before the split into high and low byte, so the dither acts on the encoded value.
// The noise depends on pixel order, starting from state 0 at the first pixel; code that works in
// another order must still use the same noise at each pixel to match.
SmartReference<Image> exactNarrow(const Image& image, bool dither, bool sRGB)
{
    const uint8_t source = image.getFormat();
    const uint8_t target = source == ImageFormat::R16 ? ImageFormat::R8
                           : source == ImageFormat::RG16 ? ImageFormat::RG8
                                                         : ImageFormat::BGRA8;
    const uint32_t n = ImageFormat::channelCount(source);
    SmartReference<Image> result = testing::makeImage(image.getDesc().width, image.getDesc().height, target);
    const uint16_t* in = reinterpret_cast<const uint16_t*>(image.getData());
    uint8_t* out = result->getData();
    const uint64_t pixels = uint64_t(image.getDesc().width) * image.getDesc().height;
    uint32_t state = 0;
    for (uint64_t k = 0; k < pixels; ++k) {
        uint32_t noise = 0;
        if (dither) {
            // One generator step per pixel, modulo 2^32, whose top byte serves all components of
            // that pixel. The first two noise values are 0 (2531011 >> 24) and 30.
            state = state * 214013u + 2531011u;
            noise = state >> 24;
        }
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t t = in[k * n + j];
            if (sRGB && j < 3)
                t = exactPiecewise(ColorSpace::sGammaColorPiecewise16, t);
            uint32_t byte = t >> 8;
            // The larger the low byte, the more noise values round up; a low byte of 0 never does.
            // A byte of 255 is left alone, because 256 would become 0 in the final cast.
            if (dither && byte != 255 && noise < (t & 255))
                ++byte;
            // RGBA16 goes to BGRA8, so 2 - j exchanges red and blue while alpha keeps its place.
            out[k * n + (source == ImageFormat::RGBA16 && j < 3 ? 2 - j : j)] = (uint8_t)byte;
        }
    }
    return result;
}

// The first differing byte, for the failure message.
std::string firstDifference(const Image& got, const Image& want)
{
    const std::vector<uint8_t> a = levelBytes(got), b = levelBytes(want);
    // Sizes are compared first because the loop indexes b up to the length of a. An empty result
    // means equal bytes; formats are not compared.
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
    return "";
}

// Below and above the table threshold (65,536 pixels).
const uint32_t kExactSides[][2] = {{16, 17}, {300, 260}};

TEST(ImageEditorConvertExact, SRGBInPlaceGivesThePixelConvertersBytes)
{
    const uint8_t formats[] = {ImageFormat::R8,  ImageFormat::RG8,  ImageFormat::RGBA8, ImageFormat::BGRA8,
                               ImageFormat::R16, ImageFormat::RG16, ImageFormat::RGBA16};
    for (const auto& side : kExactSides)
        for (uint8_t format : formats)
            for (bool toLinear : {false, true}) {
                SCOPED_TRACE(std::string(ImageFormat::name(format)) + (toLinear ? " to linear " : " to sRGB ") +
                             std::to_string(side[0]) + "x" + std::to_string(side[1]));
                SmartReference<Image> image = exactPattern(side[0], side[1], format);
                // The copy must be taken before the editor call, which converts image in place.
                SmartReference<Image> want = copyOf(*image);
                exactSRGB(*want, toLinear);
                ASSERT_TRUE(toLinear ? ImageEditor::sRGBToLinear(image) : ImageEditor::linearTosRGB(image));
                EXPECT_EQ(firstDifference(*image, *want), "");
            }
}

TEST(ImageEditorConvertExact, WideningAndNarrowingGiveTheFormulasValues)
{
    // Some pairs go from 16 bits to 16 bits, where only the channel choice and the optional
    // decoding apply: RGBA16 to R16 keeps red, R16 to RGBA16 repeats it four times.
    const struct {
        uint8_t source, target;
    } widen[] = {
        {ImageFormat::BGRA8, ImageFormat::RGBA16}, {ImageFormat::R8, ImageFormat::R16},
        {ImageFormat::RG8, ImageFormat::RG16},     {ImageFormat::R8, ImageFormat::RGBA16},
        {ImageFormat::BGRA8, ImageFormat::R16},    {ImageFormat::RGBA16, ImageFormat::R16},
        {ImageFormat::R16, ImageFormat::RGBA16},   {ImageFormat::RG16, ImageFormat::RGBA16},
    };
    for (const auto& side : kExactSides)
        for (bool sRGB : {false, true}) {
            for (const auto& w : widen) {
                SCOPED_TRACE(std::string("widen ") + ImageFormat::name(w.source) + " to " + ImageFormat::name(w.target) +
                             (sRGB ? " decoded " : " ") + std::to_string(side[0]));
                SmartReference<Image> image = exactPattern(side[0], side[1], w.source);
                SmartReference<Image> got = ImageEditor::convertPixelFormatTo16bit(image, w.target, sRGB);
                ASSERT_TRUE(got);
                // The reference is computed from image after the editor has used it, so the check
                // presumes that the conversion leaves its source unchanged.
                EXPECT_EQ(firstDifference(*got, *exactWiden(*image, w.target, sRGB)), "");
            }
            for (uint8_t source : {ImageFormat::R16, ImageFormat::RG16, ImageFormat::RGBA16})
                for (bool dither : {false, true}) {
                    SCOPED_TRACE(std::string("narrow ") + ImageFormat::name(source) + (sRGB ? " encoded" : "") +
                                 (dither ? " dithered " : " ") + std::to_string(side[0]));
                    SmartReference<Image> image = exactPattern(side[0], side[1], source);
                    SmartReference<Image> got = ImageEditor::convertPixelFormat16to8bit(image, dither, sRGB);
                    ASSERT_TRUE(got);
                    EXPECT_EQ(firstDifference(*got, *exactNarrow(*image, dither, sRGB)), "");
                }
        }
}

}  // namespace
}  // namespace qorv
