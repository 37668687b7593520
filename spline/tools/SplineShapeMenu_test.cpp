// The right-click menu of spline shapes and points: the selection it settles, its
// captions, and what its items do.
#include "gui/ContextMenu.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Each test starts with a fresh delegate and spline in d and a recording draw backend, which has
// to be set before a menu is built because captions are measured with the menu's font. The helpers
// share the menu member: open replaces it, and find and checked look only at the menu opened last.
class SplineShapeMenuTest : public ::testing::Test {
protected:
    void SetUp() override { GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>()); }
    void TearDown() override
    {
        GUI::reset();
        GUIDraw::destroy();
    }
    // Fills a new menu directly, without a mouse event, and returns its captions in item order. A
    // separator comes back as an empty caption. Item indices taken from an earlier menu no longer
    // apply after this call.
    std::vector<std::string> open(SplineSubPoint clicked)
    {
        menu = SmartReference<ContextMenu>(new ContextMenu);
        d.populateContextMenuForShape(menu.get(), clicked);
        std::vector<std::string> out;
        for (unsigned i = 0; i < menu->getItemCount(); ++i)
            out.push_back(menu->getItem(int(i))->caption);
        return out;
    }
    // Returns the first item with exactly this caption, or -1, which the tests also use to show
    // that an item is absent.
    int find(const std::string& caption) const
    {
        for (unsigned i = 0; i < menu->getItemCount(); ++i)
            if (menu->getItem(int(i))->caption == caption)
                return int(i);
        return -1;
    }
    // Calls the item's check callback instead of reading a stored mark, so the answer follows the
    // clicked point's flag as it is now, even after an item of the same menu was chosen.
    bool checked(const std::string& caption) const
    {
        const Menu::MenuItem* item = menu->getItem(find(caption));
        return item && item->checkedFunc(find(caption));
    }
    // A point of -1 stands for the whole shape.
    static SplineSubPoint at(int32_t shape, int32_t point, SplinePointElement element = SplinePointElement::Point)
    {
        SplineSubPoint s;
        s.shape = shape;
        s.point = point;
        s.element = element;
        return s;
    }
    TestSplineDelegate d;
    SplineBase& spline() { return *d.spline; }
    SmartReference<ContextMenu> menu;
};

// The spline's own items for a clicked shape of that name (a Tube layer's spline).
std::vector<std::string> splineCoreShapeItems(const std::string& name)
{
    return {"Hide " + name, "Use Symmetry", "Bake Symmetry", "Reverse " + name, "Loop " + name, "Mirror Texture"};
}

// Takes the first list by value so that it can be extended and returned; calls nest to build the
// longer point menus.
std::vector<std::string> joinShapeMenu(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(SplineShapeMenuTest, CaptionsFollowWhatWasClicked)
{
    const int32_t a = addDelegateTestShape(spline(), "Leaf", 4);
    const int32_t b = addDelegateTestShape(spline(), "Stem", 4);
    const int32_t c = addDelegateTestShape(spline(), "Root", 4);

    // Point -1 takes the whole-shape path, which is the one that offers Group. Leaf becomes the
    // only selected shape.
    EXPECT_EQ(open(at(a, -1)), joinShapeMenu({"Delete Leaf", "Duplicate Leaf", "Group Leaf"}, splineCoreShapeItems("Leaf")));
    EXPECT_EQ(d.getSelectedShapes(false), (std::unordered_set<int32_t>{a}));

    // One of three selected shapes keeps the three.
    d.selectShape(b, true, false);
    d.selectShape(c, true, false);
    // The count replaces the name in the first three items only. The spline's own items still name
    // the clicked shape, Stem.
    EXPECT_EQ(open(at(b, -1)),
              joinShapeMenu({"Delete 3 Shapes", "Duplicate 3 Shapes", "Group 3 Shapes"}, splineCoreShapeItems("Stem")));
    EXPECT_EQ(d.getSelectedShapes(false).size(), 3u);

    // An unselected point while three others are selected: only it stays.
    d.selectPoint(a, 0, false, false);
    d.selectPoint(a, 1, true, false);
    d.selectPoint(b, 1, true, false);
    // Point 3 is not in the selection, so it replaces the three selected points and the captions
    // turn singular. With a single point left, Duplicate still carries the shape's name.
    const std::vector<std::string> single = open(at(a, 3));
    EXPECT_EQ(single, joinShapeMenu(joinShapeMenu({"Delete Point", "Duplicate Leaf"}, splineCoreShapeItems("Leaf")),
                               {"", "Smooth Point", "Sharpen Point", "Mirror Handles", "Link Lengths"}));
    EXPECT_EQ(d.getSelectedPoints(), (std::set<SplineIndex>{{a, 3}}));

    // A point of a two-point selection.
    d.selectPoint(a, 1, true, false);
    // Points 3 and 1 are selected now and point 1 is one of them, so both stay. With several
    // points Duplicate says Shape in place of the name.
    const std::vector<std::string> two = open(at(a, 1));
    EXPECT_EQ(two[0], "Delete Points");
    EXPECT_EQ(two[1], "Duplicate Shape");
    EXPECT_NE(find("Smooth Points"), -1);
    EXPECT_NE(find("Sharpen Points"), -1);
    EXPECT_EQ(find("Group Shape"), -1);
    EXPECT_EQ(d.getSelectedPoints().size(), 2u);
}

TEST_F(SplineShapeMenuTest, HandleItemRetractsTheHandle)
{
    const int32_t a = addDelegateTestShape(spline(), "Leaf", 3);
    // Both handles get a length, so that the checks below can tell the clicked handle from the
    // other one.
    spline().getShape(a).points[1].inHandle = vec4(0.2f, 0.1f, 0, 0);
    spline().getShape(a).points[1].outHandle = vec4(-0.2f, -0.1f, 0, 0);
    const std::vector<std::string> items = open(at(a, 1, SplinePointElement::InHandle));
    ASSERT_EQ(items[0], "Delete Handle");
    ASSERT_TRUE(menu->selectItem(0, true));
    EXPECT_FLOAT_EQ(spline().getShape(a).points[1].inHandle.x, 0.0f);
    // The out handle keeps its -0.2: only the handle that was clicked is retracted.
    EXPECT_FLOAT_EQ(spline().getShape(a).points[1].outHandle.x, -0.2f);
}

TEST_F(SplineShapeMenuTest, ItemsActOnTheSelection)
{
    const int32_t a = addDelegateTestShape(spline(), "Leaf", 4);
    addDelegateTestShape(spline(), "Stem", 4);
    open(at(a, -1));
    ASSERT_TRUE(menu->selectItem(find("Duplicate Leaf"), true));
    EXPECT_EQ(spline().getShapeCount(), 3);
    // rootKids holds uids, which are turned into indices before use. The copy sits right after its
    // original, so the root now lists Leaf, Leaf 1, Stem.
    EXPECT_EQ(spline().getShape(spline().findShapeFromUID(spline().rootKids[1])).name, "Leaf 1");

    open(at(a, -1));
    ASSERT_TRUE(menu->selectItem(find("Group Leaf"), true));
    EXPECT_EQ(spline().getShape(spline().findShapeFromUID(spline().rootKids[0])).name, "Group 1");

    // The group took Leaf's place at the front of the root, so the copy is still at position 1 and
    // Stem at position 2.
    const int32_t copy = spline().findShapeFromUID(spline().rootKids[1]);
    open(at(copy, -1));
    ASSERT_TRUE(menu->selectItem(find("Hide " + spline().getShape(copy).name), true));
    EXPECT_FALSE(spline().shapeIsVisible(spline().findShapeFromUID(spline().rootKids[1]), false));

    // Sharpen zeroes both handles of every selected point; smooth gives them back.
    const int32_t stem = spline().findShapeFromUID(spline().rootKids[2]);
    d.selectPoint(stem, 1, false, false);
    d.selectPoint(stem, 2, true, false);
    // Point 2 belongs to the selection, so opening the menu on it keeps point 1 selected as well.
    open(at(stem, 2));
    ASSERT_TRUE(menu->selectItem(find("Smooth Points"), true));
    EXPECT_GT(spline().getShape(stem).points[1].outHandle.x, 0.0f);
    EXPECT_GT(spline().getShape(stem).points[2].outHandle.x, 0.0f);
    // Point 3 was not selected; its handle is still zero, so smoothing stayed within the
    // selection.
    EXPECT_FLOAT_EQ(spline().getShape(stem).points[3].outHandle.x, 0.0f);
    open(at(stem, 2));
    ASSERT_TRUE(menu->selectItem(find("Sharpen Points"), true));
    EXPECT_FLOAT_EQ(spline().getShape(stem).points[1].outHandle.x, 0.0f);
    EXPECT_FLOAT_EQ(spline().getShape(stem).points[2].inHandle.x, 0.0f);

    open(at(stem, 1));
    ASSERT_TRUE(menu->selectItem(find("Delete Points"), true));
    // Points 1 and 2 were still selected, so of Stem's four points two remain.
    EXPECT_EQ(spline().getPointsInShape(spline().findShapeFromUID(spline().rootKids[2])), 2);
}

TEST_F(SplineShapeMenuTest, MirrorAndLinkFollowTheClickedPoint)
{
    const int32_t a = addDelegateTestShape(spline(), "Leaf", 4);
    // The two selected points start with different flags. Flipping each one separately would leave
    // point 2 mirrored; taking the opposite of clicked point 1 turns both off.
    spline().getShape(a).points[2].mirroredHandles = false;
    d.selectPoint(a, 1, false, false);
    d.selectPoint(a, 2, true, false);
    open(at(a, 1));
    EXPECT_TRUE(checked("Mirror Handles"));
    EXPECT_TRUE(checked("Link Lengths"));
    ASSERT_TRUE(menu->selectItem(find("Mirror Handles"), true));
    EXPECT_FALSE(spline().getShape(a).points[1].mirroredHandles);
    EXPECT_FALSE(spline().getShape(a).points[2].mirroredHandles);
    EXPECT_FALSE(checked("Mirror Handles"));
    ASSERT_TRUE(menu->selectItem(find("Link Lengths"), true));
    EXPECT_FALSE(spline().getShape(a).points[1].linkedLengths);
    EXPECT_FALSE(spline().getShape(a).points[2].linkedLengths);
    EXPECT_TRUE(spline().getShape(a).points[0].linkedLengths) << "unselected points keep theirs";
}

TEST_F(SplineShapeMenuTest, InstancesActOnTheirOriginalAndLongNamesShrink)
{
    const std::string longName = "A shape whose name is far too long for any menu caption of this width";
    const int32_t a = addDelegateTestShape(spline(), longName.c_str(), 3);
    const int32_t inst = addDelegateTestInstance(spline(), a);
    const std::vector<std::string> items = open(at(inst, -1));
    // The click was on the instance, yet the shape it was made from is what gets selected.
    EXPECT_EQ(d.getSelectedShapes(false), (std::unordered_set<int32_t>{a}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(items[size_t(i)].find("..."), std::string::npos) << items[size_t(i)];
        EXPECT_LT(items[size_t(i)].size(), longName.size());
        // Measures from behind the first space, which leaves out the verb and keeps only the
        // shortened name. The limit is the caption width of 180 plus one unit of slack.
        EXPECT_LE(menu->getFont().getStringWidth(items[size_t(i)].c_str() + items[size_t(i)].find(' ') + 1), 181.0f);
    }
    ASSERT_TRUE(menu->selectItem(0, true));
    // Deleting the original takes its instance along, so no shape is left.
    EXPECT_EQ(spline().getShapeCount(), 0);
}

} // namespace
} // namespace qorv
