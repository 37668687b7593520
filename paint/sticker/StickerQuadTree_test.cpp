// The sticker quad tree: box tests with touching borders, and queries that find exactly
// the stored boxes a brute-force scan finds, however the nodes split.
#include "paint/sticker/StickerQuadTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qorv {
namespace {

using Box = StickerQuadTree::AABB;

// Each row runs intersects both ways round, as it has to be symmetric, and contains one way only.
TEST(StickerQuadTreeTest, BoxesTouchingCountAsOverlapping)
{
    const struct {
        Box a, b;
        bool intersects, contains;
    } cases[] = {
        {{0, 0, 1, 1}, {0.2f, 0.2f, 0.1f, 0.1f}, true, true},
        {{0, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.1f, 0.1f}, true, false},  // corner touch
        {{0, 0, 0.5f, 0.5f}, {0, 0, 0.5f, 0.5f}, true, true},         // shared borders
        {{0, 0, 0.5f, 0.5f}, {0.6f, 0, 0.1f, 0.1f}, false, false},
        {{0, 0, 0.5f, 0.5f}, {0.4f, 0.4f, 0.2f, 0.05f}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        EXPECT_EQ(c.b.intersects(c.a), c.intersects);
        EXPECT_EQ(c.a.contains(c.b), c.contains);
    }
}

TEST(StickerQuadTreeTest, QueriesMatchABruteForceScan)
{
    // The limits are static and shared with every other tree in the process, so they are put back
    // at the end.
    const int32_t savedTriangles = StickerQuadTree::sNodeMaxTriangles, savedLevel = StickerQuadTree::sNodeMaxLevel;
    // {0, 0} never splits, as the root at level 0 already meets the level limit; {1, 1} allows one
    // split and then lets the quarters grow without bound; the other two can split deeper.
    const struct {
        int32_t maxTriangles, maxLevel;
    } limits[] = {{0, 0}, {2, 3}, {8, 6}, {1, 1}};
    // A fixed seed repeats the same boxes on each run.
    std::mt19937 random(7);
    // Corners from -0.1 and extents up to 0.3 let boxes reach outside the unit square. Those fit
    // no quarter and stay in the root, where queries still have to find them.
    std::uniform_real_distribution<float> corner(-0.1f, 1.0f), extent(0.0f, 0.3f);
    for (const auto& l : limits) {
        SCOPED_TRACE(::testing::Message() << l.maxTriangles << " a node, " << l.maxLevel << " levels");
        StickerQuadTree::sNodeMaxTriangles = l.maxTriangles;
        StickerQuadTree::sNodeMaxLevel = l.maxLevel;
        StickerQuadTree tree;
        std::vector<StickerQuadTree::AABBTriangle> stored;
        for (int32_t i = 0; i < 300; ++i) {
            stored.push_back({{corner(random), corner(random), extent(random), extent(random)}, i});
            tree.insert(stored.back());
        }
        if (l.maxLevel > 0)
            EXPECT_TRUE(tree.children[0] != nullptr) << "300 boxes split the root";
        else
            EXPECT_EQ(tree.triangles.size(), 300u);
        for (int q = 0; q < 50; ++q) {
            const Box query{corner(random), corner(random), extent(random), extent(random)};
            std::vector<StickerQuadTree::AABBTriangle> found;
            tree.getIntersectingAABBTriangles(found, query);
            std::vector<int32_t> got, want;
            for (const auto& t : found)
                got.push_back(t.index);
            for (const auto& t : stored)
                if (t.box.intersects(query))
                    want.push_back(t.index);
            // Queries return boxes in node order, while the scan goes by rising index, so only the
            // found list needs sorting.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want);
        }
    }
    StickerQuadTree::sNodeMaxTriangles = savedTriangles;
    StickerQuadTree::sNodeMaxLevel = savedLevel;
}

TEST(StickerQuadTreeTest, QuartersInChildOrder)
{
    // A level 2 node 0.5 wide and high at (0.5, 0.25) gives level 3 quarters of 0.25, the upper
    // ones starting at v = 0.25 + 0.25 = 0.5.
    StickerQuadTree tree(2, {0.5f, 0.25f, 0.5f, 0.5f});
    tree.initNodes();
    const Box expected[4] = {{0.5f, 0.25f, 0.25f, 0.25f},
                             {0.75f, 0.25f, 0.25f, 0.25f},
                             {0.75f, 0.5f, 0.25f, 0.25f},
                             {0.5f, 0.5f, 0.25f, 0.25f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tree.children[i]->level, 3);
        EXPECT_FLOAT_EQ(tree.children[i]->bounds.u, expected[i].u);
        EXPECT_FLOAT_EQ(tree.children[i]->bounds.v, expected[i].v);
        EXPECT_FLOAT_EQ(tree.children[i]->bounds.width, expected[i].width);
    }
}

}  // namespace
}  // namespace qorv
