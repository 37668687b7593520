/*
 * Translates device pixel formats into component count, bit depth and float flag and back, and
 * builds texture descriptions and cache hashes from them. setPixelFormat searches a table while
 * getPixelFormat indexes arrays by component count, so a new format has to be added in both
 * places. The mapping is not one to one: BC6 and BC7 read in as four 16-bit floats and come back
 * as RGBA_FLOAT16. BufferDesc hands its size and mip flag to its ChannelFormat and folds that
 * format's hash into its own.
 */
#include "image/BufferDesc.h"

#include "core/Hash.h"
#include "image/Image.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>

namespace qorv {

namespace {

// The plain format a block-compressed one is edited in.
uint8_t uncompressedFormat(uint8_t pixelFormat)
{
    switch (pixelFormat) {
    case ImageFormat::DXT1:
    case ImageFormat::BC4: return ImageFormat::R8;
    case ImageFormat::DXT3:
    case ImageFormat::BC5: return ImageFormat::RG8;
    case ImageFormat::DXT5: return ImageFormat::BGRA8;
    case ImageFormat::BC6:
    case ImageFormat::BC7: return ImageFormat::RGBA_FLOAT16;
    // The formats returned above take this branch themselves, so converting twice gives the same
    // result as converting once.
    default: return pixelFormat;
    }
}

}  // namespace

ChannelFormat::ChannelFormat(const rux::TextureDesc& desc) : srgb(desc.sRGB) { setPixelFormat(desc.format); }

// For BC5, uncompressed goes through RG8 and gives 2 components of 8 bits; without it the table
// gives 2 components of 4 bits.
ChannelFormat::ChannelFormat(uint8_t pixelFormat, bool srgb, bool uncompressed) : srgb(srgb)
{
    setPixelFormat(uncompressed ? uncompressedFormat(pixelFormat) : pixelFormat);
}

void ChannelFormat::setPixelFormat(uint8_t pixelFormat)
{
    struct Entry {
        uint8_t format;
        int32_t components;
        int32_t bits;
        bool isFloat;
    };
    // RGBA8 is absent on purpose: channels are stored BGRA8, and an RGBA8 texture is
    // not one of their formats.
    static const Entry kTable[] = {
        {ImageFormat::R8, 1, 8, false},           {ImageFormat::RG8, 2, 8, false},
        {ImageFormat::BGRA8, 4, 8, false},        {ImageFormat::R16, 1, 16, false},
        {ImageFormat::RG16, 2, 16, false},        {ImageFormat::RGBA16, 4, 16, false},
        {ImageFormat::R_FLOAT16, 1, 16, true},    {ImageFormat::RG_FLOAT16, 2, 16, true},
        {ImageFormat::RGBA_FLOAT16, 4, 16, true}, {ImageFormat::R_FLOAT32, 1, 32, true},
        {ImageFormat::RG_FLOAT32, 2, 32, true},   {ImageFormat::RGBA_FLOAT32, 4, 32, true},
        {ImageFormat::BC4, 1, 4, false},          {ImageFormat::BC5, 2, 4, false},
        {ImageFormat::BC6, 4, 16, true},          {ImageFormat::BC7, 4, 16, true},
    };
    // Reset first, so a format the table lacks ends with zeros and not with the values of the
    // previous format.
    components = 0;
    bits = 0;
    isFloat = false;
    for (const Entry& e : kTable)
        if (e.format == pixelFormat) {
            components = e.components;
            bits = e.bits;
            isFloat = e.isFloat;
        }
}

uint8_t ChannelFormat::getPixelFormat() const
{
    // Also catches the 0 that setPixelFormat leaves for an unlisted format, and keeps c inside the
    // four-entry arrays below.
    if (components < 1 || components > 4)
        return ImageFormat::COUNT;
    const int c = components - 1;
    if (isFloat) {
        static const uint8_t kF32[4] = {ImageFormat::R_FLOAT32, ImageFormat::RG_FLOAT32, ImageFormat::RGBA_FLOAT32,
                                        ImageFormat::RGBA_FLOAT32};
        static const uint8_t kF16[4] = {ImageFormat::R_FLOAT16, ImageFormat::RG_FLOAT16, ImageFormat::RGBA_FLOAT16,
                                        ImageFormat::RGBA_FLOAT16};
        return bits == 32 ? kF32[c] : bits == 16 ? kF16[c] : ImageFormat::COUNT;
    }
    // Block formats cover one and two components here; three or four components at 4 bits have no
    // format.
    static const uint8_t k4[4] = {ImageFormat::BC4, ImageFormat::BC5, ImageFormat::COUNT, ImageFormat::COUNT};
    static const uint8_t k8[4] = {ImageFormat::R8, ImageFormat::RG8, ImageFormat::BGRA8, ImageFormat::BGRA8};
    static const uint8_t k16[4] = {ImageFormat::R16, ImageFormat::RG16, ImageFormat::RGBA16, ImageFormat::RGBA16};
    switch (bits) {
    case 4: return k4[c];
    case 8: return k8[c];
    case 16: return k16[c];
    default: return ImageFormat::COUNT;
    }
}

// Mixes the same six fields that operator== compares. A field added to the struct belongs here
// too, or formats differing in it alone would share a key.
uint64_t ChannelFormat::getHash(uint64_t seed) const
{
    Hash h(seed);
    // The byte order, the three zero bytes included, is fixed: cache keys made from it
    // are compared against stored ones.
    h.mix(srgb).mix(perceptual).mix(bits).mix(components).mix(isFloat).byte(0).byte(0).byte(0).mix(flipY);
    return h.value;
}

rux::TextureDesc ChannelFormat::getTextureDesc(uint32_t width, uint32_t height, bool mipmapped,
                                               bool globalBinding) const
{
    rux::TextureDesc desc;
    // Clamped before the cast, because a bare cast would wrap 65536 to 0.
    desc.width = (uint16_t)std::min<uint32_t>(width, 65535);
    desc.height = (uint16_t)std::min<uint32_t>(height, 65535);
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.type = rux::TEXTURE_2D;
    desc.format = getPixelFormat();
    desc.sRGB = srgb;
    const bool blockCompressed = ImageFormat::isBlockCompressed(desc.format);
    desc.renderTarget = !blockCompressed;
    // The device gives sRGB formats no storage usage: an image asking for it would not
    // be created. Such channels are written by render passes, not compute.
    desc.loadStore = !blockCompressed && !srgb;
    desc.global = globalBinding;
    // The mip count is derived from the size, so width and height must be set by now; it replaces
    // the 1 above.
    if (mipmapped) {
        desc.allowMipGeneration = true;
        desc.determineMipLevelsFromSize();
    }
    desc.sampler = rux::SamplerDesc();
    return desc;
}

// A precise format added later needs its own case, since the default reports it as low precision.
bool ChannelFormat::isLowPrecision(uint8_t pixelFormat)
{
    switch (pixelFormat) {
    case ImageFormat::R16:
    case ImageFormat::R_FLOAT16:
    case ImageFormat::RG16:
    case ImageFormat::RG_FLOAT16:
    case ImageFormat::RGBA16:
    case ImageFormat::RGBA_FLOAT16:
    case ImageFormat::R_FLOAT32:
    case ImageFormat::RG_FLOAT32:
    case ImageFormat::RGBA_FLOAT32:
    case ImageFormat::BC6:
    case ImageFormat::BC7:
    case ImageFormat::RGB10_A2:
    case ImageFormat::R11G11B10_FLOAT: return false;
    default: return true;
    }
}

rux::TextureDesc BufferDesc::getTextureDesc() const
{
    rux::TextureDesc desc = format.getTextureDesc(width, height, mipmap, true);
    // The flag can withdraw these usages but not grant them: a block-compressed buffer stays
    // without both even when renderTarget is true.
    if (!renderTarget)
        desc.renderTarget = desc.loadStore = false;
    return desc;
}

uint64_t BufferDesc::getHash(uint64_t seed) const
{
    Hash h(seed);
    // Shifting feeds the low byte first whatever the machine's byte order: width 258 enters as 2,
    // 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        h.byte((uint8_t)(width >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        h.byte((uint8_t)(height >> (8 * i)));
    const uint64_t formatHash = format.getHash(Hash::Basis);
    for (int i = 0; i < 8; ++i)
        h.byte((uint8_t)(formatHash >> (8 * i)));
    h.byte(mipmap ? 1 : 0).byte(renderTarget ? 1 : 0);
    return h.value;
}

}  // namespace qorv
