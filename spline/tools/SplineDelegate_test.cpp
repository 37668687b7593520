/*
 * Exercises the selection and editing operations of the delegate on small splines built in memory.
 * A test adds shapes through the support helpers, selects by index, runs an operation, and then
 * checks the spline's shape lists, names and undo hint together with the selection that is left.
 * Indices may shift when shapes are added, removed or renumbered, so tests that look at a shape
 * after such a change find it again by uid or through the root and child lists. Shapes differ in
 * name and point count so that a result can be matched to its source.
 */
#include "spline/tools/SplineDelegate.h"

#include "scene/History.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// The undo hint is read through static calls and so outlives a single delegate. Clearing it before
// and after each test keeps one test's hint out of the next. The delegate is a member, and the
// test framework builds a new fixture for every test, so each starts with an empty selection and
// its own spline.
class SplineDelegateTest : public ::testing::Test {
protected:
    void SetUp() override { History::getAndClearHint(); }
    void TearDown() override { History::getAndClearHint(); }
    TestSplineDelegate d;
    SplineBase& spline() { return *d.spline; }
};

TEST_F(SplineDelegateTest, PointSelectionCarriesItsShape)
{
    const int32_t a = addDelegateTestShape(spline(), "A", 4);
    const int32_t b = addDelegateTestShape(spline(), "B", 4);
    // One of four points makes the shape selected but only partly, which tells this state apart
    // from full selection further down.
    d.selectPoint(a, 2, false, false);
    EXPECT_TRUE(d.shapeIsSelected(a));
    EXPECT_TRUE(d.shapeIsPartlyButNotFullySelected(a));
    d.deselectPoint(SplineIndex{a, 2});
    EXPECT_TRUE(d.shapeIsSelected(a)) << "the shape stays selected";
    EXPECT_FALSE(d.pointIsSelected(a, 2));

    // Toggle without additive clears first, so the shape ends up selected again.
    d.selectShape(b, false, false);
    d.selectShape(b, false, true);
    EXPECT_TRUE(d.shapeIsSelected(b));
    EXPECT_FALSE(d.shapeIsSelected(a));
    // With additive the earlier selection is kept, so this time the toggle finds B still selected
    // and takes it out.
    d.selectShape(b, true, true);
    EXPECT_FALSE(d.shapeIsSelected(b));

    // Deselecting a shape takes its points with it.
    for (int32_t p = 0; p < 4; ++p)
        d.selectPoint(a, p, true, false);
    // All four points were added one by one, each additively; without that flag each call would
    // have dropped the point before it.
    EXPECT_TRUE(d.shapeIsFullySelected(a));
    d.deselectShape(a);
    EXPECT_TRUE(d.getSelectedPoints().empty());
    EXPECT_FALSE(d.shapeIsSelected(a));

    // Out-of-range requests change nothing.
    d.selectShape(7, false, false);
    d.selectPoint(a, 9, false, false);
    d.selectPoint(-1, 0, false, false);
    EXPECT_TRUE(d.selectedShapeUIDs.empty());
    EXPECT_TRUE(d.selectedPoints.empty());
}

TEST_F(SplineDelegateTest, DeleteSelectionCases)
{
    // One row holds the selection made on a four-point shape and everything deleteSelection should
    // leave: the returned point, the remaining points by their x, and the undo hint. Since x
    // equals the original index, the x values show which points survived.
    struct Case {
        const char* what;
        std::vector<int32_t> points;  // selected points; empty selects the shape itself
        bool shapesOnly;
        SplineIndex expected;
        int32_t pointsLeft;  // -1: the shape is gone
        std::vector<float> xsLeft;
        const char* undo;
    };
    // In the first row points 1 and 3 go and x 0 and 2 remain, so the returned {0, 1} names the
    // point at x 2. The same points with shapesOnly remove the whole shape, as does selecting all
    // four points without it; both then return {-1, -1} because no point is left to select.
    const Case cases[] = {
        {"points 1 and 3", {1, 3}, false, {0, 1}, 2, {0.0f, 2.0f}, "Delete Spline Point"},
        {"points 1 and 3, shapes only", {1, 3}, true, {-1, -1}, -1, {}, "Delete Spline Shape"},
        {"first point", {0}, false, {0, 0}, 3, {1.0f, 2.0f, 3.0f}, "Delete Spline Point"},
        {"all points", {0, 1, 2, 3}, false, {-1, -1}, -1, {}, "Delete Spline Shape"},
        {"shape without points", {}, false, {-1, -1}, -1, {}, "Delete Spline Shape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSplineDelegate del;
        const int32_t s = addDelegateTestShape(*del.spline, "S", 4);
        // A second shape shows that the deletion stays confined to the selected one.
        addDelegateTestShape(*del.spline, "Other", 3);
        // Taken before the deletion, because afterwards index 0 may belong to the other shape.
        const uint64_t uid = del.spline->getShapeUID(s);
        if (c.points.empty())
            del.selectShape(s, false, false);
        for (int32_t p : c.points)
            del.selectPoint(s, p, true, false);
        // Drops whatever hint the setup left, so that the one read below comes from
        // deleteSelection.
        History::getAndClearHint();
        const SplineIndex next = del.deleteSelection(c.shapesOnly);
        EXPECT_EQ(next.shape, c.expected.shape);
        EXPECT_EQ(next.point, c.expected.point);
        EXPECT_EQ(History::getAndClearHint(), c.undo);
        const int32_t at = del.spline->findShapeFromUID(uid);
        if (c.pointsLeft < 0) {
            EXPECT_EQ(at, -1);
            EXPECT_EQ(del.spline->getShapeCount(), 1) << "the other shape stays";
            continue;
        }
        // Fatal checks, since the index and the point count are used for direct access below; a
        // wrong value would read out of bounds.
        ASSERT_GE(at, 0);
        ASSERT_EQ(del.spline->getPointsInShape(at), c.pointsLeft);
        for (size_t i = 0; i < c.xsLeft.size(); ++i)
            EXPECT_FLOAT_EQ(del.spline->getShape(at).points[i].position.x, c.xsLeft[i]);
    }
}

// The instances are separate shapes that refer to A by its uid. Selecting one of them has to reach
// A and, through A, the instance that was not selected.
TEST_F(SplineDelegateTest, SelectingAnInstanceDeletesItsOriginalAndEveryInstance)
{
    const int32_t a = addDelegateTestShape(spline(), "A", 3);
    addDelegateTestShape(spline(), "B", 3);
    const int32_t inst = addDelegateTestInstance(spline(), a);
    addDelegateTestInstance(spline(), a);
    d.selectShape(inst, false, false);
    EXPECT_TRUE(d.shapeOrInstanceIsSelected(a));
    // Only the instance is in the selection, yet asking for originals yields its source in its
    // place.
    EXPECT_EQ(d.getSelectedShapes(true), (std::unordered_set<int32_t>{a}));
    d.deleteSelection(false);
    // Four shapes existed: A, B and two instances of A. Deleting through one instance leaves B
    // alone.
    ASSERT_EQ(spline().getShapeCount(), 1);
    EXPECT_EQ(spline().getShape(0).name, "B");

    // Duplicating drops the instances first (the plain spline makes none again).
    addDelegateTestInstance(spline(), 0);
    d.selectShape(0, false, false);
    d.duplicateSelection();
    // B and its instance are two shapes, and so are B and its copy; the check below tells these
    // two outcomes apart.
    ASSERT_EQ(spline().getShapeCount(), 2);
    EXPECT_FALSE(spline().shapeIsInstance(0) || spline().shapeIsInstance(1));
}

// Checks where a group is inserted, the order of its children and its automatic name, all of which
// must follow the tree rather than the order of the clicks.
TEST_F(SplineDelegateTest, GroupLandsAtItsFirstMembersPlace)
{
    // P holds X, A, Y, B; A and B are grouped.
    const int32_t p = addDelegateTestShape(spline(), "P", 0);
    std::vector<uint64_t> kids;
    for (const char* name : {"X", "A", "Y", "B"}) {
        const int32_t k = addDelegateTestShape(spline(), name, 3);
        kids.push_back(spline().getShapeUID(k));
        // The position is far past the end of the child list, so each shape lands after the ones
        // before it and P ends up with X, A, Y, B.
        ASSERT_TRUE(spline().addShapeChild(p, k, 9999));
    }
    // Occupies the first automatic name, so the new group has to become Group 2.
    addDelegateTestShape(spline(), "Group 1", 0);
    const uint64_t pUID = spline().getShapeUID(p);
    const int32_t a = spline().findShapeFromUID(kids[1]);
    const int32_t b = spline().findShapeFromUID(kids[3]);
    // The visit counts P as 1, X as 2, A as 3, Y as 4 and B as 5.
    EXPECT_EQ(d.getTraversalOrderForShape(a), 3);
    EXPECT_EQ(d.getTraversalOrderForShape(b), 5);
    // B is selected before A on purpose: the group must still list A first.
    d.selectShape(b, false, false);
    d.selectShape(a, true, false);
    ASSERT_TRUE(d.selectionCanBeGrouped());
    d.groupSelection();

    // Grouping adds a shape and may move indices, so P is looked up again by uid.
    const int32_t parent = spline().findShapeFromUID(pUID);
    const std::vector<uint64_t> pKids = spline().getShape(parent).kidsByID;
    // Four children lose A and B and gain the group, which leaves X, group, Y.
    ASSERT_EQ(pKids.size(), 3u);
    const int32_t group = spline().findShapeFromUID(pKids[1]);
    ASSERT_GE(group, 0);
    EXPECT_EQ(spline().getShape(group).name, "Group 2");
    EXPECT_EQ(spline().getShape(group).kidsByID, (std::vector<uint64_t>{kids[1], kids[3]}));
    EXPECT_EQ(pKids[0], kids[0]);
    EXPECT_EQ(pKids[2], kids[2]);
    EXPECT_EQ(d.getSelectedShapes(false), (std::unordered_set<int32_t>{group}));
}

TEST_F(SplineDelegateTest, GroupingNeedsOneParentAndDropsSelectedDescendants)
{
    const int32_t g = addDelegateTestShape(spline(), "G", 0);
    const int32_t c = addDelegateTestShape(spline(), "C", 3);
    const int32_t r = addDelegateTestShape(spline(), "R", 3);
    ASSERT_TRUE(spline().addShapeChild(g, c, 0));
    d.selectShape(c, true, false);
    d.selectShape(r, true, false);
    EXPECT_FALSE(d.selectionCanBeGrouped()) << "C's parent is G, R's the root";
    // A refused grouping must not leave an empty group behind, so the shape count is compared.
    const size_t before = spline().shapes.size();
    d.groupSelection();
    EXPECT_EQ(spline().shapes.size(), before);

    d.selectShape(g, true, false);
    // C drops out because its parent G is now selected. G and R are both roots, so the rest share
    // one parent and can be grouped.
    EXPECT_EQ(d.getSanitizedShapeSelection(), (std::set<int32_t>{g, r}));
    EXPECT_TRUE(d.selectionCanBeGrouped());

    // Nothing selected: an empty group at the end of the root list.
    d.clearShapeSelection();
    EXPECT_FALSE(d.selectionCanBeGrouped());
    d.groupSelection();
    // G and R were the two roots; C lies under G and is not counted.
    ASSERT_EQ(spline().rootKids.size(), 3u);
    const int32_t empty = spline().findShapeFromUID(spline().rootKids.back());
    EXPECT_EQ(spline().getShape(empty).name, "Group 1");
    EXPECT_TRUE(d.shapeIsSelected(empty));
}

// Copies a three-level tree whose names collide, to check placement, nesting, point data and the
// naming of every copy.
TEST_F(SplineDelegateTest, DuplicateCopiesTheTreeBesideTheOriginal)
{
    const int32_t g = addDelegateTestShape(spline(), "Rect 1", 0);
    const int32_t c = addDelegateTestShape(spline(), "Leaf", 3);
    const int32_t gc = addDelegateTestShape(spline(), "Leaf 1", 4);
    addDelegateTestShape(spline(), "After", 3);
    ASSERT_TRUE(spline().addShapeChild(g, c, 0));
    ASSERT_TRUE(spline().addShapeChild(c, gc, 0));
    const uint64_t gUID = spline().getShapeUID(g);
    d.selectShape(g, false, false);
    d.selectShape(c, true, false);  // dropped: its group is selected
    d.duplicateSelection();

    // Four shapes plus copies of Rect 1 and its two descendants make seven. Had C also been
    // duplicated on its own, there would be more.
    ASSERT_EQ(spline().getShapeCount(), 7);
    ASSERT_EQ(spline().rootKids.size(), 3u);
    EXPECT_EQ(spline().rootKids[0], gUID);
    const int32_t copy = spline().findShapeFromUID(spline().rootKids[1]);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(spline().getShape(copy).name, "Rect 2");
    const std::vector<int32_t> kids = spline().getShapeChildrenByIndex(copy, false);
    ASSERT_EQ(kids.size(), 1u);
    // Leaf 1 is taken by the grandchild, so the copy of Leaf becomes Leaf 2. The copy of Leaf 1
    // then finds 1 and 2 taken and becomes Leaf 3, which shows that parents are named before their
    // children.
    EXPECT_EQ(spline().getShape(kids[0]).name, "Leaf 2");
    EXPECT_EQ(spline().getShape(kids[0]).points.size(), 3u);
    const std::vector<int32_t> grand = spline().getShapeChildrenByIndex(kids[0], false);
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_EQ(spline().getShape(grand[0]).name, "Leaf 3");
    EXPECT_EQ(spline().getShape(grand[0]).points.size(), 4u);
    EXPECT_NE(spline().getShape(grand[0]).uid, spline().getShapeUID(gc));
    EXPECT_EQ(d.getSelectedShapes(false), (std::unordered_set<int32_t>{copy}));
    // The original keeps its own tree.
    EXPECT_EQ(spline().getShapeChildrenByIndex(spline().findShapeFromUID(gUID), false).size(), 1u);
}

TEST_F(SplineDelegateTest, AutomaticNames)
{
    struct Case {
        std::vector<std::string> others;
        std::string own;
        std::string expected;
    };
    // The second row shows that the shape's own current name counts as taken. The last two show
    // that the lowest free number is used, even when higher ones exist.
    const Case cases[] = {
        {{"Group 1", "Group 2"}, "", "Group 3"},
        {{}, "Group 1", "Group 2"},
        {{"Group 2"}, "", "Group 1"},
        {{"Group 1", "Group 3"}, "x", "Group 2"},
    };
    for (const Case& c : cases) {
        TestSplineDelegate del;
        for (const std::string& n : c.others)
            addDelegateTestShape(*del.spline, n.c_str(), 0);
        const int32_t s = addDelegateTestShape(*del.spline, c.own.c_str(), 0);
        del.autoNameShape(s, "Group");
        EXPECT_EQ(del.spline->getShape(s).name, c.expected);
    }
    // A base longer than any fixed buffer still ends.
    const std::string longBase(400, 'g');
    const int32_t s = addDelegateTestShape(spline(), (longBase + " 1").c_str(), 0);
    const int32_t t = addDelegateTestShape(spline(), "", 0);
    d.autoNameShape(t, longBase);
    EXPECT_EQ(spline().getShape(t).name, longBase + " 2");
    (void)s;
}

TEST_F(SplineDelegateTest, FirstSelectedByCreationAndStaleIdsSkipped)
{
    const int32_t early = addDelegateTestShape(spline(), "Early", 3);
    const int32_t late = addDelegateTestShape(spline(), "Late", 3);
    spline().renumberShape(late, 0);  // the later shape now has the lower index
    d.selectShape(0, true, false);
    d.selectShape(1, true, false);
    // Early now sits at index 1 but has the smaller uid, so creation order decides and not the
    // index.
    EXPECT_EQ(spline().getShape(d.getFirstSelectedShape()).name, "Early");
    (void)early;

    d.selectPoint(1, 2, true, false);
    d.selectPoint(0, 1, true, false);
    // By index {0, 1} would come first; by uid the point of Early at {1, 2} does.
    EXPECT_EQ(d.getFirstSelectedPoint(), (SplineIndex{1, 2}));
    // Deleted elsewhere: its ids stay in the sets but resolve to nothing.
    spline().deleteShape(1, true);
    EXPECT_EQ(spline().getShape(d.getFirstSelectedShape()).name, "Late");
    EXPECT_EQ(d.getFirstSelectedPoint(), (SplineIndex{0, 1}));
    EXPECT_EQ(d.getSelectedPoints(), (std::set<SplineIndex>{{0, 1}}));
    EXPECT_EQ(d.getSelectedShapes(false).size(), 1u);

    // A point index gone stale (the shape shrank) is skipped too, also by delete.
    spline().getShape(0).points.resize(1);
    // The remaining selected entry is point 1, but the shape now has only point 0.
    EXPECT_TRUE(d.getSelectedPoints().empty());
    EXPECT_EQ(d.getFirstSelectedPoint(), SplineIndex{});

    TestSplineDelegate shrunk;
    const int32_t s = addDelegateTestShape(*shrunk.spline, "S", 3);
    shrunk.selectPoint(s, 1, false, false);
    shrunk.selectPoint(s, 2, true, false);
    shrunk.spline->getShape(s).points.resize(2);
    // Points 1 and 2 were selected and 2 no longer exists, so only 1 is deleted. One point is
    // left, and it is the one returned.
    EXPECT_EQ(shrunk.deleteSelection(false), (SplineIndex{s, 0}));
    EXPECT_EQ(shrunk.spline->getPointsInShape(s), 1);
}

// Both getters return null here, so each call has to stop before it touches a spline and give its
// empty result.
TEST_F(SplineDelegateTest, NoSplineDoesNothing)
{
    NullSplineDelegate none;
    none.selectShape(0, false, false);
    none.selectPoint(0, 0, false, false);
    none.groupSelection();
    none.duplicateSelection();
    EXPECT_EQ(none.deleteSelection(false), SplineIndex{});
    EXPECT_EQ(none.getFirstSelectedShape(), -1);
    EXPECT_FALSE(none.selectionCanBeGrouped());
    EXPECT_TRUE(none.getSelectedShapes(true).empty());
}

} // namespace
} // namespace qorv
