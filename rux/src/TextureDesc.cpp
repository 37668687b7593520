/*
 * Checks texture descriptions against the limits and format capabilities held in the render
 * context, and derives mip counts, pitches and byte sizes from them. Facts about a format come
 * from two tables indexed by its code, and block-compressed formats are measured in whole 4x4
 * blocks. The description check reads the context, so its answer can change with the device, while
 * the size functions use the description alone. Initial texel data has its own check, which looks
 * at pointers and not at pitches or contents.
 */
#include "rux/src/TextureDesc.h"

#include <algorithm>

#include "rux/src/Callback.h"
#include "rux/src/Render.h"

namespace rux {

// Bits per pixel, indexed by format code, so the order must follow the codes. For block formats
// the value is the average over a block: 4 bits make 8 bytes for 16 texels. Entry 45 is zero.
const uint8_t PixelFormatSizes[46] = {
    8, 8, 8, 16, 16, 16, 32, 32, 32, 32, // 0-9
    16, 16, 16, 16, 32, 32, 32, 32, 64, 64, // 10-19
    64, 64, 32, 32, 32, 64, 64, 64, 128, 128, // 20-29
    128, 16, 32, 32, 32, 4, 8, 8, 4, 8, // 30-39
    8, 8, 16, 32, 32, 0, // 40-45
};

namespace {

// One entry shorter than the size table, so code 45 must not be used as an index here.
const uint8_t sChannelCounts[45] = {
    1, 1, 1, 2, 2, 2, 4, 4, 4, 4, // 0-9
    1, 1, 1, 1, 2, 2, 2, 2, 4, 4, // 10-19
    4, 4, 1, 1, 1, 2, 2, 2, 4, 4, // 20-29
    4, 1, 1, 1, 1, 4, 4, 4, 1, 2, // 30-39
    3, 4, 4, 4, 3, // 40-44
};

// Rounds up to a multiple of 4, the side of a block: 1 gives 4, 4 stays 4, 5 gives 8.
uint32_t descRoundUp4(uint32_t x) { return (x + 3) & ~3u; }

// Returns false whether or not it reports, so a check can fail in a single return statement and
// quiet callers get the same answer.
bool fail(bool report, const char* message)
{
    if (report)
        RUX_ERROR_IN("valid", message);
    return false;
}

} // namespace

uint32_t TextureDesc::getPixelFormatBitSize(uint8_t format)
{
    // Codes past the table give 0, which also makes the pitches and memory size computed from them
    // 0.
    return format < 46 ? PixelFormatSizes[format] : 0;
}

uint32_t TextureDesc::getPixelFormatChannelCount(uint8_t format)
{
    // Unlike the bit size, an unknown code is reported here and counted as four channels, so the
    // caller still gets a nonzero number.
    if (format >= 45) {
        RUX_ERROR("Unsupported Pixel Format");
        return 4;
    }
    return sChannelCounts[format];
}

bool TextureDesc::pixelFormatisNormalized(uint8_t format)
{
    switch (format) {
    case 1: case 2: case 4: case 5: case 7: case 8: case 11: case 12: case 13: case 15: case 16: case 17:
    case 44:
        return false;
    default:
        // Codes 19 to 30 are refused as a range along with the cases above, and so is 45 or
        // higher.
        return !(format >= 19 && format <= 30) && format < 45;
    }
}

// Stops at the first rule broken, so at most one message of its own is reported and the order
// decides which. Later checks rely on earlier ones: the format must be in range before its
// capabilities are looked up.
bool TextureDesc::valid(bool report) const
{
    const Context& context = Render::getContext();
    // Widened before multiplying, because two 16-bit sides promote to int and 65535 * 65535 would
    // overflow it. Depth counts just for arrays and 3D, so a 2D texture or cube with depth 0
    // passes this check.
    uint64_t area = (uint64_t)width * height;
    if (type == TEXTURE_2D_ARRAY || type == TEXTURE_3D)
        area *= depth;
    if (area == 0)
        return fail(report, "texture has zero area, dimensions must be nonzero");
    if (width > context.maxTextureDimension || height > context.maxTextureDimension) {
        if (report)
            RUX_ERRORF_IN("valid", "width or height too large, platform limit is %i", (int)context.maxTextureDimension);
        return false;
    }
    if ((type == TEXTURE_2D_ARRAY || type == TEXTURE_3D) && depth > context.maxTextureDimension) {
        if (report)
            RUX_ERRORF_IN("valid", "depth too large, platform limit is %i", (int)context.maxTextureDimension);
        return false;
    }
    if (mipLevels == 0)
        return fail(report, "mipLevels must be at least 1");
    if (mipLevels > kMaxMipLevels) {
        if (report)
            RUX_ERRORF_IN("valid", "mipLevels is too high (maximum is %i)", kMaxMipLevels);
        return false;
    }
    if (type == TEXTURE_CUBE && width != height)
        return fail(report, "cube map faces must be square");
    if (type > TEXTURE_CUBE)
        return fail(report, "type is invalid");
    // Must come before the lookup below, which indexes the context's format array with this value.
    if (format >= PIXEL_FORMAT_INVALID)
        return fail(report, "pixel format is invalid");
    const FormatSupport& caps = context.formats[format];
    if (!caps.texture)
        return fail(report, "pixel format not supported for texture");
    if (sRGB && !caps.srgb)
        return fail(report, "pixel format does not support sRGB");
    // Load/store use is tied to the same capability as rendering; there is no separate flag for it
    // here.
    if ((renderTarget || loadStore) && !caps.renderTarget)
        return fail(report, "pixel format cannot be used as a render target or for load/store access");
    for (int i = 0; i < 4; ++i) {
        if (swizzle[i] > 5) {
            if (report)
                RUX_ERRORF_IN("valid", "swizzle at [%i] is invalid", i);
            return false;
        }
    }
    const bool identity = swizzle[0] == 0 && swizzle[1] == 1 && swizzle[2] == 2 && swizzle[3] == 3;
    if (!identity && (renderTarget || loadStore))
        return fail(report, "custom texture swizzles are not supported for render targets or load/store textures");
    // Only level 0 has to be a multiple of 4. Smaller levels may fall below a block, as 8x4 does
    // at 4x2, and the size functions round them up.
    if (pixelFormatIsBlockCompressed(format)) {
        if (width % 4 || height % 4)
            return fail(report, "compressed pixel formats must have width and height evenly divisible by 4");
        if (allowMipGeneration) {
            if (!renderTarget)
                return fail(report, "mip map generation requires a texture also be a render target");
            if (!caps.mipGeneration)
                return fail(report, "mip map generation is not compatible with this pixel format");
        }
    } else if (pixelFormatIsDepth(format)) {
        if (!renderTarget)
            return fail(report, "render-target-only pixel format chosen for non render target texture");
        if (allowMipGeneration && !caps.mipGeneration)
            return fail(report, "mip map generation is not compatible with this pixel format");
        // Cubes are not refused here, so a depth cube that is a render target can pass.
        if (type == TEXTURE_2D_ARRAY || type == TEXTURE_3D)
            return fail(report, "depth/stencil formats not supported for 3D textures");
    } else if (allowMipGeneration) {
        if (!renderTarget)
            return fail(report, "mip map generation requires a texture also be a render target");
        if (!caps.mipGeneration)
            return fail(report, "mip map generation is not compatible with this pixel format");
    }
    // Descriptions are global by default, so on a device without global resources an otherwise
    // untouched description fails until the flag is cleared.
    if (global && !context.globalResources)
        return fail(report, "global resource binding is not supported on this device");
    return sampler.valid(report);
}

// Compares depth even for types that ignore it, and the sampler by its own equality. A sampler
// with a NaN lodBias is unequal to itself, and so is a description holding it.
bool TextureDesc::operator==(const TextureDesc& o) const
{
    return width == o.width && height == o.height && depth == o.depth && mipLevels == o.mipLevels &&
           type == o.type && format == o.format && swizzle[0] == o.swizzle[0] && swizzle[1] == o.swizzle[1] &&
           swizzle[2] == o.swizzle[2] && swizzle[3] == o.swizzle[3] && sRGB == o.sRGB &&
           renderTarget == o.renderTarget && loadStore == o.loadStore && global == o.global &&
           userFlag == o.userFlag && allowMipGeneration == o.allowMipGeneration && sampler == o.sampler;
}

// Counts halvings, rounding down, until all three sides are 1: 5x3x1 goes to 2x1x1 and 1x1x1,
// which makes 3 levels. A side of 32768 or more gives 16, which fits the cast but is above
// kMaxMipLevels, so valid refuses it.
void TextureDesc::determineMipLevelsFromSize()
{
    uint32_t w = width, h = height, d = depth;
    uint32_t levels = 1;
    while (w > 1 || h > 1 || d > 1) {
        if (w > 1) w /= 2;
        if (h > 1) h /= 2;
        if (d > 1) d /= 2;
        ++levels;
    }
    mipLevels = (uint8_t)levels;
}

// Treats the pitches already in data as minimums and only raises them, so a caller can ask for
// padded rows. Start from zeroed data for tight pitches, since larger values from an earlier use
// would stay. The walk runs down to 1x1x1 whatever mipLevels says.
void TextureDesc::determinePitches(TextureData& data) const
{
    const uint32_t bits = getPixelFormatBitSize(format);
    const bool block = pixelFormatIsBlockCompressed(format);
    uint32_t w = width, h = height, d = depth;
    for (int level = 0; level < TextureData::kMaxMips; ++level) {
        uint32_t slice;
        if (block) {
            // Bytes in one row of blocks, which covers four pixel rows: at 4 bits and width 8 that
            // is 8 * 4 * 4 / 8 = 16.
            data.rowPitch[level] = std::max(data.rowPitch[level], descRoundUp4(w) * 4 * bits / 8);
            // Built from the final row pitch, so padding carries over. Dividing by 4 turns pixel
            // rows into block rows.
            slice = descRoundUp4(h) * data.rowPitch[level] / 4;
        } else {
            data.rowPitch[level] = std::max(data.rowPitch[level], bits * w / 8);
            slice = data.rowPitch[level] * h;
        }
        data.slicePitch[level] = std::max(data.slicePitch[level], slice);
        // Tested after the level is filled in, so the 1x1x1 level gets pitches and the entries
        // behind it are left alone.
        if (w < 2 && h < 2 && d < 2)
            break;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        d = std::max(1u, d / 2);
    }
}

// Tight size of all levels, without row padding or device alignment. An RGBA8 cube of side 4 with
// 3 levels takes (64 + 16 + 4) * 6 = 504 bytes.
uint64_t TextureDesc::getMemorySize() const
{
    const uint64_t bits = getPixelFormatBitSize(format);
    const bool block = pixelFormatIsBlockCompressed(format);
    uint64_t total = 0;
    for (uint32_t level = 0; level < mipLevels; ++level) {
        const uint64_t w = std::max(1u, (uint32_t)width >> level);
        const uint64_t h = std::max(1u, (uint32_t)height >> level);
        // Depth shrinks from level to level for 3D alone. Layers and cube faces keep their number,
        // so they are multiplied in once after the loop.
        const uint64_t d = type == TEXTURE_3D ? std::max(1u, (uint32_t)depth >> level) : 1;
        const uint64_t area = block ? (uint64_t)descRoundUp4((uint32_t)h) * descRoundUp4((uint32_t)w) : h * w;
        total += bits * d * area / 8;
    }
    if (type == TEXTURE_2D_ARRAY)
        total *= depth;
    else if (type == TEXTURE_CUBE)
        total *= 6;
    return total;
}

bool TextureData::valid(const TextureDesc& desc, bool report) const
{
    // Keeps the loop below inside the mips array, which has room for 15 levels.
    if (desc.mipLevels > TextureDesc::kMaxMipLevels) {
        if (report)
            RUX_ERRORF("mipLevels is too high (maximum is %i)", TextureDesc::kMaxMipLevels);
        return false;
    }
    // Render targets and load/store textures may start without texels. In that case the higher
    // levels are not looked at.
    if (!mips[0]) {
        if (desc.renderTarget || desc.loadStore)
            return true;
        if (report)
            RUX_ERROR("texture data for mip 0 is null; immutable textures must supply texel data upon creation");
        return false;
    }
    // Once level 0 is given, each further level needs a pointer too, even for a render target.
    for (int level = 1; level < desc.mipLevels; ++level) {
        if (!mips[level]) {
            if (report)
                RUX_ERRORF("mip map level %i not specified", level);
            return false;
        }
    }
    return true;
}

} // namespace rux
