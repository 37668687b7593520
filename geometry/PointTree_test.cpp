/*
 * Tests the tree first on small inputs whose shape and results can be worked out by hand, then on
 * 100,000 generated points against nanoflann as an independent reference. The small cases pin node
 * counts, visit counts, stable order and the difference between numeric and bitwise equality.
 * Results are mostly compared through sorted, because queries return points in leaf order, not
 * index order.
 */
#include "geometry/PointTree.h"

#include <gtest/gtest.h>
#include <nanoflann.hpp>

#include <algorithm>
#include <random>
#include <vector>

namespace qorv {
namespace {

std::vector<uint32_t> sorted(const Array<uint32_t>& a)
{
    std::vector<uint32_t> v(a.begin(), a.end());
    std::sort(v.begin(), v.end());
    return v;
}

TEST(PointTree, SmallTreesAndExactMatches)
{
    PointTree tree;
    Array<uint32_t> out;
    // The null pointers are never read, since walk returns before using them when there are no
    // nodes.
    EXPECT_EQ(tree.findMatchingPoints(nullptr, nullptr, out), 0u); // no nodes yet
    const float one[3] = {1, 2, 3};
    ASSERT_TRUE(tree.makeTree(one, 1));
    // The root is split whatever its size. The single point equals its centroid and goes to the >=
    // side, which gives the root and one child; the query below visits both.
    EXPECT_EQ(tree.nodes.size(), 2u);
    EXPECT_EQ(tree.findMatchingPoints(one, one, out), 2u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 0u);

    std::vector<float> same(60, 0.5f);
    ASSERT_TRUE(tree.makeTree(same.data(), 20));
    // 20 points exceed maxLeafSize, but no split can part them, so the one child remains a leaf.
    EXPECT_EQ(tree.nodes.size(), 2u);
    out.clear();
    tree.findMatchingPoints(same.data(), same.data(), out);
    ASSERT_EQ(out.size(), 20u);
    // Unsorted on purpose: the partition is stable, so identical points come back in input order.
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], i);

    // Count 0 keeps the previous tree.
    EXPECT_FALSE(tree.makeTree(same.data(), 0));
    out.clear();
    tree.findMatchingPoints(same.data(), same.data(), out);
    EXPECT_EQ(out.size(), 20u);
}

TEST(PointTree, ToleranceAndSignedZero)
{
    // Points on the x axis, plus 0.0 and -0.0.
    const float points[] = {0, 0, 0, 0.4f, 0, 0, 0.6f, 0, 0, -0.0f, 0, 0, 5, 5, 5, 6, 6, 6, 7, 7, 7,
                            8, 8, 8,  9, 9, 9, 10, 10, 10, 11, 11, 11};
    // The x centroid is 57 / 11, about 5.18, which puts 6 points above and 5 below. Queries at the
    // origin descend only into the lower leaf.
    PointTree tree;
    ASSERT_TRUE(tree.makeTree(points, 11));
    const float origin[3] = {0, 0, 0};
    Array<uint32_t> out;
    tree.findClosestPoints(points, origin, out);
    EXPECT_EQ(sorted(out), (std::vector<uint32_t>{0, 3})); // both zeros are at distance 0
    // Squared distances 0.16 and 0.36 against 0.25 let point 1 in and keep point 2 out.
    tree.tolerance = 0.5f;
    out.clear();
    tree.findClosestPoints(points, origin, out);
    EXPECT_EQ(sorted(out), (std::vector<uint32_t>{0, 1, 3}));

    out.clear();
    tree.findMatchingPoints(points, origin, out);
    EXPECT_EQ(sorted(out), (std::vector<uint32_t>{0}));
    const float negative[3] = {-0.0f, 0, 0};
    out.clear();
    tree.findMatchingPoints(points, negative, out);
    EXPECT_EQ(sorted(out), (std::vector<uint32_t>{3}));
    out.clear();
    tree.findFirstMatchingPoint(points, points + 12, out);
    EXPECT_EQ(sorted(out), (std::vector<uint32_t>{4}));

    EXPECT_TRUE(tree.pointExistsWithinRange(points, origin, 0.0f));
    // The nearest stored point is (0.6, 0, 0), about 4.01 away, so a range of 1 misses and 4.4
    // hits.
    const float gap[3] = {2.5f, 2.5f, 2.5f};
    EXPECT_FALSE(tree.pointExistsWithinRange(points, gap, 1.0f));
    EXPECT_TRUE(tree.pointExistsWithinRange(points, gap, 4.4f));
}

// nanoflann's adaptor over a flat array of triples.
struct Cloud {
    // A reference, so the vector must outlive the cloud and the index built on it.
    const std::vector<float>& p;
    size_t kdtree_get_point_count() const { return p.size() / 3; }
    float kdtree_get_pt(size_t i, size_t d) const { return p[3 * i + d]; }
    // Returning false makes nanoflann compute the bounding box itself.
    template <class B>
    bool kdtree_get_bbox(B&) const { return false; }
};

TEST(PointTree, RadiusSearchAgreesWithNanoflann)
{
    // 100,000 points on a coarse lattice (many near neighbours), 10% exact duplicates.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(0, 40);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    const uint32_t count = 100000;
    std::vector<float> points;
    points.reserve(3 * count);
    for (uint32_t i = 0; i < count; ++i) {
        if (i >= 10 && i % 10 == 0) {
            // Picks an earlier point, which may itself be a copy, so some positions occur more
            // than twice.
            const uint32_t source = random() % i;
            for (int a = 0; a < 3; ++a)
                points.push_back(points[3 * source + a]);
            continue;
        }
        for (int a = 0; a < 3; ++a)
            points.push_back(0.25f * (float)cell(random) + jitter(random));
    }
    PointTree tree;
    tree.tolerance = 0.3f;
    ASSERT_TRUE(tree.makeTree(points.data(), count));

    Cloud cloud{points};
    using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3, uint32_t>;
    Index index(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    index.buildIndex();

    // nanoflann's L2 metrics take and return squared distances, so the radius is passed squared.
    const float r2 = tree.tolerance * tree.tolerance;
    for (uint32_t q = 0; q < 1000; ++q) {
        // 7919 shares no factor with 100,000, so the 1000 queries start from different stored
        // points spread over the array. Query 13, for instance, uses point 102,947 - 100,000 =
        // 2947. Each query therefore has at least itself as a match.
        const float* query = &points[3 * ((q * 7919u) % count)];
        Array<uint32_t> ours;
        tree.findClosestPoints(points.data(), query, ours);
        std::vector<std::pair<uint32_t, float>> theirs;
        index.radiusSearch(query, r2, theirs, nanoflann::SearchParams());
        std::vector<uint32_t> expected;
        for (auto& m : theirs)
            expected.push_back(m.first);
        std::vector<uint32_t> got = sorted(ours);
        // Ties exactly on the radius are counted by us (<=) and not by nanoflann (<).
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [&](uint32_t i) {
                                     const float* p = &points[3 * i];
                                     const float d = (p[0] - query[0]) * (p[0] - query[0]) +
                                                     (p[1] - query[1]) * (p[1] - query[1]) +
                                                     (p[2] - query[2]) * (p[2] - query[2]);
                                     return d == r2;
                                 }),
                  got.end());
        // Only this list needs sorting, as remove_if kept the order of `got`.
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(got, expected) << "query " << q;

        // Exact matches are the distance-0 subset, duplicates included.
        Array<uint32_t> matches;
        tree.findMatchingPoints(points.data(), query, matches);
        for (uint32_t i : matches)
            ASSERT_TRUE(std::memcmp(&points[3 * i], query, 12) == 0);
        // Counting bitwise copies within the radius result checks completeness, where the loop
        // above only checks that each match is right. The tie filter cannot have removed them, as
        // their distance is 0.
        size_t zero = 0;
        for (uint32_t i : got)
            zero += std::memcmp(&points[3 * i], query, 12) == 0 ? 1 : 0;
        ASSERT_EQ(matches.size(), zero);
    }
}

} // namespace
} // namespace qorv
