// Block decoders written from the published descriptions of the block formats (BC1-BC5,
// the BPTC formats BC6H and BC7), and the two small DXT encoders the row flip needs.

#include "image/compression/BlockDecoders.h"

#include "image/Image.h"
#include "image/compression/BC7Block.h"
#include "image/compression/BlockEncoders.h"
#include "image/compression/BlockTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv::bc {

namespace {

// Bits of a block, least significant bit of byte 0 first.
class BitReader {
public:
    explicit BitReader(const uint8_t* block)
    {
        std::memcpy(&mLow, block, 8);
        std::memcpy(&mHigh, block + 8, 8);
    }
    uint32_t get(uint32_t count)
    {
        if (count == 0)
            return 0;
        uint64_t value = mAt >= 64 ? mHigh >> (mAt - 64) : mLow >> mAt;
        if (mAt < 64 && mAt + count > 64)
            value |= mHigh << (64 - mAt);
        mAt += count;
        return (uint32_t)(value & ((1ull << count) - 1));
    }
    uint32_t position() const { return mAt; }

private:
    uint64_t mLow = 0, mHigh = 0;
    uint32_t mAt = 0;
};

inline int interpolate(int e0, int e1, int weight) { return ((64 - weight) * e0 + weight * e1 + 32) >> 6; }

const int* weightsFor(uint32_t bits)
{
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

// Widens an n-bit value (n >= 4) to 8 bits by repeating its high bits below it.
inline int widen(int value, int bits) { return bits >= 8 ? value : value << (8 - bits) | value >> (2 * bits - 8); }

// ---- BC6H ----

// One run of header bits: `count` bits of field `field` from bit `low` upwards, or from
// bit `low + count - 1` downwards when reversed.
struct Run {
    uint8_t field, low, count, reversed;
};

struct BC6Mode {
    uint8_t code;          // the mode value in the block's low 2 or 5 bits
    bool transformed;      // endpoints after the first are offsets from it
    uint8_t partitionBits; // 5 for two regions, 0 for one
    uint8_t endpointBits;
    uint8_t deltaBits[3];
    const char* layout;    // header fields after the mode bits, low bit of the block first
};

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

// The layouts as runs, parsed once (thread-safe static initialisation).
struct BC6Layouts {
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

inline int signExtend(int value, int bits) { return bits >= 32 ? value : (int)((uint32_t)value << (32 - bits)) >> (32 - bits); }

int unquantise(int x, int bits, bool isSigned)
{
    if (!isSigned) {
        if (bits >= 15 || x == 0)
            return x;
        if (x == (1 << bits) - 1)
            return 0xFFFF;
        return ((x << 15) + 0x4000) >> (bits - 1);
    }
    if (bits >= 16)
        return x;
    const bool negative = x < 0;
    if (negative)
        x = -x;
    int q;
    if (x == 0)
        q = 0;
    else if (x >= (1 << (bits - 1)) - 1)
        q = 0x7FFF;
    else
        q = ((x << 15) + 0x4000) >> (bits - 1);
    return negative ? -q : q;
}

uint16_t finish(int value, bool isSigned)
{
    if (!isSigned)
        return (uint16_t)((value * 31) >> 6);
    return value < 0 ? (uint16_t)((((-value) * 31) >> 5) | 0x8000) : (uint16_t)((value * 31) >> 5);
}

}  // namespace

bool decodeBC7Block(const uint8_t in[16], uint8_t rgba[16][4])
{
    BC7Fields f;
    if (!readBC7(in, f)) {
        std::memset(rgba, 0, 64);
        return false;
    }
    const BC7Mode& mode = kBC7Modes[f.mode];
    const int endpoints = 2 * mode.subsets;
    int e[6][4];
    const bool pbits = mode.endpointPBits || mode.sharedPBits;
    const int colourBits = mode.colourBits + (pbits ? 1 : 0);
    const int alphaBits = mode.alphaBits ? mode.alphaBits + (pbits ? 1 : 0) : 0;
    for (int k = 0; k < endpoints; ++k) {
        for (int c = 0; c < 3; ++c)
            e[k][c] = widen(pbits ? f.endpoint[k][c] << 1 | f.pbit[k] : f.endpoint[k][c], colourBits);
        e[k][3] = alphaBits ? widen(pbits ? f.endpoint[k][3] << 1 | f.pbit[k] : f.endpoint[k][3], alphaBits) : 255;
    }
    // With two index sets the selector bit says which one the colour takes.
    const bool colourFromSecond = mode.index2Bits && f.selector;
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
            rgba[i][c] = (uint8_t)interpolate(e0[c], e1[c], cw);
        rgba[i][3] = (uint8_t)interpolate(e0[3], e1[3], aw);
        if (f.rotation)
            std::swap(rgba[i][3], rgba[i][f.rotation - 1]);
    }
    return true;
}

bool decodeBC6HBlock(const uint8_t in[16], bool isSigned, uint16_t rgb[16][3])
{
    const uint32_t low2 = in[0] & 3;
    const uint32_t code = low2 < 2 ? low2 : in[0] & 31u;
    int m = 0;
    while (m < 14 && kBC6Modes[m].code != code)
        ++m;
    if (m == 14) {
        std::memset(rgb, 0, 96);
        return false;
    }
    const BC6Mode& mode = kBC6Modes[m];
    const BC6Layouts& layouts = bc6Layouts();
    BitReader bits(in);
    bits.get(low2 < 2 ? 2 : 5);
    int field[12] = {};
    for (uint32_t r = 0; r < layouts.count[m]; ++r) {
        const Run& run = layouts.runs[m][r];
        for (uint32_t k = 0; k < run.count; ++k) {
            const uint32_t bit = run.reversed ? run.low + run.count - 1 - k : run.low + k;
            field[run.field] |= (int)bits.get(1) << bit;
        }
    }
    const uint32_t partition = bits.get(mode.partitionBits);
    const int regions = mode.partitionBits ? 2 : 1;
    const int endpoints = 2 * regions;
    const int epb = mode.endpointBits;
    int e[4][3];
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < endpoints; ++k)
            e[k][c] = field[c * 4 + k];
        if (isSigned)
            e[0][c] = signExtend(e[0][c], epb);
        for (int k = 1; k < endpoints; ++k) {
            if (mode.transformed) {
                const int delta = signExtend(e[k][c], mode.deltaBits[c]);
                e[k][c] = (e[0][c] + delta) & ((1 << epb) - 1);
            }
            if (isSigned)
                e[k][c] = signExtend(e[k][c], epb);
        }
        for (int k = 0; k < endpoints; ++k)
            e[k][c] = unquantise(e[k][c], epb, isSigned);
    }
    const uint32_t anchor = regions == 2 ? kAnchor2[partition] : 0;
    const uint32_t indexBits = regions == 2 ? 3 : 4;
    const int* weights = weightsFor(indexBits);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t index = bits.get(indexBits - ((i == 0 || (regions == 2 && i == anchor)) ? 1 : 0));
        const int s = regions == 2 ? (kPartitions2[partition] >> i & 1) : 0;
        for (int c = 0; c < 3; ++c)
            rgb[i][c] = finish(interpolate(e[2 * s][c], e[2 * s + 1][c], weights[index]), isSigned);
    }
    return true;
}

void decodeDXTBlock(uint8_t format, const uint8_t* in, uint8_t rgba[16][4])
{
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
    const bool four = format != ImageFormat::DXT1 || c0 > c1;
    for (int c = 0; c < 3; ++c) {
        const int a = palette[0][c], b = palette[1][c];
        palette[2][c] = (uint8_t)(four ? (2 * a + b + 1) / 3 : (a + b) / 2);
        palette[3][c] = (uint8_t)(four ? (a + 2 * b + 1) / 3 : 0);
    }
    palette[2][3] = 255;
    palette[3][3] = four ? 255 : 0;
    uint32_t indices;
    std::memcpy(&indices, colour + 4, 4);
    for (int i = 0; i < 16; ++i)
        std::memcpy(rgba[i], palette[indices >> (2 * i) & 3], 4);
    if (format == ImageFormat::DXT3) {
        for (int i = 0; i < 16; ++i) {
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
    bits >>= 16;
    for (int i = 0; i < 16; ++i)
        values[i] = (uint8_t)table[bits >> (3 * i) & 7];
}

void encodeExplicitAlphaBlock(const uint8_t rgba[16][4], uint8_t out[8])
{
    std::memset(out, 0, 8);
    for (int i = 0; i < 16; ++i)
        out[i / 2] |= (uint8_t)(((rgba[i][3] * 15 + 127) / 255) << (4 * (i & 1)));
}

namespace {

uint32_t to565(const float* c)
{
    const auto q = [](float v, int max) { return (uint32_t)std::clamp((int)std::lround(v / 255.0f * (float)max), 0, max); };
    return q(c[0], 31) << 11 | q(c[1], 63) << 5 | q(c[2], 31);
}

}  // namespace

void encodeDXT1ColourBlock(const uint8_t rgba[16][4], bool punchThrough, uint8_t out[8])
{
    // Transparent pixels (alpha below half) need the three-colour form with index 3.
    bool transparent = false;
    for (int i = 0; i < 16 && punchThrough; ++i)
        transparent = transparent || rgba[i][3] < 128;
    // Endpoints: the extreme projections of the opaque colours on their principal axis.
    float mean[3] = {0, 0, 0};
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
        for (int iteration = 0; iteration < 8; ++iteration) {
            float next[3];
            for (int a = 0; a < 3; ++a)
                next[a] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
            const float length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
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
            for (uint32_t k = 0; k < (transparent ? 3u : 4u); ++k) {
                int error = 0;
                for (int c = 0; c < 3; ++c) {
                    const int d = (int)rgba[i][c] - entries[k][c];
                    error += d * d;
                }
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
