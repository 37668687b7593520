#pragma once
// Device test textures of the transfer passes: RGBA16 squares filled by a function, with
// the values as the texture holds them.

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace qorv::transfer_test {

// A side x side RGBA16 texture whose texel (x, y) is value(x, y); `stored` receives
// the values as the texture holds them.
// `global` gives it a bindless index (for the UDIM look-up tables), `udim` its tile.
inline SmartReference<TextureResource> makeTexture(uint32_t side, const std::function<void(int, int, float*)>& value,
                                                   std::vector<float>& stored, bool renderTarget = false,
                                                   bool global = false, uint32_t udim = 1001)
{
    SmartReference<Image> image(Image::create(ImageDesc(side, side, ImageFormat::RGBA16), "transfer"));
    if (!image)
        return SmartReference<TextureResource>();
    stored.assign(size_t(side) * side * 4, 0.0f);
    auto* texels = reinterpret_cast<uint16_t*>(image->getData());
    for (int y = 0; y < int(side); ++y)
        for (int x = 0; x < int(side); ++x) {
            float v[4];
            value(x, y, v);
            for (int i = 0; i < 4; ++i) {
                const size_t at = (size_t(y) * side + size_t(x)) * 4 + size_t(i);
                texels[at] = uint16_t(std::lround(std::clamp(v[i], 0.0f, 1.0f) * 65535.0f));
                stored[at] = float(texels[at]) / 65535.0f;
            }
        }
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.mipLevels = 1;
    desc.renderTarget = renderTarget;
    desc.global = global;
    return TextureResource::create(desc, image, 0, udim);
}

// The bytes of a texture read back once the device is done with it; empty when it
// cannot be read.
inline std::vector<uint8_t> textureBytes(rux::Texture& texture)
{
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
    if (!back)
        return {};
    const auto* data = static_cast<const uint8_t*>(back->getData());
    return std::vector<uint8_t>(data, data + back->getDataSize());
}

}  // namespace qorv::transfer_test
