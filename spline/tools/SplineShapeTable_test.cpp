// The shape table: rows read from the spline and its selection, cells, and the edits
// made through them.
#include "spline/tools/SplineShapeTable.h"

#include "app/Input.h"
#include "gui/ContextMenu.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "scene/History.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// A spline whose shapes with points can take part in symmetry.
class SymmetricTestSpline : public SplineBase {
public:
    // A shape without points answers false here, which is what lets the cell tests meet both a
    // shape with a symmetry button and a group without one.
    bool shapeCanHaveSymmetry(int32_t shape) const override { return getPointsInShape(shape) > 0; }
};

class SplineShapeTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        // The undo hint outlives a test, so one left by an earlier test is dropped here before it
        // can reach a check.
        History::getAndClearHint();
    }
    void TearDown() override
    {
        // Releases the fixture's table before the GUI is reset and the drawing backend destroyed.
        table = nullptr;
        // The three hooks are static and so outlive the test. The lambdas put into them capture
        // the fixture or locals of a test body, and would refer to dead objects if the next test
        // could still call them.
        SplineShapeTable::activeDelegate = Function<SplineDelegate*()>();
        SplineShapeTable::hoverShape = Function<void(int32_t)>();
        SplineShapeTable::reprocess = Function<void(SplineDelegate*)>();
        History::getAndClearHint();
        GUI::reset();
        GUIDraw::destroy();
    }
    // The delegate may be null; the table then turns to activeDelegate. The height of 400 set here
    // is the one rowY counts down from, so the two must change together.
    void makeTable(SplineDelegate* delegate)
    {
        table = SmartReference<SplineShapeTable>(new SplineShapeTable(delegate));
        table->refreshRowCount();
        table->setBounds(GUIRect(0, 0, 200, 400));
    }
    // Reads the labels of column 0 in the order the outline traverses its entries, the same path
    // that leaves out collapsed children. A table without a root gives an empty list.
    std::vector<std::string> rows()
    {
        Outline::Entry root;
        std::vector<Outline::Entry> list;
        if (!table->getRoot(root))
            return {};
        table->filterTraverse(root, list);
        std::vector<std::string> names;
        for (const Outline::Entry& e : list)
            names.push_back(table->getColumnText(e, 0));
        return names;
    }
    // Uses EXPECT_TRUE because ASSERT_TRUE can only stand in a function returning void. The entry
    // is made from a shape index, so build a new one after an edit that may renumber the shapes.
    Outline::Entry entryOf(int32_t shape)
    {
        Outline::Entry e;
        EXPECT_TRUE(table->fillEntry(e, shape));
        return e;
    }
    // The middle of a row counted from the top, with y growing upwards; the +1 skips one row
    // height above the first row. With a row height of 20, row 0 is at 400 - 1.5 * 20 = 370 and
    // row 1 at 350.
    float rowY(int row) const { return 400.0f - (float(row + 1) + 0.5f) * table->getRowHeight(); }
    TestSplineDelegate d;
    SplineBase& spline() { return *d.spline; }
    SmartReference<SplineShapeTable> table;
};

TEST_F(SplineShapeTableTest, RowsListTheLastChildFirst)
{
    addDelegateTestShape(spline(), "A", 3);
    const int32_t b = addDelegateTestShape(spline(), "B", 3);
    addDelegateTestShape(spline(), "C", 3);
    const int32_t unnamed = addDelegateTestShape(spline(), "", 3);
    makeTable(&d);
    // The shapes have the indices 0 to 3 in the order they were added, and the shape without a
    // name is labelled with its index, 3.
    EXPECT_EQ(rows(), (std::vector<std::string>{"_Shape 3", "C", "B", "A"}));

    // A group (no points) shows the group icon until it has points.
    const int32_t g = addDelegateTestShape(spline(), "G", 0);
    // B leaves the root list for G. G was added last and so comes first, with its child directly
    // below it and before the next root shape.
    ASSERT_TRUE(spline().addShapeChild(g, b, 0));
    EXPECT_EQ(rows(), (std::vector<std::string>{"G", "B", "_Shape 3", "C", "A"}));
    Outline::CellData cell;
    ASSERT_TRUE(table->getCell(entryOf(g), cell, 0, false, false));
    EXPECT_EQ(cell.icon, table->groupIcon.get());
    // The points are resized behind the table's back, so the icon can only change if getCell looks
    // at the point count on each call.
    spline().getShape(g).points.resize(3);
    ASSERT_TRUE(table->getCell(entryOf(g), cell, 0, false, false));
    EXPECT_EQ(cell.icon, table->shapeIcon.get());

    // Collapsing hides the children; the flag lives in the shape.
    table->setCollapsed(entryOf(g), true);
    EXPECT_TRUE(spline().shapeIsCollapsedInUI(g));
    EXPECT_EQ(rows(), (std::vector<std::string>{"G", "_Shape 3", "C", "A"}));

    // A child id gone stale is skipped, not shown.
    spline().getShape(g).kidsByID.push_back(987654321);
    table->setCollapsed(entryOf(g), false);
    // The list of child ids now holds B's and the stale one, and only B's may be counted.
    EXPECT_EQ(entryOf(g).childCount, 1u);
    (void)unnamed;
}

TEST_F(SplineShapeTableTest, ColumnsAndCells)
{
    struct Case {
        SplineRenderMode mode;
        bool modeColumnShown;
    };
    for (const Case& c : {Case{SplineRenderMode::Tube, false}, Case{SplineRenderMode::Solid, true}}) {
        TestSplineDelegate del;
        del.spline->renderMode = c.mode;
        SmartReference<SplineShapeTable> t(new SplineShapeTable(&del));
        // The mode column is hidden for Tube, not removed, so the symmetry column keeps index 2 in
        // both render modes.
        ASSERT_EQ(t->columns.size(), 3u);
        EXPECT_EQ(t->columns[0].name, "Shape");
        EXPECT_EQ(t->columns[1].hidden, !c.modeColumnShown);
        EXPECT_EQ(t->columns[2].name, "Sym.");
        EXPECT_EQ(t->columns[2].tooltip, "Symmetry Enabled");
    }

    TestSplineDelegate sym;
    // The spline is replaced before shapes are added, since the shapes belong to the spline
    // object.
    sym.spline = SmartReference<SplineBase>(new SymmetricTestSpline);
    const int32_t s = addDelegateTestShape(*sym.spline, "S", 3);
    const int32_t g = addDelegateTestShape(*sym.spline, "G", 0);
    sym.spline->setShapeMode(s, SplineBooleanMode::Subtract);
    const int32_t inst = addDelegateTestInstance(*sym.spline, s);
    makeTable(&sym);
    Outline::CellData cell;
    ASSERT_TRUE(table->getCell(entryOf(s), cell, 1, true, true));
    // The first index is the boolean mode, here 1 for Subtract; the second is the button state, 2
    // with both flags set and 0 with neither.
    EXPECT_EQ(cell.icon, table->modeIcons[1][2].get());
    EXPECT_EQ(cell.kind, Outline::CellMenu);
    ASSERT_TRUE(table->getCell(entryOf(s), cell, 1, false, false));
    EXPECT_EQ(cell.icon, table->modeIcons[1][0].get());
    ASSERT_TRUE(table->getCell(entryOf(s), cell, 2, false, false));
    // Nothing has set the flag on this shape, so symmetry is on from the start.
    EXPECT_EQ(cell.icon, table->symmetryOn.get());
    EXPECT_FLOAT_EQ(cell.iconColor.w, 0.7f);
    EXPECT_EQ(cell.kind, Outline::CellButton);
    ASSERT_TRUE(table->getCell(entryOf(s), cell, 2, true, true));
    EXPECT_EQ(cell.icon, table->symmetryOffPressed.get()) << "pressed shows what a release makes";
    ASSERT_TRUE(table->getCell(entryOf(g), cell, 2, true, false));
    EXPECT_EQ(cell.icon, nullptr) << "a shape without symmetry leaves the cell empty";
    EXPECT_EQ(cell.kind, Outline::CellNone);
    // An instance has no row of its own in the list, yet an entry can be filled for it from its
    // index; its name gets a different text colour.
    ASSERT_TRUE(table->getCell(entryOf(inst), cell, 0, false, false));
    EXPECT_FLOAT_EQ(cell.textColor.x, 0.25f);
    ASSERT_TRUE(table->getCell(entryOf(s), cell, 0, false, false));
    EXPECT_EQ(cell.kind, Outline::CellText);
    EXPECT_EQ(cell.text, "S");

    // The Sym. cell flips the flag under its undo name and reprocesses the layer.
    int reprocessed = 0;
    // Counts a call only when it carries the delegate the table was made with.
    SplineShapeTable::reprocess = [&](SplineDelegate* owner) { reprocessed += owner == &sym; };
    // The group cannot have symmetry, so a click on its empty cell must not reprocess the layer.
    table->cellClicked(entryOf(g), 2);
    EXPECT_EQ(reprocessed, 0);
    EXPECT_EQ(History::getAndClearHint(), "");
    table->cellClicked(entryOf(s), 2);
    EXPECT_FALSE(sym.spline->getShapeSymmetryEnabled(s));
    EXPECT_EQ(History::getAndClearHint(), "Toggle Shape Symmetry");
    EXPECT_EQ(reprocessed, 1);

    // The mode menu: three checkable items, the current one checked; choosing sets it.
    SmartReference<Menu> menu(new Menu());
    Outline::Entry e = entryOf(s);
    table->populateItemEditMenu(e, 1, menu.get());
    ASSERT_EQ(menu->getItemCount(), 3u);
    EXPECT_EQ(menu->getItem(0)->caption, "Normal");
    EXPECT_EQ(menu->getItem(2)->caption, "Intersect");
    // The shape was set to Subtract above, which is the item at index 1.
    EXPECT_TRUE(menu->getItem(1)->checked);
    EXPECT_FALSE(menu->getItem(0)->checked);
    // Selecting the item runs its action, which writes the mode straight to the spline.
    ASSERT_TRUE(menu->selectItem(2, true));
    EXPECT_EQ(sym.spline->getShapeMode(s), SplineBooleanMode::Intersect);
}

TEST_F(SplineShapeTableTest, EditsReachTheSplineAndTheSelection)
{
    const int32_t a = addDelegateTestShape(spline(), "A", 3);
    const int32_t b = addDelegateTestShape(spline(), "B", 3);
    const int32_t g = addDelegateTestShape(spline(), "G", 0);
    makeTable(&d);

    table->select(entryOf(a), false, false);
    // With the second argument true, B joins A in the selection instead of replacing it.
    table->select(entryOf(b), true, false);
    EXPECT_EQ(table->getSelectedCount(), 2u);
    Outline::Entry first;
    ASSERT_TRUE(table->getSelected(first, 0));
    // The entry carries the shape index plus 2, so A with index 0 is stored as 2.
    EXPECT_EQ(first.userData, uint64_t(a) + 2);
    // Two shapes are selected, so position 2 is one past the end.
    EXPECT_FALSE(table->getSelected(first, 2));
    table->deselect(entryOf(a));
    EXPECT_EQ(table->getSelectedCount(), 1u);

    table->setVisible(entryOf(b), false);
    EXPECT_FALSE(spline().shapeIsVisible(b, false));
    EXPECT_EQ(History::getAndClearHint(), "Hide Spline Shape");
    table->setText(entryOf(b), 0, "Renamed");
    EXPECT_EQ(spline().getShape(b).name, "Renamed");
    EXPECT_EQ(History::getAndClearHint(), "");

    // Dropped into a group (the start of its rows): the group's top row.
    const uint64_t aUID = spline().getShapeUID(a);
    // The UIDs are taken while the indices still hold. After the first reparent B is looked up by
    // its UID instead of by b.
    const uint64_t bUID = spline().getShapeUID(b);
    EXPECT_TRUE(table->addChild(entryOf(g), entryOf(a), 0));
    EXPECT_EQ(History::getAndClearHint(), "Reparent Spline Shape");
    // Row 0 is the top of the group, and rows show the last child first, so a drop there appends
    // to kidsByID. A goes in first and B above it, which gives the ids A, B and the rows B, A.
    EXPECT_TRUE(table->addChild(entryOf(g), entryOf(spline().findShapeFromUID(bUID)), 0));
    EXPECT_EQ(spline().getShape(spline().findShapeFromUID(spline().rootKids[0])).kidsByID,
              (std::vector<uint64_t>{aUID, bUID}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"G", "Renamed", "A"}));

    // Delete and Backspace delete the selection.
    table->deselectAll();
    // Selects through the delegate, not the table: the key deletes what the delegate holds as
    // selected.
    d.selectShape(spline().findShapeFromUID(aUID), false, false);
    Input input;
    input.keys[Input::Del].pressed = input.keys[Input::Del].down = true;
    EXPECT_TRUE(table->focusedInputKey(input));
    // The lookup gives -1 for a UID that no shape has any more.
    EXPECT_EQ(spline().findShapeFromUID(aUID), -1);
}

TEST_F(SplineShapeTableTest, RightClickSelectsTheRowAndOpensTheShapeMenu)
{
    addDelegateTestShape(spline(), "A", 3);
    const int32_t b = addDelegateTestShape(spline(), "B", 3);
    const int32_t inst = addDelegateTestInstance(spline(), b);
    makeTable(&d);
    // A is selected first, so the right click on B has to move the selection, not just find it in
    // place.
    d.selectShape(0, false, false);
    // Rows from the top: B, A (the instance is no child of any list).
    SmartReference<ContextMenu> menu(table->createContextMenu(20.0f, rowY(0), Input()));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->getItem(0)->caption, "Delete B");
    EXPECT_EQ(d.getSelectedShapes(false), (std::unordered_set<int32_t>{b}));

    // Hover reaches the active spline tool.
    std::vector<int32_t> hovered;
    SplineShapeTable::hoverShape = [&](int32_t shape) { hovered.push_back(shape); };
    // Row 1 is A, whose index is 0. Leaving the table then reports -1, so the tool does not keep a
    // stale hover.
    table->mouseMove(20.0f, rowY(1), 0, 0, Input());
    table->setMouseOver(false);
    EXPECT_EQ(hovered, (std::vector<int32_t>{0, -1}));
    (void)inst;
}

TEST_F(SplineShapeTableTest, WithoutADelegateItFollowsTheActiveLayer)
{
    // Neither a delegate nor an activeDelegate hook is set here, so the calls that follow must
    // cope with having no spline at all.
    makeTable(nullptr);
    EXPECT_TRUE(rows().empty());
    table->deselectAll();
    table->setVisible(Outline::Entry(), false);
    EXPECT_EQ(table->getSelectedCount(), 0u);
    EXPECT_EQ(table->createContextMenu(20.0f, rowY(0), Input()), nullptr);

    addDelegateTestShape(spline(), "A", 3);
    // The table is neither rebuilt nor refreshed after this, so it has to ask the hook at the time
    // of use.
    SplineShapeTable::activeDelegate = [this]() -> SplineDelegate* { return &d; };
    EXPECT_EQ(rows(), (std::vector<std::string>{"A"}));
}

} // namespace
} // namespace qorv
