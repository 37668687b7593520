/*
 * Checks the octree on an 8-unit cube centred at 4, first with leaf items kept and then with them
 * dropped, covering when a cell splits, which boxes stay behind and how queries treat faces and
 * margins.
 */
#include "geometry/BBOctree.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

AxisBounds box(float x0, float y0, float z0, float x1, float y1, float z1) { return AxisBounds({x0, y0, z0}, {x1, y1, z1}); }

TEST(BBOctree, SubdivisionAndStraddlers)
{
    SmartReference<BBOctree> root = new BBOctree(box(0, 0, 0, 8, 8, 8), 8, true);
    EXPECT_EQ(root->getDepth(), 1);
    root->insertBounds({box(1, 1, 1, 2, 2, 2), 0});
    root->insertBounds({box(3, 3, 3, 5, 5, 5), 1}); // straddles the centre
    root->insertBounds({box(6, 6, 6, 7, 7, 7), 2});
    EXPECT_FALSE(root->subdivided);
    // The fourth item triggers the split. Item 1 has its min at 3 and its max at 5, so the lower
    // cell, ending at 4, cannot hold it and it stays in the root.
    root->insertBounds({box(1, 6, 1, 2, 7, 2), 3});
    EXPECT_TRUE(root->subdivided);
    ASSERT_EQ(root->items.size(), 1u);
    EXPECT_EQ(root->items[0].id, 1);
    EXPECT_EQ(root->getItemCount(), 4u);
    EXPECT_EQ(root->getDepth(), 2);

    root->insertBounds({box(-10, -10, -10, 20, 20, 20), 9}); // larger than the root: stays there
    Array<BBOctree::NodeData> found;
    // Item 9 comes first because the root's own items are reported before those of its children.
    root->findIntersections(box(6.5f, 6.5f, 6.5f, 6.6f, 6.6f, 6.6f), found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, 9);
    EXPECT_EQ(found[1].id, 2);
    EXPECT_TRUE(root->containsPoint({1.5f, 1.5f, 1.5f}));
    EXPECT_EQ(root->containsPoint({1.5f, 1.5f, 1.5f}, 0.0f), root->containsPoint({1.5f, 1.5f, 1.5f}));
    EXPECT_EQ(root->containsPoint({1.5f, 1.5f, 1.5f}, -1.0f), root->containsPoint({1.5f, 1.5f, 1.5f}));

    // Faces are inclusive: touching a face intersects.
    EXPECT_TRUE(root->completelyContainsBounds(box(0, 0, 0, 8, 8, 8)));
    SmartReference<BBOctree> lone = new BBOctree(box(0, 0, 0, 8, 8, 8), 8, true);
    lone->insertBounds({box(1, 1, 1, 2, 2, 2), 5});
    EXPECT_TRUE(lone->intersectsBounds(box(2, 0, 0, 3, 1, 1)));
    EXPECT_FALSE(lone->intersectsBounds(box(2.1f, 0, 0, 3, 1, 1)));
    // The margin moves the query's min x from 2.1 to about 1.9, past the stored face at 2.
    EXPECT_TRUE(lone->intersectsBounds(box(2.1f, 0, 0, 3, 1, 1), 0.2f));
}

TEST(BBOctree, DeepestCellsCountAsFullWithoutLeafItems)
{
    SmartReference<BBOctree> root = new BBOctree(box(0, 0, 0, 8, 8, 8), 2, false);
    // With depth 2 the fourth insert splits the root into cells of depth 1, which drop all four
    // boxes.
    for (int i = 0; i < 4; ++i)
        root->insertBounds({box(0.5f, 0.5f, 0.5f, 1, 1, 1), i});
    ASSERT_TRUE(root->subdivided);
    EXPECT_EQ(root->getItemCount(), 0u); // dropped at the deepest level
    // An empty deepest cell answers true; findIntersections reports only stored items.
    EXPECT_TRUE(root->containsPoint({7, 7, 7}));
    Array<BBOctree::NodeData> found;
    root->findIntersections(vec3(7, 7, 7), 0.1f, found);
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(root->containsPoint({9, 9, 9}));
}

} // namespace
} // namespace qorv
