/*
 * Checks the bit layouts of TransparencyDesc against hand-computed words. Most tests walk a table
 * of cases, starting from a default descriptor and changing only the fields under test, so an
 * unexpected bit points to one setting. Sample entries are compared word by word through
 * transparencyDescWord, and failures print the case name or the input value.
 */
#include "render/trace/TransparencyDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

// Words 0 and 1 come from low, 2 and 3 from high; the odd ones are the upper 32 bits. Word 3 is
// thus high >> 32.
uint32_t transparencyDescWord(const TransparencyDesc::Encoded& e, int w)
{
    return uint32_t((w < 2 ? e.low : e.high) >> (w % 2 == 0 ? 0 : 32));
}

// Truncated halves: exact values, truncation where rounding would go up, the subnormal
// range, the clamp of large magnitudes and the signs.
TEST(TransparencyDesc, HalvesAreTruncated)
{
    struct Case {
        float value;
        uint16_t half;
    };
    // The expected bits can be worked out by hand: -2.5 is -1.25 × 2^1, so the sign gives 0x8000,
    // the exponent 1 + 15 = 16 gives 0x4000 and the fraction 0.25 gives 0x100, together 0xC100.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.5f, 0xC100},
        {0.1f, 0x2E66},                          // 0x2E66.66...: rounding would agree
        {1.0f + 3.0f / 2048.0f, 0x3C01},         // halfway above 0x3C01: truncated, not rounded up
        {65504.0f, 0x7BFF},                      // the largest half
        {65535.0f, 0x7BFF},                      // truncated, no overflow to infinity
        {65536.0f, 0x7C00},                      // all-ones exponent
        {1.0e9f, 0x7F73},                       // all-ones exponent, the top mantissa bits kept
        {std::ldexp(1.0f, -14), 0x0400},         // smallest normal
        {std::ldexp(1.0f, -15), 0x0200},         // subnormal
        {std::ldexp(1.0f, -24), 0x0001},         // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0000},         // below: zero
        {-std::ldexp(1.0f, -25), 0x8000},        // a signed zero
        {0.0f, 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransparencyDesc::toHalf(c.value), c.half) << c.value;
}

// Compares all four words, so a value leaking into a neighbouring field fails as well as a missing
// one.
TEST(TransparencyDesc, SampleEntriesEncodeEveryField)
{
    struct Case {
        const char* name;
        TransparencyDesc desc;
        uint32_t next;
        uint32_t words[4];
    };
    TransparencyDesc plain;  // one visible layer, UV mode
    TransparencyDesc udim = plain;
    udim.udimRows = 3;
    udim.udimColumns = 2;
    // Clamp must leave no trace in the expected 0x7E000302, since the grid form has no wrap bits.
    udim.wrap = TransparencyDesc::WrapClamp;
    TransparencyDesc opaqueCut = plain;
    opaqueCut.cutoff = 1.0f;
    TransparencyDesc sampled = plain;
    // As halves, 2 is 0x4000 and 0.5 is 0x3800; the offsets -0.25 and 3 are 0xB400 and 0x4200, and
    // the sine -1 is 0xBC00.
    sampled.scale[0] = 2.0f;
    sampled.scale[1] = 0.5f;
    sampled.offset[0] = -0.25f;
    sampled.offset[1] = 3.0f;
    sampled.rotation[0] = 0.0f;
    sampled.rotation[1] = -1.0f;
    sampled.wrap = TransparencyDesc::WrapMirror;
    TransparencyDesc clamped = sampled;
    clamped.wrap = TransparencyDesc::WrapClamp;
    clamped.scale[0] = -2.0f;  // a negative scale sets bit 15 by itself: the marks use bit 31 and 15 only
    TransparencyDesc layeredBase = plain;
    layeredBase.visibleLayerCount = 3;
    layeredBase.layeringMode = 3;
    layeredBase.uvChannels = 2;
    layeredBase.uvChannel = 1;
    // 0.25 × 4095 = 1023.75, which rounds to 1024.
    layeredBase.cutoff = 0.25f;
    TransparencyDesc height = plain;
    height.layer = 1;
    height.layeringMode = 3;
    height.layerCount = 4;
    // Wider than the 20-bit field on purpose: 0x23456 is what remains.
    height.compositorTextureIndex = 0x123456;
    height.uvChannel = 1;
    height.blendMode = 3;
    height.layerStep = 1;
    TransparencyDesc mask = height;
    mask.layeringMode = 1;
    mask.maskUVChannel = 1;
    // With no layer following, bit 31 must be clear, unlike in the height case this is copied
    // from.
    mask.layerStep = 0;
    TransparencyDesc vertexColour = height;
    vertexColour.layeringMode = 2;
    vertexColour.vertexColorChannel = 2;
    // 17 & 15 = 1, hence the 1u << 27 in the expected word.
    vertexColour.blendMode = 17;  // four bits kept

    // The third column is next. The 9 must vanish because the plain layer is the only visible one,
    // 0x8005 keeps its low 15 bits and becomes 5, and the 7 given to further layers is ignored.
    const Case cases[] = {
        {"one UV layer", plain, 9, {0x3C003C00, 0, 0x00003C00, 2048u << 20}},
        {"UDIM 3 × 2", udim, 0, {0x7E000302, 0, 0, 2048u << 20}},
        {"cutoff 1", opaqueCut, 0, {0x3C003C00, 0, 0x00003C00, 4095u << 20}},
        {"mirror, offset, rotation", sampled, 0, {0x80000000u | 0x38004000u, 0x4200B400u, 0xBC000000u, 2048u << 20}},
        {"clamp", clamped, 0, {0x3800C000u | 0x8000u, 0x4200B400u, 0xBC000000u, 2048u << 20}},
        {"layered base", layeredBase, 0x8005, {0x3C003C00, 0, 0x00003C00,
                                               0x0005u | 3u << 15 | 2u << 17 | 1u << 19 | 1024u << 20}},
        {"height layer", height, 7, {0x3C003C00, 0, 0x00003C00,
                                     0x23456u | 3u << 20 | 1u << 26 | 3u << 27 | 1u << 31}},
        {"mask layer", mask, 7, {0x3C003C00, 0, 0x00003C00, 0x23456u | 1u << 20 | 1u << 26 | 3u << 27}},
        {"vertex colour layer", vertexColour, 7, {0x3C003C00, 0, 0x00003C00,
                                                  2u | 1u << 26 | 1u << 27 | 1u << 31}},
    };
    for (const Case& c : cases) {
        const TransparencyDesc::Encoded e = c.desc.encodeSampleDesc(c.next);
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(transparencyDescWord(e, w), c.words[w]) << c.name << " w" << w;
    }
}

TEST(TransparencyDesc, IndexWordsAndDefaultSettings)
{
    TransparencyDesc d;
    EXPECT_TRUE(d.defaultSampleSettings());
    // Both numbers overflow their fields: 0x12345 keeps 0x2345 and kind 0x4001 keeps 1. Bit 31
    // stays clear because neither the texture index nor triplanar counts as a sample setting.
    d.textureIndex = 0x12345;
    d.triplanar = true;
    EXPECT_EQ(d.encodeIndexWord(0x4001), 0x2345u | 1u << 16 | 1u << 30);

    struct Case {
        const char* name;
        void (*change)(TransparencyDesc&);
    };
    // Each entry breaks one condition of defaultSampleSettings. A row count without columns is
    // enough, although encodeSampleDesc uses the grid form only when both are set.
    const Case changes[] = {
        {"wrap", [](TransparencyDesc& t) { t.wrap = TransparencyDesc::WrapClamp; }},
        {"scale", [](TransparencyDesc& t) { t.scale[1] = 2.0f; }},
        {"offset", [](TransparencyDesc& t) { t.offset[0] = 0.5f; }},
        {"rotation", [](TransparencyDesc& t) { t.rotation[1] = 0.5f; }},
        {"UDIM", [](TransparencyDesc& t) { t.udimRows = 1; }},
        {"cutoff", [](TransparencyDesc& t) { t.cutoff = 0.4f; }},
        {"layers", [](TransparencyDesc& t) { t.visibleLayerCount = 2; }},
    };
    for (const Case& c : changes) {
        // A fresh descriptor for each case keeps earlier changes from hiding a condition that is
        // not tested.
        TransparencyDesc t;
        c.change(t);
        EXPECT_FALSE(t.defaultSampleSettings()) << c.name;
        EXPECT_EQ(t.encodeIndexWord(1) >> 31, 1u) << c.name;
    }
}

// Cutoffs past [0, 1] (or not a number) stay within their twelve bits.
TEST(TransparencyDesc, CutoffStaysInItsField)
{
    const float cutoffs[] = {-1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    const uint32_t expected[] = {0u, 4095u, 0u};
    for (int i = 0; i < 3; ++i) {
        TransparencyDesc d;
        d.cutoff = cutoffs[i];
        // The other parts of w3 are zero for this descriptor, so the whole word must equal the
        // shifted cutoff.
        EXPECT_EQ(transparencyDescWord(d.encodeSampleDesc(0), 3), expected[i] << 20) << cutoffs[i];
    }
}

}  // namespace
}  // namespace qorv
