#include "render/Binder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace qorv;

namespace {

// A half's value, decoded on its own terms (no float-to-half conversion involved).
double halfValue(uint16_t h)
{
    const int e = (h >> 10) & 0x1f;
    const int m = h & 0x3ff;
    const double sign = (h & 0x8000) ? -1.0 : 1.0;
    if (e == 0)
        return sign * std::ldexp(m, -24);
    if (e == 0x1f)
        return m ? std::nan("") : sign * INFINITY;
    return sign * std::ldexp(1024 + m, e - 25);
}

// Truncation toward zero: the finite half of the same sign with the largest magnitude
// not above |x|, found by bisection over the ordered positive half codes.
uint16_t truncatedReference(float x)
{
    const double a = std::fabs(double(x));
    uint16_t lo = 0, hi = 0x7bff;
    while (lo < hi) {
        const uint16_t mid = uint16_t((lo + hi + 1) / 2);
        if (halfValue(mid) <= a)
            lo = mid;
        else
            hi = uint16_t(mid - 1);
    }
    return uint16_t(lo | (std::signbit(x) ? 0x8000 : 0));
}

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
