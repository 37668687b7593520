// The hardware mesh structure's device-independent parts: the search for the most
// triangles an element may hold, the element plan, and the byte-size estimate.

#include "render/MeshAccelerationStructure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

using HardwareMAS = HardwareMeshAccelerationStructure;

// The search against devices whose probes cost what the table says: the result fits the
// limit and 9/8 of it does not (or the search stopped where the device said nothing).
TEST(HardwareMeshStructure, ElementLimitSearch)
{
    constexpr uint64_t kLimit = HardwareMAS::kElementMemoryLimit;
    struct Case {
        const char* name;
        std::function<bool(uint32_t, uint64_t&)> probe;
        uint32_t exact;  // 0: check the bracket instead
    };
    const auto linear = [](uint64_t perTriangle) {
        return [perTriangle](uint32_t n, uint64_t& bytes) {
            bytes = uint64_t(n) * perTriangle;
            return true;
        };
    };
    const Case cases[] = {
        {"reports 0 (this device layer)",
         [](uint32_t, uint64_t& bytes) {
             bytes = 0;
             return true;
         },
         500000},
        {"refuses the probe", [](uint32_t, uint64_t&) { return false; }, 500000},
        {"1000 bytes a triangle", linear(1000), 0},
        {"100 bytes a triangle", linear(100), 0},
        {"10000 bytes a triangle: the first probes halve", linear(10000), 0},
        {"nearly free: the probe size caps",
         [](uint32_t n, uint64_t& bytes) {
             bytes = n / 1000 + 1;
             return true;
         },
         HardwareMAS::kMaxProbeTriangles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t largestProbe = 0;
        const auto& probe = c.probe;
        const auto counted = [&](uint32_t n, uint64_t& bytes) {
            largestProbe = std::max(largestProbe, n);
            return probe(n, bytes);
        };
        uint64_t best = 0;
        const uint32_t n = HardwareMAS::searchMaxTrianglesPerElement(kLimit, counted, best);
        EXPECT_LE(largestProbe, HardwareMAS::kMaxProbeTriangles);
        if (c.exact) {
            EXPECT_EQ(n, c.exact);
            continue;
        }
        uint64_t at = 0, beyond = 0;
        probe(n, at);
        probe(uint32_t(uint64_t(n) * 9 / 8), beyond);
        EXPECT_EQ(best, at);
        EXPECT_LE(at, kLimit) << n;
        EXPECT_GT(beyond, kLimit) << n;
    }
}

TEST(HardwareMeshStructure, ElementPlan)
{
    using Chunk = HardwareMAS::Chunk;
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        uint64_t maxIndices;
        std::vector<std::vector<Chunk>> want;
    };
    const Case cases[] = {
        {"everything fits one element", {300, 600}, 3000, {{{0, 0, 300}, {1, 0, 600}}}},
        {"no geometry: one empty element", {}, 3000, {{}}},
        {"split per geometry into chunks of one element each",
         {3000, 1500},
         2400,
         {{{0, 0, 2400}}, {{0, 2400, 600}}, {{1, 0, 1500}}}},
        {"an empty geometry makes no chunk", {0, 9}, 6, {{{1, 0, 6}}, {{1, 6, 3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = HardwareMAS::planElements(c.counts, c.maxIndices);
        ASSERT_EQ(plan.size(), c.want.size());
        for (size_t e = 0; e < plan.size(); ++e) {
            ASSERT_EQ(plan[e].size(), c.want[e].size()) << e;
            for (size_t k = 0; k < plan[e].size(); ++k) {
                EXPECT_EQ(plan[e][k].geometry, c.want[e][k].geometry) << e << " " << k;
                EXPECT_EQ(plan[e][k].firstIndex, c.want[e][k].firstIndex) << e << " " << k;
                EXPECT_EQ(plan[e][k].indexCount, c.want[e][k].indexCount) << e << " " << k;
            }
        }
    }
}

// Nothing is estimated before a million compacted triangles were seen, so the first
// large builds are never refused; then bytes follow the cost a triangle.
TEST(HardwareMeshStructure, ByteSizeEstimateWaitsForAMillionTriangles)
{
    EXPECT_EQ(HardwareMAS::estimateByteSize(5000000), 0u);
    HardwareMAS::recordCompacted(999999, 99999900);
    EXPECT_EQ(HardwareMAS::estimateByteSize(5000000), 0u);
    HardwareMAS::recordCompacted(1, 100);
    EXPECT_EQ(HardwareMAS::estimateByteSize(5000000), 500000000u);
    EXPECT_EQ(HardwareMAS::estimateByteSize(3), 300u);
}

}  // namespace
}  // namespace qorv
