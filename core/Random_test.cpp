/*
 * Checks the generator against values computed directly from its multiplier and increment, so a
 * change to the recurrence, the bit extraction or the number of steps per draw shows up as a
 * failure. Several cases run a copy or a second generator beside the call under test and compare
 * the final states as well as the results, because replaying a sequence depends on how many steps
 * a draw uses. The sampling cases add bounds on the distance from the origin and one statistical
 * check; their seeds are fixed, so the outcome does not vary between runs.
 */
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace qorv {
namespace {

TEST(RandGenerator, StepKnownAnswers) {
    // From state 0 the product vanishes, so the first new state is the increment itself.
    RandGenerator g;
    EXPECT_EQ(g.randomFloat(), 38.0f / 65536.0f);  // 2531011 >> 16 == 38
    EXPECT_EQ(g.state, 2531011u);
    EXPECT_EQ(g.step(), 2531011u * 214013u + 2531011u);

    // The same state always gives the same sequence.
    RandGenerator a(12345), b(12345);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(a.randomUInt(), b.randomUInt());
    }
}

TEST(RandGenerator, RandomUIntTakesHighHalvesOfTwoSteps) {
    // The large seeds make the 32-bit product wrap, which the formula and the generator must do
    // alike.
    for (uint32_t seed : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        RandGenerator g(seed);
        const uint32_t x1 = seed * 214013u + 2531011u;
        const uint32_t x2 = x1 * 214013u + 2531011u;
        EXPECT_EQ(g.randomUInt(), (x1 & 0xFFFF0000u) | (x2 >> 16)) << seed;
        EXPECT_EQ(g.state, x2);
    }
}

TEST(RandGenerator, FloatsAreTheHigh16BitsOverIn0To1) {
    // Every possible high half, with low bits that must not leak into the result.
    for (uint32_t high = 0; high < 65536; ++high) {
        // The shift by 9 carries bits 9 to 15 of the low half into the bottom seven mantissa bits,
        // where the mask must clear them; 0xFFFF sets all seven.
        for (uint32_t low : {0u, 0xFFFFu, 0x8001u}) {
            const uint32_t x = (high << 16) | low;
            const float f = RandGenerator::floatFromState(x);
            ASSERT_EQ(f, static_cast<float>(high) / 65536.0f) << x;
            ASSERT_LT(f, 1.0f);
            ASSERT_GE(f, 0.0f);
        }
    }
    // randomFloat and randomSignedFloat on the state after one step.
    RandGenerator g(777), h(777);
    const uint32_t x = 777u * 214013u + 2531011u;
    EXPECT_EQ(g.randomFloat(), static_cast<float>(x >> 16) / 65536.0f);
    EXPECT_EQ(h.randomSignedFloat(), 2.0f * (static_cast<float>(x >> 16) / 65536.0f) - 1.0f);
    EXPECT_EQ(g.state, h.state);
}

TEST(RandGenerator, SignedFloatRange) {
    EXPECT_EQ(2.0f * RandGenerator::floatFromState(0) - 1.0f, -1.0f);
    // The largest draw is 65535/65536, so the signed maximum is 1 - 2/65536.
    const float top = 2.0f * RandGenerator::floatFromState(0xFFFFFFFFu) - 1.0f;
    EXPECT_LT(top, 1.0f);
}

TEST(RandGenerator, AdvanceEqualsSingleSteps) {
    uint32_t mul = 0, inc = 0;
    RandGenerator::combinedStep(2, mul, inc);
    EXPECT_EQ(mul, 2851891209u);
    EXPECT_EQ(inc, 505908858u);
    // Zero steps must give the identity map, which leaves a state as it was.
    RandGenerator::combinedStep(0, mul, inc);
    EXPECT_EQ(mul, 1u);
    EXPECT_EQ(inc, 0u);

    // 65537 has two set bits sixteen squarings apart, so it also tests the rounds that square
    // without accumulating.
    for (uint32_t k : {0u, 1u, 2u, 3u, 7u, 64u, 1000u, 65537u}) {
        RandGenerator jumped(424242), stepped(424242);
        jumped.advance(k);
        for (uint32_t i = 0; i < k; ++i) {
            stepped.step();
        }
        EXPECT_EQ(jumped.state, stepped.state) << k;
    }
    // Two float draws land on the two-step state.
    RandGenerator g(99);
    g.randomFloat();
    g.randomFloat();
    EXPECT_EQ(g.state, 99u * 2851891209u + 505908858u);
}

TEST(RandGenerator, SeedWithClock) {
    RandGenerator g;
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    g.seedWithClock();
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(g.state, before);
    EXPECT_LE(g.state, after);
}

TEST(RandGenerator, PointInCircle) {
    // Radius 0: the origin, and still two steps.
    RandGenerator g(5);
    float x = 1.0f, y = 1.0f;
    g.randomPointInCircle(x, y, 0.0f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(g.state, 5u * 2851891209u + 505908858u);

    // The first step picks the radius, the second the angle.
    RandGenerator r(31337);
    // The copy replays the same two draws, since the state is all the data a generator has.
    RandGenerator copy = r;
    const float u1 = copy.randomFloat();
    const float u2 = copy.randomFloat();
    r.randomPointInCircle(x, y, 2.0f);
    EXPECT_NEAR(std::hypot(x, y), std::sqrt(u1) * 2.0f, 1e-5f);
    EXPECT_NEAR(x, std::sqrt(u1) * 2.0f * std::cos(u2 * 6.2831855f), 1e-5f);
    EXPECT_NEAR(y, std::sqrt(u1) * 2.0f * std::sin(u2 * 6.2831855f), 1e-5f);
    EXPECT_EQ(r.state, copy.state);

    // Uniform over the disc: about a quarter of the points fall inside half the radius.
    RandGenerator d(2024);
    int inner = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        d.randomPointInCircle(x, y, 1.0f);
        ASSERT_LE(std::hypot(x, y), 1.0f + 1e-6f);
        // A point counts when sqrt(u1) < 0.5, that is u1 < 0.25; without the square root about
        // half of the points would count.
        inner += std::hypot(x, y) < 0.5f;
    }
    EXPECT_NEAR(static_cast<double>(inner) / n, 0.25, 0.02);
}

TEST(RandGenerator, PointInRing) {
    RandGenerator g(8);
    RandGenerator copy = g;
    const float u1 = copy.randomFloat();
    // Drawn only to move the copy past the angle's step, so that the final states can be compared.
    copy.randomFloat();
    float x = 0.0f, y = 0.0f;
    g.randomPointInCircle(x, y, 1.0f, 3.0f);
    EXPECT_NEAR(std::hypot(x, y), 2.0f * std::sqrt(u1) + 1.0f, 1e-5f);
    EXPECT_EQ(g.state, copy.state);
    for (int i = 0; i < 1000; ++i) {
        g.randomPointInCircle(x, y, 1.0f, 3.0f);
        const float r = std::hypot(x, y);
        ASSERT_GE(r, 1.0f - 1e-5f);
        ASSERT_LE(r, 3.0f + 1e-5f);
    }
}

TEST(RandGenerator, SobolUsesTheStateAsIndex) {
    RandGenerator g(0);
    float p[2];
    // The order is that of a Gray code: the first coordinate runs 0, 0.5, 0.75, 0.25, where plain
    // bit reversal of the index would give 0, 0.5, 0.25, 0.75.
    const float expected[][2] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.75f, 0.25f}, {0.25f, 0.75f}};
    for (const auto& e : expected) {
        ASSERT_TRUE(g.randomSobol(p, 2));
        EXPECT_EQ(p[0], e[0]);
        EXPECT_EQ(p[1], e[1]);
    }
    EXPECT_EQ(g.state, 4u);
}

}  // namespace
}  // namespace qorv
