#include "core/Sobol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace qorv {
namespace {

std::vector<float> point(int dims, uint32_t index) {
    std::vector<float> out(dims, -1.0f);
    uint32_t i = index;
    EXPECT_TRUE(sobolFloat(dims, &i, out.data())) << "index " << index;
    EXPECT_EQ(i, index + 1);
    return out;
}

TEST(Sobol, BitPositions) {
    struct Case {
        int32_t n;
        int high1;
    };
    for (const Case& c : {Case{0, 0}, Case{-5, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2},
                          Case{8641, 14}, Case{0x7FFFFFFF, 31}}) {
        EXPECT_EQ(getHighBit1(c.n), c.high1) << c.n;
    }
    struct Low {
        uint32_t n;
        int low0;
    };
    for (const Low& c : {Low{0, 1}, Low{1, 2}, Low{2, 1}, Low{7, 4}, Low{8191, 14},
                         Low{0xFFFFFFFFu, 33}}) {
        EXPECT_EQ(getLowBit0(c.n), c.low0) << c.n;
    }
}

TEST(Sobol, FirstDimensionIsVanDerCorputInGrayOrder) {
    const float expected[] = {0.0f, 0.5f, 0.75f, 0.25f, 0.375f, 0.875f, 0.625f, 0.125f};
    uint32_t index = 0;
    for (float e : expected) {
        float x = -1.0f;
        ASSERT_TRUE(sobolFloat(1, &index, &x));
        EXPECT_EQ(x, e) << "index " << index - 1;
    }
}

// Points times 8192, for dimensions 0..7 (whose direction numbers are fixed by their
// initial values) and the last dimension.
TEST(Sobol, KnownPointsOfFixedDimensions) {
    const int dims[] = {0, 1, 2, 3, 4, 5, 6, 7, 511};
    struct Case {
        uint32_t index;
        int scaled[9];
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096}},
        {5, {7168, 7168, 1024, 5120, 3072, 3072, 5120, 1024, 3072}},
        {9, {5632, 6656, 6656, 1536, 512, 5632, 4608, 3584, 2560}},
        {13, {6656, 5632, 3584, 512, 7680, 2560, 5632, 6656, 5632}},
        {100, {3392, 2112, 2496, 3904, 3136, 4928, 64, 6080, 8000}},
        {1000, {1800, 792, 4488, 3752, 2744, 5400, 168, 5256, 2104}},
        {4097, {4099, 7951, 8171, 183, 1359, 203, 7141, 4677, 2547}},
        {8190, {4097, 273, 29, 1793, 2833, 8009, 2115, 5827, 5645}},
    };
    for (const Case& c : cases) {
        const std::vector<float> p = point(512, c.index);
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(p[dims[k]] * 8192.0f, static_cast<float>(c.scaled[k]))
                << "index " << c.index << " dimension " << dims[k];
        }
    }
}

// Each dimension alone is a (0,1)-sequence: the first 2^k points fall one into each
// interval of width 2^-k. This fails for a wrong recurrence or an invalid direction number.
TEST(Sobol, EveryDimensionStratifies) {
    const int dims = kSobolMaxDimensions;
    const uint32_t n = 4096;
    std::vector<std::vector<float>> points(n);
    uint32_t index = 0;
    for (uint32_t i = 0; i < n; ++i) {
        points[i].resize(dims);
        ASSERT_TRUE(sobolFloat(dims, &index, points[i].data()));
    }
    for (int d = 0; d < dims; ++d) {
        for (uint32_t k = 1; (1u << k) <= n; ++k) {
            const uint32_t cells = 1u << k;
            std::vector<uint8_t> seen(cells, 0);
            for (uint32_t i = 0; i < cells; ++i) {
                const float x = points[i][d];
                ASSERT_GE(x, 0.0f);
                ASSERT_LT(x, 1.0f);
                const uint32_t cell = static_cast<uint32_t>(x * static_cast<float>(cells));
                ASSERT_EQ(seen[cell], 0) << "dimension " << d << " 2^" << k << " point " << i;
                seen[cell] = 1;
            }
        }
    }
}

// The first two dimensions form a (0,2)-sequence: 2^k points put one point in every
// elementary box of area 2^-k.
TEST(Sobol, FirstTwoDimensionsFormANet) {
    const uint32_t n = 1024;
    std::vector<float> xs(n), ys(n);
    uint32_t index = 0;
    for (uint32_t i = 0; i < n; ++i) {
        float p[2];
        ASSERT_TRUE(sobolFloat(2, &index, p));
        xs[i] = p[0];
        ys[i] = p[1];
    }
    const int k = 10;
    for (int a = 0; a <= k; ++a) {
        const int b = k - a;
        std::set<uint32_t> boxes;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t bx = static_cast<uint32_t>(xs[i] * static_cast<float>(1u << a));
            const uint32_t by = static_cast<uint32_t>(ys[i] * static_cast<float>(1u << b));
            boxes.insert((bx << 16) | by);
        }
        EXPECT_EQ(boxes.size(), n) << "boxes 2^" << a << " x 2^" << b;
    }
}

TEST(Sobol, RandomAccessMatchesSequentialOrder) {
    const int dims = 7;
    std::vector<std::vector<float>> sequential;
    uint32_t index = 0;
    for (int i = 0; i < 300; ++i) {
        std::vector<float> p(dims);
        ASSERT_TRUE(sobolFloat(dims, &index, p.data()));
        sequential.push_back(p);
    }
    // Backwards (restart), forwards with gaps (skip), repeats and index 0.
    for (uint32_t i : {250u, 3u, 3u, 4u, 200u, 0u, 299u, 17u, 18u, 100u}) {
        EXPECT_EQ(point(dims, i), sequential[i]) << "index " << i;
    }
}

TEST(Sobol, ChangingTheDimensionCountKeepsPointsRight) {
    // A sequence run in one dimension count must not leave stale state for another.
    const std::vector<float> fresh = point(3, 6);
    const std::vector<float> freshNext = point(3, 7);
    for (uint32_t i = 0; i < 6; ++i) {
        point(1, i);
    }
    EXPECT_EQ(point(3, 6), fresh);
    for (uint32_t i = 0; i < 5; ++i) {
        point(5, i);
    }
    point(2, 6);
    EXPECT_EQ(point(3, 7), freshNext);
}

TEST(Sobol, RejectedCallsWriteNothingAndKeepTheIndex) {
    float out[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    struct Case {
        int dims;
        uint32_t index;
    };
    for (const Case& c : {Case{0, 0}, Case{513, 0}, Case{-1, 3}, Case{2, 8191}, Case{2, 8192},
                          Case{2, 123456789}, Case{2, 0xFFFFFFFFu}}) {
        uint32_t index = c.index;
        EXPECT_FALSE(sobolFloat(c.dims, &index, out)) << c.dims << " " << c.index;
        EXPECT_EQ(index, c.index);
        for (float v : out) {
            EXPECT_EQ(v, -1.0f);
        }
    }
    uint32_t index = 0;
    EXPECT_FALSE(sobolFloat(2, nullptr, out));
    EXPECT_FALSE(sobolFloat(2, &index, nullptr));
}

TEST(Sobol, SequenceEndsAt8191) {
    uint32_t index = 8189;
    float x[2];
    EXPECT_TRUE(sobolFloat(2, &index, x));
    EXPECT_TRUE(sobolFloat(2, &index, x));
    EXPECT_EQ(index, 8191u);
    EXPECT_FALSE(sobolFloat(2, &index, x));
    EXPECT_EQ(index, 8191u);
}

TEST(Sobol, InvalidCallDoesNotDisturbTheSequence) {
    const std::vector<float> expected8 = point(2, 8);
    const std::vector<float> expected9 = point(2, 9);
    point(2, 7);
    float out[2];
    uint32_t bad = 0;
    EXPECT_FALSE(sobolFloat(0, &bad, out));
    EXPECT_FALSE(sobolFloat(513, &bad, out));
    // Continues from index 7 as if nothing happened in between.
    EXPECT_EQ(point(2, 8), expected8);
    EXPECT_EQ(point(2, 9), expected9);
}

}  // namespace
}  // namespace qorv
