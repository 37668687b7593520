#pragma once

// The fields of a BC6H block as stored: read from and written back to the 128 bits, for
// the decoder and for the lossless row flip, and the endpoints they give. Stateless: any
// thread.

#include <cstdint>

namespace qorv::bc {

struct BC6Mode {
    uint8_t code;          // the mode value in the block's low 2 or 5 bits
    bool transformed;      // endpoints after the first are offsets from it
    uint8_t partitionBits; // 5 for two regions, 0 for one
    uint8_t endpointBits;
    uint8_t deltaBits[3];
    const char* layout;    // header fields after the mode bits, low bit of the block first
};

extern const BC6Mode kBC6Modes[14];

struct BC6Fields {
    uint32_t mode = 0;       // index into kBC6Modes
    int field[12] = {};      // r0..r3, g0..g3, b0..b3 as stored (channel * 4 + endpoint)
    uint32_t partition = 0;
    uint8_t index[16] = {};
};

// False (fields untouched) for a reserved mode.
bool readBC6H(const uint8_t in[16], BC6Fields& fields);
void writeBC6H(const BC6Fields& fields, uint8_t out[16]);

// The region of pixel i (0 for one-region modes) and the anchor pixel of region s.
int bc6Region(const BC6Fields& fields, uint32_t i);
uint32_t bc6Anchor(const BC6Fields& fields, int s);

// The endpoints the fields give, region-major, before unquantising: offsets added and
// wrapped, sign-extended for signed blocks.
void bc6Endpoints(const BC6Fields& fields, bool isSigned, int endpoints[4][3]);
// The fields that give these endpoints in the fields' mode; false (fields untouched) when
// an offset does not fit the mode's bits.
bool bc6SetEndpoints(BC6Fields& fields, const int endpoints[4][3]);

}  // namespace qorv::bc
