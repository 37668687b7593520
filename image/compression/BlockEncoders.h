#pragma once

// One-block encoders behind ImageEditor::encodeBC4/5/6H/7. Each takes the 16 pixels of a
// 4 x 4 block in row order (row 0 first) and writes one block. Stateless apart from the
// BC7 tables, which bc7Init builds once per process (safe to call from several threads).

#include <cstdint>

namespace qorv::bc {

// BC4 (unsigned) of 16 values: an 8-byte block.
void encodeBC4Block(const uint8_t values[16], uint8_t out[8]);

// BC6H unsigned of 16 RGB floats (clamped to 0..65504 inside): a 16-byte block.
void encodeBC6HBlock(const float rgb[16][3], uint8_t out[16]);

// BC7 settings: the most partitions the two-region search tries, channel weights, and
// whether mode 6 alone is used (for comparisons).
struct BC7Settings {
    uint32_t maxPartitions = 64;
    uint32_t weights[4] = {128, 64, 16, 32};
    bool mode6Only = false;
};
void bc7Init();
// 16 RGBA pixels (bytes R, G, B, A): a 16-byte block.
void encodeBC7Block(const uint8_t rgba[16][4], uint8_t out[16], const BC7Settings& settings);

}  // namespace qorv::bc
