#pragma once

// How trace rays sample one visible layer of a transparent material: where its opacity
// texture is among the transparency atlas's textures, how to sample it (tiling, offset,
// rotation, wrap, UDIM grid, triplanar), its cutoff and kind, and how the layer blends
// with the one below. The trace code reads each as one 16-byte entry (`encodeSampleDesc`)
// and one index word a traced sub-mesh (`encodeIndexWord`).
//
// Sample entry, four little-endian words:
//   UDIM grid (rows and columns set)  w0 0x7E000000 | rows << 8 | columns (8 bits each),
//                                     w1 = w2 = 0
//   otherwise                         w0 half(scale u) | half(scale v) << 16, bit 15 set
//                                     for Clamp, bit 31 for Mirror; w1 the offset's two
//                                     halves; w2 cosine and sine of the rotation
//   w3, base layer (layer 0)          bits 0-14 the distance to its first further entry
//                                     (two or more visible layers), 15-16 layering mode,
//                                     17-18 the material's UV channels, 19 UV channel,
//                                     20-31 cutoff × 4095 rounded
//   w3, further layer                 bits 0-25 by layering mode (height: compositor
//                                     texture, 20 bits, and layer count - 1, 6 bits;
//                                     vertex colour: channel; mask: compositor texture and
//                                     mask UV channel in bit 20), 26 UV channel, 27-30
//                                     blend mode, 31 another visible layer follows
// Halves are made by truncation: no rounding, magnitudes of 65,536 and above become the
// all-ones exponent, small ones subnormal down to 2^-24 and zero below.

#include <cstdint>

namespace qorv {

struct TransparencyDesc {
    enum Wrap : uint32_t { WrapClamp = 0, WrapRepeat = 1, WrapMirror = 2 };

    uint32_t textureIndex = 0;  // UDIM: the 1×1 fallback, the tiles follow
    uint32_t kind = 0;          // 0 blended, 1 cutout, 2 dither
    uint32_t udimColumns = 0;
    uint32_t udimRows = 0;
    uint32_t wrap = WrapRepeat;
    uint32_t uvChannel = 0;
    float scale[2] = {1.0f, 1.0f};
    float offset[2] = {0.0f, 0.0f};
    float rotation[2] = {1.0f, 0.0f};  // cosine, sine
    bool triplanar = false;
    uint32_t layer = 0;
    // Base layer: entries from it to its first further layer (0 with one visible layer);
    // further layer: 1 when another visible layer follows, else 0.
    uint32_t layerStep = 0;
    float cutoff = 0.5f;
    uint32_t layeringMode = 0;  // 0 none, 1 mask, 2 vertex colour, 3 height
    uint32_t layerCount = 1;
    uint32_t visibleLayerCount = 1;
    uint32_t blendMode = 1;
    uint32_t compositorTextureIndex = 0;
    uint32_t vertexColorChannel = 0;
    uint32_t maskUVChannel = 0;
    uint32_t uvChannels = 0;

    struct Encoded {
        uint64_t low = 0;   // w1 << 32 | w0
        uint64_t high = 0;  // w3 << 32 | w2
    };

    // IEEE 754 binary16 of v by truncation (see above).
    static uint16_t toHalf(float v);
    // The 16-byte entry; `next` only counts for a base layer with further layers.
    Encoded encodeSampleDesc(uint32_t next) const;
    // Repeat, unit scale, no offset or rotation, no UDIM grid, cutoff 0.5, one visible
    // layer: the trace code then skips the entry.
    bool defaultSampleSettings() const;
    // The word of a traced sub-mesh: bits 0-15 texture index, 16-29 kind, 30 triplanar,
    // 31 set without the default sample settings.
    uint32_t encodeIndexWord(uint32_t kindUsed) const;
};

}  // namespace qorv
