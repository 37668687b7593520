// Block decoders written from the published descriptions of the block formats (BC1-BC5,
// the BPTC formats BC6H and BC7), and the two small DXT encoders the row flip needs.

#include "image/compression/BlockDecoders.h"

#include "image/Image.h"
#include "image/compression/BC6HBlock.h"
#include "image/compression/BC7Block.h"
#include "image/compression/BlockEncoders.h"
#include "image/compression/BlockTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv::bc {

namespace {

// Weights count in 64ths and the added 32 rounds to nearest, so weight 0 returns e0 exactly and 64
// returns e1.
inline int decodeInterpolate(int e0, int e1, int weight) { return ((64 - weight) * e0 + weight * e1 + 32) >> 6; }

// Anything other than 2 or 3 falls to the 4-bit table.
const int* weightsFor(uint32_t bits)
{
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

// Widens an n-bit value (n >= 4) to 8 bits by repeating its high bits below it.
inline int widen(int value, int bits) { return bits >= 8 ? value : value << (8 - bits) | value >> (2 * bits - 8); }

// Stretches an endpoint of `bits` bits to the 16-bit scale on which BC6H interpolates. Unsigned
// values end at 0xFFFF, signed ones at plus or minus 0x7FFF.
int decodeUnquantise(int x, int bits, bool isSigned)
{
    if (!isSigned) {
        if (bits >= 15 || x == 0)
            return x;
        // The top value is set apart because the formula stops short of full scale: with 10 bits,
        // 1023 would give 65504 instead of 65535, while 512 correctly gives 32800.
        if (x == (1 << bits) - 1)
            return 0xFFFF;
        return ((x << 15) + 0x4000) >> (bits - 1);
    }
    if (bits >= 16)
        return x;
    // Working on the magnitude makes negative values mirror positive ones; shifting a negative
    // number would round the other way. With 11 bits, -5 becomes -176 and 5 becomes 176.
    const bool negative = x < 0;
    if (negative)
        x = -x;
    // The >= test below also catches the most negative input, whose magnitude is one above the
    // largest positive value.
    int q;
    if (x == 0)
        q = 0;
    else if (x >= (1 << (bits - 1)) - 1)
        q = 0x7FFF;
    else
        q = ((x << 15) + 0x4000) >> (bits - 1);
    return negative ? -q : q;
}

// Scales an interpolated value to the bits of a half float. Both full scales, 0xFFFF unsigned and
// 0x7FFF signed, land on 31743 (0x7BFF), the largest finite half, so infinity and NaN can't
// appear.
uint16_t finish(int value, bool isSigned)
{
    if (!isSigned)
        return (uint16_t)((value * 31) >> 6);
    // Halves store sign and magnitude, not two's complement, so the sign bit is added after
    // scaling: -176 gives 170, stored as 0x80AA.
    return value < 0 ? (uint16_t)((((-value) * 31) >> 5) | 0x8000) : (uint16_t)((value * 31) >> 5);
}

}  // namespace

bool decodeBC7Block(const uint8_t in[16], uint8_t rgba[16][4])
{
    BC7Fields f;
    if (!readBC7(in, f)) {
        // 16 pixels of 4 bytes. The size is written out because sizeof on an array parameter gives
        // the size of a pointer.
        std::memset(rgba, 0, 64);
        return false;
    }
    const BC7Mode& mode = kBC7Modes[f.mode];
    // Region s owns endpoints 2s and 2s + 1; three regions fill all six rows of e.
    const int endpoints = 2 * mode.subsets;
    int e[6][4];
    const bool pbits = mode.endpointPBits || mode.sharedPBits;
    // The extra bit goes below the stored ones and adds one bit of precision: a 4-bit 1 with bit 0
    // becomes the 5-bit 2, widened to 16.
    const int colourBits = mode.colourBits + (pbits ? 1 : 0);
    // Must stay 0 for modes without alpha even when they have the extra bit, since 0 is what makes
    // their alpha 255 below.
    const int alphaBits = mode.alphaBits ? mode.alphaBits + (pbits ? 1 : 0) : 0;
    for (int k = 0; k < endpoints; ++k) {
        // The bit is looked up by endpoint, so where a region shares one, f.pbit must hold it for
        // both of its endpoints.
        for (int c = 0; c < 3; ++c)
            e[k][c] = widen(pbits ? f.endpoint[k][c] << 1 | f.pbit[k] : f.endpoint[k][c], colourBits);
        e[k][3] = alphaBits ? widen(pbits ? f.endpoint[k][3] << 1 | f.pbit[k] : f.endpoint[k][3], alphaBits) : 255;
    }
    // With two index sets the selector bit says which one the colour takes.
    const bool colourFromSecond = mode.index2Bits && f.selector;
    // With two sets, alpha takes the one colour leaves; with a single set both flags are false and
    // both use f.index.
    const bool alphaFromSecond = mode.index2Bits && !f.selector;
    const int* colourWeights = weightsFor(colourFromSecond ? mode.index2Bits : mode.indexBits);
    const int* alphaWeights = weightsFor(alphaFromSecond ? mode.index2Bits : mode.indexBits);
    for (uint32_t i = 0; i < 16; ++i) {
        const int s = bc7Region(f, i);
        const int* e0 = e[2 * s];
        const int* e1 = e[2 * s + 1];
        const int cw = colourWeights[colourFromSecond ? f.index2[i] : f.index[i]];
        const int aw = alphaWeights[alphaFromSecond ? f.index2[i] : f.index[i]];
        for (int c = 0; c < 3; ++c)
            rgba[i][c] = (uint8_t)decodeInterpolate(e0[c], e1[c], cw);
        rgba[i][3] = (uint8_t)decodeInterpolate(e0[3], e1[3], aw);
        // Rotation 1, 2 or 3 trades alpha with red, green or blue. It has to follow the
        // interpolation, because the stored channels use their own weights and index set.
        if (f.rotation)
            std::swap(rgba[i][3], rgba[i][f.rotation - 1]);
    }
    return true;
}

bool decodeBC6HBlock(const uint8_t in[16], bool isSigned, uint16_t rgb[16][3])
{
    BC6Fields f;
    if (!readBC6H(in, f)) {
        std::memset(rgb, 0, 96);
        return false;
    }
    const BC6Mode& mode = kBC6Modes[f.mode];
    const int regions = mode.partitionBits ? 2 : 1;
    int e[4][3];
    bc6Endpoints(f, isSigned, e);
    // Unquantising comes before interpolation and finish after it; another order would round
    // differently and miss the format's exact values.
    for (int k = 0; k < 2 * regions; ++k)
        for (int c = 0; c < 3; ++c)
            e[k][c] = decodeUnquantise(e[k][c], mode.endpointBits, isSigned);
    // Two-region blocks carry 3-bit indices, one-region blocks 4-bit ones.
    const int* weights = weightsFor(regions == 2 ? 3 : 4);
    for (uint32_t i = 0; i < 16; ++i) {
        const int s = bc6Region(f, i);
        for (int c = 0; c < 3; ++c)
            rgb[i][c] = finish(decodeInterpolate(e[2 * s][c], e[2 * s + 1][c], weights[f.index[i]]), isSigned);
    }
    return true;
}

void decodeDXTBlock(uint8_t format, const uint8_t* in, uint8_t rgba[16][4])
{
    // A DXT1 block is 8 bytes of colour. The others put 8 bytes of alpha first, so `in` must then
    // hold 16 bytes.
    const uint8_t* colour = format == ImageFormat::DXT1 ? in : in + 8;
    const uint32_t c0 = colour[0] | colour[1] << 8, c1 = colour[2] | colour[3] << 8;
    uint8_t palette[4][4];
    for (int k = 0; k < 2; ++k) {
        const uint32_t c = k ? c1 : c0;
        const uint32_t r = c >> 11, g = c >> 5 & 63, b = c & 31;
        palette[k][0] = (uint8_t)(r << 3 | r >> 2);
        palette[k][1] = (uint8_t)(g << 2 | g >> 4);
        palette[k][2] = (uint8_t)(b << 3 | b >> 2);
        palette[k][3] = 255;
    }
    // The order of the endpoints is itself a mode flag, but just for DXT1; equal endpoints mean
    // three colours.
    const bool four = format != ImageFormat::DXT1 || c0 > c1;
    for (int c = 0; c < 3; ++c) {
        const int a = palette[0][c], b = palette[1][c];
        // From 255 and 0, four colours give 170 and 85 between them; three colours give 127 and
        // then black, which is transparent.
        palette[2][c] = (uint8_t)(four ? (2 * a + b + 1) / 3 : (a + b) / 2);
        palette[3][c] = (uint8_t)(four ? (a + 2 * b + 1) / 3 : 0);
    }
    palette[2][3] = 255;
    palette[3][3] = four ? 255 : 0;
    uint32_t indices;
    // Copying avoids an unaligned read but relies on a little-endian host. Pixel 0 has the lowest
    // two bits.
    std::memcpy(&indices, colour + 4, 4);
    for (int i = 0; i < 16; ++i)
        std::memcpy(rgba[i], palette[indices >> (2 * i) & 3], 4);
    if (format == ImageFormat::DXT3) {
        for (int i = 0; i < 16; ++i) {
            // Two pixels share a byte, the even one in the low half. Times 17 spreads 0..15 over
            // 0..255 exactly.
            const int a = in[i / 2] >> (4 * (i & 1)) & 15;
            rgba[i][3] = (uint8_t)(a * 17);
        }
    } else if (format == ImageFormat::DXT5) {
        uint8_t alpha[16];
        decodeBC4Block(in, alpha);
        for (int i = 0; i < 16; ++i)
            rgba[i][3] = alpha[i];
    }
}

void decodeBC4Block(const uint8_t in[8], uint8_t values[16])
{
    const int a = in[0], b = in[1];
    int table[8] = {a, b};
    // Here too endpoint order picks the palette: 210 and 70 get six steps between them (190, 170
    // down to 90), while 50 and 100 get four (60 to 90) plus fixed 0 and 255.
    if (a > b) {
        for (int k = 1; k <= 6; ++k)
            table[1 + k] = ((7 - k) * a + k * b + 3) / 7;
    } else {
        for (int k = 1; k <= 4; ++k)
            table[1 + k] = ((5 - k) * a + k * b + 2) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    std::memcpy(&bits, in, 8);
    // Drops the two endpoint bytes, leaving 48 bits: 16 indices of 3 bits.
    bits >>= 16;
    for (int i = 0; i < 16; ++i)
        values[i] = (uint8_t)table[bits >> (3 * i) & 7];
}

void encodeExplicitAlphaBlock(const uint8_t rgba[16][4], uint8_t out[8])
{
    // The halves are OR-ed in below, so old bits in `out` would leak through.
    std::memset(out, 0, 8);
    for (int i = 0; i < 16; ++i)
        out[i / 2] |= (uint8_t)(((rgba[i][3] * 15 + 127) / 255) << (4 * (i & 1)));
}

namespace {

uint32_t to565(const float* c)
{
    // Clamping is needed because points on the fitted line can lie outside 0..255 in some channel.
    const auto q = [](float v, int max) { return (uint32_t)std::clamp((int)std::lround(v / 255.0f * (float)max), 0, max); };
    return q(c[0], 31) << 11 | q(c[1], 63) << 5 | q(c[2], 31);
}

}  // namespace

void encodeDXT1ColourBlock(const uint8_t rgba[16][4], bool punchThrough, uint8_t out[8])
{
    // Transparent pixels (alpha below half) need the three-colour form with index 3.
    bool transparent = false;
    // Without punchThrough the loop never runs, so alpha is ignored and the four-colour form is
    // kept.
    for (int i = 0; i < 16 && punchThrough; ++i)
        transparent = transparent || rgba[i][3] < 128;
    // Endpoints: the extreme projections of the opaque colours on their principal axis.
    float mean[3] = {0, 0, 0};
    // Stays 0 when all pixels are transparent; both endpoints are then black and every index
    // becomes 3.
    int n = 0;
    for (int i = 0; i < 16; ++i)
        if (!transparent || rgba[i][3] >= 128) {
            for (int c = 0; c < 3; ++c)
                mean[c] += rgba[i][c];
            ++n;
        }
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (n) {
        for (float& m : mean)
            m /= (float)n;
        float cov[3][3] = {};
        for (int i = 0; i < 16; ++i)
            if (!transparent || rgba[i][3] >= 128)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        cov[a][b] += ((float)rgba[i][a] - mean[a]) * ((float)rgba[i][b] - mean[b]);
        float axis[3] = {1, 1, 1};
        // Repeated multiplication by the covariance turns the axis towards the direction of
        // greatest spread.
        for (int iteration = 0; iteration < 8; ++iteration) {
            float next[3];
            for (int a = 0; a < 3; ++a)
                next[a] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
            const float length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
            // A flat block has zero covariance; stopping here avoids dividing by zero and keeps
            // the last axis.
            if (length < 1e-6f)
                break;
            for (int a = 0; a < 3; ++a)
                axis[a] = next[a] / length;
        }
        float tMin = 1e30f, tMax = -1e30f;
        for (int i = 0; i < 16; ++i)
            if (!transparent || rgba[i][3] >= 128) {
                const float t = ((float)rgba[i][0] - mean[0]) * axis[0] + ((float)rgba[i][1] - mean[1]) * axis[1] +
                                ((float)rgba[i][2] - mean[2]) * axis[2];
                tMin = std::min(tMin, t);
                tMax = std::max(tMax, t);
            }
        for (int c = 0; c < 3; ++c) {
            lo[c] = mean[c] + axis[c] * tMin;
            hi[c] = mean[c] + axis[c] * tMax;
        }
    }
    uint32_t a = to565(hi), b = to565(lo);
    // Four colours need c0 > c1, three colours c0 <= c1.
    if (transparent ? a > b : a < b)
        std::swap(a, b);
    // Index 0 reads entry 0 in either form, so the colour stays opaque although DXT1 takes equal
    // endpoints as three-colour.
    if (!transparent && a == b) {
        // One colour: the four-colour form with every index 0.
        const uint32_t words[2] = {a | (a << 16), 0};
        std::memcpy(out, words, 8);
        return;
    }
    const uint8_t block[8] = {(uint8_t)a, (uint8_t)(a >> 8), (uint8_t)b, (uint8_t)(b >> 8), 0, 0, 0, 0};
    // The palette, as the decoder makes it: a block whose indices are all k gives entry k.
    uint8_t entries[4][4];
    for (uint32_t k = 0; k < 4; ++k) {
        uint8_t probe[8], palette[16][4];
        std::memcpy(probe, block, 4);
        // Repeats the two bits of k for all 16 pixels: k = 2 gives 0xAAAAAAAA.
        const uint32_t all = k * 0x55555555u;
        std::memcpy(probe + 4, &all, 4);
        decodeDXTBlock(ImageFormat::DXT1, probe, palette);
        std::memcpy(entries[k], palette[0], 4);
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0;
        if (transparent && rgba[i][3] < 128) {
            best = 3;
        } else {
            int bestError = 1 << 30;
            // Opaque pixels must not choose entry 3 of a three-colour block, or they would turn
            // transparent.
            for (uint32_t k = 0; k < (transparent ? 3u : 4u); ++k) {
                int error = 0;
                for (int c = 0; c < 3; ++c) {
                    const int d = (int)rgba[i][c] - entries[k][c];
                    error += d * d;
                }
                // On a tie the lower index wins.
                if (error < bestError) {
                    bestError = error;
                    best = k;
                }
            }
        }
        indices |= best << (2 * i);
    }
    std::memcpy(out, block, 4);
    std::memcpy(out + 4, &indices, 4);
}

}  // namespace qorv::bc
