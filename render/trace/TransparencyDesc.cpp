/*
 * Packs a layer's sampling settings into the sample entry and the index word. encodeSampleDesc
 * converts scale, offset and rotation through toHalf, and encodeIndexWord asks
 * defaultSampleSettings whether to set bit 31. All of it is pure computation on the fields, and
 * integers too wide for their slot lose their high bits.
 */
#include "render/trace/TransparencyDesc.h"

#include <cmath>
#include <cstring>

namespace qorv {

uint16_t TransparencyDesc::toHalf(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent >= 113) {
        // Subtracting 112 moves the exponent from bias 127 to bias 15. The cap at 31 keeps large
        // values, infinities and NaNs out of the sign bit.
        const uint32_t halfExponent = exponent - 112 > 31 ? 31 : exponent - 112;
        return uint16_t(sign | halfExponent << 10 | mantissa >> 13);
    }
    if (exponent >= 103)
        return uint16_t(sign | ((0x200u | mantissa >> 14) >> (112 - exponent)));
    return sign;
}

TransparencyDesc::Encoded TransparencyDesc::encodeSampleDesc(uint32_t next) const
{
    uint32_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    if (udimRows != 0 && udimColumns != 0) {
        // Wrap, scale, offset and rotation are not stored in this form.
        w0 = 0x7E000000u | (udimRows & 0xFFu) << 8 | (udimColumns & 0xFFu);
    } else {
        w0 = uint32_t(toHalf(scale[0])) | uint32_t(toHalf(scale[1])) << 16;
        if (wrap == WrapClamp)
            w0 |= 1u << 15;
        else if (wrap == WrapMirror)
            w0 |= 1u << 31;
        w1 = uint32_t(toHalf(offset[0])) | uint32_t(toHalf(offset[1])) << 16;
        w2 = uint32_t(toHalf(rotation[0])) | uint32_t(toHalf(rotation[1])) << 16;
    }
    if (layer != 0) {
        switch (layeringMode) {
        case 3:
            // Counts 1 to 64 are stored as 0 to 63.
            w3 = (compositorTextureIndex & 0xFFFFFu) | ((layerCount - 1) & 63u) << 20;
            break;
        case 2:
            w3 = vertexColorChannel & 3u;
            break;
        case 1:
            w3 = (compositorTextureIndex & 0xFFFFFu) | (maskUVChannel & 1u) << 20;
            break;
        default:
            break;
        }
        w3 |= (uvChannel & 1u) << 26 | (blendMode & 15u) << 27 | (layerStep != 0 ? 1u << 31 : 0u);
    } else {
        // Out-of-range cutoffs are held to the field instead of spilling into the bits
        // below it.
        const float c = std::isnan(cutoff) ? 0.0f : std::fmin(std::fmax(cutoff, 0.0f), 1.0f);
        // 0.5 gives 2047.5, which lround takes to 2048.
        const uint32_t quantised = uint32_t(std::lround(c * 4095.0f));
        w3 = (visibleLayerCount >= 2 ? next & 0x7FFFu : 0u) | (layeringMode & 3u) << 15 | (uvChannels & 3u) << 17 |
             (uvChannel & 1u) << 19 | quantised << 20;
    }
    Encoded e;
    e.low = uint64_t(w1) << 32 | w0;
    e.high = uint64_t(w3) << 32 | w2;
    return e;
}

bool TransparencyDesc::defaultSampleSettings() const
{
    return wrap == WrapRepeat && scale[0] == 1.0f && scale[1] == 1.0f && offset[0] == 0.0f && offset[1] == 0.0f &&
           rotation[0] == 1.0f && rotation[1] == 0.0f && udimRows == 0 && udimColumns == 0 && cutoff == 0.5f &&
           visibleLayerCount == 1;
}

uint32_t TransparencyDesc::encodeIndexWord(uint32_t kindUsed) const
{
    // The kind comes from the argument; the kind field is not read.
    return (textureIndex & 0xFFFFu) | (kindUsed & 0x3FFFu) << 16 | (triplanar ? 1u << 30 : 0u) |
           (defaultSampleSettings() ? 0u : 1u << 31);
}

}  // namespace qorv
