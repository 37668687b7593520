/*
 * Flips, swizzles, resizes and reformats CPU images and fills their mip chains. An operation first
 * checks the image and its format, then walks the levels or faces. ImageReader and ImageWriter
 * turn a pixel into four floats and back, which lets one general loop serve many formats, while
 * integer, float and block routines take the cases that can be handled more directly. Flipping
 * works on the stored bytes and, for block formats, on the index bits inside the blocks. The
 * helpers keep no state between calls.
 */
#include "image/ImageEditor.h"

#include "image/ColorSpace.h"
#include "image/ImagePixels.h"
#include "image/compression/BlockDecoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

// Copies through memcpy because p need not be aligned for a 64-bit read. The shifts applied to the
// result count on little-endian order, where byte 0 holds the lowest 8 bits.
uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Reverses the first `rows` 12-bit row groups of a DXT5 alpha / BC4 unit (4: all).
void flipAlphaUnit(uint8_t* p, uint32_t rows)
{
    // The low 16 bits hold the two end values, the upper 48 bits sixteen 3-bit indices, so a row
    // of four texels is 12 bits.
    const uint64_t v = load64(p);
    const uint64_t bits = v >> 16;
    // Starts as a copy so that rows from `rows` on keep their indices, while `bits` stays
    // untouched as the source. With rows = 2, bits 0-11 and 12-23 change places and the upper 24
    // bits remain.
    uint64_t flipped = bits;
    for (uint32_t r = 0; r < rows; ++r) {
        flipped &= ~(0xfffull << (12 * (rows - 1 - r)));
        flipped |= ((bits >> (12 * r)) & 0xfffu) << (12 * (rows - 1 - r));
    }
    store64(p, (v & 0xffffu) | (flipped << 16));
}

// The first four bytes are the two end colours, which apply to the whole block. The next four hold
// one row of 2-bit indices each, so reversing bytes reverses rows.
void flipColourUnit(uint8_t* p, uint32_t rows) { std::reverse(p + 4, p + 4 + rows); }

// Explicit alpha has 4 bits per texel, so each 16-bit word is one row and there are no end values
// to keep.
void flipExplicitAlphaUnit(uint8_t* p, uint32_t rows)
{
    uint16_t w[4];
    std::memcpy(w, p, 8);
    std::reverse(w, w + rows);
    std::memcpy(p, w, 8);
}

// Exchanges two rows that must not overlap, eight bytes at a time and then the rest singly: 12
// bytes take one wide step and four single ones. Both words are loaded before either is stored, or
// the first store would destroy a value still needed.
void swapRows(uint8_t* a, uint8_t* b, uint64_t size)
{
    uint64_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint64_t x = load64(a + i), y = load64(b + i);
        store64(a + i, y);
        store64(b + i, x);
    }
    for (; i < size; ++i)
        std::swap(a[i], b[i]);
}

}  // namespace

// Works in two stages per slice for block formats: whole block rows trade places, then the texel
// rows inside each block are reversed. Uncompressed formats need only the first stage. Levels
// without data are skipped and do not make the call fail.
bool ImageEditor::flipVertical(Image* image)
{
    if (!image)
        return false;
    const uint8_t format = image->getFormat();
    if (format == ImageFormat::BC6 || format == ImageFormat::BC7)
        return false;
    const bool block = ImageFormat::isBlockCompressed(format);
    const uint32_t bits = ImageFormat::bitsPerPixel(format);
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        Image::MipLevel& level = image->getLevel(i);
        if (!level.data)
            continue;
        // A block covers 16 pixels, so it takes bits * 16 / 8 = bits * 2 bytes. At 4 bits per
        // pixel and width 10 that is 3 blocks of 8 bytes, 24 bytes a row.
        const uint64_t rowSize = block ? (uint64_t)((level.width + 3) / 4) * bits * 2 : (uint64_t)level.width * bits / 8;
        const uint32_t rows = block ? (level.height + 3) / 4 : level.height;
        // The level's size covers all its depth slices, and each slice is flipped on its own; the
        // order of the slices does not change.
        const uint64_t sliceSize = level.size / level.depth;
        for (uint32_t z = 0; z < level.depth; ++z) {
            uint8_t* slice = level.data + sliceSize * z;
            // A partial last block row above the first: reversed, the picture's rows
            // straddle blocks, which only new blocks can hold.
            if (block && level.height > 4 && level.height % 4 != 0) {
                bc::flipRowsByReencoding(format, slice, level.width, level.height);
                continue;
            }
            // The test of `rows` comes first because rows - 1 would wrap to a huge number for an
            // empty level. With 5 rows, 0 and 4 then 1 and 3 are exchanged, and the middle row
            // stays.
            for (uint32_t top = 0, bottom = rows - 1; rows && top < bottom; ++top, --bottom)
                swapRows(slice + rowSize * top, slice + rowSize * bottom, rowSize);
            if (!block || sliceSize < 8)
                continue;
            // Inside the blocks, only the picture's rows reverse (all four, or the first
            // `height` of a single block row); the rows past the picture stay unused.
            const uint32_t pictureRows = std::min(level.height, 4u);
            // The 16-byte formats are two 8-byte halves: alpha then colour for DXT3 and DXT5, one
            // channel each for BC5. This is why the cases below treat b and b + 8 separately.
            const uint32_t unit = format == ImageFormat::DXT1 || format == ImageFormat::BC4 ? 8 : 16;
            for (uint64_t at = 0; at + unit <= sliceSize; at += unit) {
                uint8_t* b = slice + at;
                switch (format) {
                case ImageFormat::DXT1: flipColourUnit(b, pictureRows); break;
                case ImageFormat::DXT3: flipExplicitAlphaUnit(b, pictureRows); flipColourUnit(b + 8, pictureRows); break;
                case ImageFormat::DXT5: flipAlphaUnit(b, pictureRows); flipColourUnit(b + 8, pictureRows); break;
                case ImageFormat::BC4: flipAlphaUnit(b, pictureRows); break;
                case ImageFormat::BC5: flipAlphaUnit(b, pictureRows); flipAlphaUnit(b + 8, pictureRows); break;
                default: break;
                }
            }
        }
    }
    return true;
}

bool ImageEditor::swizzle(Image* image, const uint8_t map[4])
{
    const uint32_t wide[4] = {map[0], map[1], map[2], map[3]};
    return swizzle(image, wide);
}

// The order of the early returns decides the result. An identity map succeeds for a format without
// converters, and a single-channel or depth format succeeds even with an index above 3, because
// both return before those checks.
bool ImageEditor::swizzle(Image* image, const uint32_t map[4])
{
    if (!image)
        return false;
    if (map[0] == 0 && map[1] == 1 && map[2] == 2 && map[3] == 3)
        return true;
    const uint8_t format = image->getFormat();
    // The range test relies on the depth formats being numbered consecutively from DEPTH16 to
    // DEPTH24_STENCIL8.
    if (format == ImageFormat::R8 || format == ImageFormat::R16 || format == ImageFormat::R_FLOAT16 ||
        format == ImageFormat::R_FLOAT32 || (format >= ImageFormat::DEPTH16 && format <= ImageFormat::DEPTH24_STENCIL8))
        return true;
    for (int i = 0; i < 4; ++i)
        if (map[i] > 3)
            return false;
    // Both converters run without sRGB, since channels only change places and their values should
    // not pass through a curve.
    const ImageReader reader(format, false);
    const ImageWriter writer(format, false);
    if (!reader || !writer)
        return false;
    const uint32_t pixelSize = image->getPixelSize();
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        Image::MipLevel& level = image->getLevel(i);
        if (!level.data)
            continue;
        uint8_t* p = level.data;
        const uint64_t pixels = level.size / pixelSize;
        if (format == ImageFormat::BGRA8) {
            for (uint64_t k = 0; k < pixels; ++k, p += 4) {
                // The pixel is copied first because a channel may be read after its place was
                // overwritten. With map {2, 1, 0, 3}, p[0] receives the old p[2], and p[2] must
                // still get the old p[0].
                const uint8_t source[4] = {p[0], p[1], p[2], p[3]};
                for (int c = 0; c < 4; ++c)
                    p[c] = source[map[c]];
            }
            continue;
        }
        for (uint64_t k = 0; k < pixels; ++k, p += pixelSize) {
            float source[4], result[4];
            reader(p, source);
            for (int c = 0; c < 4; ++c)
                result[c] = source[map[c]];
            writer(result, p);
        }
    }
    return true;
}

// Each target pixel is the mean of kx * ky bilinear samples spread evenly over the area it covers
// in the source. With sRGB the sampler decodes and the writer encodes, so the mean is taken
// between the two.
SmartReference<Image> ImageEditor::resize(Image* image, uint32_t width, uint32_t height, bool sRGB, uint8_t format)
{
    if (!image || width == 0 || height == 0)
        return nullptr;
    ImageDesc desc = image->getDesc();
    desc.width = width;
    desc.height = height;
    desc.mipCount = 1;
    if (format < ImageFormat::COUNT)
        desc.format = format;
    // This sampler serves only to learn whether the first face has data and a reader, before
    // anything is allocated.
    const ImageSampler probe(image, sRGB, 0, 0);
    const ImageWriter writer(desc.format, sRGB);
    if (!probe.data || !probe.reader || !writer)
        return nullptr;
    SmartReference<Image> result(Image::create(desc, "ImageEditor::resize"));
    if (!result)
        return nullptr;
    // One sample per source pixel covered, rounded up: 100 to 40 pixels gives ceil(2.5) = 3
    // samples. Enlarging 40 to 100 gives 1, which leaves a single bilinear sample at the pixel's
    // centre.
    const uint32_t kx = (uint32_t)std::ceil((float)image->getWidth() / (float)width);
    const uint32_t ky = (uint32_t)std::ceil((float)image->getHeight() / (float)height);
    const float weight = 1.0f / (float)(kx * ky);
    const float w = (float)width, h = (float)height;
    // Distance between samples in 0..1 coordinates. For width 4 and kx = 2 it is 0.125; starting
    // half a step in, the first pixel (0 to 0.25) is sampled at 0.0625 and 0.1875, symmetric about
    // its centre.
    const float stepU = 1.0f / (w * (float)kx), stepV = 1.0f / (h * (float)ky);
    const uint32_t outSize = ImageFormat::pixelSize(desc.format);
    for (uint32_t f = 0; f < desc.faceCount; ++f) {
        const ImageSampler sampler(image, sRGB, 0, f);
        if (!sampler.data)
            continue;
        uint8_t* out = result->getLevel(f, 0).data;
        float v0 = 0.0f;
        for (uint32_t y = 0; y < height; ++y, v0 += 1.0f / h) {
            float u0 = 0.0f;
            for (uint32_t x = 0; x < width; ++x, u0 += 1.0f / w) {
                float sum[4] = {0, 0, 0, 0};
                float du = stepU * 0.5f;
                for (uint32_t i = 0; i < kx; ++i, du += stepU) {
                    float dv = stepV * 0.5f;
                    for (uint32_t j = 0; j < ky; ++j, dv += stepV) {
                        float c[4];
                        sampler.sampleBilinear(c, u0 + du, v0 + dv);
                        for (int k = 0; k < 4; ++k)
                            sum[k] += c[k];
                    }
                }
                for (int k = 0; k < 4; ++k)
                    sum[k] *= weight;
                writer(sum, out);
                out += outSize;
            }
        }
    }
    return result;
}

namespace {

// Halves a level in integers: W is the source width, w and h the target size, and W must be 2 * w
// with no padding between rows. The sum of four 16-bit values fits 32 bits. The shift drops the
// remainder, so 1, 2, 2, 2 gives 7 >> 2 = 1.
template <class T, int Channels>
void boxAverage(const uint8_t* src, uint8_t* dst, uint32_t W, uint32_t w, uint32_t h)
{
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    for (uint32_t y = 0; y < h; ++y) {
        const T* r0 = s + (size_t)(2 * y) * W * Channels;
        const T* r1 = r0 + (size_t)W * Channels;
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < Channels; ++c) {
                const uint32_t sum = (uint32_t)r0[2 * x * Channels + c] + r0[(2 * x + 1) * Channels + c] +
                                     r1[2 * x * Channels + c] + r1[(2 * x + 1) * Channels + c];
                d[((size_t)y * w + x) * Channels + c] = (T)(sum >> 2);
            }
    }
}

// Averages colour as light: bytes go through a table to 16-bit linear values, and the mean goes
// back through a table with an entry for each 16-bit value. Alpha is already linear and is
// averaged as stored. The first three bytes are treated alike, so RGBA8 and BGRA8 can share this
// routine.
void boxSRGB8(const uint8_t* src, uint8_t* dst, uint32_t W, uint32_t w, uint32_t h)
{
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* r0 = src + (size_t)(2 * y) * W * 4;
        const uint8_t* r1 = r0 + (size_t)W * 4;
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* o = dst + ((size_t)y * w + x) * 4;
            // A target texel spans two source texels of 4 bytes, hence 8 * x. Here a and b are
            // neighbours in the upper row, c and d those below them.
            const uint8_t* a = r0 + 8 * x;
            const uint8_t* b = a + 4;
            const uint8_t* c = r1 + 8 * x;
            const uint8_t* d = c + 4;
            for (int k = 0; k < 3; ++k) {
                const uint32_t sum = (uint32_t)ColorSpace::sLinearColorLUT16[a[k]] + ColorSpace::sLinearColorLUT16[b[k]] +
                                     ColorSpace::sLinearColorLUT16[c[k]] + ColorSpace::sLinearColorLUT16[d[k]];
                o[k] = ColorSpace::sLinearColorFullLUT16[sum >> 2];
            }
            o[3] = (uint8_t)(((uint32_t)a[3] + b[3] + c[3] + d[3]) >> 2);
        }
    }
}

// The brackets fix the order of the additions; float addition is not associative, so regrouping
// them could change the last bits of the result.
template <int Channels>
void boxFloat(const uint8_t* src, uint8_t* dst, uint32_t W, uint32_t w, uint32_t h)
{
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < Channels; ++c) {
                auto at = [&](uint32_t sx, uint32_t sy) {
                    float v;
                    std::memcpy(&v, src + (((size_t)sy * W + sx) * Channels + c) * 4, 4);
                    return v;
                };
                const float v = (((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y)) + at(2 * x, 2 * y + 1)) +
                                 at(2 * x + 1, 2 * y + 1)) * 0.25f;
                std::memcpy(dst + (((size_t)y * w + x) * Channels + c) * 4, &v, 4);
            }
}

// Handles one channel only. Half floats are widened for the sum and converted back once, so just
// the final mean is rounded to half precision.
void boxHalf(const uint8_t* src, uint8_t* dst, uint32_t W, uint32_t w, uint32_t h)
{
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
    uint16_t* d = reinterpret_cast<uint16_t*>(dst);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            auto at = [&](uint32_t sx, uint32_t sy) { return HalfFloat::toFloat(s[(size_t)sy * W + sx]); };
            const float v = (((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y)) + at(2 * x, 2 * y + 1)) + at(2 * x + 1, 2 * y + 1)) * 0.25f;
            d[(size_t)y * w + x] = HalfFloat::fromFloat(v);
        }
}

}  // namespace

bool ImageEditor::generateMipmaps(Image* image, bool sRGB)
{
    if (!image || image->getDepth() > 1)
        return false;
    const uint8_t format = image->getFormat();
    const ImageReader reader(format, sRGB);
    const ImageWriter writer(format, sRGB);
    if (!reader || !writer)
        return false;
    image->allocateMipmaps();
    if (!image->isAllocated())
        return false;
    const uint32_t pixelSize = image->getPixelSize();
    for (uint32_t f = 0; f < image->getFaceCount(); ++f) {
        // Levels must be filled in ascending order, because each one is computed from the level
        // just written before it.
        for (uint32_t m = 1; m < image->getMipCount(); ++m) {
            const Image::MipLevel& s = image->getLevel(f, m - 1);
            Image::MipLevel& d = image->getLevel(f, m);
            const uint32_t W = s.width, H = s.height, w = d.width, h = d.height;
            // The box routines need exactly two source texels per target texel in both directions.
            // 8 x 2 to 4 x 1 qualifies; 4 x 1 to 2 x 1 does not, as half of height 1 is 0, and odd
            // sizes go to the bilinear filter below.
            if (w == W / 2 && h == H / 2 && W % 2 == 0 && H % 2 == 0) {
                bool done = true;
                switch (format) {
                case ImageFormat::R8: boxAverage<uint8_t, 1>(s.data, d.data, W, w, h); break;
                case ImageFormat::RGBA8:
                case ImageFormat::BGRA8:
                    if (sRGB)
                        boxSRGB8(s.data, d.data, W, w, h);
                    else
                        boxAverage<uint8_t, 4>(s.data, d.data, W, w, h);
                    break;
                case ImageFormat::R16: boxAverage<uint16_t, 1>(s.data, d.data, W, w, h); break;
                case ImageFormat::RGBA16: boxAverage<uint16_t, 4>(s.data, d.data, W, w, h); break;
                case ImageFormat::R_FLOAT16: boxHalf(s.data, d.data, W, w, h); break;
                case ImageFormat::R_FLOAT32: boxFloat<1>(s.data, d.data, W, w, h); break;
                case ImageFormat::RGBA_FLOAT32: boxFloat<4>(s.data, d.data, W, w, h); break;
                // Formats without a box routine use the general filter even when halved exactly.
                // The result is still a 2 x 2 mean: from width 4 to 2, x = 0 lands at 0.5, so both
                // neighbours weigh one half.
                default: done = false; break;
                }
                if (done)
                    continue;
            }
            // Keeps the position low enough for its right and lower neighbours to exist: with W =
            // 5 the limit is 3.5, so ix is at most 3 and ix + 1 at most 4.
            const float maxX = std::max(0.0f, (float)W - 1.5f), maxY = std::max(0.0f, (float)H - 1.5f);
            // A level one texel wide or high has no neighbour in that direction, so the offset is
            // 0 and the same texel is read twice.
            const uint32_t sx = W > 1 ? 1 : 0, sy = H >= 2 ? 1 : 0;
            uint8_t* out = d.data;
            for (uint32_t y = 0; y < h; ++y) {
                // Maps the centre of a target row to source rows. From H = 5 to h = 2, row 0 lands
                // at 0.5 / 2 * 5 - 0.5 = 0.75 and row 1 at 3.25.
                float fyPos = ((float)y + 0.5f) / (float)h * (float)H - 0.5f;
                fyPos = std::min(std::max(fyPos, 0.0f), maxY);
                const uint32_t iy = (uint32_t)fyPos;
                const float fy = fyPos - (float)iy;
                for (uint32_t x = 0; x < w; ++x, out += pixelSize) {
                    float fxPos = ((float)x + 0.5f) / (float)w * (float)W - 0.5f;
                    fxPos = std::min(std::max(fxPos, 0.0f), maxX);
                    const uint32_t ix = (uint32_t)fxPos;
                    const float fx = fxPos - (float)ix;
                    float p00[4], p10[4], p01[4], p11[4];
                    auto at = [&](uint32_t px, uint32_t py) { return s.data + ((size_t)py * W + px) * pixelSize; };
                    reader(at(ix, iy), p00);
                    reader(at(ix + sx, iy), p10);
                    reader(at(ix, iy + sy), p01);
                    reader(at(ix + sx, iy + sy), p11);
                    // The products of (1 - fx) or fx with (1 - fy) or fy, multiplied out; they sum
                    // to 1, so a flat area keeps its value. With fx = 0.75 and fy = 0 the left
                    // texel weighs 0.25 and the right 0.75.
                    const float w00 = 1 - fx - fy + fx * fy, w10 = fx - fx * fy, w01 = fy - fx * fy, w11 = fx * fy;
                    float c[4];
                    for (int k = 0; k < 4; ++k)
                        c[k] = w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k];
                    writer(c, out);
                }
            }
        }
    }
    return true;
}

namespace {

// Red is the top 5 bits, green the middle 6, blue the low 5. Dividing by the largest value of each
// field maps full intensity to 1: 0xF800 gives pure red.
void decode565(uint32_t c, float* out)
{
    out[0] = (float)(c >> 11) / 31.0f;
    out[1] = (float)((c >> 5) & 63) / 63.0f;
    out[2] = (float)(c & 31) / 31.0f;
    out[3] = 1.0f;
}

// Decodes one DXT block into 16 RGBA texels.
void decodeDXTBlock(uint8_t format, const uint8_t* block, float texels[16][4])
{
    // A DXT1 block is the colour unit alone; in the other two formats 8 bytes of alpha come first.
    const uint8_t* colour = format == ImageFormat::DXT1 ? block : block + 8;
    const uint64_t bits = load64(colour);
    const uint32_t c0 = bits & 0xffff, c1 = (bits >> 16) & 0xffff;
    float palette[4][4];
    decode565(c0, palette[0]);
    decode565(c1, palette[1]);
    // In DXT1 the order of the end colours selects the mode: c0 > c1 means four opaque colours,
    // otherwise three and a transparent black. DXT3 and DXT5 use four colours whatever the order,
    // since their alpha is stored apart.
    if (format != ImageFormat::DXT1 || c0 > c1) {
        for (int k = 0; k < 3; ++k) {
            palette[2][k] = (2 * palette[0][k] + palette[1][k]) * 0.333333f;
            palette[3][k] = (palette[0][k] + 2 * palette[1][k]) * 0.333333f;
        }
        palette[2][3] = palette[3][3] = 1.0f;
    } else {
        for (int k = 0; k < 3; ++k)
            palette[2][k] = (palette[0][k] + palette[1][k]) * 0.5f;
        palette[2][3] = 1.0f;
        palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0.0f;
    }
    // The indices fill the upper 32 bits, 2 per texel, row by row: texel 5 (second row, second
    // column) uses bits 42 and 43. The 16 bytes copied are the entry's four floats.
    for (int i = 0; i < 16; ++i)
        std::memcpy(texels[i], palette[(bits >> (32 + 2 * i)) & 3], 16);
    if (format == ImageFormat::DXT3) {
        const uint64_t alpha = load64(block);
        for (int i = 0; i < 16; ++i)
            texels[i][3] = (float)((alpha >> (4 * i)) & 15) * 0.06666667f;
    } else if (format == ImageFormat::DXT5) {
        const uint64_t alpha = load64(block);
        const float a0 = (float)block[0] * 0.003921569f, a1 = (float)block[1] * 0.003921569f;
        float table[8] = {a0, a1};
        // The order of the end values selects the table, as with DXT1 colours. With a0 = 1 and a1
        // = 0, entries 2 to 7 run from 6/7 down to 1/7. Otherwise only four values are
        // interpolated, and the last two entries are exactly 0 and 1.
        if (a0 > a1) {
            for (int k = 1; k <= 6; ++k)
                table[1 + k] = ((float)(7 - k) * a0 + (float)k * a1) / 7.0f;
        } else {
            for (int k = 1; k <= 4; ++k)
                table[1 + k] = ((float)(5 - k) * a0 + (float)k * a1) / 5.0f;
            table[6] = 0.0f;
            table[7] = 1.0f;
        }
        // Indices start after the two end bytes, 3 bits each, so texel 15 takes bits 61 to 63.
        for (int i = 0; i < 16; ++i)
            texels[i][3] = table[(alpha >> (16 + 3 * i)) & 7];
    }
}

}  // namespace

// Pixels pass through four floats from reader to writer; DXT sources have their blocks decoded to
// the same floats instead. Both converters run without sRGB, so stored values keep their encoding.
SmartReference<Image> ImageEditor::convertPixelFormat(Image* image, uint8_t format)
{
    if (!image || format >= ImageFormat::COUNT)
        return nullptr;
    const ImageWriter writer(format, false);
    if (!writer)
        return nullptr;
    const uint8_t source = image->getFormat();
    const bool dxt = source == ImageFormat::DXT1 || source == ImageFormat::DXT3 || source == ImageFormat::DXT5;
    const ImageReader reader(source, false);
    // A reader is required only for sources that are not DXT, whose texels come from
    // decodeDXTBlock.
    if (!dxt && !reader)
        return nullptr;
    ImageDesc desc = image->getDesc();
    desc.format = format;
    SmartReference<Image> result(Image::create(desc, "ImageEditor::convertPixelFormat"));
    if (!result)
        return nullptr;
    const uint32_t inSize = image->getPixelSize(), outSize = ImageFormat::pixelSize(format);
    for (uint32_t i = 0; i < image->getLevelCount(); ++i) {
        const Image::MipLevel& s = image->getLevel(i);
        Image::MipLevel& d = result->getLevel(i);
        if (!s.data)
            continue;
        if (!dxt) {
            const uint64_t pixels = (uint64_t)s.width * s.height * s.depth;
            for (uint64_t k = 0; k < pixels; ++k) {
                float c[4];
                reader(s.data + k * inSize, c);
                writer(c, d.data + k * outSize);
            }
            continue;
        }
        const uint32_t blockBytes = source == ImageFormat::DXT1 ? 8 : 16;
        const uint32_t columns = std::max(1u, (s.width + 3) / 4), rows = (s.height + 3) / 4;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t b = 0; b < columns; ++b) {
                const uint64_t offset = ((uint64_t)r * columns + b) * blockBytes;
                // A block that would reach past the level's bytes is skipped instead of read, and
                // its texels are left unwritten.
                if (offset + blockBytes > s.size)
                    continue;
                float texels[16][4];
                decodeDXTBlock(source, s.data + offset, texels);
                for (uint32_t t = 0; t < 16; ++t) {
                    // Blocks at the right and lower edges can extend past the picture. At width 10
                    // the third block starts at x = 8, so its last two columns are dropped;
                    // writing them would spill into the next row.
                    const uint32_t y = 4 * r + t / 4, x = 4 * b + t % 4;
                    if (x < s.width && y < s.height)
                        writer(texels[t], d.data + ((uint64_t)y * s.width + x) * outSize);
                }
            }
    }
    return result;
}

}  // namespace qorv
