// Bit-depth, sRGB and alpha conversions of whole images. The 8/16-bit paths stay in
// integers and look components up in tables: the export reads back whole 4096-square
// projects through them.

#include "image/ColorSpace.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

// Piecewise-linear lookup of a 16-bit value in a 1025-entry table.
inline uint16_t piecewise(const uint16_t* table, uint32_t v)
{
    // k selects one of 1024 segments and f the place within it; k + 1 reaches 1024, hence the
    // 1025th entry. The weights run over 63, so f = 63 lands exactly on the next entry: 63 and 64
    // both give table[1].
    const uint32_t k = v >> 6, f = v & 63;
    return (uint16_t)(((63 - f) * table[k] + f * table[k + 1]) / 63);
}

// Every 16-bit value through one of the piecewise curves, so that a conversion looks a
// component up once instead of interpolating it (128 KB each, filled on first use).
struct FullCurve {
    uint16_t value[65536];
    explicit FullCurve(const uint16_t* curve)
    {
        // The counter is wider than 16 bits because a uint16_t would wrap to 0 after 65535 and the
        // loop would never end.
        for (uint32_t v = 0; v < 65536; ++v)
            value[v] = piecewise(curve, v);
    }
};

// Both curves are built on the first call, whichever direction is asked for. Initialising function
// statics is thread-safe in C++, so concurrent first calls wait for one construction, and the
// returned pointers stay valid afterwards without a lock.
const uint16_t* fullCurve(bool toLinear)
{
    static const FullCurve linear(ColorSpace::sLinearColorPiecewise16);
    static const FullCurve gamma(ColorSpace::sGammaColorPiecewise16);
    return toLinear ? linear.value : gamma.value;
}

// Number of values a component can take: 256 for bytes, 65536 for 16-bit words. It is both the
// length of a table and the stride between the tables of successive components.
template <typename T>
constexpr size_t kComponentValues = size_t(1) << (8 * sizeof(T));

// `tables` holds N tables one after another, so component 1 of a 16-bit pixel with value 5 is read
// at 65536 + 5. Working in place is possible because each new component depends only on its own
// old value.
template <typename T, uint32_t N>
void lookUpComponents(T* p, uint64_t pixels, const T* tables)
{
    for (uint64_t k = 0; k < pixels; ++k, p += N)
        for (uint32_t c = 0; c < N; ++c)
            p[c] = tables[c * kComponentValues<T> + p[c]];
}

// For the unsigned normalised formats of 8 and 16 bits the pixel converters map each
// component on its own: running them once over every value gives a table per component
// whose lookups give the converters' bytes, without a power function per component.
// False (nothing done) for other formats and for images holding fewer pixels than a
// table has entries, where building it would cost more than it saves.
template <typename T>
bool convertByTables(uint8_t* data, uint64_t pixels, uint32_t components, const ImageReader& reader,
                     const ImageWriter& writer)
{
    constexpr size_t values = kComponentValues<T>;
    // The limit is strict: 256 byte pixels still go one by one, 257 use tables. Counts other than
    // 1, 2 and 4 are refused because the switch below has no loop for them.
    if (pixels <= values || (components != 1 && components != 2 && components != 4))
        return false;
    std::vector<T> tables(values * components);
    for (size_t v = 0; v < values; ++v) {
        // All components get the same value v, so one run of the converters fills entry v of each
        // component's table. This holds only while an output component depends on its own input
        // alone; a conversion that mixed channels would give wrong tables. Alpha has its own table
        // and may therefore map differently from colour.
        const T in[4] = {T(v), T(v), T(v), T(v)};
        T out[4] = {};
        float c[4];
        reader(in, c);
        writer(c, out);
        for (uint32_t j = 0; j < components; ++j)
            tables[j * values + v] = out[j];
    }
    T* p = reinterpret_cast<T*>(data);
    switch (components) {
    case 1: lookUpComponents<T, 1>(p, pixels, tables.data()); break;
    case 2: lookUpComponents<T, 2>(p, pixels, tables.data()); break;
    default: lookUpComponents<T, 4>(p, pixels, tables.data()); break;
    }
    return true;
}

// Picks the component type from the format. A false result tells the caller that the data is
// untouched and the pixels still have to be converted one by one.
bool convertsByTables(uint8_t format, uint8_t* data, uint64_t pixels, const ImageReader& reader,
                      const ImageWriter& writer)
{
    switch (format) {
    case ImageFormat::R8: case ImageFormat::RG8: case ImageFormat::RGBA8: case ImageFormat::BGRA8:
        return convertByTables<uint8_t>(data, pixels, ImageFormat::channelCount(format), reader, writer);
    case ImageFormat::R16: case ImageFormat::RG16: case ImageFormat::RGBA16:
        return convertByTables<uint16_t>(data, pixels, ImageFormat::channelCount(format), reader, writer);
    default: return false;
    }
}

// The colour components (the first three of four, or the one) through a full curve.
template <uint32_t N>
void curveComponents(uint16_t* p, uint64_t pixels, const uint16_t* curve)
{
    // One component for N = 1, three for N = 4, whose alpha must not pass through a colour curve.
    constexpr uint32_t colours = N < 3 ? N : 3;
    for (uint64_t k = 0; k < pixels; ++k, p += N)
        for (uint32_t c = 0; c < colours; ++c)
            p[c] = curve[p[c]];
}

// Converts every level in place, trying the cheapest route first: byte table, 16-bit curve, float
// polynomial, tables built from the converters, and last the converters pixel by pixel. The format
// is the same for all levels, so one without converters is refused at the first level with data,
// before any change.
bool sRGBConvert(Image* image, bool toLinear)
{
    if (!image)
        return false;
    const uint8_t format = image->getFormat();
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        Image::MipLevel& level = image->getLevel(i);
        if (!level.data)
            continue;
        const uint64_t pixels = (uint64_t)level.width * level.height * level.depth;
        if (toLinear && format == ImageFormat::R8) {
            // The table gives 16-bit linear values; the shift keeps the high byte and truncates
            // instead of rounding.
            for (uint64_t k = 0; k < pixels; ++k)
                level.data[k] = (uint8_t)(ColorSpace::sLinearColorLUT16[level.data[k]] >> 8);
            continue;
        }
        // RGBA16 has a curve in both directions. R16 is taken here only towards linear; its
        // encoding goes through the converters below.
        if ((format == ImageFormat::R16 && toLinear) || format == ImageFormat::RGBA16) {
            uint16_t* p = reinterpret_cast<uint16_t*>(level.data);
            if (format == ImageFormat::R16)
                curveComponents<1>(p, pixels, fullCurve(toLinear));
            else
                curveComponents<4>(p, pixels, fullCurve(toLinear));
            continue;
        }
        if (toLinear && (format == ImageFormat::R_FLOAT32 || format == ImageFormat::RGBA_FLOAT32)) {
            const uint32_t channels = format == ImageFormat::R_FLOAT32 ? 1 : 4;
            float* p = reinterpret_cast<float*>(level.data);
            for (uint64_t k = 0; k < pixels; ++k)
                for (uint32_t c = 0; c < std::min(channels, 3u); ++c) {
                    const float v = p[k * channels + c];
                    // A cubic that approximates the sRGB decoding curve without a power function:
                    // 0 stays 0, 0.5 gives about 0.215, and the coefficients add up to 1, so white
                    // stays white. Regrouping the products can change the last bits.
                    p[k * channels + c] = v * v * 0.30530602f * v + (v * 0.012522878f + v * v * 0.6821711f);
                }
            continue;
        }
        // Exactly one side applies the curve: the reader decodes when going to linear, the writer
        // encodes when going back. With the flag on both sides the two steps would cancel out.
        const ImageReader reader(format, toLinear);
        const ImageWriter writer(format, !toLinear);
        if (!reader || !writer)
            return false;
        // Decided for each level by its pixel count, so the large levels of a chain may use tables
        // while the small ones fall through to the loop.
        if (convertsByTables(format, level.data, pixels, reader, writer))
            continue;
        const uint32_t size = image->getPixelSize();
        for (uint64_t k = 0; k < pixels; ++k) {
            float c[4];
            reader(level.data + k * size, c);
            writer(c, level.data + k * size);
        }
    }
    return true;
}

// Component j of each output pixel is `value(j, component map[j] of the input pixel)`;
// the counts are template arguments so that the loops unroll.
template <uint32_t In, uint32_t Out, typename S, typename F>
void remapPixels(const S* in, uint16_t* out, uint64_t pixels, const uint32_t* map, const F& value)
{
    uint32_t from[Out];
    for (uint32_t j = 0; j < Out; ++j)
        from[j] = map[j];
    // The input is still being read while the output is written from the front, and pixels may
    // grow on the way, so the two buffers must not overlap.
    for (uint64_t k = 0; k < pixels; ++k, in += In, out += Out)
        for (uint32_t j = 0; j < Out; ++j)
            out[j] = value(j, in[from[j]]);
}

// Second step of turning run-time channel counts into template arguments. Counts other than 1 and
// 2 are taken as 4, so callers must already have excluded 3.
template <uint32_t In, typename S, typename F>
void remapPixelsTo(uint32_t outChannels, const S* in, uint16_t* out, uint64_t pixels, const uint32_t* map,
                   const F& value)
{
    switch (outChannels) {
    case 1: remapPixels<In, 1>(in, out, pixels, map, value); break;
    case 2: remapPixels<In, 2>(in, out, pixels, map, value); break;
    default: remapPixels<In, 4>(in, out, pixels, map, value); break;
    }
}

// First step: fixes the input count, then remapPixelsTo fixes the output count. `value` is passed
// by template type so that its body can be inlined into the innermost loop.
template <typename S, typename F>
void remapPixelsFrom(uint32_t inChannels, uint32_t outChannels, const S* in, uint16_t* out, uint64_t pixels,
                     const uint32_t* map, const F& value)
{
    switch (inChannels) {
    case 1: remapPixelsTo<1>(outChannels, in, out, pixels, map, value); break;
    case 2: remapPixelsTo<2>(outChannels, in, out, pixels, map, value); break;
    default: remapPixelsTo<4>(outChannels, in, out, pixels, map, value); break;
    }
}

// Narrows the pixels of N 16-bit components to bytes, the colour components through
// the encoding curve when Encode, with the ordered noise when Dither (one draw per
// pixel, in pixel order); four components go out as BGRA.
template <uint32_t N, bool Dither, bool Encode>
void narrowPixels(const uint16_t* in, uint8_t* out, uint64_t pixels, uint32_t& state)
{
    const uint16_t* curve = Encode ? fullCurve(false) : nullptr;
    for (uint64_t k = 0; k < pixels; ++k, in += N, out += N) {
        uint32_t noise = 0;
        if (Dither) {
            // A linear congruential generator, advanced once per pixel so that all components of a
            // pixel share the same noise. The top 8 bits are used, giving 0 to 255. The state
            // belongs to the caller and carries on from one call to the next.
            state = state * 214013u + 2531011u;
            noise = state >> 24;
        }
        for (uint32_t j = 0; j < N; ++j) {
            uint32_t t = in[j];
            // For four components this leaves alpha out of the curve; with one or two components,
            // all of them go through it.
            if (Encode && j < 3)
                t = curve[t];
            uint32_t byte = t >> 8;
            // Rounds up with a chance equal to the dropped fraction: 0x1280 becomes 0x13 when the
            // noise is below 128, half of its range, and 0x12 otherwise, which keeps the average
            // brightness. 255 is excluded because adding 1 would wrap to 0 when stored as a byte.
            if (Dither && byte != 255 && noise < (t & 255))
                ++byte;
            // With four components, positions 0 and 2 trade places and alpha stays at 3; with
            // fewer, the order is kept.
            out[N == 4 && j < 3 ? 2 - j : j] = (uint8_t)byte;
        }
    }
}

// Turns the two flags into template arguments once per level, so that the pixel loop carries no
// run-time test of them.
template <uint32_t N>
void narrowPixelsAs(bool dither, bool encode, const uint16_t* in, uint8_t* out, uint64_t pixels, uint32_t& state)
{
    if (dither)
        encode ? narrowPixels<N, true, true>(in, out, pixels, state) : narrowPixels<N, true, false>(in, out, pixels, state);
    else
        encode ? narrowPixels<N, false, true>(in, out, pixels, state)
               : narrowPixels<N, false, false>(in, out, pixels, state);
}

}  // namespace

bool ImageEditor::sRGBToLinear(Image* image) { return sRGBConvert(image, true); }

bool ImageEditor::linearTosRGB(Image* image) { return sRGBConvert(image, false); }

SmartReference<Image> ImageEditor::convertPixelFormatTo16bit(Image* image, uint8_t format, bool sRGB)
{
    if (!image)
        return nullptr;
    const uint8_t source = image->getFormat();
    // The result refers to the caller's own image, not a copy, so with sRGB the decoding changes
    // the pixels the caller holds.
    auto itself = [&]() -> SmartReference<Image> {
        if (sRGB)
            sRGBToLinear(image);
        return SmartReference<Image>(image);
    };
    // Comes before the format checks, so equal formats return the image even where the format is
    // not a 16-bit one, such as R8 to R8.
    if (source == format)
        return itself();
    if (format >= ImageFormat::COUNT) {
        switch (source) {
        case ImageFormat::BGRA8: format = ImageFormat::RGBA16; break;
        case ImageFormat::R8: format = ImageFormat::R16; break;
        case ImageFormat::RG8: format = ImageFormat::RG16; break;
        case ImageFormat::R16: case ImageFormat::RG16: case ImageFormat::RGBA16: return itself();
        default: return nullptr;
        }
    }
    const bool sourceOk = source == ImageFormat::BGRA8 || source == ImageFormat::R8 || source == ImageFormat::RG8 ||
                          source == ImageFormat::R16 || source == ImageFormat::RG16 || source == ImageFormat::RGBA16;
    if (!sourceOk || (format != ImageFormat::R16 && format != ImageFormat::RG16 && format != ImageFormat::RGBA16))
        return nullptr;
    ImageDesc desc = image->getDesc();
    desc.format = format;
    SmartReference<Image> result(Image::create(desc, "convertPixelFormatTo16bit"));
    // Allocation is checked here for the whole image because the loop below uses the level
    // pointers without testing them.
    if (!result || !image->isAllocated())
        return nullptr;
    const uint32_t inChannels = ImageFormat::channelCount(source), outChannels = ImageFormat::channelCount(format);
    const bool wide = source == ImageFormat::R16 || source == ImageFormat::RG16 || source == ImageFormat::RGBA16;
    // Source channel for each output channel. {2, 1, 0, 3} turns BGRA bytes into RGBA words; one
    // channel is repeated in all outputs, and two channels give R, G, G, G.
    static const uint32_t kOne[4] = {0, 0, 0, 0}, kTwo[4] = {0, 1, 1, 1}, kFour[4] = {2, 1, 0, 3}, kFourWide[4] = {0, 1, 2, 3};
    const uint32_t* map = inChannels == 1 ? kOne : inChannels == 2 ? kTwo : wide ? kFourWide : kFour;
    // A byte widens by a table per output component (times 256, or decoded); a word
    // stays, or goes through the decoding curve.
    uint16_t bytes[4][256];
    // Without sRGB, 255 becomes 65280. The low byte is 0, so narrowPixels gets the same byte back
    // with >> 8, and its noise cannot round it up. The alpha table (j = 3) is never decoded.
    for (uint32_t j = 0; j < outChannels; ++j)
        for (uint32_t v = 0; v < 256; ++v)
            bytes[j][v] = (sRGB && j < 3) ? ColorSpace::sLinearColorLUT16[v] : (uint16_t)(v * 256);
    const uint16_t* curve = sRGB ? fullCurve(true) : nullptr;
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        const Image::MipLevel& s = image->getLevel(i);
        uint16_t* out = reinterpret_cast<uint16_t*>(result->getLevel(i).data);
        const uint64_t pixels = (uint64_t)s.width * s.height * s.depth;
        // Byte sources go through the tables built above. 16-bit sources use the curve when there
        // is one, apart from output 3, and are otherwise copied word for word.
        if (!wide)
            remapPixelsFrom(inChannels, outChannels, s.data, out, pixels, map,
                            [&bytes](uint32_t j, uint8_t v) { return bytes[j][v]; });
        else if (curve)
            remapPixelsFrom(inChannels, outChannels, reinterpret_cast<const uint16_t*>(s.data), out, pixels, map,
                            [curve](uint32_t j, uint16_t v) { return j < 3 ? curve[v] : v; });
        else
            remapPixelsFrom(inChannels, outChannels, reinterpret_cast<const uint16_t*>(s.data), out, pixels, map,
                            [](uint32_t, uint16_t v) { return v; });
    }
    return result;
}

SmartReference<Image> ImageEditor::convertPixelFormat16to8bit(Image* image, bool dither, bool sRGB)
{
    if (!image)
        return nullptr;
    const uint8_t source = image->getFormat();
    // A source that already has 8 bits comes back as the same object, encoded in place when sRGB
    // is set; dither has no effect on it.
    if (source == ImageFormat::R8 || source == ImageFormat::RG8 || source == ImageFormat::BGRA8) {
        if (sRGB)
            linearTosRGB(image);
        return SmartReference<Image>(image);
    }
    uint8_t target;
    switch (source) {
    case ImageFormat::R16: target = ImageFormat::R8; break;
    case ImageFormat::RG16: target = ImageFormat::RG8; break;
    case ImageFormat::RGBA16: target = ImageFormat::BGRA8; break;
    default: return nullptr;
    }
    ImageDesc desc = image->getDesc();
    desc.format = target;
    SmartReference<Image> result(Image::create(desc, "convertPixelFormat16to8bit"));
    if (!result || !image->isAllocated())
        return nullptr;
    const uint32_t channels = ImageFormat::channelCount(source);
    // Declared outside the loop so that the noise runs on through all levels instead of repeating
    // its pattern in each. It always starts at 0, so the same input gives the same bytes.
    uint32_t state = 0;
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        const Image::MipLevel& s = image->getLevel(i);
        const uint16_t* in = reinterpret_cast<const uint16_t*>(s.data);
        uint8_t* out = result->getLevel(i).data;
        const uint64_t pixels = (uint64_t)s.width * s.height * s.depth;
        switch (channels) {
        case 1: narrowPixelsAs<1>(dither, sRGB, in, out, pixels, state); break;
        case 2: narrowPixelsAs<2>(dither, sRGB, in, out, pixels, state); break;
        default: narrowPixelsAs<4>(dither, sRGB, in, out, pixels, state); break;
        }
    }
    return result;
}

namespace {

// Shared loop of the two alpha operations. With sRGB the reader decodes and the writer encodes, so
// colour is multiplied or divided by alpha in linear light.
bool alphaPass(Image* image, bool sRGB, bool premultiply)
{
    if (!image)
        return false;
    for (uint32_t f = 0; f < image->getFaceCount(); ++f)
        for (uint32_t m = 0; m < image->getMipCount(); ++m) {
            const ImageSampler sampler(image, sRGB, m, f);
            if (!sampler.data || !sampler.reader || !sampler.writer)
                return false;
            const Image::MipLevel& level = image->getLevel(f, m);
            uint8_t* p = level.data;
            const uint64_t pixels = (uint64_t)level.width * level.height * level.depth;
            for (uint64_t k = 0; k < pixels; ++k, p += sampler.pixelSize) {
                float c[4];
                sampler.reader(p, c);
                if (premultiply) {
                    // Colour 0.5 at alpha 0.5 becomes 0.25; alpha itself is written back as read.
                    for (int i = 0; i < 3; ++i)
                        c[i] *= c[3];
                } else if (c[3] == 0.0f) {
                    // Division by zero would give infinities or NaN. Premultiplied colour at zero
                    // alpha is 0 anyway, so black is stored.
                    c[0] = c[1] = c[2] = 0.0f;
                } else {
                    for (int i = 0; i < 3; ++i)
                        c[i] /= c[3];
                }
                sampler.writer(c, p);
            }
        }
    return true;
}

}  // namespace

bool ImageEditor::premultiplyAlpha(Image* image, bool sRGB) { return alphaPass(image, sRGB, true); }

// Reverses premultiplyAlpha only up to rounding: at low alpha the stored products keep few
// distinct levels, and at alpha 0 the colour is gone.
bool ImageEditor::predivideAlpha(Image* image, bool sRGB) { return alphaPass(image, sRGB, false); }

}  // namespace qorv
