// Bit-depth, sRGB and alpha conversions of whole images. The 8/16-bit paths stay in
// integers and use the colour-space tables.

#include "image/ColorSpace.h"
#include "image/ImageEditor.h"
#include "image/ImagePixels.h"

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Piecewise-linear lookup of a 16-bit value in a 1025-entry table.
inline uint16_t piecewise(const uint16_t* table, uint32_t v)
{
    const uint32_t k = v >> 6, f = v & 63;
    return (uint16_t)(((63 - f) * table[k] + f * table[k + 1]) / 63);
}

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
            for (uint64_t k = 0; k < pixels; ++k)
                level.data[k] = (uint8_t)(ColorSpace::sLinearColorLUT16[level.data[k]] >> 8);
            continue;
        }
        if (format == ImageFormat::R16 || format == ImageFormat::RGBA16) {
            if (format == ImageFormat::R16 && !toLinear)
                goto generic;
            {
                const uint16_t* table = toLinear ? ColorSpace::sLinearColorPiecewise16 : ColorSpace::sGammaColorPiecewise16;
                const uint32_t channels = format == ImageFormat::R16 ? 1 : 4;
                uint16_t* p = reinterpret_cast<uint16_t*>(level.data);
                for (uint64_t k = 0; k < pixels; ++k)
                    for (uint32_t c = 0; c < std::min(channels, 3u); ++c)
                        p[k * channels + c] = piecewise(table, p[k * channels + c]);
            }
            continue;
        }
        if (toLinear && (format == ImageFormat::R_FLOAT32 || format == ImageFormat::RGBA_FLOAT32)) {
            const uint32_t channels = format == ImageFormat::R_FLOAT32 ? 1 : 4;
            float* p = reinterpret_cast<float*>(level.data);
            for (uint64_t k = 0; k < pixels; ++k)
                for (uint32_t c = 0; c < std::min(channels, 3u); ++c) {
                    const float v = p[k * channels + c];
                    p[k * channels + c] = v * v * 0.30530602f * v + (v * 0.012522878f + v * v * 0.6821711f);
                }
            continue;
        }
    generic: {
        const ImageReader reader(format, toLinear);
        const ImageWriter writer(format, !toLinear);
        if (!reader || !writer)
            return false;
        const uint32_t size = image->getPixelSize();
        for (uint64_t k = 0; k < pixels; ++k) {
            float c[4];
            reader(level.data + k * size, c);
            writer(c, level.data + k * size);
        }
    }
    }
    return true;
}

}  // namespace

bool ImageEditor::sRGBToLinear(Image* image) { return sRGBConvert(image, true); }

bool ImageEditor::linearTosRGB(Image* image) { return sRGBConvert(image, false); }

SmartReference<Image> ImageEditor::convertPixelFormatTo16bit(Image* image, uint8_t format, bool sRGB)
{
    if (!image)
        return nullptr;
    const uint8_t source = image->getFormat();
    auto itself = [&]() -> SmartReference<Image> {
        if (sRGB)
            sRGBToLinear(image);
        return SmartReference<Image>(image);
    };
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
    if (!result || !image->isAllocated())
        return nullptr;
    const uint32_t inChannels = ImageFormat::channelCount(source), outChannels = ImageFormat::channelCount(format);
    const bool wide = source == ImageFormat::R16 || source == ImageFormat::RG16 || source == ImageFormat::RGBA16;
    static const uint32_t kOne[4] = {0, 0, 0, 0}, kTwo[4] = {0, 1, 1, 1}, kFour[4] = {2, 1, 0, 3}, kFourWide[4] = {0, 1, 2, 3};
    const uint32_t* map = inChannels == 1 ? kOne : inChannels == 2 ? kTwo : wide ? kFourWide : kFour;
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        const Image::MipLevel& s = image->getLevel(i);
        uint16_t* out = reinterpret_cast<uint16_t*>(result->getLevel(i).data);
        const uint64_t pixels = (uint64_t)s.width * s.height * s.depth;
        for (uint64_t k = 0; k < pixels; ++k)
            for (uint32_t j = 0; j < outChannels; ++j) {
                const uint32_t c = map[j];
                uint32_t v;
                if (wide) {
                    v = reinterpret_cast<const uint16_t*>(s.data)[k * inChannels + c];
                    if (sRGB && j < 3)
                        v = piecewise(ColorSpace::sLinearColorPiecewise16, v);
                } else {
                    v = s.data[k * inChannels + c];
                    v = (sRGB && j < 3) ? ColorSpace::sLinearColorLUT16[v] : v * 256;
                }
                out[k * outChannels + j] = (uint16_t)v;
            }
    }
    return result;
}

SmartReference<Image> ImageEditor::convertPixelFormat16to8bit(Image* image, bool dither, bool sRGB)
{
    if (!image)
        return nullptr;
    const uint8_t source = image->getFormat();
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
    uint32_t state = 0;
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        const Image::MipLevel& s = image->getLevel(i);
        const uint16_t* in = reinterpret_cast<const uint16_t*>(s.data);
        uint8_t* out = result->getLevel(i).data;
        const uint64_t pixels = (uint64_t)s.width * s.height * s.depth;
        for (uint64_t k = 0; k < pixels; ++k) {
            uint32_t noise = 0;
            if (dither) {
                state = state * 214013u + 2531011u;
                noise = state >> 24;
            }
            for (uint32_t j = 0; j < channels; ++j) {
                uint32_t t = in[k * channels + j];
                if (sRGB && j < 3)
                    t = piecewise(ColorSpace::sGammaColorPiecewise16, t);
                uint32_t byte = t >> 8;
                if (dither && byte != 255 && noise < (t & 255))
                    ++byte;
                const uint32_t slot = source == ImageFormat::RGBA16 && j < 3 ? 2 - j : j;
                out[k * channels + slot] = (uint8_t)byte;
            }
        }
    }
    return result;
}

namespace {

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
                    for (int i = 0; i < 3; ++i)
                        c[i] *= c[3];
                } else if (c[3] == 0.0f) {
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

bool ImageEditor::predivideAlpha(Image* image, bool sRGB) { return alphaPass(image, sRGB, false); }

}  // namespace qorv
