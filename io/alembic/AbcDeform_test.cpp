/*
 * Tests the two steps that turn a time into a deformed mesh. The first test gives times to tweenAt
 * and checks which two samples it picks and how far it blends between them. The second builds each
 * Tween by hand, so that poseVertices is tested apart from the time arithmetic. Both run tables
 * whose row names appear in the failure messages.
 */
#include "io/alembic/AbcDeform.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace qorv::abc {
namespace {

// Three samples at 1, 2 and 3 s.
TEST(AbcDeform, TweenBetweenAndPastTheSamples) {
    TimeSampling sampling;
    ASSERT_TRUE(sampling.set(1.0, {1.0}, 3));
    const struct {
        const char* name;
        uint32_t count;
        double time;
        uint32_t before, after;
        double h;
        bool wrapped;
    } cases[] = {
        {"before the first: sample 0 alone", 3, 0.2, 0, 0, 0.0, false},
        {"on sample 1: it alone", 3, 2.0, 1, 1, 0.0, false},
        {"halfway", 3, 1.5, 0, 1, 0.5, false},
        {"a quarter into the second interval", 3, 2.25, 1, 2, 0.25, false},
        {"on the last sample", 3, 3.0, 2, 2, 0.0, false},
        // Past the end: from the last sample towards the first, over one interval.
        {"half an interval past the end", 3, 3.5, 2, 0, 0.5, true},
        {"far past the end stops at the first", 3, 12.0, 2, 0, 1.0, true},
        {"single sample", 1, 7.0, 0, 0, 0.0, false},
        {"NaN time", 3, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0.0, false},
    };
    for (const auto& c : cases) {
        // At 2.25 s the samples at 2 and 3 s surround the time, so h is (2.25 - 2) / 1 = 0.25. At
        // 12 s the same sum past the end would give 9, and the table expects it held at 1.
        const Tween t = tweenAt(sampling, c.count, c.time);
        EXPECT_EQ(t.before, c.before) << c.name;
        EXPECT_EQ(t.after, c.after) << c.name;
        EXPECT_DOUBLE_EQ(t.h, c.h) << c.name;
        EXPECT_EQ(t.wrapped, c.wrapped) << c.name;
        // Written as two comparisons that must hold, this also fails for a NaN h.
        EXPECT_TRUE(t.h >= 0.0 && t.h <= 1.0) << c.name;
    }
}

TEST(AbcDeform, PosesBlendThroughTheMaps) {
    const std::vector<float> p0 = {0, 0, 0, 2, 0, 0};
    const std::vector<float> p1 = {0, 4, 0, 2, 4, 0};
    const std::vector<float> n0 = {0, 0, 1};
    const std::vector<float> n1 = {1, 0, 0};
    // Vertices 0, 1 and 2 take points 1, 0 and 1. Halfway with scale 2, vertex 0 gets x = 2 × 2 =
    // 4 and vertex 1 gets y = (0 + 4) / 2 × 2 = 4.
    const std::vector<uint32_t> vertexMap = {1, 0, 1};
    const std::vector<uint32_t> normalMap = {0, 0, 0};
    const struct {
        const char* name;
        uint32_t count1;      // points in the later sample
        uint32_t mapEntry0;   // vertex 0's source point
        float y1, x0;         // vertex 1's y, vertex 0's x
        float normalX, normalZ;
        uint32_t bad;
    } cases[] = {
        // Halfway: averages, positions × 2, normals not renormalised.
        {"halfway", 2, 1, 4.0f, 4.0f, 0.5f, 0.5f, 0},
        {"sizes differ: the earlier sample alone", 3, 1, 0.0f, 4.0f, 0.0f, 1.0f, 0},
        {"map entry past the points leaves the vertex", 2, 9, 4.0f, -1.0f, 0.5f, 0.5f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> later = p1;
        // A count of 3 adds a point of zeros, so the buffer is as long as the count given to the
        // source.
        later.resize(size_t(c.count1) * 3, 0.0f);
        PoseSource source{p0.data(), later.data(), 2, c.count1, n0.data(), n1.data(), 1, 1};
        std::vector<uint32_t> map = vertexMap;
        map[0] = c.mapEntry0;
        // -1 marks what was not written, which is how the bad map entry's row sees that vertex 0
        // was left alone.
        std::vector<float> positions(9, -1.0f), normals(9, -1.0f);
        const Tween halfway{0, 1, 0.5, false};
        EXPECT_EQ(poseVertices(source, halfway, 2.0f, map, &normalMap, positions.data(), normals.data()), c.bad);
        EXPECT_FLOAT_EQ(positions[4], c.y1);
        EXPECT_FLOAT_EQ(positions[0], c.x0);
        EXPECT_FLOAT_EQ(normals[0], c.normalX);
        EXPECT_FLOAT_EQ(normals[2], c.normalZ);
    }
    // Without a normal map the normals are left for the caller to generate.
    PoseSource source{p0.data(), p1.data(), 2, 2, n0.data(), n1.data(), 1, 1};
    std::vector<float> positions(9), normals(9, -1.0f);
    // With h = 1 the later sample counts in full: vertex 0 takes point 1, whose y is 4.
    poseVertices(source, Tween{0, 1, 1.0, false}, 1.0f, vertexMap, nullptr, positions.data(), normals.data());
    EXPECT_FLOAT_EQ(positions[1], 4.0f);
    EXPECT_FLOAT_EQ(normals[0], -1.0f);
}

}  // namespace
}  // namespace qorv::abc
