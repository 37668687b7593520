/*
 * Converts single pixels between their stored layout and four RGBA floats, and samples images
 * through those conversions. Four tables indexed by format number hold the reading and writing
 * functions, plain and sRGB; ImageReader and ImageWriter pick one entry, and a null entry marks a
 * format that can't be handled pixel by pixel, so users test for it before calling. ImageSampler
 * joins the chosen functions with one mip level's data and size, and CubeSampler keeps one such
 * sampler per face. Small packing, clamping and half-float helpers do the arithmetic underneath.
 */
#include "image/ImagePixels.h"

#include "image/ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// i counts elements of T, not bytes. memcpy is used because a pixel pointer need not be aligned
// for T.
template <class T>
T load(const void* p, int i)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + i * sizeof(T), sizeof(T));
    return v;
}

template <class T>
void store(void* p, int i, T v)
{
    std::memcpy(static_cast<uint8_t*>(p) + i * sizeof(T), &v, sizeof(T));
}

// Filled during static initialisation, so a reader called from another source file's static
// initialiser may run before the values exist.
struct ByteTable {
    float v[256];
    ByteTable()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = (float)i / 255.0f;
    }
};
const ByteTable sByteToFloat;

// Normalised writers: below 0 gives 0, below 1 truncates v x max, else (NaN too) max.
template <uint32_t Max>
uint32_t unorm(float v)
{
    if (v < 0.0f)
        return 0;
    // Truncation means that 0.5 with a Max of 255 gives 127, not 128.
    if (v < 1.0f)
        return (uint32_t)(v * (float)Max);
    return Max;
}

// Integer writers: clamp to the limits (NaN gives the upper one), then truncate.
template <class T>
T clampInt(float v, double lo, double hi)
{
    // Double holds the 32-bit limits exactly; as a float, 4294967295 would round up to 4294967296,
    // which no longer fits.
    const double d = v;
    if (d < lo)
        return (T)lo;
    // Written as a negated comparison so that NaN, which fails every comparison, ends up here and
    // never reaches the cast.
    if (!(d < hi))
        return (T)hi;
    return (T)d;
}

// A single channel is shown as opaque grey.
void replicate(float* rgba, float v)
{
    rgba[0] = rgba[1] = rgba[2] = v;
    rgba[3] = 1.0f;
}

// Two-channel formats read as opaque with no blue.
void two(float* rgba, float r, float g)
{
    rgba[0] = r;
    rgba[1] = g;
    rgba[2] = 0.0f;
    rgba[3] = 1.0f;
}

// ---- plain readers ----------------------------------------------------------------
void rR8(const void* p, float* c) { replicate(c, sByteToFloat.v[load<uint8_t>(p, 0)]); }
// The integer readers keep the number as it is: byte 200 reads as 200.0, where rR8 gives 200 /
// 255.
void rR8U(const void* p, float* c) { replicate(c, (float)load<uint8_t>(p, 0)); }
void rR8S(const void* p, float* c) { replicate(c, (float)load<int8_t>(p, 0)); }
void rRG8(const void* p, float* c) { two(c, sByteToFloat.v[load<uint8_t>(p, 0)], sByteToFloat.v[load<uint8_t>(p, 1)]); }
void rRG8U(const void* p, float* c) { two(c, (float)load<uint8_t>(p, 0), (float)load<uint8_t>(p, 1)); }
void rRG8S(const void* p, float* c) { two(c, (float)load<int8_t>(p, 0), (float)load<int8_t>(p, 1)); }
void rRGBA8(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = sByteToFloat.v[load<uint8_t>(p, i)];
}
void rRGBA8U(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = (float)load<uint8_t>(p, i);
}
void rRGBA8S(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = (float)load<int8_t>(p, i);
}
// Blue is stored first, so bytes 0 and 2 trade places on the way to RGBA.
void rBGRA8(const void* p, float* c)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    c[0] = sByteToFloat.v[b[2]];
    c[1] = sByteToFloat.v[b[1]];
    c[2] = sByteToFloat.v[b[0]];
    c[3] = sByteToFloat.v[b[3]];
}
void rR16(const void* p, float* c) { replicate(c, (float)load<uint16_t>(p, 0) / 65535.0f); }
void rR16S(const void* p, float* c) { replicate(c, (float)load<int16_t>(p, 0)); }
// Unlike the other one-channel readers, this fills red alone and leaves green and blue at zero.
void rRF16(const void* p, float* c)
{
    c[0] = HalfFloat::toFloat(load<uint16_t>(p, 0));
    c[1] = c[2] = 0.0f;
    c[3] = 1.0f;
}
void rRG16(const void* p, float* c) { two(c, (float)load<uint16_t>(p, 0) / 65535.0f, (float)load<uint16_t>(p, 1) / 65535.0f); }
void rRG16U(const void* p, float* c) { two(c, (float)load<uint16_t>(p, 0), (float)load<uint16_t>(p, 1)); }
void rRG16S(const void* p, float* c) { two(c, (float)load<int16_t>(p, 0), (float)load<int16_t>(p, 1)); }
void rRGF16(const void* p, float* c) { two(c, HalfFloat::toFloat(load<uint16_t>(p, 0)), HalfFloat::toFloat(load<uint16_t>(p, 1))); }
void rRGBA16(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = (float)load<uint16_t>(p, i) / 65535.0f;
}
void rRGBA16U(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = (float)load<uint16_t>(p, i);
}
void rRGBA16S(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = (float)load<int16_t>(p, i);
}
void rRGBAF16(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = HalfFloat::toFloat(load<uint16_t>(p, i));
}
// A float has 24 significant bits, so integers above 16777216 may be rounded.
void rR32U(const void* p, float* c) { replicate(c, (float)(double)load<uint32_t>(p, 0)); }
void rR32S(const void* p, float* c) { replicate(c, (float)load<int32_t>(p, 0)); }
void rRF32(const void* p, float* c) { replicate(c, load<float>(p, 0)); }
void rRG32U(const void* p, float* c) { two(c, (float)(double)load<uint32_t>(p, 0), (float)(double)load<uint32_t>(p, 1)); }
void rRGF32(const void* p, float* c) { two(c, load<float>(p, 0), load<float>(p, 1)); }
void rRGBA32U(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = (float)(double)load<uint32_t>(p, i);
}
void rRGBA32S(const void* p, float* c)
{
    for (int i = 0; i < 4; ++i)
        c[i] = (float)load<int32_t>(p, i);
}
void rRGBAF32(const void* p, float* c) { std::memcpy(c, p, 16); }
// Red is in bits 11 to 15, green in 6 to 10, blue in 1 to 5 and alpha in bit 0. 0xF801 therefore
// reads as opaque full red.
void rBGR5A1(const void* p, float* c)
{
    const uint16_t w = load<uint16_t>(p, 0);
    c[0] = (float)(w >> 11) / 31.0f;
    c[1] = (float)((w >> 6) & 31) / 31.0f;
    c[2] = (float)((w >> 1) & 31) / 31.0f;
    c[3] = (float)(w & 1);
}
// Red takes the top ten bits, then green from bit 12, blue from bit 2 and alpha the lowest two,
// where the value 2 reads as 2 / 3.
void rRGB10A2(const void* p, float* c)
{
    const uint32_t w = load<uint32_t>(p, 0);
    c[0] = (float)(w >> 22) / 1023.0f;
    c[1] = (float)((w >> 12) & 1023) / 1023.0f;
    c[2] = (float)((w >> 2) & 1023) / 1023.0f;
    c[3] = (float)(w & 3) / 3.0f;
}
void rR11G11B10(const void* p, float* c)
{
    HalfFloat::toFloat(load<uint32_t>(p, 0), c);
    c[3] = 1.0f;
}

// ---- sRGB readers -----------------------------------------------------------------
void sR8(const void* p, float* c) { replicate(c, ColorSpace::sLinearColorLUT[load<uint8_t>(p, 0)]); }
void sRG8(const void* p, float* c)
{
    rRG8(p, c);
    ColorSpace::sRGBToLinear(c, c);
}
// Colour goes through the linear lookup table; alpha is not gamma-coded and uses the plain one.
void sRGBA8(const void* p, float* c)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    c[0] = ColorSpace::sLinearColorLUT[b[0]];
    c[1] = ColorSpace::sLinearColorLUT[b[1]];
    c[2] = ColorSpace::sLinearColorLUT[b[2]];
    c[3] = sByteToFloat.v[b[3]];
}
void sBGRA8(const void* p, float* c)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    c[0] = ColorSpace::sLinearColorLUT[b[2]];
    c[1] = ColorSpace::sLinearColorLUT[b[1]];
    c[2] = ColorSpace::sLinearColorLUT[b[0]];
    c[3] = sByteToFloat.v[b[3]];
}
void sR16(const void* p, float* c) { replicate(c, ColorSpace::decode((float)load<uint16_t>(p, 0) / 65535.0f)); }
// Builds an sRGB reader from a plain one by decoding its result in place.
template <PixelReadFunction Plain>
void sDecoded(const void* p, float* c)
{
    Plain(p, c);
    ColorSpace::sRGBToLinear(c, c);
}

// ---- plain writers ----------------------------------------------------------------
void wR8(const float* c, void* p) { store<uint8_t>(p, 0, (uint8_t)unorm<255>(c[0])); }
void wRG8(const float* c, void* p)
{
    for (int i = 0; i < 2; ++i)
        store<uint8_t>(p, i, (uint8_t)unorm<255>(c[i]));
}
void wRGBA8(const float* c, void* p)
{
    for (int i = 0; i < 4; ++i)
        store<uint8_t>(p, i, (uint8_t)unorm<255>(c[i]));
}
// The mirror of rBGRA8: red goes to byte 2 and blue to byte 0.
void wBGRA8(const float* c, void* p)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = (uint8_t)unorm<255>(c[2]);
    b[1] = (uint8_t)unorm<255>(c[1]);
    b[2] = (uint8_t)unorm<255>(c[0]);
    b[3] = (uint8_t)unorm<255>(c[3]);
}
// lo and hi must be representable in T, since clampInt casts them to it. The wrappers below pass
// the full range of each type.
template <class T, int N>
void wInt(const float* c, void* p, double lo, double hi)
{
    for (int i = 0; i < N; ++i)
        store<T>(p, i, clampInt<T>(c[i], lo, hi));
}
template <int N> void wU8(const float* c, void* p) { wInt<uint8_t, N>(c, p, 0, 255); }
template <int N> void wS8(const float* c, void* p) { wInt<int8_t, N>(c, p, -128, 127); }
template <int N> void wU16(const float* c, void* p) { wInt<uint16_t, N>(c, p, 0, 65535); }
template <int N> void wS16(const float* c, void* p) { wInt<int16_t, N>(c, p, -32768, 32767); }
template <int N> void wU32(const float* c, void* p) { wInt<uint32_t, N>(c, p, 0, 4294967295.0); }
template <int N> void wS32(const float* c, void* p) { wInt<int32_t, N>(c, p, -2147483648.0, 2147483647.0); }
template <int N>
void wN16(const float* c, void* p)
{
    for (int i = 0; i < N; ++i)
        store<uint16_t>(p, i, (uint16_t)unorm<65535>(c[i]));
}
template <int N>
void wF16(const float* c, void* p)
{
    for (int i = 0; i < N; ++i)
        store<uint16_t>(p, i, HalfFloat::fromFloat(c[i]));
}
// 65504 is the largest finite half, so larger values, infinity included, are stored as that
// number.
void wRGBAF16(const float* c, void* p)
{
    for (int i = 0; i < 4; ++i)
        store<uint16_t>(p, i, HalfFloat::fromFloat(c[i] > 65504.0f ? 65504.0f : c[i]));
}
template <int N>
void wF32(const float* c, void* p)
{
    std::memcpy(p, c, N * 4);
}
void wBGR5A1(const float* c, void* p)
{
    auto five = [](float v) -> uint32_t {
        v = std::min(std::max(v, 0.0f), 1.0f);
        // 1 is handled apart and gives the full 31; anything below truncates, so 0.5 gives 15.
        return v < 1.0f ? (uint32_t)(v * 31.0f) : 31u;
    };
    // Alpha has one bit and truncates: 0.99 is stored as 0, and 1 or more as 1.
    const uint32_t a = (uint32_t)std::min(std::max(c[3], 0.0f), 1.0f);
    store<uint16_t>(p, 0, (uint16_t)(five(c[0]) << 11 | five(c[1]) << 6 | five(c[2]) << 1 | a));
}
void wRGB10A2(const float* c, void* p)
{
    auto clamp01 = [](float v) { return std::min(std::max(v, 0.0f), 1.0f); };
    // The clamp keeps each product within its field, so the shifts below can't spill into a
    // neighbour: 0.5 becomes 511 of 1023, and 1 of 3 for alpha.
    const uint32_t r = (uint32_t)(clamp01(c[0]) * 1023.0f), g = (uint32_t)(clamp01(c[1]) * 1023.0f);
    const uint32_t b = (uint32_t)(clamp01(c[2]) * 1023.0f), a = (uint32_t)(clamp01(c[3]) * 3.0f);
    store<uint32_t>(p, 0, r << 22 | g << 12 | b << 2 | a);
}
void wR11G11B10(const float* c, void* p)
{
    // Capped at the largest finite half before packing; negative values are dealt with in
    // toPacked.
    const float rgb[3] = {c[0] > 65504.0f ? 65504.0f : c[0], c[1] > 65504.0f ? 65504.0f : c[1],
                          c[2] > 65504.0f ? 65504.0f : c[2]};
    store<uint32_t>(p, 0, HalfFloat::toPacked(rgb));
}

// Encodes colour into a local copy, as the input is const, and passes alpha through as it is.
template <PixelWriteFunction Plain>
void sEncoded(const float* c, void* p)
{
    float e[4] = {ColorSpace::encode(c[0]), ColorSpace::encode(c[1]), ColorSpace::encode(c[2]), c[3]};
    Plain(e, p);
}

// The position is the format number, so the order here must match ImageFormat and the other three
// tables entry for entry. Index 9, for example, is BGRA8 in all four.
const PixelReadFunction sReaders[45] = {
    rR8, rR8U, rR8S, rRG8, rRG8U, rRG8S, rRGBA8, rRGBA8U, rRGBA8S, rBGRA8,
    rR16, rR16, rR16S, rRF16, rRG16, rRG16U, rRG16S, rRGF16, rRGBA16, rRGBA16U,
    rRGBA16S, rRGBAF16, rR32U, rR32S, rRF32, rRG32U, rRG32U, rRGF32, rRGBA32U, rRGBA32S,
    rRGBAF32, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, rBGR5A1, rRGB10A2, rR11G11B10,
};

// The 32-bit formats and the three packed ones at the end use the same functions as in sReaders,
// so asking for sRGB changes nothing for them.
const PixelReadFunction sReadersSRGB[45] = {
    sR8, rR8, rR8S, sRG8, rRG8, rRG8S, sRGBA8, rRGBA8, rRGBA8S, sBGRA8,
    sR16, rR16, rR16S, sDecoded<rRF16>, sDecoded<rRG16>, rRG16, rRG16S, sDecoded<rRGF16>, sDecoded<rRGBA16>, rRGBA16,
    rRGBA16S, sDecoded<rRGBAF16>, rR32U, rR32S, rRF32, rRG32U, rRG32U, rRGF32, rRGBA32U, rRGBA32S,
    rRGBAF32, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, rBGR5A1, rRGB10A2, rR11G11B10,
};

const PixelWriteFunction sWriters[45] = {
    wR8, wU8<1>, wS8<1>, wRG8, wU8<2>, wS8<2>, wRGBA8, wU8<4>, wS8<4>, wBGRA8,
    wN16<1>, wU16<1>, wS16<1>, wF16<1>, wN16<2>, wU16<2>, wS16<2>, wF16<2>, wN16<4>, wU16<4>,
    wS16<4>, wRGBAF16, wU32<1>, wS32<1>, wF32<1>, wU32<2>, wS32<2>, wF32<2>, wU32<4>, wS32<4>,
    wF32<4>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, wBGR5A1, wRGB10A2, wR11G11B10,
};

// Encoding applies to the normalised 8-bit and 16-bit formats and to half floats; integer, 32-bit
// float and packed formats are written as in sWriters.
const PixelWriteFunction sWritersSRGB[45] = {
    sEncoded<wR8>, wU8<1>, wS8<1>, sEncoded<wRG8>, wU8<2>, wS8<2>, sEncoded<wRGBA8>, wU8<4>, wS8<4>, sEncoded<wBGRA8>,
    sEncoded<wN16<1>>, wU16<1>, wS16<1>, sEncoded<wF16<1>>, sEncoded<wN16<2>>, wU16<2>, wS16<2>, sEncoded<wF16<2>>,
    sEncoded<wN16<4>>, wU16<4>,
    wS16<4>, sEncoded<wRGBAF16>, wU32<1>, wS32<1>, wF32<1>, wU32<2>, wS32<2>, wF32<2>, wU32<4>, wS32<4>,
    wF32<4>, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, wBGR5A1, wRGB10A2, wR11G11B10,
};

}  // namespace

ImageReader::ImageReader(uint8_t format, bool sRGB)
{
    // Keeps an unknown format number from indexing past the table; function then holds its initial
    // value.
    if (format < ImageFormat::COUNT)
        function = sRGB ? sReadersSRGB[format] : sReaders[format];
}

ImageWriter::ImageWriter(uint8_t format, bool sRGB)
{
    if (format < ImageFormat::COUNT)
        function = sRGB ? sWritersSRGB[format] : sWriters[format];
}

// Truncates the mantissa from 23 bits to 10, so the result is never rounded up. 1.0 has e = 127,
// which becomes 127 - 112 = 15 and gives 0x3C00.
uint16_t HalfFloat::fromFloat(float value)
{
    const uint32_t u = floatBits(value);
    const uint32_t s = (u >> 16) & 0x8000u;
    const uint32_t e = (u >> 23) & 0xffu;
    const uint32_t m = u & 0x7fffffu;
    // The two exponent biases, 127 and 15, differ by 112, so e = 113 is the smallest normal half.
    // The cap at 143 keeps the exponent in its five bits.
    if (e >= 113)
        return (uint16_t)(s | ((std::min(e, 143u) - 112u) << 10) | (m >> 13));
    // Too small for a normal half: the implied leading one is made explicit as 0x200 and shifted
    // down. At e = 103 it ends as 1, the smallest half; below that a signed zero is returned.
    if (e >= 103)
        return (uint16_t)(s | ((((m >> 14) | 0x200u) >> (112u - e))));
    return (uint16_t)s;
}

uint32_t HalfFloat::toPacked(const float* rgb)
{
    uint32_t field[3];
    for (int i = 0; i < 3; ++i) {
        const uint16_t h = fromFloat(rgb[i]);
        // The packed fields have no sign, so negatives become zero; a sign bit would also spill
        // into the next field. Dropping 4 or 5 low bits leaves five exponent bits and six or five
        // of mantissa: 1.0 turns from 0x3C00 into 0x3C0 or 0x1E0.
        field[i] = (h & 0x8000u) ? 0u : (uint32_t)(i == 2 ? h >> 5 : h >> 4);
    }
    return field[0] | field[1] << 11 | field[2] << 22;
}

// Shifts each field back to its place in a half, with the dropped low bits as zero, so 0x3C0
// becomes 0x3C00, or 1.0.
void HalfFloat::toFloat(uint32_t packed, float* rgb)
{
    rgb[0] = toFloat((uint16_t)((packed & 0x7ffu) << 4));
    rgb[1] = toFloat((uint16_t)(((packed >> 11) & 0x7ffu) << 4));
    rgb[2] = toFloat((uint16_t)(((packed >> 22) & 0x3ffu) << 5));
}

ImageSampler::ImageSampler(const SmartReference<Image>& image, bool sRGB, uint32_t mip, uint32_t face)
    : ImageSampler(image.get(), sRGB, mip, face)
{
}

// With a null image the functions for BGRA8 are still chosen, but data and size keep their initial
// values, so data is what tells a usable sampler.
ImageSampler::ImageSampler(Image* image, bool sRGB, uint32_t mip, uint32_t face)
{
    const uint8_t format = image ? image->getFormat() : ImageFormat::BGRA8;
    reader = ImageReader(format, sRGB).function;
    writer = ImageWriter(format, sRGB).function;
    if (!image)
        return;
    const Image::MipLevel& level = image->getLevel(face, mip);
    data = level.data;
    pixelSize = ImageFormat::pixelSize(format);
    width = level.width;
    height = level.height;
    widthF = (float)width;
    heightF = (float)height;
}

void ImageSampler::sampleBilinear(float* rgba, float u, float v) const
{
    // Moves texel centres to whole numbers: with a width of 4, u = 0.375 gives x = 1, exactly the
    // second texel.
    float x = u * widthF - 0.5f, y = v * heightF - 0.5f;
    // The upper limit keeps ix + 1 inside the image: for a width of 4, x ends at 2.5 and texels 2
    // and 3 are read. Coordinates outside 0..1 stick to the edge and do not wrap.
    x = std::min(std::max(x, 0.0f), std::max(0.0f, widthF - 1.5f));
    y = std::min(std::max(y, 0.0f), std::max(0.0f, heightF - 1.5f));
    const uint32_t ix = (uint32_t)x, iy = (uint32_t)y;
    const float fx = x - (float)ix, fy = y - (float)iy;
    // Along an axis of one texel the step is zero, so the same texel is read twice instead of one
    // past the end.
    const uint32_t sx = width > 1 ? 1 : 0, sy = height > 1 ? 1 : 0;
    float p00[4], p10[4], p01[4], p11[4];
    read(ix, iy, p00);
    read(ix + sx, iy, p10);
    read(ix, iy + sy, p01);
    read(ix + sx, iy + sy, p11);
    // The products (1 - fx)(1 - fy) and so on, multiplied out; they sum to 1. fx = 0.5 and fy =
    // 0.25 give 0.375, 0.375, 0.125 and 0.125.
    const float w00 = 1.0f - fx - fy + fx * fy, w10 = fx - fx * fy, w01 = fy - fx * fy, w11 = fx * fy;
    for (int i = 0; i < 4; ++i)
        rgba[i] = w00 * p00[i] + w10 * p10[i] + w01 * p01[i] + w11 * p11[i];
}

CubeSampler::CubeSampler(const SmartReference<Image>& image, bool sRGB, uint32_t mip)
{
    // Slot 0 holds a sampler without an image, and face f is found in slot 1 + f, so an index of
    // zero never reaches pixel data.
    samplers[0] = ImageSampler(nullptr, sRGB, 0, 0);
    for (uint32_t f = 0; f < 6; ++f)
        samplers[1 + f] = ImageSampler(image.get(), sRGB, mip, f);
}

}  // namespace qorv
