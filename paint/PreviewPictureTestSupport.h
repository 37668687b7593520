#pragma once
// Tests' reading of a brush preview picture laid on the device (half-float RGBA).
#include "image/ImagePixels.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv {

// The picture's red, row 0 first; empty unless it is half-float RGBA.
inline std::vector<float> previewPictureGreys(TextureResource& picture)
{
    if (picture.getDesc().format != rux::PIXEL_FORMAT_RGBA_FLOAT16)
        return {};
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(picture.getTexture(), false);
    const size_t count = size_t(picture.getDesc().width) * picture.getDesc().height;
    if (!back || back->getDataSize() < count * 8)
        return {};
    std::vector<uint16_t> halves(count * 4);
    std::memcpy(halves.data(), back->getData(), halves.size() * 2);
    std::vector<float> greys(count);
    for (size_t i = 0; i < count; ++i)
        greys[i] = HalfFloat::toFloat(halves[i * 4]);
    return greys;
}

// A linear grey as its 8-bit sRGB byte.
inline uint8_t previewEncodedByte(float linear)
{
    const float v = std::clamp(linear, 0.0f, 1.0f);
    const float encoded = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return uint8_t(std::lround(encoded * 255.0f));
}

}  // namespace qorv
