#pragma once

// The fields of a BC7 block as stored: read from and written back to the 128 bits, for
// the decoder and for the lossless row flip. Stateless: any thread.

#include <cstdint>

namespace qorv::bc {

struct BC7Mode {
    uint8_t subsets, partitionBits, rotationBits, selectorBits, colourBits, alphaBits, endpointPBits,
        sharedPBits, indexBits, index2Bits;
};
extern const BC7Mode kBC7Modes[8];

struct BC7Fields {
    uint32_t mode = 0, partition = 0, rotation = 0, selector = 0;
    int endpoint[6][4] = {};  // stored bits per channel (alpha 0 without alpha bits), region-major
    int pbit[6] = {};         // per endpoint (a shared bit repeated on both of its region's)
    uint8_t index[16] = {}, index2[16] = {};
};

// False (fields untouched) for the reserved first byte 0.
bool readBC7(const uint8_t in[16], BC7Fields& fields);
void writeBC7(const BC7Fields& fields, uint8_t out[16]);

// The region of pixel i (0 for one-region modes) and the anchor pixel of region s.
int bc7Region(const BC7Fields& fields, uint32_t i);
uint32_t bc7Anchor(const BC7Fields& fields, int s);

}  // namespace qorv::bc
