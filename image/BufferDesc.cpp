#include "image/BufferDesc.h"

#include "core/Hash.h"
#include "image/Image.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>

namespace qorv {

ChannelFormat::ChannelFormat(uint8_t pixelFormat, bool srgb, bool normal) : sRGB(srgb), normalConvention(normal)
{
    const uint32_t channels = ImageFormat::channelCount(pixelFormat);
    components = (uint8_t)(channels ? channels : 4);
    bits = (uint8_t)(channels ? ImageFormat::bitsPerPixel(pixelFormat) / channels : 8);
    isFloat = pixelFormat == ImageFormat::R_FLOAT16 || pixelFormat == ImageFormat::RG_FLOAT16 ||
              pixelFormat == ImageFormat::RGBA_FLOAT16 || pixelFormat == ImageFormat::R_FLOAT32 ||
              pixelFormat == ImageFormat::RG_FLOAT32 || pixelFormat == ImageFormat::RGBA_FLOAT32;
}

uint8_t ChannelFormat::getPixelFormat() const
{
    const int c = components <= 1 ? 0 : components == 2 ? 1 : 2;
    static const uint8_t kByBits[4][3] = {
        {ImageFormat::R8, ImageFormat::RG8, ImageFormat::BGRA8},
        {ImageFormat::R16, ImageFormat::RG16, ImageFormat::RGBA16},
        {ImageFormat::R_FLOAT16, ImageFormat::RG_FLOAT16, ImageFormat::RGBA_FLOAT16},
        {ImageFormat::R_FLOAT32, ImageFormat::RG_FLOAT32, ImageFormat::RGBA_FLOAT32},
    };
    const int row = bits >= 32 ? 3 : bits >= 16 ? (isFloat ? 2 : 1) : 0;
    return kByBits[row][c];
}

uint64_t ChannelFormat::getHash(uint64_t seed) const
{
    Hash h(seed);
    h.byte(components).byte(bits).byte(sRGB ? 1 : 0).byte(isFloat ? 1 : 0).byte(normalConvention ? 1 : 0);
    return h.value;
}

rux::TextureDesc ChannelFormat::getTextureDesc(uint32_t width, uint32_t height, bool mipmap, bool renderTarget) const
{
    rux::TextureDesc desc;
    desc.width = (uint16_t)std::min<uint32_t>(width, 65535);
    desc.height = (uint16_t)std::min<uint32_t>(height, 65535);
    desc.format = getPixelFormat();
    desc.sRGB = sRGB;
    desc.renderTarget = renderTarget;
    if (mipmap)
        desc.determineMipLevelsFromSize();
    return desc;
}

rux::TextureDesc BufferDesc::getTextureDesc() const { return format.getTextureDesc(width, height, mipmap, renderTarget); }

uint64_t BufferDesc::getHash(uint64_t seed) const
{
    Hash h(seed);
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
