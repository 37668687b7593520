// Reading and writing the fields of BC7 blocks, from the published block format: mode
// bit, partition, rotation, index selector, endpoints channel by channel, endpoint bits,
// then the index sets with one bit less at each region's anchor pixel.

#include "image/compression/BC7Block.h"

#include "image/compression/BlockBits.h"
#include "image/compression/BlockTables.h"

#include <cstring>
#include <type_traits>

namespace qorv::bc {

// Columns follow the member order of BC7Mode. Each row's widths fill 128 bits: mode 6 has 7 mode
// bits, 56 endpoint bits, 2 endpoint low bits and 63 index bits.
const BC7Mode kBC7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

namespace {

bool isAnchor(const BC7Fields& f, uint32_t i)
{
    for (int s = 0; s < kBC7Modes[f.mode].subsets; ++s)
        if (bc7Anchor(f, s) == i)
            return true;
    return false;
}

// Reads (reading) or writes every field in the block's order.
template <bool reading>
void visitBC7Fields(BC7Fields& f, BlockBits& bits)
{
    // One field list serves both directions, so the read and write orders cannot drift apart.
    auto field = [&](auto& value, uint32_t count) {
        if constexpr (reading)
            value = (std::remove_reference_t<decltype(value)>)bits.get(count);
        else
            bits.put((uint32_t)value, count);
    };
    const BC7Mode& mode = kBC7Modes[f.mode];
    // The mode is stored as that many zeros and then a one. When reading, this only steps past
    // bits readBC7 has already examined.
    uint32_t modeBits = 1u << f.mode;
    field(modeBits, f.mode + 1);
    // Must come before the indices: isAnchor looks up the partition to decide how wide each index
    // is.
    field(f.partition, mode.partitionBits);
    field(f.rotation, mode.rotationBits);
    field(f.selector, mode.selectorBits);
    const int endpoints = 2 * mode.subsets;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < endpoints; ++k)
            field(f.endpoint[k][c], mode.colourBits);
    for (int k = 0; k < endpoints; ++k)
        field(f.endpoint[k][3], mode.alphaBits);
    if (mode.endpointPBits)
        for (int k = 0; k < endpoints; ++k)
            field(f.pbit[k], 1);
    if (mode.sharedPBits)
        for (int s = 0; s < mode.subsets; ++s) {
            field(f.pbit[2 * s], 1);
            // When writing, only the even entry is stored, so the two entries of a region must
            // agree.
            f.pbit[2 * s + 1] = f.pbit[2 * s];
        }
    // An anchor's top index bit is not stored and reads back as zero, so it must be clear before
    // writing.
    for (uint32_t i = 0; i < 16; ++i)
        field(f.index[i], mode.indexBits - (isAnchor(f, i) ? 1 : 0));
    // Modes with a second index set have one region, which leaves pixel 0 as the sole anchor.
    if (mode.index2Bits)
        for (uint32_t i = 0; i < 16; ++i)
            field(f.index2[i], mode.index2Bits - (i == 0 ? 1 : 0));
}

}  // namespace

int bc7Region(const BC7Fields& f, uint32_t i)
{
    switch (kBC7Modes[f.mode].subsets) {
    case 2: return kPartitions2[f.partition] >> i & 1;
    // Three regions need two bits per pixel, where the two-region table has one.
    case 3: return (int)(kPartitions3[f.partition] >> (2 * i) & 3);
    default: return 0;
    }
}

uint32_t bc7Anchor(const BC7Fields& f, int s)
{
    if (s == 0)
        return 0;
    if (kBC7Modes[f.mode].subsets == 2)
        return kAnchor2[f.partition];
    return s == 1 ? kAnchor3a[f.partition] : kAnchor3b[f.partition];
}

bool readBC7(const uint8_t in[16], BC7Fields& fields)
{
    // Without a set bit in the first byte the search below would run past mode 7.
    if (in[0] == 0)
        return false;
    BC7Fields f;
    // The lowest set bit is the mode: 0x50 gives 4.
    while (!(in[0] >> f.mode & 1))
        ++f.mode;
    uint8_t copy[16];
    std::memcpy(copy, in, 16);
    BlockBits bits(copy);
    visitBC7Fields<true>(f, bits);
    fields = f;
    return true;
}

void writeBC7(const BC7Fields& fields, uint8_t out[16])
{
    std::memset(out, 0, 16);
    // The visitor takes its fields by mutable reference and rewrites shared bits, so it works on a
    // copy.
    BC7Fields f = fields;
    BlockBits bits(out);
    visitBC7Fields<false>(f, bits);
}

}  // namespace qorv::bc
