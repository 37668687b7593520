#include "material/subroutines/SubroutineTestSupport.h"
#include "render/Binder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace qorv;

namespace {

uint16_t truncatedReference(float x) { return qorv::testing::truncatedHalfReference(x); }

}  // namespace

TEST(HalfPacking, PairsTruncateLikeTheReference)
{
    EXPECT_EQ(Binder::packedVec2(-1.0f, 2.0f), 0x4000BC00u);
    EXPECT_EQ(Binder::packedVec2(1.0f, 1.0f), 0x3c003c00u);
    EXPECT_EQ(Binder::packedVec2(0.5f, 0.0f), 0x00003800u);
    std::mt19937 random(1234);
    std::uniform_int_distribution<uint32_t> mantissa(0, 0x7fffff);
    // Every exponent from below the smallest subnormal half to the largest half (the
    // records clamp their values into the half range before packing).
    for (int e = 127 - 30; e <= 127 + 15; ++e)
        for (int i = 0; i < 40; ++i)
            for (uint32_t sign : {0u, 0x80000000u}) {
                const uint32_t bits = sign | uint32_t(e) << 23 | (i == 0 ? 0 : i == 1 ? 0x7fffff : mantissa(random));
                float x;
                std::memcpy(&x, &bits, 4);
                ASSERT_EQ(Binder::halfTruncated(x), truncatedReference(x)) << std::hexfloat << x;
            }
}
