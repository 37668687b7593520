// BC6H (unsigned) block encoder: 65 fixed candidates per block, one single-region block
// in mode 11 and, for each of the 32 two-region shapes, one in mode 2 and one in mode 6.
// Endpoints are bounding-box corners; indices come from a walk along the palette line;
// candidates are compared by relative squared error.

#include "image/ImagePixels.h"
#include "image/compression/BlockEncoders.h"
#include "image/compression/BlockTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv::bc {

namespace {

// Truncating float-to-half of a non-negative value.
uint32_t toHalf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    const uint32_t e = (u >> 23) & 0xff, m = u & 0x7fffff;
    // Anything under 2^-24, the smallest half above zero, becomes zero.
    if (e < 103)
        return 0;
    // Subnormal halves count in units of 2^-24, so the float's implicit leading one becomes 0x200
    // and shifts down with the exponent: e = 112 gives 512 or more, e = 103 gives 1.
    if (e <= 112)
        return (0x200 + (m >> 14)) >> (112 - e);
    // Rebases the exponent from bias 127 to bias 15 and cuts the mantissa to 10 bits. For 1.0, e =
    // 127 and m = 0 give 15 << 10 = 0x3C00. The cap at 143 keeps the exponent field from growing
    // past 31.
    return ((std::min(e, 143u) - 112) << 10) + (m >> 13);
}

// The largest finite half is 31743 = 1024 * 31 - 1, so these divisors top out at 1023, 511 and,
// for the 7-bit default, 127. The clamp to 65504 in encodeBC6HBlock keeps h within that range; a
// larger h would overflow the field.
uint32_t bc6Quantise(uint32_t h, int bits)
{
    switch (bits) {
    case 10: return h / 31;
    case 9: return h / 62;
    default: return h / 248;
    }
}

// Widens a stored endpoint to 16 bits as a decoder does: to the middle of its step, except that
// the lowest and highest codes are pinned to 0 and 0xFFFF. Without the first case a 10-bit code 0
// would widen to 32 and black could not be stored exactly.
uint32_t bc6EncodeUnquantise(uint32_t q, int bits)
{
    if (q == 0)
        return 0;
    if (q == (1u << bits) - 1)
        return 0xFFFF;
    switch (bits) {
    case 10: return q * 64 + 32;
    case 9: return q * 128 + 64;
    default: return q * 512 + 256;
    }
}

// Interpolates in the 16-bit space, then scales by 31/64 so that 0xFFFF lands on 31743, the
// largest finite half. Traced for 1.0 at both ends with 10 bits: half 15360 quantises to 495,
// widens to 31712 and comes back as 15360.
float paletteValue(uint32_t u0, uint32_t u1, int weight)
{
    const uint32_t v = (u0 * (64 - weight) + u1 * weight + 32) / 64;
    return HalfFloat::toFloat((uint16_t)((v * 31) / 64));
}

inline float distance2(const float* a, const float* b)
{
    const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// The nearest entry of a palette along a line: walk on while the next is not farther.
int walk(const float* pixel, const float (*palette)[3], int count)
{
    float current = distance2(pixel, palette[0]);
    if (current > 1e30f)
        return 0;
    int index = 0;
    while (index + 1 < count) {
        const float next = distance2(pixel, palette[index + 1]);
        // Only a strictly farther entry stops the walk. Equal neighbours, as when close endpoints
        // round to the same colour, are stepped over, so a palette of one repeated colour ends at
        // the last index.
        if (next > current)
            break;
        current = next;
        ++index;
    }
    return index;
}

// Dividing by x + 1 makes bright errors count less: a miss of 1 costs 1 at x = 0 but 0.0001 at x =
// 99. Pixels are clamped to zero or more beforehand, so the divisor is at least 1.
inline float errorTerm(const float* x, const float* p)
{
    float e = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float r = (x[c] - p[c]) / (x[c] + 1.0f);
        e += r * r;
    }
    return e;
}

// Fills the block from the low bit of byte 0 upwards. Bits are only ever set, never cleared, so it
// relies on the zeroed bytes, and the calls for one block must add up to exactly 128 bits.
struct Writer {
    uint8_t bytes[16] = {};
    uint32_t at = 0;
    void put(uint32_t value, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i, ++at)
            if ((value >> i) & 1)
                bytes[at >> 3] |= (uint8_t)(1u << (at & 7));
    }
    void bit(uint32_t value, uint32_t which) { put(value >> which, 1); }
    void range(uint32_t value, uint32_t from, uint32_t to)  // bits from..to, ascending
    {
        for (uint32_t b = from; b <= to; ++b)
            bit(value, b);
    }
};

enum { R = 0, G = 1, B = 2 };

// Endpoint fields of a two-region block: w (base), x, y, z, per channel, as stored.
struct Fields {
    // w has 7 or 9 bits. The others are two's complement offsets from it in 6 or 5 bits, so -3 is
    // stored as 61 in the 6-bit form: x for the second endpoint of region 0, y and z for the two
    // of region 1.
    uint32_t w[3], x[3], y[3], z[3];
};

// The format scatters the upper bits of y and z between the longer runs, so the order of these
// calls is the layout itself. Header and shape take 82 bits; the indices take the other 46, as two
// anchors save one bit each.
void packMode2(const Fields& f, uint32_t shape, const uint8_t* index, uint32_t anchor, uint8_t out[16])
{
    Writer o;
    o.put(1, 2);
    o.bit(f.y[G], 5); o.bit(f.z[G], 4); o.bit(f.z[G], 5);
    o.range(f.w[R], 0, 6);
    o.bit(f.z[B], 0); o.bit(f.z[B], 1); o.bit(f.y[B], 4);
    o.range(f.w[G], 0, 6);
    o.bit(f.y[B], 5); o.bit(f.z[B], 2); o.bit(f.y[G], 4);
    o.range(f.w[B], 0, 6);
    o.bit(f.z[B], 3); o.bit(f.z[B], 5); o.bit(f.z[B], 4);
    o.range(f.x[R], 0, 5);
    o.range(f.y[G], 0, 3);
    o.range(f.x[G], 0, 5);
    o.range(f.z[G], 0, 3);
    o.range(f.x[B], 0, 5);
    o.range(f.y[B], 0, 3);
    o.range(f.y[R], 0, 5);
    o.range(f.z[R], 0, 5);
    o.put(shape, 5);
    for (uint32_t i = 0; i < 16; ++i)
        o.put(index[i], (i == 0 || i == anchor) ? 2 : 3);
    std::memcpy(out, o.bytes, 16);
}

// Same 82 + 46 split as packMode2, with a 5-bit mode code, 9-bit bases and 5-bit offsets.
void packBC6Mode6(const Fields& f, uint32_t shape, const uint8_t* index, uint32_t anchor, uint8_t out[16])
{
    Writer o;
    o.put(14, 5);
    o.range(f.w[R], 0, 8); o.bit(f.y[B], 4);
    o.range(f.w[G], 0, 8); o.bit(f.y[G], 4);
    o.range(f.w[B], 0, 8); o.bit(f.z[B], 4);
    o.range(f.x[R], 0, 4); o.bit(f.z[G], 4);
    o.range(f.y[G], 0, 3);
    o.range(f.x[G], 0, 4); o.bit(f.z[B], 0);
    o.range(f.z[G], 0, 3);
    o.range(f.x[B], 0, 4); o.bit(f.z[B], 1);
    o.range(f.y[B], 0, 3);
    o.range(f.y[R], 0, 4); o.bit(f.z[B], 2);
    o.range(f.z[R], 0, 4); o.bit(f.z[B], 3);
    o.put(shape, 5);
    for (uint32_t i = 0; i < 16; ++i)
        o.put(index[i], (i == 0 || i == anchor) ? 2 : 3);
    std::memcpy(out, o.bytes, 16);
}

}  // namespace

void encodeBC6HBlock(const float rgbIn[16][3], uint8_t out[16])
{
    float px[16][3];
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) {
            float v = rgbIn[i][c];
            // Values past the largest half (and NaN) have no endpoint encoding.
            if (!(v <= 65504.0f))
                v = 65504.0f;
            if (v < 0.0f)
                v = 0.0f;
            px[i][c] = v;
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }

    // Mode 11: one region, 10-bit endpoints, 4-bit indices.
    uint32_t q0[3], q1[3], u0[3], u1[3];
    for (int c = 0; c < 3; ++c) {
        q0[c] = bc6Quantise(toHalf(lo[c]), 10);
        q1[c] = bc6Quantise(toHalf(hi[c]), 10);
        u0[c] = bc6EncodeUnquantise(q0[c], 10);
        u1[c] = bc6EncodeUnquantise(q1[c], 10);
    }
    float palette[16][3];
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 3; ++c)
            palette[k][c] = paletteValue(u0[c], u1[c], kWeights4[k]);
    uint8_t index[16];
    double error = 0.0;
    for (int i = 0; i < 16; ++i) {
        index[i] = (uint8_t)walk(px[i], palette, 16);
        error += (double)errorTerm(px[i], palette[index[i]]);
    }
    // The format leaves out the top bit of pixel 0's index and takes it as zero. Swapping the
    // endpoints mirrors the palette, so index 13 becomes 2 with the same colour, and the error
    // already summed still holds.
    if (index[0] >= 8) {
        std::swap(q0, q1);
        for (int i = 0; i < 16; ++i)
            index[i] = (uint8_t)(15 - index[i]);
    }
    {
        Writer o;
        o.put(3, 5);
        for (int c = 0; c < 3; ++c)
            o.put(q0[c], 10);
        for (int c = 0; c < 3; ++c)
            o.put(q1[c], 10);
        for (int i = 0; i < 16; ++i)
            o.put(index[i], i == 0 ? 3 : 4);
        std::memcpy(out, o.bytes, 16);
    }
    // Mode 11 is already in out, so a complete block stands even if no two-region candidate beats
    // this error.
    double best = error;

    for (uint32_t shape = 0; shape < 32; ++shape) {
        const uint16_t mask = kPartitions2[shape];
        const uint32_t anchor = kAnchor2[shape];
        float rlo[2][3], rhi[2][3];
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                rlo[r][c] = 1e30f;
                rhi[r][c] = 0.0f;
            }
        for (int i = 0; i < 16; ++i) {
            const int r = mask >> i & 1;
            for (int c = 0; c < 3; ++c) {
                rlo[r][c] = std::min(rlo[r][c], px[i][c]);
                rhi[r][c] = std::max(rhi[r][c], px[i][c]);
            }
        }
        // Endpoint 0 of each region on its anchor pixel's side of the box diagonal.
        float ends[2][2][3];
        const uint32_t anchors[2] = {0, anchor};
        for (int r = 0; r < 2; ++r) {
            float a[3], b[3];
            for (int c = 0; c < 3; ++c) {
                // These points lie 27/64 and 37/64 along the diagonal, the weights of indices 3
                // and 4. An anchor nearer to a than to b thus leans towards the low half of the
                // palette when the low corner comes first.
                a[c] = 0.578125f * rlo[r][c] + 0.421875f * rhi[r][c];
                b[c] = 0.421875f * rlo[r][c] + 0.578125f * rhi[r][c];
            }
            const float dA = distance2(px[anchors[r]], a), dB = distance2(px[anchors[r]], b);
            const bool lowFirst = dA > 1e30f || dB > dA;
            for (int c = 0; c < 3; ++c) {
                ends[r][0][c] = lowFirst ? rlo[r][c] : rhi[r][c];
                ends[r][1][c] = lowFirst ? rhi[r][c] : rlo[r][c];
            }
        }
        for (int mode = 0; mode < 2; ++mode) {
            // W is the width of the base endpoint and D the largest offset tried: 7 bits with
            // 6-bit offsets, or 9 bits with 5-bit offsets.
            const int W = mode == 0 ? 7 : 9, D = mode == 0 ? 31 : 15;
            const uint32_t M = (1u << W) - 1;
            Fields f;
            uint32_t recon[2][2][3];
            for (int c = 0; c < 3; ++c) {
                // Endpoint 0 of region 0 is the base for the other three, across both regions.
                const uint32_t base = bc6Quantise(toHalf(ends[0][0][c]), W);
                f.w[c] = base;
                recon[0][0][c] = base;
                const float* others[3] = {ends[0][1], ends[1][0], ends[1][1]};
                uint32_t* fields[3] = {&f.x[c], &f.y[c], &f.z[c]};
                uint32_t* targets[3] = {&recon[0][1][c], &recon[1][0][c], &recon[1][1][c]};
                for (int k = 0; k < 3; ++k) {
                    // An offset that is too large is clamped, and recon takes the clamped result,
                    // so the loss shows up in the candidate's error. With W = 7, base 20 and
                    // target 60, the offset 40 becomes 31 and the endpoint 51.
                    const int d = std::clamp((int)bc6Quantise(toHalf(others[k][c]), W) - (int)base, -D, D);
                    *fields[k] = (uint32_t)d & ((1u << (mode == 0 ? 6 : 5)) - 1);
                    *targets[k] = (base + (uint32_t)d) & M;
                }
            }
            float pal[2][8][3];
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 8; ++k)
                    for (int c = 0; c < 3; ++c)
                        pal[r][k][c] = paletteValue(bc6EncodeUnquantise(recon[r][0][c], W), bc6EncodeUnquantise(recon[r][1][c], W),
                                                    kWeights3[k]);
            uint8_t idx[16];
            double sum = 0.0;
            bool abandoned = false;
            for (int i = 15; i >= 0; --i) {
                const int r = mask >> i & 1;
                int k = walk(px[i], pal[r], 8);
                // Anchors have only two index bits. Swapping endpoints here would change the base
                // and with it the offsets, so the index is capped instead and the cost counted.
                if (i == 0 || (uint32_t)i == anchor)
                    k = std::min(k, 3);
                idx[i] = (uint8_t)k;
                sum += (double)errorTerm(px[i], pal[r][k]);
                // Terms are never negative, so a sum that has reached best cannot win. Ties keep
                // the earlier candidate.
                if (sum >= best) {
                    abandoned = true;
                    break;
                }
            }
            if (abandoned || !(sum < best))
                continue;
            best = sum;
            if (mode == 0)
                packMode2(f, shape, idx, anchor, out);
            else
                packBC6Mode6(f, shape, idx, anchor, out);
        }
    }
}

}  // namespace qorv::bc
