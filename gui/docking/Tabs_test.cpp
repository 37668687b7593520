/*
 * Tests TabShelf and TabBar by calling their methods and mouse handlers directly and then reading
 * tab bounds, flags and callback counts. The fixture registers image sizes, builds one shelf wide
 * enough for a few short tabs and offers helpers that find tabs by name. No test lets time pass
 * between presses, so two presses in a row fall within the double-click window. Expected positions
 * are compared exactly, which works because tab widths are whole numbers.
 */
#include "gui/docking/Tab.h"
#include "gui/docking/TabBar.h"
#include "gui/docking/TabShelf.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/TextBox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// One unchanged input state passed to all simulated mouse events.
const Input kInput{};
// Used both as the height of the registered tab images and as the expected tab height, since the
// shelf takes its height from the normal image.
constexpr float kTabHeight = 22.0f;

class TabsTest : public ::testing::Test {
protected:
    // The sizes are registered before the shelf is made, because its constructor creates the
    // textures from which addTab takes the tab height.
    void SetUp() override
    {
        for (const char* name : {"tabselectorbutton.tga", "tabselectorbuttonpressed.tga", "tabselectorbuttonhover.tga"})
            GUIDraw::setTextureSize(name, 16, uint32_t(kTabHeight), false);
        GUIDraw::setTextureSize("scrolltableft.tga", 10, 10, false);
        GUIDraw::setTextureSize("scrolltabright.tga", 10, 10, false);
        GUIDraw::setTextureSize("tabselectorbg.tga", 8, 8, false);
        shelf = new TabShelf();
        // At 1000 points the short test tabs fit, so leftward scrolling is refused until a test
        // narrows the shelf.
        shelf->setBounds(GUIRect(0, 0, 1000, kTabHeight));
    }
    // Runs before the fixture's members are destroyed, so the shelf still exists during this call.
    void TearDown() override { GUIDraw::destroy(); }

    void add(std::initializer_list<const char*> names)
    {
        // The key differs from the name, so a lookup that mixes up the two fails the tests. The
        // last name added ends up selected.
        for (const char* name : names)
            shelf->addTab(name, std::string("key") + name, vec4(), vec4(), vec4());
    }
    // Returns null for an unknown name, which x() and most callers dereference at once, so the tab
    // has to have been added. Hidden tabs are found too.
    Tab* tab(const char* name) const
    {
        for (Tab* t : shelf->getTabs())
            if (t->getName() == name)
                return t;
        return nullptr;
    }
    // Repeats the width formula of addTab. It borrows the font of the first tab, so at least one
    // tab must exist.
    float widthOf(const char* name) const
    {
        const Font& font = shelf->getTabs().front()->getFont();
        return std::ceil(2.0f * font.getStringWidth("__") + font.getStringWidth(name));
    }
    float x(const char* name) const { return tab(name)->getBounds().getX0(); }
    // A dash stands for no selection, so a failed comparison prints something readable.
    std::string selected() const { return shelf->getSelectedTab() ? shelf->getSelectedTab()->getName() : "-"; }

    SmartReference<TabShelf> shelf;
};

TEST_F(TabsTest, NewTabsGoFlushAndAreSelected)
{
    add({"A", "B"});
    EXPECT_EQ(x("A"), 0.0f);
    EXPECT_EQ(x("B"), tab("A")->getBounds().getX1());
    EXPECT_EQ(tab("A")->getBounds().getWidth(), widthOf("A"));
    EXPECT_EQ(tab("B")->getBounds().getHeight(), kTabHeight);
    EXPECT_EQ(selected(), "B");
    EXPECT_EQ(shelf->getTabListString(), "A;B;");
    EXPECT_TRUE(shelf->hasTab("keyA", true));
    EXPECT_FALSE(shelf->hasTab("A", false));  // keys, not names
}

// With widths of 20, B starts at 20 and C at 40. Hiding B brings C to 20; showing it puts B at 21
// and C at 41, one point further than at the start.
TEST_F(TabsTest, HideAndShowKeepGapsAndOrder)
{
    add({"A", "B", "C"});
    shelf->selectTab("keyB");
    // Read before hideTab, since the later checks compare against the flush layout.
    const float bx = x("B"), cx = x("C"), bw = tab("B")->getBounds().getWidth();
    shelf->hideTab("B");
    EXPECT_TRUE(tab("B")->getHidden());
    EXPECT_EQ(x("C"), cx - bw);  // flush again, not overlapping A
    EXPECT_EQ(selected(), "A");  // the leftmost visible tab
    EXPECT_EQ(shelf->getNumVisible(), 2u);
    EXPECT_FALSE(shelf->hasTab("keyB", true));
    EXPECT_TRUE(shelf->hasTab("keyB", false));

    shelf->showTab("B");
    EXPECT_FALSE(tab("B")->getHidden());
    EXPECT_EQ(x("B"), tab("A")->getBounds().getX1() + 1.0f);
    EXPECT_EQ(x("C"), cx + 1.0f);  // moved right by width + 1
    EXPECT_EQ(selected(), "B");
    EXPECT_EQ(bx + 1.0f, x("B"));
    EXPECT_EQ(shelf->getTabListString(), "A;B;C;");

    // Hiding the first tab and showing it again puts it back at 0.
    shelf->hideTab("A");
    shelf->showTabByKey("keyA");
    EXPECT_EQ(x("A"), 0.0f);
    // B is not flush here: the earlier show left 1 point before it and this one adds another, so
    // with widths of 20 it sits at 22 while A ends at 20.
    EXPECT_GT(x("B"), tab("A")->getBounds().getX1());
    EXPECT_EQ(shelf->getTabListString(), "A;B;C;");
}

TEST_F(TabsTest, RemoveSelectedClosesTheGap)
{
    add({"A", "B", "C"});
    shelf->selectTab("keyA");
    const float bx = x("B"), aw = tab("A")->getBounds().getWidth();
    shelf->removeSelectedTab();
    EXPECT_EQ(shelf->getNumTabs(), 2u);
    // The child count is checked beside the tab count because the shelf keeps tabs in two lists,
    // and a removal has to reach both.
    EXPECT_EQ(shelf->getChildCount(), 2u);
    EXPECT_EQ(x("B"), bx - aw);
    // The selection passes to the leftmost visible tab, which is B once A is gone.
    EXPECT_EQ(selected(), "B");
    shelf->deselectTab();
    shelf->removeSelectedTab();  // nothing selected: nothing happens
    EXPECT_EQ(shelf->getNumTabs(), 2u);
    shelf->removeAllTabs();
    EXPECT_EQ(shelf->getNumTabs(), 0u);
    EXPECT_EQ(shelf->getChildCount(), 0u);
    EXPECT_EQ(shelf->cycleNextTab(), nullptr);
    EXPECT_EQ(shelf->getTabListString(), "");
}

// Moving the bounds by hand changes the left-to-right order but not mTabs, which separates the two
// orders.
TEST_F(TabsTest, ListStringFollowsPositionsAndCyclingFollowsInsertion)
{
    add({"A", "B"});
    // B laid out left of A.
    tab("A")->getBounds().shiftToX(100);
    tab("B")->getBounds().shiftToX(0);
    EXPECT_EQ(shelf->getTabListString(), "B;A;");

    shelf->deselectTab();
    // With nothing selected the index equals the count, 2: previous is (2 + 2 - 1) % 2 = 1 and
    // next is (2 + 1) % 2 = 1, so both give B.
    EXPECT_EQ(shelf->cyclePrevTab()->getName(), "B");  // the last tab
    EXPECT_EQ(shelf->cycleNextTab()->getName(), "B");  // index 1
    shelf->selectTab("keyA");
    EXPECT_EQ(shelf->cycleNextTab()->getName(), "B");
    EXPECT_EQ(shelf->cyclePrevTab()->getName(), "B");
    EXPECT_EQ(selected(), "A");  // cycling does not select

    SmartReference<TabShelf> single(new TabShelf());
    single->addTab("S", "s", vec4(), vec4(), vec4());
    single->deselectTab();
    // With one tab and no selection, (1 + 1) % 1 is 0, so the index stays in range.
    EXPECT_EQ(single->cycleNextTab()->getName(), "S");
}

TEST_F(TabsTest, ScrollingIsRefusedAtTheEnds)
{
    add({"Alpha", "Beta", "Gamma"});
    shelf->scroll(5);
    EXPECT_EQ(x("Alpha"), 0.0f) << "first tab at 0";
    shelf->scroll(-5);
    EXPECT_EQ(x("Alpha"), 0.0f) << "everything fits";

    // As wide as the first tab alone, the shelf no longer holds the row, so the same leftward
    // scroll is now accepted.
    shelf->setBounds(GUIRect(0, 0, tab("Alpha")->getBounds().getWidth(), kTabHeight));
    shelf->scroll(-5);
    EXPECT_EQ(x("Alpha"), -5.0f);
    shelf->selectTab("keyGamma");
    shelf->scrollToSelected();
    EXPECT_LE(tab("Gamma")->getBounds().getX1(), shelf->getBounds().getWidth());
    shelf->resetPosition();
    EXPECT_EQ(x("Alpha"), 0.0f);

    // A shelf narrower than the tab: the tab scrolls in from the side it lies on until
    // that edge is in, and stops there instead of swinging across both edges.
    struct Case {
        // The shift of -200 tests the left side only while Alpha and Beta together are at most 180
        // wide; otherwise Gamma's right edge would still lie beyond the narrowed shelf and the
        // scroll would go the other way.
        float from;      // the tabs shifted this far before the scroll
        bool rightEdge;  // the tab's right edge comes in (else its left edge)
    } cases[] = {{200.0f, true}, {-200.0f, false}};
    for (const Case& c : cases) {
        shelf->setBounds(GUIRect(0, 0, 1000, kTabHeight));
        // The first case ends with the row scrolled left of 0; this brings Alpha back to 0 so that
        // both cases shift from the same start.
        shelf->resetPosition();
        for (Tab* t : shelf->getTabs())
            t->getBounds().shift(c.from, 0.0f);
        // Being 20 narrower than Gamma, the shelf can never have both of its edges in view.
        const float W = tab("Gamma")->getBounds().getWidth() - 20.0f;
        shelf->setBounds(GUIRect(0, 0, W, kTabHeight));
        const float gap = x("Gamma") - x("Alpha");
        shelf->scrollToSelected();
        const GUIRect g = tab("Gamma")->getBounds();
        if (c.rightEdge) {
            EXPECT_LE(g.getX1(), W) << c.from;
            // Steps are 5 points, so the edge stops less than one step inside: above W - 5 on this
            // side, below 5 on the other.
            EXPECT_GT(g.getX1(), W - 5.0f) << c.from;
        } else {
            EXPECT_GE(g.getX0(), 0.0f) << c.from;
            EXPECT_LT(g.getX0(), 5.0f) << c.from;
        }
        EXPECT_EQ(x("Gamma") - x("Alpha"), gap) << c.from << ": the tabs move together";
    }
}

TEST_F(TabsTest, DoubleClicksCountAnyButtonWithinTheWindow)
{
    add({"A"});
    int doubles = 0, downs = 0;
    // These replace the handlers addTab installed, so the presses on the tab do not reach the
    // shelf and just the tab's own counting is tested.
    tab("A")->onDoubleClick = [&doubles] { ++doubles; };
    tab("A")->onMouseDown = [&downs](MouseButton, float, float) { ++downs; };
    tab("A")->mouseDown(Input::RMB, 5, 5, kInput);
    EXPECT_EQ(doubles, 0) << "a right press does not start the window";
    tab("A")->mouseDown(Input::LMB, 5, 5, kInput);
    tab("A")->mouseDown(Input::RMB, 5, 5, kInput);
    EXPECT_EQ(doubles, 1);
    tab("A")->mouseDown(Input::LMB, 5, 5, kInput);
    EXPECT_EQ(doubles, 2) << "the timer keeps running";
    // All four presses report a mouse down, including the two that counted as double clicks.
    EXPECT_EQ(downs, 4);

    // The shelf's own empty area counts double clicks only with tabs.
    int shelfDoubles = 0;
    SmartReference<TabShelf> empty(new TabShelf());
    empty->onDoubleClick = [&shelfDoubles] { ++shelfDoubles; };
    // The shelf starts its timer only when it has tabs, so the second press finds none running.
    empty->mouseDown(Input::LMB, 1, 1, kInput);
    empty->mouseDown(Input::LMB, 1, 1, kInput);
    EXPECT_EQ(shelfDoubles, 0);
    shelf->onDoubleClick = [&shelfDoubles] { ++shelfDoubles; };
    // x 900 lies in the empty part right of the single short tab.
    shelf->mouseDown(Input::LMB, 900, 5, kInput);
    shelf->mouseDown(Input::LMB, 900, 5, kInput);
    EXPECT_EQ(shelfDoubles, 1);
}

TEST_F(TabsTest, DraggingReordersAndDraggingOutReports)
{
    // The shelf sits inside a parent, so frame and shelf spaces differ.
    SmartReference<Control> parent(new Control());
    // The offset of (100, 200) means frame x is shelf x plus 100. Handlers that skipped the
    // conversion would see positions 100 points off.
    parent->setBounds(GUIRect(100, 200, 1100, 300));
    parent->add(shelf);
    add({"A", "B", "C"});
    int outs = 0, selections = 0;
    shelf->onTabDragOut = [&outs] { ++outs; };
    shelf->onTabSelected = [&selections](const Tab*) { ++selections; };
    const float aw = tab("A")->getBounds().getWidth();
    const float bx = x("B");

    // Drag A right past B: B moves left into A's slot, A snaps to B's old place.
    shelf->handleTabDown(tab("A"), Input::LMB, 100 + 2, 205);
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(selections, 1);
    // A's right edge must travel B's width to reach B's right edge; the 2 extra points go past
    // that. The swap happens on the way, and A stays off its slot until handleTabUp snaps it.
    for (float px = 102; px <= 102 + tab("B")->getBounds().getWidth() + 2; px += 1)
        shelf->handleTabDrag(tab("A"), px, 205);
    EXPECT_EQ(x("B"), 0.0f);
    shelf->handleTabUp(tab("A"));
    EXPECT_EQ(x("A"), tab("B")->getBounds().getWidth());
    EXPECT_EQ(shelf->getTabListString(), "B;A;C;");
    EXPECT_EQ(outs, 0);
    (void)aw;
    (void)bx;

    // More than 15 points below the shelf: dragged out.
    shelf->handleTabDown(tab("C"), Input::LMB, 100 + x("C") + 2, 205);
    // In the shelf's space y is -16, just past the margin of 15. The next drag, at -14, is inside
    // it and adds no report.
    shelf->handleTabDrag(tab("C"), 100 + x("C") + 2, 200 - 16);
    EXPECT_EQ(outs, 1);
    shelf->handleTabDrag(tab("C"), 100 + x("C") + 2, 200 - 14);
    EXPECT_EQ(outs, 1);
    shelf->handleTabUp(tab("C"));

    // One visible tab never reorders.
    shelf->hideTab("A");
    shelf->hideTab("B");
    const float cx = x("C");
    shelf->handleTabDown(tab("C"), Input::LMB, 100 + cx + 2, 205);
    shelf->handleTabDrag(tab("C"), 100 + cx + 40, 205);
    EXPECT_EQ(x("C"), cx);
    shelf->handleTabUp(tab("C"));
}

TEST_F(TabsTest, BarHidesScrollButtonsWhenTabsFit)
{
    SmartReference<TabBar> bar(new TabBar());
    bar->addTab("Scene", "scene");
    bar->addTab("Material", "material");
    // Bounds are set after the tabs are added, so the layout checked here is made with both tabs
    // in place.
    bar->setBounds(GUIRect(0, 0, 400, kTabHeight));
    EXPECT_TRUE(bar->getScrollLeftButton()->getHidden());
    EXPECT_TRUE(bar->getScrollRightButton()->getHidden());
    EXPECT_EQ(bar->getShelf()->getBounds().getWidth(), 399.0f);

    // Too narrow for both tabs, so the scroll buttons must appear and the shelf has to give them
    // room.
    bar->setBounds(GUIRect(0, 0, 30, kTabHeight));
    EXPECT_FALSE(bar->getScrollLeftButton()->getHidden());
    EXPECT_FALSE(bar->getScrollRightButton()->getHidden());
    float bw, bh;
    bool sx, sy;
    bar->getScrollLeftButton()->getDesiredSize(bw, bh, sx, sy);
    EXPECT_EQ(bar->getShelf()->getBounds().getX0(), bw + 1.0f);
    EXPECT_EQ(bar->getScrollRightButton()->getBounds().getX1(), 30.0f);

    float w, h;
    bar->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, kTabHeight);
}

// Follows one tab through press, drag and release, then through renaming. The bar passes the old
// and new names to onRename and leaves the tab's name alone, so the owner has to apply it.
TEST_F(TabsTest, BarForwardsEventsAndRenamesThroughTheOwner)
{
    SmartReference<TabBar> bar(new TabBar());
    bar->setBounds(GUIRect(0, 0, 400, kTabHeight));
    bar->addTab("Setup", "Setup");
    bar->addTab("Paint", "Paint");
    int downs = 0, ups = 0, drags = 0, doubles = 0;
    std::string renamedFrom, renamedTo;
    bar->onMouseDown = [&downs] { ++downs; };
    bar->onMouseUp = [&ups] { ++ups; };
    bar->onMouseDrag = [&drags] { ++drags; };
    bar->onDoubleClick = [&doubles] { ++doubles; };
    bar->onRename = [&](const std::string& from, const std::string& to) {
        renamedFrom = from;
        renamedTo = to;
    };
    Tab* paint = bar->getSelectedTab();
    // Ends the test here on null, because the lines below dereference the tab.
    ASSERT_NE(paint, nullptr);
    paint->mouseDown(Input::LMB, 50, 5, kInput);
    paint->mouseDrag(Input::LMB, 51, 5, 1, 0, kInput);
    paint->mouseUp(Input::LMB, 51, 5, kInput);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(ups, 1);

    // Without renaming a double click only reports.
    paint->mouseDown(Input::LMB, 50, 5, kInput);
    EXPECT_EQ(doubles, 1);
    EXPECT_TRUE(bar->getRenameBox()->getHidden());

    bar->setAllowRename(true);
    bar->handleDoubleClick(paint);
    EXPECT_EQ(doubles, 2);
    ASSERT_FALSE(bar->getRenameBox()->getHidden());
    EXPECT_EQ(bar->getRenameBox()->getParent(), bar.get());
    EXPECT_EQ(bar->getRenameBox()->getBounds().getX0(), paint->getBounds().getX0() + 7.0f);
    EXPECT_EQ(bar->getRenameBox()->getText(), std::string("Paint"));
    bar->getRenameBox()->focusedInputText("Painting");  // replaces the selected name
    bar->getRenameBox()->textToValue();
    bar->getRenameBox()->changeCallback(bar->getRenameBox());  // a second confirmation does nothing
    EXPECT_EQ(renamedFrom, "Paint");
    EXPECT_EQ(renamedTo, "Painting");
    EXPECT_EQ(paint->getName(), "Paint") << "the owner renames";
    EXPECT_TRUE(bar->getRenameBox()->getHidden());
    EXPECT_EQ(bar->getRenameBox()->getParent(), nullptr);
}

}  // namespace
}  // namespace qorv
