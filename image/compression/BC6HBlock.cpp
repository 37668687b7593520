// Reading and writing the fields of BC6H blocks, from the published block format: the
// mode in the low 2 or 5 bits, each mode's endpoint bits scattered as its layout says,
// the partition, then the indices with one bit less at each region's anchor pixel.

#include "image/compression/BC6HBlock.h"

#include "image/compression/BlockBits.h"
#include "image/compression/BlockTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qorv::bc {

// Fields are named by channel and endpoint: r0..r3, g0..g3, b0..b3; v[a:b] takes bits b..a
// (a >= b) or, written a < b, the same bits in reverse order (first block bit into v[b]).
const BC6Mode kBC6Modes[14] = {
    {0, true, 5, 10, {5, 5, 5},
     "g2[4],b2[4],b3[4],r0[9:0],g0[9:0],b0[9:0],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {1, true, 5, 7, {6, 6, 6},
     "g2[5],g3[4],g3[5],r0[6:0],b3[0],b3[1],b2[4],g0[6:0],b2[5],b3[2],g2[4],b0[6:0],b3[3],b3[5],b3[4],"
     "r1[5:0],g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]"},
    {2, true, 5, 11, {5, 4, 4},
     "r0[9:0],g0[9:0],b0[9:0],r1[4:0],r0[10],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[3:0],b0[10],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {6, true, 5, 11, {4, 5, 4},
     "r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],g3[4],g2[3:0],g1[4:0],g0[10],g3[3:0],b1[3:0],b0[10],b3[1],"
     "b2[3:0],r2[3:0],b3[0],b3[2],r3[3:0],g2[4],b3[3]"},
    {10, true, 5, 11, {4, 4, 5},
     "r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10],b2[4],g2[3:0],g1[3:0],g0[10],b3[0],g3[3:0],b1[4:0],b0[10],"
     "b2[3:0],r2[3:0],b3[1],b3[2],r3[3:0],b3[4],b3[3]"},
    {14, true, 5, 9, {5, 5, 5},
     "r0[8:0],b2[4],g0[8:0],g2[4],b0[8:0],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],g3[3:0],b1[4:0],b3[1],"
     "b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {18, true, 5, 8, {6, 5, 5},
     "r0[7:0],g3[4],b2[4],g0[7:0],b3[2],g2[4],b0[7:0],b3[3],b3[4],r1[5:0],g2[3:0],g1[4:0],b3[0],g3[3:0],"
     "b1[4:0],b3[1],b2[3:0],r2[5:0],r3[5:0]"},
    {22, true, 5, 8, {5, 6, 5},
     "r0[7:0],b3[0],b2[4],g0[7:0],g2[5],g2[4],b0[7:0],g3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[5:0],g3[3:0],"
     "b1[4:0],b3[1],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {26, true, 5, 8, {5, 5, 6},
     "r0[7:0],b3[1],b2[4],g0[7:0],b2[5],g2[4],b0[7:0],b3[5],b3[4],r1[4:0],g3[4],g2[3:0],g1[4:0],b3[0],"
     "g3[3:0],b1[5:0],b2[3:0],r2[4:0],b3[2],r3[4:0],b3[3]"},
    {30, false, 5, 6, {6, 6, 6},
     "r0[5:0],g3[4],b3[0],b3[1],b2[4],g0[5:0],g2[5],b2[5],b3[2],g2[4],b0[5:0],g3[5],b3[3],b3[5],b3[4],"
     "r1[5:0],g2[3:0],g1[5:0],g3[3:0],b1[5:0],b2[3:0],r2[5:0],r3[5:0]"},
    {3, false, 0, 10, {10, 10, 10}, "r0[9:0],g0[9:0],b0[9:0],r1[9:0],g1[9:0],b1[9:0]"},
    {7, true, 0, 11, {9, 9, 9}, "r0[9:0],g0[9:0],b0[9:0],r1[8:0],r0[10],g1[8:0],g0[10],b1[8:0],b0[10]"},
    {11, true, 0, 12, {8, 8, 8}, "r0[9:0],g0[9:0],b0[9:0],r1[7:0],r0[10:11],g1[7:0],g0[10:11],b1[7:0],b0[10:11]"},
    {15, true, 0, 16, {4, 4, 4}, "r0[9:0],g0[9:0],b0[9:0],r1[3:0],r0[10:15],g1[3:0],g0[10:15],b1[3:0],b0[10:15]"},
};

namespace {

// One run of header bits: `count` bits of field `field` from bit `low` upwards, or from
// bit `low + count - 1` downwards when reversed.
struct Run {
    // The field number is channel * 4 + endpoint, so r0 is 0, g0 is 4 and b3 is 11.
    uint8_t field, low, count, reversed;
};

// The layouts as runs, parsed once (thread-safe static initialisation).
struct BC6Layouts {
    // The longest layout gives 23 runs. The parser takes the text as it stands, so an edited
    // layout must keep the exact form and stay within 40 runs.
    Run runs[14][40];
    uint8_t count[14] = {};

    BC6Layouts()
    {
        for (int m = 0; m < 14; ++m) {
            const char* p = kBC6Modes[m].layout;
            while (*p) {
                const int channel = *p == 'r' ? 0 : *p == 'g' ? 1 : 2;
                const int endpoint = p[1] - '0';
                p += 3;  // past "x0["
                int a = 0, b;
                while (*p >= '0' && *p <= '9')
                    a = a * 10 + (*p++ - '0');
                // A lone bit such as g2[4] has no colon and keeps b equal to a.
                b = a;
                if (*p == ':') {
                    ++p;
                    b = 0;
                    while (*p >= '0' && *p <= '9')
                        b = b * 10 + (*p++ - '0');
                }
                p += 1;  // ']'
                if (*p == ',')
                    ++p;
                Run& run = runs[m][count[m]++];
                run.field = (uint8_t)(channel * 4 + endpoint);
                // r0[9:0] becomes low 0, count 10, forwards. r0[10:15] becomes low 10, count 6,
                // reversed, so its first block bit lands in bit 15.
                run.reversed = a < b;
                run.low = (uint8_t)std::min(a, b);
                run.count = (uint8_t)(std::abs(a - b) + 1);
            }
        }
    }
};

const BC6Layouts& bc6Layouts()
{
    static const BC6Layouts layouts;
    return layouts;
}

// Takes the low bits of value as a two's complement number: with 5 bits, 15 stays 15, 16 becomes
// -16 and 31 becomes -1. bits must be at least 1.
inline int signExtend(int value, int bits) { return bits >= 32 ? value : (int)((uint32_t)value << (32 - bits)) >> (32 - bits); }

// Reads (reading) or writes every field after the mode bits in the block's order.
template <bool reading>
void visitBC6Fields(BC6Fields& f, BlockBits& bits)
{
    // f.mode is the index into kBC6Modes, not the code stored in the block, and the bit position
    // must be just past the mode bits. Reading ORs single bits into f.field, which must therefore
    // start at zero.
    const BC6Mode& mode = kBC6Modes[f.mode];
    const BC6Layouts& layouts = bc6Layouts();
    for (uint32_t r = 0; r < layouts.count[f.mode]; ++r) {
        const Run& run = layouts.runs[f.mode][r];
        for (uint32_t k = 0; k < run.count; ++k) {
            const uint32_t bit = run.reversed ? run.low + run.count - 1 - k : run.low + k;
            if constexpr (reading)
                f.field[run.field] |= (int)bits.get(1) << bit;
            else
                bits.put((uint32_t)f.field[run.field] >> bit & 1, 1);
        }
    }
    // The partition comes before the indices because bc6Anchor needs it to find the second short
    // index. One-region modes have 0 partition bits.
    if constexpr (reading)
        f.partition = bits.get(mode.partitionBits);
    else
        bits.put(f.partition, mode.partitionBits);
    // Two regions use 16 * 3 - 2 = 46 index bits and one region uses 16 * 4 - 1 = 63; with the
    // header either fills the 128-bit block.
    const uint32_t indexBits = mode.partitionBits ? 3 : 4;
    for (uint32_t i = 0; i < 16; ++i) {
        // The top bit of an anchor index is not stored and reads as 0, so a writer must supply at
        // most 3 there with two regions, or 7 with one.
        const bool anchor = i == 0 || (mode.partitionBits && i == bc6Anchor(f, 1));
        if constexpr (reading)
            f.index[i] = (uint8_t)bits.get(indexBits - (anchor ? 1 : 0));
        else
            bits.put(f.index[i], indexBits - (anchor ? 1 : 0));
    }
}

}  // namespace

int bc6Region(const BC6Fields& f, uint32_t i)
{
    // Bit i of the partition mask is the region of pixel i. With one region the mask is not looked
    // up.
    return kBC6Modes[f.mode].partitionBits ? (int)(kPartitions2[f.partition] >> i & 1) : 0;
}

uint32_t bc6Anchor(const BC6Fields& f, int s)
{
    // Any s other than 0 gives the second region's anchor, which has meaning only in two-region
    // modes.
    return s == 0 ? 0 : kAnchor2[f.partition];
}

bool readBC6H(const uint8_t in[16], BC6Fields& fields)
{
    const uint32_t low2 = in[0] & 3;
    // Low bits 0 and 1 are complete codes, while 2 and 3 announce a 5-bit code. A first byte of
    // 0x0e has low bits 2, so its code is 14, at table index 5.
    const uint32_t code = low2 < 2 ? low2 : in[0] & 31u;
    uint32_t m = 0;
    while (m < 14 && kBC6Modes[m].code != code)
        ++m;
    // Codes 19, 23, 27 and 31 have no table entry; the caller's fields are then left as they were.
    if (m == 14)
        return false;
    BC6Fields f;
    f.mode = m;
    uint8_t copy[16];
    std::memcpy(copy, in, 16);
    BlockBits bits(copy);
    bits.get(low2 < 2 ? 2 : 5);
    visitBC6Fields<true>(f, bits);
    fields = f;
    return true;
}

void writeBC6H(const BC6Fields& fields, uint8_t out[16])
{
    std::memset(out, 0, 16);
    BC6Fields f = fields;
    BlockBits bits(out);
    const uint32_t code = kBC6Modes[f.mode].code;
    // The 5-bit codes all end in binary 10 or 11, so readBC6H can tell them from the short ones.
    bits.put(code, code < 2 ? 2 : 5);
    visitBC6Fields<false>(f, bits);
}

// Fills e[endpoint][channel] with full-width endpoints. One-region modes set only e[0] and e[1].
void bc6Endpoints(const BC6Fields& f, bool isSigned, int e[4][3])
{
    const BC6Mode& mode = kBC6Modes[f.mode];
    const int endpoints = mode.partitionBits ? 4 : 2;
    const int epb = mode.endpointBits;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < endpoints; ++k)
            e[k][c] = f.field[c * 4 + k];
        if (isSigned)
            e[0][c] = signExtend(e[0][c], epb);
        for (int k = 1; k < endpoints; ++k) {
            if (mode.transformed) {
                // Later endpoints are signed offsets from endpoint 0 that wrap at the endpoint
                // width. With 10-bit endpoints and 5-bit offsets, base 1020 and offset 10 give
                // 1030 & 1023 = 6.
                const int delta = signExtend(e[k][c], mode.deltaBits[c]);
                e[k][c] = (e[0][c] + delta) & ((1 << epb) - 1);
            }
            // Signed endpoints are sign-extended again after the offset's wrap.
            if (isSigned)
                e[k][c] = signExtend(e[k][c], epb);
        }
    }
}

// Inverse of bc6Endpoints for the mode already set in fields; false means that mode cannot hold
// these endpoints. Masking to the endpoint width lets signed and unsigned values take the same
// path.
bool bc6SetEndpoints(BC6Fields& fields, const int e[4][3])
{
    const BC6Mode& mode = kBC6Modes[fields.mode];
    const int endpoints = mode.partitionBits ? 4 : 2;
    const int epb = mode.endpointBits;
    const int mask = (1 << epb) - 1;
    // Built aside and copied at the end, so a refusal leaves fields unchanged. One-region modes
    // get zeros for endpoints 2 and 3.
    int field[12] = {};
    for (int c = 0; c < 3; ++c) {
        field[c * 4] = e[0][c] & mask;
        for (int k = 1; k < endpoints; ++k) {
            if (!mode.transformed) {
                field[c * 4 + k] = e[k][c] & mask;
                continue;
            }
            // The offset that wraps to the endpoint, taken in -2^(epb-1) .. 2^(epb-1) - 1.
            const int delta = signExtend((e[k][c] - e[0][c]) & mask, epb);
            const int bits = mode.deltaBits[c];
            // Five bits hold -16 to 15. At 10 bits, base 1020 and endpoint 6 wrap to offset 10,
            // which fits; base 10 and endpoint 40 need 30, which does not.
            if (delta < -(1 << (bits - 1)) || delta >= (1 << (bits - 1)))
                return false;
            field[c * 4 + k] = delta & ((1 << bits) - 1);
        }
    }
    std::memcpy(fields.field, field, sizeof(field));
    return true;
}

}  // namespace qorv::bc
