// Test support: small stencil images for the brush stencil's device tests. Header only;
// include it from tests, never from the library.
#pragma once

#include "core/Slice.h"
#include "image/texture/TextureResource.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/TextureDesc.h"

#include <cstdint>
#include <vector>

namespace qorv::test {

// A side x side opaque RGBA8 image for tile 1001: white where light(x, y) holds (y counts
// rows in the order the image is stored, its top first), black elsewhere.
template <typename Light>
SmartReference<TextureResource> makeStencilImage(uint32_t side, Light light)
{
    std::vector<uint8_t> texels(size_t(side) * side * 4, 0);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* t = &texels[(size_t(y) * side + x) * 4];
            t[0] = t[1] = t[2] = light(x, y) ? 255 : 0;
            t[3] = 255;
        }
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    rux::TextureData level;
    level.mips[0] = texels.data();
    level.rowPitch[0] = side * 4;
    level.slicePitch[0] = uint32_t(texels.size());
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(&level, 1), 0, 1001);
}

}  // namespace qorv::test
