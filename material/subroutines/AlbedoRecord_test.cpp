#include "material/subroutines/AlbedoRecord.h"
#include "material/subroutines/AlbedoTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

using namespace qorv;
using namespace qorv::testing;

TEST(AlbedoRecord, HalfPairsTruncateLikeTheReference)
{
    struct Case {
        float a, b;
        uint32_t expected;
    };
    for (const Case& c : {
             Case{-1.0f, 2.0f, 0x4000BC00u},
             Case{1.0f, 0.0f, 0x00003C00u},
             Case{-0.25f, 1.0f, 0x3C00B400u},
             // Rounding would give 0x3C01; truncation keeps 0x3C00.
             Case{1.0f + 1.0f / 2048 + 1.0f / 4096, 0.0f, 0x00003C00u},
             // Subnormal halves and below.
             Case{std::ldexp(1.0f, -20), std::ldexp(1.0f, -26), 0x00000010u},
             // The largest finite halves.
             Case{65504.0f, -65504.0f, 0xFBFF7BFFu},
         }) {
        EXPECT_EQ(Binder::packedVec2(c.a, c.b), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(Binder::packedVec2(c.a, c.b), referencePair(c.a, c.b)) << c.a << " " << c.b;
    }

    // A sweep over float bit patterns across the half range, both signs (records clamp
    // their values into it before packing).
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 214013u + 2531011u;
        const uint32_t exponent = 127 - 26 + (seed >> 16) % 42;  // 2^-26 .. 2^15
        seed = seed * 214013u + 2531011u;
        const uint32_t bits = (seed & 0x80000000u) | exponent << 23 | (seed & 0x7fffffu);
        const float v = floatOf(bits);
        ASSERT_EQ(Binder::halfTruncated(v), referenceHalf(v)) << std::hex << bits;
    }
}
