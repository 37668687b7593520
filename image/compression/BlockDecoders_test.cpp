#include "image/compression/BlockDecoders.h"

#include "image/ImageEditor.h"
#include "image/ImagePixels.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/compression/BlockEncoders.h"
#include "image/compression/BlockShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace qorv {
namespace {

using testing::makeImage;
using testing::StreamTestFolder;

// Builds a block field by field, least significant bit first.
struct BlockWriter {
    uint8_t bytes[16] = {};
    uint32_t at = 0;
    BlockWriter& put(uint32_t value, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i, ++at)
            if (value >> i & 1)
                bytes[at >> 3] |= (uint8_t)(1u << (at & 7));
        return *this;
    }
};

struct PixelCheck {
    int pixel;
    uint8_t rgba[4];
};

// One block per BC7 mode, with every pixel's expected colour worked out by hand from the
// format's rules: endpoints widened by repeating their high bits, palette weights of 64.
TEST(BlockDecoders, BC7EveryModeByHand)
{
    struct Case {
        const char* name;
        BlockWriter block;
        std::vector<PixelCheck> checks;
    };
    std::vector<Case> cases;
    {
        // Mode 0: three regions (partition 0: pixel 3 is region 1's anchor, pixel 15
        // region 2's), 4-bit colours plus a bit per endpoint, 3-bit indices.
        BlockWriter b;
        b.put(1, 1).put(0, 4);
        const uint32_t red[6] = {1, 15, 8, 0, 3, 12}, green[6] = {2, 14, 8, 0, 3, 12}, blue[6] = {3, 13, 8, 0, 3, 12};
        for (uint32_t v : red) b.put(v, 4);
        for (uint32_t v : green) b.put(v, 4);
        for (uint32_t v : blue) b.put(v, 4);
        const uint32_t pbits[6] = {0, 1, 1, 0, 0, 1};
        for (uint32_t p : pbits) b.put(p, 1);
        // Pixel 0: index 0 (2 bits, anchor); pixel 1: 7; pixel 3: 0 (anchor, 2 bits); pixel 15: 3 (anchor).
        for (uint32_t i = 0; i < 16; ++i) {
            const bool anchor = i == 0 || i == 3 || i == 15;
            const uint32_t index = i == 1 ? 7 : i == 15 ? 3 : i == 10 ? 4 : 0;
            b.put(index, anchor ? 2 : 3);
        }
        // Region 0: e0 = (1,2,3)<<1|0 = 2,4,6 (5 bits) -> 16,33,49; e1 = (15,14,13)<<1|1 = 31,29,27 -> 255,239,222.
        // Pixel 3 is region 1: e0 = 8<<1|1 = 17 -> 140. Pixel 10 is region 2 (e0 = 3<<1|0 = 6 -> 49;
        // e1 = 12<<1|1 = 25 -> 206), index 4 (weight 37): (27*49 + 37*206 + 32) >> 6 = 140.
        // Pixel 15, region 2, index 3 (weight 27): (37*49 + 27*206 + 32) >> 6 = 115.
        cases.push_back({"mode 0", b,
                         {{0, {16, 33, 49, 255}}, {1, {255, 239, 222, 255}}, {3, {140, 140, 140, 255}},
                          {10, {140, 140, 140, 255}}, {15, {115, 115, 115, 255}}}});
    }
    {
        // Mode 1: two regions (partition 13: rows 2 and 3 are region 1, anchor pixel 15),
        // 6-bit colours, one shared bit per region, 3-bit indices.
        BlockWriter b;
        b.put(2, 2).put(13, 6);
        const uint32_t ends[3][4] = {{10, 60, 0, 63}, {20, 40, 32, 31}, {30, 20, 63, 0}};
        for (auto& channel : ends)
            for (uint32_t v : channel) b.put(v, 6);
        b.put(1, 1).put(0, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t index = i == 5 ? 7 : i == 9 ? 2 : 0;
            b.put(index, (i == 0 || i == 15) ? 2 : 3);
        }
        // Region 0 e0 = 10,20,30 <<1|1 = 21,41,61 (7 bits), widened (v<<1|v>>6) to 42,82,122;
        // e1 = 60,40,20 -> 121,81,41 -> 243,163,82.
        // Pixel 5 (region 0) index 7: e1. Pixel 9 (region 1, e0 = 0,32,63<<1|0 = 0,64,126 ->
        // 0,129,253; e1 = 63,31,0 -> 126,62,0 -> 253,124,0), index 2 (weight 18):
        // (46*0 + 18*253 + 32) >> 6 = 71; (46*129 + 18*124 + 32) >> 6 = 128; (46*253 + 32) >> 6 = 182.
        cases.push_back({"mode 1", b,
                         {{0, {42, 82, 122, 255}}, {5, {243, 163, 82, 255}}, {9, {71, 128, 182, 255}},
                          {15, {0, 129, 253, 255}}}});
    }
    {
        // Mode 2: three regions (partition 2: region 1 anchor pixel 15, region 2 anchor pixel 8),
        // 5-bit colours, 2-bit indices.
        BlockWriter b;
        b.put(4, 3).put(2, 6);
        const uint32_t red[6] = {31, 0, 16, 16, 1, 30};
        for (int c = 0; c < 3; ++c)
            for (uint32_t v : red) b.put(v, 5);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t index = i == 1 ? 3 : i == 8 ? 1 : i == 15 ? 1 : i == 4 ? 2 : 0;
            b.put(index, (i == 0 || i == 15 || i == 8) ? 1 : 2);
        }
        // 31 -> 255, 0 -> 0, 16 -> 132, 1 -> 8, 30 -> 247. Pixel 4 is region 2 (e0 8, e1 247),
        // index 2 (weight 43): (21*8 + 43*247 + 32) >> 6 = 169. Pixel 8 region 2 index 1 (21):
        // (43*8 + 21*247 + 32) >> 6 = 86. Pixel 15 region 1 (132, 132) index 1: 132.
        cases.push_back({"mode 2", b,
                         {{0, {255, 255, 255, 255}}, {1, {0, 0, 0, 255}}, {4, {169, 169, 169, 255}},
                          {8, {86, 86, 86, 255}}, {15, {132, 132, 132, 255}}}});
    }
    {
        // Mode 3: two regions (partition 0: columns 2 and 3 are region 1, anchor 15), 7-bit
        // colours plus a bit per endpoint, 2-bit indices.
        BlockWriter b;
        b.put(8, 4).put(0, 6);
        const uint32_t ends[4] = {100, 27, 64, 127};
        for (int c = 0; c < 3; ++c)
            for (uint32_t v : ends) b.put(v, 7);
        const uint32_t pbits[4] = {1, 0, 0, 1};
        for (uint32_t p : pbits) b.put(p, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t index = i == 1 ? 3 : i == 2 ? 2 : 0;
            b.put(index, (i == 0 || i == 15) ? 1 : 2);
        }
        // 100<<1|1 = 201, 27<<1 = 54, 64<<1 = 128, 127<<1|1 = 255. Pixel 2 is region 1,
        // index 2 (43): (21*128 + 43*255 + 32) >> 6 = 213.
        cases.push_back({"mode 3", b,
                         {{0, {201, 201, 201, 255}}, {1, {54, 54, 54, 255}}, {2, {213, 213, 213, 255}},
                          {15, {128, 128, 128, 255}}}});
    }
    {
        // Mode 4: one region, rotation 1 (alpha and red trade places), selector 1 (colour
        // from the 3-bit set, alpha from the 2-bit set), 5-bit colours and 6-bit alpha.
        BlockWriter b;
        b.put(16, 5).put(1, 2).put(1, 1);
        b.put(0, 5).put(31, 5);   // red
        b.put(10, 5).put(20, 5);  // green
        b.put(31, 5).put(0, 5);   // blue
        b.put(63, 6).put(0, 6);   // alpha
        for (uint32_t i = 0; i < 16; ++i)  // 2-bit set: alpha
            b.put(i == 3 ? 3 : 0, i == 0 ? 1 : 2);
        for (uint32_t i = 0; i < 16; ++i)  // 3-bit set: colour
            b.put(i == 2 ? 7 : i == 3 ? 4 : 0, i == 0 ? 2 : 3);
        // Colours: red 0 -> 0, 31 -> 255; green 10 -> 82, 20 -> 165; blue 255 -> 0;
        // alpha 63 -> 255, 0 -> 0. Pixel 3: colour index 4 (37): red (27*0 + 37*255 + 32) >> 6
        // = 147, green (27*82 + 37*165 + 32) >> 6 = 130, blue (27*255 + 32) >> 6 = 108;
        // alpha index 3: 0. Rotation 1 swaps red and alpha.
        cases.push_back({"mode 4", b,
                         {{0, {255, 82, 255, 0}}, {2, {255, 165, 0, 255}}, {3, {0, 130, 108, 147}}}});
    }
    {
        // Mode 5: one region, rotation 3 (alpha and blue trade places), 7-bit colours,
        // 8-bit alpha, two 2-bit index sets (colour first).
        BlockWriter b;
        b.put(32, 6).put(3, 2);
        b.put(127, 7).put(0, 7);
        b.put(64, 7).put(64, 7);
        b.put(1, 7).put(2, 7);
        b.put(200, 8).put(100, 8);
        for (uint32_t i = 0; i < 16; ++i)
            b.put(i == 5 ? 1 : 0, i == 0 ? 1 : 2);
        for (uint32_t i = 0; i < 16; ++i)
            b.put(i == 5 ? 3 : 0, i == 0 ? 1 : 2);
        // 127 -> 255, 0 -> 0, 64 -> 129, 1 -> 2, 2 -> 4. Pixel 5: colour index 1 (21):
        // red (43*255 + 32) >> 6 = 171, green 129, blue (43*2 + 21*4 + 32) >> 6 = 3; alpha 100.
        cases.push_back({"mode 5", b, {{0, {255, 129, 200, 2}}, {5, {171, 129, 100, 3}}}});
    }
    {
        // Mode 6: one region, 7-bit RGBA plus a bit per endpoint, 4-bit indices.
        BlockWriter b;
        b.put(64, 7);
        const uint32_t ends[4][2] = {{10, 100}, {20, 110}, {30, 120}, {127, 0}};
        for (auto& channel : ends)
            b.put(channel[0], 7).put(channel[1], 7);
        b.put(1, 1).put(0, 1);
        for (uint32_t i = 0; i < 16; ++i)
            b.put(i == 1 ? 15 : i == 2 ? 8 : 0, i == 0 ? 3 : 4);
        // e0 = 21, 41, 61, 255; e1 = 200, 220, 240, 0. Pixel 2 index 8 (34):
        // (30*21 + 34*200 + 32) >> 6 = 116; (30*41 + 34*220 + 32) >> 6 = 136;
        // (30*61 + 34*240 + 32) >> 6 = 156; (30*255 + 32) >> 6 = 120.
        cases.push_back({"mode 6", b,
                         {{0, {21, 41, 61, 255}}, {1, {200, 220, 240, 0}}, {2, {116, 136, 156, 120}}}});
    }
    {
        // Mode 7: two regions with alpha (partition 13: rows 2 and 3 region 1), 5-bit RGBA
        // plus a bit per endpoint, 2-bit indices.
        BlockWriter b;
        b.put(128, 8).put(13, 6);
        const uint32_t ends[4][4] = {{31, 0, 5, 6}, {0, 31, 5, 6}, {16, 16, 5, 6}, {31, 0, 0, 31}};
        for (auto& channel : ends)
            for (uint32_t v : channel) b.put(v, 5);
        const uint32_t pbits[4] = {1, 0, 0, 1};
        for (uint32_t p : pbits) b.put(p, 1);
        for (uint32_t i = 0; i < 16; ++i)
            b.put(i == 1 ? 3 : i == 9 ? 2 : 0, (i == 0 || i == 15) ? 1 : 2);
        // The bit of an endpoint goes below every channel of it (6 bits, widened v<<2|v>>4).
        // Region 0: e0 = 31,0,16,31 <<1|1 -> 255,4,134,255; e1 = 0,31,16,0 <<1 -> 0,251,130,0.
        // Region 1: e0 = 5,5,5,0 <<1 -> 40,40,40,0; e1 = 6,6,6,31 <<1|1 -> 52,52,52,255.
        // Pixel 9 index 2 (43): (21*40 + 43*52 + 32) >> 6 = 48; alpha (43*255 + 32) >> 6 = 171.
        cases.push_back({"mode 7", b,
                         {{0, {255, 4, 134, 255}}, {1, {0, 251, 130, 0}}, {9, {48, 48, 48, 171}},
                          {15, {40, 40, 40, 0}}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t rgba[16][4];
        ASSERT_TRUE(bc::decodeBC7Block(c.block.bytes, rgba));
        for (const PixelCheck& check : c.checks) {
            SCOPED_TRACE(check.pixel);
            EXPECT_EQ(std::vector<int>(rgba[check.pixel], rgba[check.pixel] + 4),
                      std::vector<int>(check.rgba, check.rgba + 4));
        }
    }
    // A first byte of 0 is reserved: black and transparent.
    const uint8_t reserved[16] = {0, 0xff, 0xff, 0xff};
    uint8_t rgba[16][4];
    EXPECT_FALSE(bc::decodeBC7Block(reserved, rgba));
    EXPECT_EQ(rgba[5][3], 0);
}

// BC6H blocks worked out by hand: endpoints unquantised to 16 bits, interpolated with the
// 64-step weights, then scaled to half floats (by 31/64, or 31/32 keeping the sign).
TEST(BlockDecoders, BC6HModesByHand)
{
    struct Case {
        const char* name;
        bool isSigned;
        BlockWriter block;
        std::vector<std::pair<int, std::array<uint16_t, 3>>> checks;  // pixel, halves
    };
    std::vector<Case> cases;
    auto indices = [](BlockWriter& b, std::initializer_list<std::pair<uint32_t, uint32_t>> set) {
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t index = 0;
            for (const auto& p : set)
                if (p.first == i)
                    index = p.second;
            b.put(index, i == 0 ? 3 : 4);
        }
    };
    {
        // Mode 3 (bits 00011): one region, 10-bit endpoints as they are.
        BlockWriter b;
        b.put(3, 5).put(0, 10).put(512, 10).put(1, 10).put(1023, 10).put(512, 10).put(2, 10);
        indices(b, {{15, 15}, {8, 8}});
        // Unquantised: 0 -> 0, 1023 -> 0xFFFF, 512 -> 32800, 1 -> 96, 2 -> 160.
        // Pixel 0: 0; 32800 * 31 >> 6 = 15887; 96 * 31 >> 6 = 46. Pixel 15: 65535 -> 31743;
        // 160 -> 77. Pixel 8 (weight 34): (34 * 65535 + 32) >> 6 = 34815 -> 16863; blue
        // (30 * 96 + 34 * 160 + 32) >> 6 = 130 -> 62.
        cases.push_back({"mode 3", false, b,
                         {{0, {0, 15887, 46}}, {15, {31743, 15887, 77}}, {8, {16863, 15887, 62}}}});
    }
    {
        // Mode 30 (bits 11110): two regions (shape 13: rows 2 and 3 are region 1, anchor
        // pixel 15), 6-bit endpoints as they are. Green and blue of region 1 are 0, so the
        // bits the layout scatters between the other fields are 0 too.
        BlockWriter b;
        b.put(30, 5).put(63, 6).put(0, 4).put(32, 6).put(0, 4).put(1, 6).put(0, 4);
        b.put(0, 6).put(0, 4).put(0, 6).put(0, 4).put(62, 6).put(0, 4).put(21, 6).put(42, 6);
        b.put(13, 5);
        for (uint32_t i = 0; i < 16; ++i)
            b.put(i == 1 ? 7 : i == 15 ? 3 : 0, (i == 0 || i == 15) ? 2 : 3);
        // Unquantised: 63 -> 0xFFFF, 32 -> 33280, 1 -> 1536, 62 -> 64000, 21 -> 22016,
        // 42 -> 43520. Pixel 0: 31743, 16120, 744. Pixel 1 (index 7): 0, 0, 31000. Pixel 8
        // (region 1, index 0): 22016 -> 10664. Pixel 15 (index 3, weight 27):
        // (37*22016 + 27*43520 + 32) >> 6 = 31088 -> 15058.
        cases.push_back({"mode 30", false, b,
                         {{0, {31743, 16120, 744}}, {1, {0, 0, 31000}}, {8, {10664, 0, 0}}, {15, {15058, 0, 0}}}});
    }
    {
        // Mode 7 (bits 00111), signed: one region, an 11-bit base and 9-bit offsets. Red
        // base -5 with offset +1 gives -4: the sum is sign-extended again, so it stays small.
        BlockWriter b;
        b.put(7, 5).put(2043 & 1023, 10).put(100, 10).put(0, 10);
        b.put(1, 9).put(1, 1).put(509, 9).put(0, 1).put(0, 9).put(0, 1);
        indices(b, {{15, 15}});
        // Red: -5 -> -((5 << 15) + 0x4000 >> 10) = -176, -4 -> -144; pixel 0: -176 ->
        // 0x8000 | (176 * 31 >> 5) = 0x80AA; pixel 15: 0x8000 | (144 * 31 >> 5) = 0x808B.
        // Green: 100 -> 3216 -> 3115; 97 -> 3120 -> 3022.
        cases.push_back({"mode 7 signed", true, b, {{0, {0x80AA, 3115, 0}}, {15, {0x808B, 3022, 0}}}});
    }
    {
        // Mode 15 (bits 01111): one region, a 16-bit base whose top 6 bits are stored in
        // reverse order, and 4-bit offsets. Red 0xA405 (top bits 101001 stored as 100101),
        // offset -1.
        BlockWriter b;
        b.put(15, 5).put(0xA405 & 1023, 10).put(0, 10).put(0, 10);
        b.put(15, 4).put(0b100101, 6).put(0, 4).put(0, 6).put(0, 4).put(0, 6);
        indices(b, {{15, 15}});
        // 16 bits are used as they are: 0xA405 = 41989 -> 41989 * 31 >> 6 = 20338; 41988 -> 20337.
        cases.push_back({"mode 15", false, b, {{0, {20338, 0, 0}}, {15, {20337, 0, 0}}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t rgb[16][3];
        ASSERT_TRUE(bc::decodeBC6HBlock(c.block.bytes, c.isSigned, rgb));
        for (const auto& check : c.checks) {
            SCOPED_TRACE(check.first);
            EXPECT_EQ(std::vector<uint16_t>(rgb[check.first], rgb[check.first] + 3),
                      std::vector<uint16_t>(check.second.begin(), check.second.end()));
        }
    }
    // Mode values 19, 23, 27 and 31 are reserved: black.
    const uint8_t reserved[16] = {19, 0xff, 0xff, 0xff, 0xff};
    uint16_t rgb[16][3];
    EXPECT_FALSE(bc::decodeBC6HBlock(reserved, false, rgb));
    EXPECT_EQ(rgb[3][1], 0);
}

// Our encoders' blocks decode back to their source within the encoders' error: colours on
// a line (every block of a smooth picture) closely (BC6H's 10-bit endpoints leave a few
// percent), noise closer than the block's flat mean colour would be.
TEST(BlockDecoders, EncodersRoundTrip)
{
    std::mt19937 random(3);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "BC7" : "BC6H");
        double noiseError = 0.0, flatError = 0.0;
        for (int trial = 0; trial < 200; ++trial) {
            const bool noise = trial % 2 == 1;
            // A line between two random colours, or random pixels.
            float a[4], b[4];
            for (int c = 0; c < 4; ++c) {
                a[c] = (float)(random() % 256);
                b[c] = (float)(random() % 256);
                // The BC6H encoder takes the corners of the colours' bounding box, so its
                // lines rise in every channel.
                if (kind == 1 && a[c] > b[c])
                    std::swap(a[c], b[c]);
            }
            uint8_t rgba[16][4];
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 4; ++c)
                    rgba[i][c] = noise ? (uint8_t)(random() % 256)
                                       : (uint8_t)std::lround(a[c] + (b[c] - a[c]) * (float)i / 15.0f);
            if (noise)
                for (int c = 0; c < (kind == 0 ? 4 : 3); ++c) {
                    double mean = 0.0;
                    for (int i = 0; i < 16; ++i)
                        mean += rgba[i][c] / 16.0;
                    for (int i = 0; i < 16; ++i)
                        flatError += std::fabs(rgba[i][c] - mean);
                }
            if (kind == 0) {
                uint8_t block[16], back[16][4];
                bc::encodeBC7Block(rgba, block, bc::BC7Settings());
                ASSERT_TRUE(bc::decodeBC7Block(block, back));
                for (int i = 0; i < 16; ++i)
                    for (int c = 0; c < 4; ++c) {
                        const int error = std::abs((int)back[i][c] - (int)rgba[i][c]);
                        if (noise) {
                            noiseError += error;
                        } else {
                            ASSERT_LE(error, 4) << "trial " << trial << " pixel " << i << " channel " << c;
                        }
                    }
                continue;
            }
            // BC6H: the same values moved into 1..2 of linear light (one exponent of the
            // half floats, where the format's palettes are straight), alpha unused. Its
            // coarser endpoints (7 bits in some two-region modes) are judged against the
            // block's flat mean too: a line keeps well under half of that error.
            float rgb[16][3];
            double lineError = 0.0, lineFlat = 0.0;
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 3; ++c)
                    rgb[i][c] = 1.0f + (float)rgba[i][c] / 256.0f;
            for (int c = 0; c < 3; ++c) {
                double mean = 0.0;
                for (int i = 0; i < 16; ++i)
                    mean += rgb[i][c] / 16.0;
                for (int i = 0; i < 16; ++i)
                    lineFlat += std::fabs(rgb[i][c] - mean);
            }
            uint8_t block[16];
            uint16_t back[16][3];
            bc::encodeBC6HBlock(rgb, block);
            ASSERT_TRUE(bc::decodeBC6HBlock(block, false, back));
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 3; ++c) {
                    const float error = std::fabs(HalfFloat::toFloat(back[i][c]) - rgb[i][c]);
                    if (noise)
                        noiseError += error * 256.0f;
                    else
                        lineError += error;
                }
            if (!noise) {
                EXPECT_LT(lineError, 0.4 * lineFlat) << "trial " << trial;
            }
        }
        EXPECT_LT(noiseError, 0.8 * flatError);
    }
}

// BC7 blocks turned upside down as blocks decode to the pixels of the original turned
// upside down: exactly for every block of the one-region modes and for the blocks of the
// others whose moved regions form a shape of the table (nearly all), closely for the rest.
// Rows 2 and 3 are the small mip levels, where only the picture's rows of a block move.
TEST(BlockDecoders, BC7BlocksFlipExactly)
{
    std::mt19937 random(21);
    for (uint32_t rows : {2u, 3u, 4u})
        for (uint32_t mode = 0; mode < 8; ++mode) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", rows " + std::to_string(rows));
            int exact = 0;
            constexpr int kBlocks = 400;
            for (int k = 0; k < kBlocks; ++k) {
                uint8_t block[16], flipped[16], before[16][4], after[16][4];
                for (uint8_t& b : block)
                    b = (uint8_t)random();
                block[0] = (uint8_t)((block[0] << (mode + 1)) | (1u << mode));
                ASSERT_TRUE(bc::decodeBC7Block(block, before));
                const bool same = bc::flipBC7BlockRows(block, rows, flipped);
                ASSERT_TRUE(bc::decodeBC7Block(flipped, after));
                int worst = 0;
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t y = i / 4;
                    const uint32_t from = y < rows ? (rows - 1 - y) * 4 + i % 4 : i;
                    for (int c = 0; c < 4; ++c)
                        worst = std::max(worst, std::abs((int)after[i][c] - (int)before[from][c]));
                }
                if (same) {
                    ASSERT_EQ(worst, 0) << "block " << k;
                    ++exact;
                }
            }
            if (rows == 4) {
                // One region always; two regions: 62 of 64 shapes; three: 59 of 64 (mode 0: 14 of 16).
                EXPECT_GE(exact, mode >= 4 && mode <= 6 ? kBlocks : kBlocks * 8 / 10);
            }
        }
}

// BC6H blocks turned upside down, the same way: random blocks of every (unsigned) mode.
// Offsets from the first endpoint are worked out anew, which random offsets of the
// two-region transformed modes often cannot fit; the other modes nearly always can.
TEST(BlockDecoders, BC6HBlocksFlipExactly)
{
    const uint8_t modes[14] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15};
    std::mt19937 random(8);
    for (uint32_t rows : {2u, 3u, 4u})
        for (uint8_t mode : modes) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", rows " + std::to_string(rows));
            int exact = 0;
            constexpr int kBlocks = 400;
            for (int k = 0; k < kBlocks; ++k) {
                uint8_t block[16], flipped[16];
                uint16_t before[16][3], after[16][3];
                for (uint8_t& b : block)
                    b = (uint8_t)random();
                const uint32_t bits = mode < 2 ? 2 : 5;
                block[0] = (uint8_t)((block[0] & ~((1u << bits) - 1)) | mode);
                ASSERT_TRUE(bc::decodeBC6HBlock(block, false, before));
                const bool same = bc::flipBC6HBlockRows(block, rows, flipped);
                ASSERT_TRUE(bc::decodeBC6HBlock(flipped, false, after));
                if (!same)
                    continue;
                for (uint32_t i = 0; i < 16; ++i)
                    ASSERT_EQ(std::memcmp(after[i], before[bc::flipSource(i, rows)], 6), 0) << "block " << k;
                ++exact;
            }
            const bool transformedTwoRegions = mode != 3 && mode != 7 && mode != 11 && mode != 15 && mode != 30;
            if (rows == 4) {
                EXPECT_GE(exact, transformedTwoRegions ? kBlocks / 5 : kBlocks * 9 / 10);
            }
        }
}

// Pictures turned over block by block match the decoded pictures, level by level, and
// keep their size and format. BC7 of a smooth picture with noise: nearly every block
// exact, the rest close. BC6H exactly or not at all (a block whose new offsets fit no
// mode refuses the image). Heights whose rows would straddle blocks are refused.
TEST(BlockDecoders, BPTCImagesFlipAsBlocks)
{
    constexpr uint32_t w = 32, h = 16;
    std::mt19937 random(5);
    auto picture = [&](bool hdr, bool noise) {
        SmartReference<Image> image = makeImage(w, h, hdr ? ImageFormat::RGBA_FLOAT32 : ImageFormat::BGRA8);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (uint32_t c = 0; c < 4; ++c) {
                    const uint32_t v = c == 3 ? 255 : 40 + 6 * y + 3 * x * c + (noise ? random() % 8 : 0);
                    if (hdr)
                        reinterpret_cast<float*>(image->getData())[((uint64_t)y * w + x) * 4 + c] =
                            c == 3 ? 1.0f : (float)v / 64.0f;
                    else
                        image->getData()[((uint64_t)y * w + x) * 4 + c] = (uint8_t)v;
                }
        ImageEditor::generateMipmaps(image, false);
        return image;
    };
    struct Case {
        const char* name;
        SmartReference<Image> blocks;
        bool mustFlip;
        float worstAllowed;  // relative, over the pixels of blocks encoded anew
    } cases[] = {
        {"BC7 with noise", ImageEditor::encodeBC7(picture(false, true), false), true, 0.1f},
        {"BC6H smooth", ImageEditor::encodeBC6H(picture(true, false), false), false, 0.0f},
        {"BC6H with noise", ImageEditor::encodeBC6H(picture(true, true), false), false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.blocks);
        ASSERT_TRUE(c.blocks->isTopDown());
        SmartReference<Image> flipped = ImageEditor::flipBPTCBlocks(c.blocks);
        if (!c.mustFlip && !flipped)
            continue;
        ASSERT_TRUE(flipped);
        EXPECT_FALSE(flipped->isTopDown());
        EXPECT_EQ(flipped->getFormat(), c.blocks->getFormat());
        ASSERT_EQ(flipped->getMipCount(), c.blocks->getMipCount());
        // Both decode bottom-up whatever their row order: the same pixels.
        SmartReference<Image> a = ImageEditor::decodeBlocks(c.blocks), b = ImageEditor::decodeBlocks(flipped);
        ASSERT_TRUE(a && b);
        const bool hdrBlocks = c.blocks->getFormat() == ImageFormat::BC6;
        uint64_t differing = 0, total = 0;
        float worst = 0.0f;
        for (uint32_t m = 0; m < a->getMipCount(); ++m) {
            const Image::MipLevel &x = a->getLevel(m), &y = b->getLevel(m);
            ASSERT_EQ(x.size, y.size);
            const uint32_t pixelSize = a->getPixelSize();
            for (uint64_t i = 0; i < x.size; i += pixelSize, ++total) {
                if (std::memcmp(x.data + i, y.data + i, pixelSize) == 0)
                    continue;
                ++differing;
                for (uint32_t k = 0; k < 3; ++k) {
                    if (hdrBlocks) {
                        uint16_t u, v;
                        std::memcpy(&u, x.data + i + 2 * k, 2);
                        std::memcpy(&v, y.data + i + 2 * k, 2);
                        const float fu = HalfFloat::toFloat(u), fv = HalfFloat::toFloat(v);
                        worst = std::max(worst, std::fabs(fu - fv) / std::max(fu, 0.25f));
                    } else {
                        worst = std::max(worst, std::fabs((float)x.data[i + k] - (float)y.data[i + k]) / 255.0f);
                    }
                }
            }
        }
        EXPECT_LE(differing, hdrBlocks ? 0 : total / 10);
        EXPECT_LE(worst, c.worstAllowed);
    }
    EXPECT_FALSE(ImageEditor::flipBPTCBlocks(makeImage(8, 6, ImageFormat::BC7)));
    EXPECT_FALSE(ImageEditor::flipBPTCBlocks(makeImage(8, 8, ImageFormat::DXT5)));
}

// Pillow's decoder of the same blocks, as bytes of `channels` per pixel, rows from the top
// (the file's order); empty when the file could not be decoded.
std::vector<uint8_t> decodeWithPillow(const std::string& path, const char* mode)
{
    int status = -1;
    const std::string hex = testing::runPython(
        "from PIL import Image\nimport numpy as np\n"
        "print(np.asarray(Image.open('" + path + "').convert('" + mode + "')).tobytes().hex())\n",
        &status);
    std::vector<uint8_t> bytes;
    if (status != 0)
        return bytes;
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        bytes.push_back((uint8_t)std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Every BC7 mode and every BC6H mode (unsigned and signed) decodes as Pillow decodes the
// same blocks: random bits under each mode's header.
TEST(BlockDecoders, AgreeWithPillowOnRandomBlocksOfEveryMode)
{
    if (!testing::havePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
    StreamTestFolder folder;
    constexpr uint32_t perMode = 16;
    {
        SCOPED_TRACE("BC7");
        // The mode's bits alone: the low byte's bits above them stay random.
        SmartReference<Image> image = makeImage(4 * perMode, 4 * 8, ImageFormat::BC7);
        image->setTopDown(true);
        std::mt19937 random(7);
        uint8_t* block = image->getData();
        for (uint32_t m = 0; m < 8; ++m)
            for (uint32_t k = 0; k < perMode; ++k, block += 16) {
                for (int i = 0; i < 16; ++i)
                    block[i] = (uint8_t)random();
                block[0] = (uint8_t)((block[0] << (m + 1)) | (1u << m));
            }
        const std::string path = folder.file("bc7.dds");
        ASSERT_TRUE(ImageLoader::writeFile(image, path.c_str()));
        const std::vector<uint8_t> pillow = decodeWithPillow(path, "RGBA");
        ASSERT_EQ(pillow.size(), (size_t)4 * 4 * perMode * 4 * 8);
        const uint32_t width = 4 * perMode;
        int mismatched[8] = {};
        block = image->getData();
        for (uint32_t m = 0; m < 8; ++m)
            for (uint32_t k = 0; k < perMode; ++k, block += 16) {
                uint8_t rgba[16][4];
                bc::decodeBC7Block(block, rgba);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = 4 * k + i % 4, y = 4 * m + i / 4;
                    if (std::memcmp(rgba[i], &pillow[((size_t)y * width + x) * 4], 4) != 0)
                        ++mismatched[m];
                }
            }
        for (uint32_t m = 0; m < 8; ++m)
            EXPECT_EQ(mismatched[m], 0) << "mode " << m;
    }
    const uint8_t bc6Modes[14] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15};
    for (bool isSigned : {false, true}) {
        SCOPED_TRACE(isSigned ? "BC6H signed" : "BC6H unsigned");
        SmartReference<Image> image = makeImage(4 * perMode, 4 * 14, ImageFormat::BC6);
        image->setTopDown(true);
        std::mt19937 random(isSigned ? 11 : 5);
        uint8_t* block = image->getData();
        for (uint8_t mode : bc6Modes)
            for (uint32_t k = 0; k < perMode; ++k, block += 16) {
                for (int i = 0; i < 16; ++i)
                    block[i] = (uint8_t)random();
                const uint32_t bits = mode < 2 ? 2 : 5;
                block[0] = (uint8_t)((block[0] & ~((1u << bits) - 1)) | mode);
            }
        const std::string path = folder.file(isSigned ? "bc6s.dds" : "bc6u.dds");
        ASSERT_TRUE(ImageLoader::writeFile(image, path.c_str()));
        if (isSigned) {
            std::string bytes = StreamTestFolder::get(path);
            ASSERT_EQ((uint8_t)bytes[128], 95);  // the DXGI format code
            bytes[128] = 96;
            StreamTestFolder::put(path, bytes);
        }
        const std::vector<uint8_t> pillow = decodeWithPillow(path, "RGB");
        ASSERT_EQ(pillow.size(), (size_t)3 * 4 * perMode * 4 * 14);
        // Pillow gives 8 bits: the halves clamped to 0..1 and scaled. Values inside that
        // range must agree to the rounding; count them so the check has something to see.
        const uint32_t width = 4 * perMode;
        int mismatched[14] = {}, inRange[14] = {};
        block = image->getData();
        for (uint32_t m = 0; m < 14; ++m)
            for (uint32_t k = 0; k < perMode; ++k, block += 16) {
                uint16_t rgb[16][3];
                EXPECT_TRUE(bc::decodeBC6HBlock(block, isSigned, rgb));
                for (uint32_t i = 0; i < 16; ++i)
                    for (int c = 0; c < 3; ++c) {
                        const float v = HalfFloat::toFloat(rgb[i][c]);
                        const int ours = (int)(std::clamp(v, 0.0f, 1.0f) * 255.0f);
                        const uint32_t x = 4 * k + i % 4, y = 4 * m + i / 4;
                        const int theirs = pillow[((size_t)y * width + x) * 3 + c];
                        if (std::abs(ours - theirs) > 1)
                            ++mismatched[m];
                        if (v > 0.05f && v < 0.95f)
                            ++inRange[m];
                    }
            }
        for (uint32_t m = 0; m < 14; ++m) {
            // Pillow 9 does not sign-extend signed endpoints again after adding a
            // transformed mode's offsets (below 16 bits), so it reads a small negative
            // endpoint as a huge positive one: those modes are checked by hand instead.
            const bool transformedBelow16 = bc6Modes[m] != 30 && bc6Modes[m] != 3 && bc6Modes[m] != 15;
            if (isSigned && transformedBelow16)
                continue;
            EXPECT_EQ(mismatched[m], 0) << "mode " << (int)bc6Modes[m];
            EXPECT_GT(inRange[m], 0) << "mode " << (int)bc6Modes[m];
        }
    }
}

}  // namespace
}  // namespace qorv
