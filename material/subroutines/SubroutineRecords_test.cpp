/*
 * Checks the value-guarding helpers and the default texture description that the shading classes
 * share. The scalar helpers are called directly and compared exactly, because clamping returns
 * either the input unchanged or one of the bounds. Colours go through a real byte record instead
 * and are read back as floats, so the byte offset, the scaling and the clamping are tested
 * together.
 */
#include "material/subroutines/SubroutineRecords.h"

#include "render/Binder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>

using namespace qorv;

namespace {

// Copies the bytes out instead of casting the pointer, as a byte array promises no float
// alignment. The result matches the little-endian record only on a little-endian host.
float floatAt(const uint8_t* record, uint32_t byte)
{
    float v;
    std::memcpy(&v, record + byte, 4);
    return v;
}

}  // namespace

TEST(SubroutineRecords, ValuesAreMadeSafeBeforePacking)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value, lo, hi, fallback, expected;
    };
    // Infinity is ordered, so it clamps to the nearer bound, and NaN alone takes the fallback:
    // {nan, 0, 1, 0.5} gives 0.5 where {inf, 0, 1, 0.5} gives 1.
    for (const Case& c : {Case{nan, 0, 1, 0.5f, 0.5f}, Case{inf, 0, 1, 0.5f, 1.0f}, Case{-inf, -1, 1, 0, -1.0f},
                          Case{2.0f, 0, 1, 0, 1.0f}, Case{-3.0f, 0, 100, 1, 0.0f}, Case{0.25f, 0, 1, 0, 0.25f},
                          Case{inf, 0, FLT_MAX, 1.0f, FLT_MAX}, Case{-2.0f, 0, FLT_MAX, 1.0f, 0.0f}})
        EXPECT_EQ(srpack::sane(c.value, c.lo, c.hi, c.fallback), c.expected) << c.value;

    // Inverted scalars: clamped into 0..1, NaN to the default.
    EXPECT_EQ(srpack::invertedScalar(0.25f, true, 0.5f), Binder::packedVec2(-0.25f, 1.0f));
    EXPECT_EQ(srpack::invertedScalar(3.0f, false, 0.5f), Binder::packedVec2(1.0f, 0.0f));
    EXPECT_EQ(srpack::invertedScalar(nan, false, 0.5f), Binder::packedVec2(0.5f, 0.0f));
    // Channel indices stay within R..A; other integer fields within their range.
    EXPECT_EQ(srpack::index(-4, 4), 0);
    EXPECT_EQ(srpack::index(9, 4), 3);
    // With a count of 0 the range 0..count-1 is empty, and the answer must still be 0 rather than
    // -1.
    EXPECT_EQ(srpack::index(5, 0), 0);
    EXPECT_EQ(srpack::clampInt(0, 1, 1024), 1);
    EXPECT_EQ(srpack::clampInt(5000, 1, 1024), 1024);
}

TEST(SubroutineRecords, ColoursStayFiniteAndWithinTheirFamilysBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float fallback[3] = {0.25f, 0.5f, 0.75f};
    struct Case {
        float rgb[3];
        float scale, maxComponent;
        float expected[3];
    };
    for (const Case& c : {
             // NaN takes the default's component; negatives become 0.
             Case{{nan, -1.0f, 2.0f}, 1.0f, FLT_MAX, {0.25f, 0.0f, 2.0f}},
             // Unbounded colours stay finite even when scaling overflows.
             Case{{inf, FLT_MAX, 1.0f}, 2.0f, FLT_MAX, {FLT_MAX, FLT_MAX, 2.0f}},
             // Emission bounds each component to the half range before scaling.
             Case{{1e6f, inf, nan}, 3.0f, 65504.0f, {65504.0f * 3.0f, 65504.0f * 3.0f, 0.75f * 3.0f}},
             // A zero scale clears the colour.
             Case{{1.0f, 2.0f, 3.0f}, 0.0f, 65504.0f, {0.0f, 0.0f, 0.0f}},
         }) {
        uint8_t record[16] = {};
        // Writing at byte 4 leaves word 0 as a sentinel: it must still read 0 afterwards, which
        // shows that the colour does not spill in front of its offset.
        srpack::putColor(record, 4, c.rgb, fallback, c.scale, c.maxComponent);
        EXPECT_EQ(floatAt(record, 0), 0.0f);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(floatAt(record, 4 + 4 * i), c.expected[i]) << c.rgb[i] << " x " << c.scale;
    }
}

TEST(SubroutineRecords, TextureDescriptionRepeatsOrClamps)
{
    const rux::TextureDesc repeat = materialTextureDesc(true);
    EXPECT_TRUE(repeat.sRGB);
    EXPECT_EQ(repeat.sampler.maxAnisotropy, 4);
    EXPECT_EQ(repeat.sampler.wrap[0], 1);
    const rux::TextureDesc clamp = materialTextureDesc(false, true);
    EXPECT_FALSE(clamp.sRGB);
    for (uint8_t w : clamp.sampler.wrap)
        EXPECT_EQ(w, 0);
}
