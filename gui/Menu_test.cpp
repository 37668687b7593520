// Menus and context menus on headless frames with the recording draw layer: layout and
// hit tests, opening and clipping, the two-phase close, keys, submenus, check marks,
// shortcuts and the right-click routing of the GUI.
#include "gui/Menu.h"

#include "app/InputCommand.h"
#include "gui/ContextMenu.h"
#include "app/UserKeys.h"
#include "gui/GuiTestSupport.h"
#include "gui/MenuBar.h"
#include "gui/docking/TabBar.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The callback holds a reference to n, so the counter must live at least as long as any item that
// may still run it.
ControlCallback counter(int& n)
{
    ControlCallback cb;
    cb = [&n] { ++n; };
    return cb;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hotkeys are static state shared by the whole process. Clearing them before and after
        // each test keeps one test's shortcuts from firing in the next.
        UserKeys::clear();
        UserKeys::registerCommonHotkeys();
        gui.startPlatform();
        // The menu images get fixed sizes before any menu is laid out. Tests read a separator's
        // height back from the menu instead of assuming that it equals the 5 given here.
        GUIDraw::setTextureSize("menuseparator.tga", 16, 5, false);
        GUIDraw::setTextureSize("menucheckmark.tga", 16, 16, false);
        GUIDraw::setTextureSize("menusubmenuicon.tga", 8, 8, false);
        main = gui.start(400, 300, 100, 100, false);
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override
    {
        gui.stop();
        UserKeys::clear();
    }

    // One tick of every frame, with the pointer of frame f at (x, y).
    void tick(UIFrame* f = nullptr, float x = -1000, float y = -1000, bool left = false)
    {
        // Without a frame, the input is left alone and only time advances, which is how the tests
        // wait for closes and for old frames to go.
        if (f) {
            Input& in = f->getInput();
            in.mouse.x = int32_t(x);
            in.mouse.y = int32_t(y);
            in.mouse.left.down = left;
            in.outsideView = false;
            // finalize has to follow the raw changes and prepare has to follow the update, so that
            // the next tick can tell a new press from a held button. A click therefore takes two
            // calls, one with left true and one with left false.
            in.finalize(0.0);
        }
        UIFrame::updateAll();
        if (f)
            f->getInput().prepare();
    }
    void key(Input::Key k) { gui.key(k); }
    // The point of the middle of item i in the menu's frame.
    static float itemY(const Menu& m, int i)
    {
        // Item tops count downwards from the menu's top while y grows upwards. In a menu 38 high
        // with two items of 18, item 1 has top 18 and its middle is at 38 − 18 − 9 = 11.
        const Menu::MenuItem* item = m.getItem(i);
        return m.getBounds().getHeight() - item->top - item->height * 0.5f;
    }
    // The main frame is counted too: 1 means that no menu frame is left, 2 that one menu is open.
    static int openFrames() { return int(UIFrame::getFrames().size()); }

    test::HeadlessGui gui;
    UIFrameHeadless* main = nullptr;
};

TEST_F(MenuTest, LayoutHitTestAndDesiredSize)
{
    SmartReference<Menu> m(new Menu());
    // The add calls return the item's index. The id is a separate value: the third item has index
    // 2 but keeps the id 77 it was given.
    EXPECT_EQ(m->addItem("One"), 0u);
    EXPECT_EQ(m->addSeparator(), 1u);
    EXPECT_EQ(m->addItem("Two", 77, ControlCallback()), 2u);
    EXPECT_EQ(m->getItem(0)->id, 0u);
    EXPECT_EQ(m->getItem(2)->id, 77u);
    EXPECT_EQ(m->getItem(3), nullptr);
    EXPECT_EQ(m->getItem(-1), nullptr);
    const float sep = m->getItem(1)->height;
    EXPECT_FLOAT_EQ(m->getItem(0)->top, 0.0f);
    EXPECT_FLOAT_EQ(m->getItem(1)->top, 18.0f);
    EXPECT_FLOAT_EQ(m->getItem(2)->top, 18.0f + sep);

    float w, h;
    bool sx, sy;
    m->getDesiredSize(w, h, sx, sy);
    // Two items of 18 make 36, the separator adds its own height, and the menu adds 2 on top of
    // its rows.
    EXPECT_FLOAT_EQ(h, 36.0f + sep + 2.0f);
    m->setPreferredWidth(500.0f);
    float w2;
    m->getDesiredSize(w2, h, sx, sy);
    EXPECT_FLOAT_EQ(w2, 500.0f);
    // A preferred width of 0 hands the width back to the contents, which the comparison with the
    // first width w below depends on.
    m->setPreferredWidth(0.0f);
    m->addSubmenu(nullptr);
    EXPECT_EQ(m->getItem(3)->caption, "Submenu");
    float w3;
    m->getDesiredSize(w3, h, sx, sy);
    EXPECT_GE(w3, w + 12.0f) << "a submenu arrow widens the menu";

    m->setBounds(GUIRect(0, 0, 100, h));
    const struct {
        float y;
        // Rows are measured from the top edge h. A point 17.5 below it is still in item 0, whose
        // row is 18 high; the middle of the separator and points above or below the menu give −1.
        int item;
    } cases[] = {{h - 1.0f, 0}, {h - 18.0f + 0.5f, 0}, {h - 18.0f - sep * 0.5f, -1}, {itemY(*m, 2), 2},
                 {h + 1.0f, -1}, {-5.0f, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(m->findItem(c.y), c.item) << c.y;

    m->setFixedIconSize(20.0f, 30.0f);
    // The icon height of 30 gives a row of 36, and the rows below move with it. The separator
    // keeps its height, so item 2 starts at 36 + sep.
    m->recalculateElementBounds();
    EXPECT_FLOAT_EQ(m->getItem(0)->height, 36.0f);
    EXPECT_FLOAT_EQ(m->getItem(2)->top, 36.0f + sep);
}

TEST_F(MenuTest, OpensInItsOwnFrameAndClosesInTwoPhases)
{
    SmartReference<Menu> m(new Menu());
    m->addItem("One");
    m->addItem("Two");
    int opened = 0, closed = 0;
    m->onOpen = [&] { ++opened; };
    m->onClose = [&] { ++closed; };
    // moveTo both places and opens the menu; there is no separate call to open it.
    m->moveTo(300.0f, 700.0f);
    ASSERT_TRUE(m->isOpen());
    EXPECT_EQ(opened, 1);
    int32_t x, y, w, h;
    bool mx;
    m->getMenuFrame()->getPlacement(x, y, w, h, mx);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y + h, 700) << "the top-left corner sits at the requested point";
    EXPECT_EQ(GUI::getFocus().get(), m.get());
    EXPECT_TRUE(m->isStealingDrag());
    tick();
    EXPECT_EQ(openFrames(), 2);

    // Being static, the counter can be used by the hook without a capture. It is set to 0 apart
    // from its declaration because a static is initialised only once per process.
    static int undoSteps;
    undoSteps = 0;
    GUI::EditorHooks hooks;
    hooks.menuClosed = [] { ++undoSteps; };
    GUI::setEditorHooks(hooks);
    m->close();
    EXPECT_TRUE(m->isOpen()) << "the first call only asks";
    EXPECT_TRUE(m->isClosePending());
    EXPECT_EQ(undoSteps, 0);
    tick();  // the menu's own tick carries the close out
    EXPECT_FALSE(m->isOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(undoSteps, 1) << "the close records one pending undo step";
    // The hooks are global, so the defaults are put back before other closes can add to the count.
    GUI::setEditorHooks(GUI::EditorHooks());
    // The close and the removal of the frame are a tick apart: the menu already reports closed,
    // but its frame and its parent link go only now.
    tick();
    EXPECT_EQ(openFrames(), 1);
    EXPECT_EQ(m->getParent(), nullptr);

    // Reopening runs onOpen again; moving an open menu replaces its frame.
    m->moveTo(300.0f, 700.0f);
    m->moveTo(320.0f, 700.0f);
    // Two is one for the first opening and one for the reopening. The second moveTo found the menu
    // open and did not run onOpen again.
    EXPECT_EQ(opened, 2);
    tick();
    tick();
    EXPECT_EQ(openFrames(), 2);
}

// A menu's frame carries the docking chain of every floating frame: one column, one row
// and one stack holding the menu (or, clipped, the container of its scroll box).
TEST_F(MenuTest, MenusOpenInADockChainOfTheirOwn)
{
    // Returns the stack only if there is exactly one column, one row and one stack, so a null
    // result covers every other shape of the chain.
    auto onlyStack = [](const Menu& m) -> WindowStack* {
        WindowDock* dock = m.getMenuFrame()->getRoot()->getDock();
        if (!dock || dock->getColumnCount(false) != 1)
            return nullptr;
        const auto& rows = dock->getColumn(0)->getRows();
        return rows.size() == 1 && rows[0]->getStackCount(false) == 1 ? rows[0]->getStack(0) : nullptr;
    };
    struct Case {
        const char* what;
        int items;
        int32_t screenHeight;
        bool wrapped;
    };
    // Three items need 3 × 18 + 2 = 56 points and fit below the middle of a screen 1000 high.
    // Forty need 722 and cannot fit on one of 300.
    const Case cases[] = {{"fits", 3, 1000, false}, {"clipped", 40, 300, true}};
    for (const Case& c : cases) {
        gui.platform.screens[0].usableHeight = gui.platform.screens[0].height = c.screenHeight;
        SmartReference<Menu> m(new Menu());
        for (int i = 0; i < c.items; ++i)
            m->addItem(("Item " + std::to_string(i)).c_str());
        m->moveTo(0.0f, float(c.screenHeight / 2));
        ASSERT_TRUE(m->isOpen()) << c.what;
        WindowStack* stack = onlyStack(*m);
        ASSERT_NE(stack, nullptr) << c.what;
        ASSERT_EQ(stack->getWindows().size(), 1u) << c.what;
        // A clipped menu sits inside a scroll box, so the window in the stack is the box's
        // container and not the menu itself.
        EXPECT_EQ(stack->getWindows()[0].get() == m.get(), !c.wrapped) << c.what;
        EXPECT_TRUE(stack->getTabBar()->getHidden()) << c.what << ": a menu shows no tab strip";
        EXPECT_EQ(m->getFrame(), m->getMenuFrame()) << c.what;

        // Moved while open: the old frame goes, and with it nothing of the open menu.
        m->moveTo(10.0f, float(c.screenHeight / 2));
        // The new frame is noted before the ticks, because the old frame ends during them and must
        // not take the menu's link to the new one with it.
        UIFrame* moved = m->getMenuFrame();
        tick();
        tick();
        EXPECT_TRUE(m->isOpen()) << c.what << ": the old frame's end does not close the moved menu";
        EXPECT_EQ(m->getMenuFrame(), moved) << c.what;
        EXPECT_EQ(openFrames(), 2) << c.what;
        m->close();
        // The first tick carries out the close, the second removes the frame. Only then is the
        // main frame the only one left, as the next case expects.
        tick();
        tick();
        EXPECT_FALSE(m->isOpen()) << c.what;
        EXPECT_EQ(openFrames(), 1) << c.what;
    }
}

TEST_F(MenuTest, TallMenusClipIntoAScrollBoxAndImpossibleOnesWarn)
{
    gui.platform.screens[0].usableHeight = 300;
    gui.platform.screens[0].height = 300;
    SmartReference<Menu> m(new Menu());
    for (int i = 0; i < 40; ++i)
        m->addItem(("Item " + std::to_string(i)).c_str());
    m->moveTo(0.0f, 300.0f);
    ASSERT_TRUE(m->isOpen());
    int32_t x, y, w, h;
    bool mx;
    m->getMenuFrame()->getPlacement(x, y, w, h, mx);
    // The menu wants 722 points, but from its top at 300 down to the free strip of 16 there are
    // only 284. The bottom is raised and the rest is reached by scrolling.
    EXPECT_EQ(y, 16) << "16 points stay free at the bottom";
    EXPECT_EQ(y + h, 300) << "the top was not moved";
    EXPECT_FALSE(m->isStealingDrag()) << "a clipped menu leaves drags to its scroll box";
    EXPECT_NE(m->getParent(), nullptr);
    // The cast returns the parent itself when that is a root and null otherwise, so the two differ
    // exactly when something lies between the menu and the root.
    EXPECT_NE(dynamic_cast<GUIRoot*>(m->getParent()), m->getParent()) << "wrapped, not directly in the root";

    // With the top at 10 and 16 points kept free, a clipped height would be 10 − 16 = −6. Since
    // that is impossible, the menu opens at its full 36 + 2 = 38.
    gui.platform.screens[0].usableHeight = 20;
    gui.platform.screens[0].height = 20;
    SmartReference<Menu> tiny(new Menu());
    tiny->addItem("A");
    tiny->addItem("B");
    tiny->moveTo(0.0f, 10.0f);
    ASSERT_TRUE(tiny->isOpen());
    tiny->getMenuFrame()->getPlacement(x, y, w, h, mx);
    EXPECT_EQ(h, 38) << "unclipped values are used";
    EXPECT_TRUE(tiny->isStealingDrag());
}

TEST_F(MenuTest, ClickRunsTheCallbackOnceAndCloses)
{
    SmartReference<Menu> m(new Menu());
    int one = 0, two = 0;
    m->addItem("One", counter(one));
    m->addSeparator();
    m->addItem("Two", counter(two));
    m->moveTo(300.0f, 700.0f);
    tick();
    UIFrame* f = m->getMenuFrame();
    tick(f, 10, itemY(*m, 2));
    EXPECT_EQ(m->getHighlightedItem(), 2);
    tick(f, 10, itemY(*m, 1));
    EXPECT_EQ(m->getHighlightedItem(), -1) << "separators are never highlighted";
    // The pointer returns to the item before the press, since the tick over the separator took the
    // highlight away.
    tick(f, 10, itemY(*m, 2));
    tick(f, 10, itemY(*m, 2), true);
    tick(f, 10, itemY(*m, 2), false);
    EXPECT_EQ(two, 1);
    EXPECT_EQ(one, 0);
    tick();
    tick();
    EXPECT_FALSE(m->isOpen());
    // The count is checked again after the close, because a callback repeated by the closing ticks
    // would show only here.
    EXPECT_EQ(two, 1);

    // A release over a separator chooses nothing.
    m->moveTo(300.0f, 700.0f);
    tick();
    // Reopening builds a new frame, and the old pointer refers to one that has already been
    // removed.
    f = m->getMenuFrame();
    tick(f, 10, itemY(*m, 1), true);
    tick(f, 10, itemY(*m, 1), false);
    EXPECT_EQ(one + two, 1);
    EXPECT_TRUE(m->isOpen());
}

TEST_F(MenuTest, EscapeAndKeyboardNavigation)
{
    SmartReference<Menu> m(new Menu());
    int chosen = -1;
    // An empty caption makes a row that cannot be chosen, so 1 and 4 act as separators. With item
    // 2 disabled below, only 0 and 3 can be reached.
    for (const char* c : {"A", "", "B", "C", ""}) {
        ControlCallback cb;
        const int index = int(m->getItemCount());
        // The index is captured by value, as each callback must remember its own row after the
        // loop has moved on.
        cb = [&chosen, index] { chosen = index; };
        m->addItem(c, cb);
    }
    m->setEnabledFunc(2, [](int) { return false; });

    // Not navigable: arrows do nothing, Escape still closes, the frame goes next tick.
    m->moveTo(300.0f, 700.0f);
    tick();
    key(Input::Down);
    EXPECT_EQ(m->getHighlightedItem(), -1);
    key(Input::Escape);
    EXPECT_FALSE(m->isOpen());
    tick();
    EXPECT_EQ(openFrames(), 1);

    m->setKeyboardNavigable(true);
    m->moveTo(300.0f, 700.0f);
    tick();
    const struct {
        Input::Key k;
        // The first Down goes from no highlight to 0, the next skips 1 and 2 to reach 3. Another
        // Down stays at 3 because only the empty row follows; Up goes back to 0 and stops there.
        // The highlight does not wrap round.
        int highlighted;
    } steps[] = {{Input::Down, 0}, {Input::Down, 3}, {Input::Down, 3}, {Input::Up, 0}, {Input::Up, 0}, {Input::Down, 3}};
    for (const auto& s : steps) {
        key(s.k);
        EXPECT_EQ(m->getHighlightedItem(), s.highlighted);
    }
    key(Input::Return);
    EXPECT_EQ(chosen, 3);
    EXPECT_FALSE(m->isOpen());
}

TEST_F(MenuTest, CheckMarkModes)
{
    SmartReference<Menu> m(new Menu());
    // The last argument makes the item checkable. The plain item after the loop leaves it out, so
    // choosing it never sets a mark.
    for (const char* c : {"A", "B", "C"})
        m->addItem(c, ControlCallback(), KeyBind(), true);
    m->addItem("plain");
    EXPECT_TRUE(m->selectItem(1, true));
    EXPECT_TRUE(m->getItem(1)->checked);
    EXPECT_TRUE(m->selectItem(1, true));
    EXPECT_FALSE(m->getItem(1)->checked) << "Independent: choosing twice restores the mark";
    EXPECT_TRUE(m->selectItem(3, true));
    EXPECT_FALSE(m->getItem(3)->checked) << "not checkable";

    m->setCheckMarkMode(Menu::Exclusive);
    // Passing false still moves the mark; the flag does not decide whether the marks change. After
    // 0 and then 2, only 2 is left checked.
    m->selectItem(0, false);
    m->selectItem(2, false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m->getItem(i)->checked, i == 2) << i;
    m->checkItem(1, true);
    EXPECT_TRUE(m->getItem(1)->checked && !m->getItem(2)->checked);
    EXPECT_TRUE(m->anySelected());
    m->uncheckAll();
    EXPECT_FALSE(m->anySelected());
    // An index out of range and a disabled item are both answered with false, so a caller can tell
    // that nothing was chosen.
    EXPECT_FALSE(m->selectItem(9, true));
    EXPECT_FALSE(m->selectItem(-1, true));
    m->setEnabledFunc(0, [](int) { return false; });
    EXPECT_FALSE(m->selectItem(0, true));
}

TEST_F(MenuTest, SubmenusOpenOnHoverAndChoosingClosesTheChain)
{
    SmartReference<Menu> m(new Menu());
    m->addItem("First");
    Menu* sub = m->addSubmenu("More");
    int deep = 0;
    sub->addItem("Deep", counter(deep));
    // The submenu itself is told to stay open after a choice, which shows below that this setting
    // does not hold back the menus above it.
    sub->setCloseOnSelect(false);
    EXPECT_EQ(sub->getParentMenu(), m.get());
    EXPECT_TRUE(m->selectItem(1, true)) << "a submenu item is chosen without effect";
    EXPECT_FALSE(m->isClosePending());

    m->moveTo(300.0f, 700.0f);
    tick();
    UIFrame* f = m->getMenuFrame();
    // Hovering is enough: no button is pressed, and the submenu is open by the end of this tick.
    tick(f, 10, itemY(*m, 1));
    ASSERT_TRUE(sub->isOpen());
    int32_t x, y, w, h, px, py, pw, ph;
    bool mx;
    sub->getMenuFrame()->getPlacement(x, y, w, h, mx);
    f->getPlacement(px, py, pw, ph, mx);
    EXPECT_EQ(x, px + pw) << "beside the parent's right edge";
    // The first item takes 18 points, so item 1 starts 18 below the parent's top, and the
    // submenu's top is set to that height.
    EXPECT_EQ(y + h, py + ph - 18) << "level with the item's top";
    // Moving into the submenu keeps both open across ticks.
    tick();
    tick();
    EXPECT_TRUE(m->isOpen());
    EXPECT_TRUE(sub->isOpen());

    EXPECT_TRUE(sub->selectItem(0, true));
    EXPECT_EQ(deep, 1);
    tick();
    tick();
    EXPECT_FALSE(m->isOpen()) << "ancestors close whatever closeOnSelect says";

    // Near the right edge of the screen the submenu opens to the left.
    sub->close();
    sub->close();
    float pdw, pdh;
    bool psx, psy;
    m->getDesiredSize(pdw, pdh, psx, psy);
    // This puts the parent's right edge at most one point short of the screen's 1920. A submenu
    // has no room there, so its right edge meets the parent's left edge instead.
    const float left = 1919.0f - std::ceil(pdw);
    m->moveTo(left, 700.0f);
    tick();
    f = m->getMenuFrame();
    tick(f, 10, itemY(*m, 1));
    ASSERT_TRUE(sub->isOpen());
    sub->getMenuFrame()->getPlacement(x, y, w, h, mx);
    EXPECT_EQ(x + w, int32_t(left));
}

TEST_F(MenuTest, AClickInAnotherFrameClosesTheChain)
{
    SmartReference<Menu> m(new Menu());
    m->addItem("A");
    m->moveTo(300.0f, 700.0f);
    tick();
    tick();
    ASSERT_TRUE(m->isOpen());
    // The platform marks the main window focused when a click lands in it.
    UIFrame::sMainFocused = true;
    tick(main, 50, 50, true);
    tick(main, 50, 50, false);
    tick();
    EXPECT_FALSE(m->isOpen());
}

TEST_F(MenuTest, ShortcutsFireWhileClosedAndShowInsteadOfTheArrow)
{
    // The two names link an item to its hotkey: the key is registered under the name, and an item
    // carrying the same KeyBind answers to it.
    static constexpr KeyBind kDeep{"menu_test_deep"};
    static constexpr KeyBind kOff{"menu_test_off"};
    UserKeys::setDefaultHotkey(kDeep, InputCommand(InputCommand::TypeKey, 0, Input::F5), InputCommandMetadata());
    UserKeys::setDefaultHotkey(kOff, InputCommand(InputCommand::TypeKey, 0, Input::F6), InputCommandMetadata());
    SmartReference<Menu> m(new Menu());
    Menu* sub = m->addSubmenu("More");
    Menu* subsub = sub->addSubmenu("Even more");
    int deep = 0, off = 0;
    subsub->addItem("Deep", counter(deep), kDeep);
    subsub->addItem("Off", counter(off), kOff);
    subsub->setEnabledFunc(1, [](int) { return false; });

    Input in;
    in.keys[Input::F5].down = true;
    in.finalize(0.0);
    // The key enters at the top menu and is passed down through two levels of submenus, none of
    // which has been opened.
    m->globalInputKey(in);
    EXPECT_EQ(deep, 1);
    // A fresh Input is used so that F5 is not still down; otherwise the first shortcut could fire
    // again.
    Input in2;
    in2.keys[Input::F6].down = true;
    in2.finalize(0.0);
    m->globalInputKey(in2);
    EXPECT_EQ(off, 0) << "a disabled item's key does nothing";

    // Drawing: a shortcut with a submenu shows the shortcut text; no crash without art.
    m->getItem(0)->keyBind = kDeep;
    m->setBounds(GUIRect(0, 0, 200, 40));
    m->drawSelf();
}

TEST_F(MenuTest, AHandlerMayRebuildTheMenuItRunsIn)
{
    SmartReference<Menu> m(new Menu());
    int runs = 0;
    // The callback is stored inside the menu, so a counted reference to that menu in it would form
    // a cycle. The plain pointer is valid because m outlives the call.
    Menu* raw = m.get();
    ControlCallback rebuild;
    rebuild = [&runs, raw] {
        ++runs;
        // This removes the very item whose callback is running. Code that runs a callback must not
        // rely on the item, or on its index, once the callback has returned.
        raw->clearItems();
        raw->addItem("Fresh");
        raw->addItem("Fresher");
    };
    m->addItem("Old", rebuild);
    m->moveTo(300.0f, 700.0f);
    tick();
    EXPECT_TRUE(m->selectItem(0, true));
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(m->getItemCount(), 2u);
    EXPECT_EQ(m->getItem(0)->caption, "Fresh");
    // The request to close belongs to the menu and not to the item, so it survives the rebuild and
    // the ticks carry it out.
    tick();
    tick();
    EXPECT_FALSE(m->isOpen());
}

// A menu that notes, as it goes, whether it had been closed.
class NotingMenu : public Menu {
public:
    explicit NotingMenu(bool* closedWhenFreed) : mClosedWhenFreed(closedWhenFreed) {}
    // isClosePending can still be asked here, since the Menu part is destroyed only after this
    // body. The flag is reached by pointer and must outlive the menu.
    ~NotingMenu() override { *mClosedWhenFreed = isClosePending(); }

private:
    bool* mClosedWhenFreed;
};

TEST_F(MenuTest, AHandlerMayFreeTheMenusAboveIt)
{
    // A menu button's list of what to add rebuilds the panel that owns the button, and
    // with it the menu above the submenu being chosen from: that menu is still closed
    // before it goes.
    bool closedWhenFreed = false;
    SmartReference<Menu> top(new NotingMenu(&closedWhenFreed));
    Menu* sub = top->addSubmenu("Add");
    int runs = 0;
    ControlCallback add;
    add = [&] {
        ++runs;
        // This drops the test's only reference to the top menu in the middle of the choice. The
        // submenu belongs to that menu, so sub must not be used after selectItem returns.
        top = nullptr;
    };
    sub->addItem("Depth", add);
    EXPECT_TRUE(sub->selectItem(0, true));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(closedWhenFreed) << "freed before the chain above the chosen item was closed";
}

// A control that answers right clicks with a context menu, or passes the question on.
class Holder : public Control {
public:
    explicit Holder(bool answers) : answers(answers) {}
    ContextMenu* createContextMenu(float, float, const Input&) override
    {
        // Counted before the answer is decided, so a control that passes the question on is seen
        // as asked too.
        ++asked;
        if (!answers)
            return nullptr;
        auto* menu = new ContextMenu();
        menu->addItem("Cut");
        menu->addItem("Copy");
        return menu;
    }
    bool answers;
    int asked = 0;
};

TEST_F(MenuTest, ContextMenusOpenOnRightReleaseAndShiftIntoTheScreen)
{
    GUIRoot* root = main->getRoot();
    auto* parent = new Holder(true);
    auto* child = new Holder(false);
    parent->setBounds(GUIRect(0, 0, 200, 200));
    child->setBounds(GUIRect(10, 10, 100, 100));
    root->add(SmartReference<Control>(parent));
    parent->add(SmartReference<Control>(child));
    // One right click made of two full updates, one with the button down and one with it up. Alt
    // is released at the end so that it does not leak into the next click.
    auto click = [&](bool alt) {
        Input& in = main->getInput();
        in.keys[Input::Alt].down = alt;
        in.mouse.x = 50;
        in.mouse.y = 60;
        in.outsideView = false;
        for (bool down : {true, false}) {
            in.mouse.right.down = down;
            in.finalize(0.0);
            UIFrame::updateAll();
            in.prepare();
        }
        in.keys[Input::Alt].down = false;
    };
    click(true);
    EXPECT_EQ(GUI::getActiveContextMenu(), nullptr) << "Alt suppresses the menu";
    click(false);
    ContextMenu* menu = GUI::getActiveContextMenu();
    ASSERT_NE(menu, nullptr);
    // The point (50, 60) lies in both controls. The child is asked first and returns null, so the
    // question goes on to the parent. Both counts are 1 after two clicks, so the Alt click asked
    // neither.
    EXPECT_EQ(child->asked, 1) << "the holder is asked first";
    EXPECT_EQ(parent->asked, 1);
    EXPECT_TRUE(menu->isOpen());
    float ox, oy;
    menu->getClickOrigin(ox, oy);
    EXPECT_FLOAT_EQ(ox, 50.0f);
    EXPECT_FLOAT_EQ(oy, 60.0f);
    int32_t x, y, w, h;
    bool mx;
    menu->getMenuFrame()->getPlacement(x, y, w, h, mx);
    // The frame's origin at (100, 100) is added to the click: 100 + 50 = 150 for the left edge and
    // 100 + 60 = 160 for the top.
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y + h, 160);

    const struct {
        float x, y;
        bool right, bottom;
    } edges[] = {{1915, 500, true, false}, {200, 5, false, true}};
    for (const auto& e : edges) {
        SmartReference<ContextMenu> cm(new ContextMenu());
        cm->addItem("Item");
        // The edges are given in screen points, while open takes points of the root, so the
        // frame's offset of 100 is taken off first.
        cm->open(e.x - 100.0f, e.y - 100.0f, root);
        ASSERT_TRUE(cm->isOpen());
        cm->getMenuFrame()->getPlacement(x, y, w, h, mx);
        if (e.right) {
            EXPECT_EQ(x + w, 1920);
        }
        if (e.bottom) {
            // One item makes the menu 18 + 2 = 20 high, and 2 more gives 22. The requested top at
            // 5 would have left most of it below the screen.
            EXPECT_EQ(y + h, 22) << "the top lifted to its height + 2 above coordinate 0";
        }
        cm->getClickOrigin(ox, oy);
        EXPECT_FLOAT_EQ(ox, e.x - 100.0f) << "the requested point, not the shifted one";
        cm->close();
        cm->close();
    }
}

TEST_F(MenuTest, MenuBarOpensTogglesAndSlidesBetweenMenus)
{
    SmartReference<MenuBar> bar(new MenuBar());
    Menu* file = bar->addMenu("File");
    Menu* edit = bar->addMenu("Edit");
    file->addItem("Open");
    edit->addItem("Undo");
    const auto& cells = bar->getMenus();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_FLOAT_EQ(cells[1].x, cells[0].x + cells[0].width);
    // Without the font the captions measure zero, and cells of no width cannot be hit by the
    // pointer.
    if (cells[0].width <= 0.0f)
        GTEST_SKIP() << "needs the font (run from the program's folder)";
    bar->setBounds(GUIRect(0, 280, 400, 300));
    main->getRoot()->add(SmartReference<Control>(bar.get()));
    // The middles of the cells are used, so the test does not depend on the caption widths of a
    // particular font.
    const float fileX = cells[0].x + cells[0].width * 0.5f, editX = cells[1].x + cells[1].width * 0.5f;

    tick(main, fileX, 290);
    EXPECT_EQ(bar->getHoverIndex(), 0);
    EXPECT_FALSE(bar->anyMenusOpen()) << "moving with no menu open only hovers";
    tick(main, fileX, 290, true);
    ASSERT_TRUE(file->isOpen());
    int32_t x, y, w, h;
    bool mx;
    file->getMenuFrame()->getPlacement(x, y, w, h, mx);
    EXPECT_EQ(x, 100 + int32_t(cells[0].x));
    EXPECT_EQ(y + h, 100 + 280) << "dropped below the bar";
    tick(main, fileX, 290, false);
    // The button is up here: once a menu of the bar is open, moving over another caption is enough
    // to switch.
    tick(main, editX, 290);
    EXPECT_TRUE(edit->isOpen()) << "sliding opens the menu under the pointer";
    EXPECT_TRUE(bar->menuIsOpen(SmartReference<Menu>(edit)));
    EXPECT_FALSE(bar->menuIsOpen(SmartReference<Menu>(new Menu())));
    // Opening the second menu does not close the first at once. It has to notice the lost focus
    // and then carry out its close, which takes these ticks.
    tick();
    tick();
    EXPECT_FALSE(file->isOpen()) << "the other menu lost the focus and closed";
    int open = 0;
    for (const auto& c : cells)
        open += c.menu->isOpen() ? 1 : 0;
    EXPECT_EQ(open, 1);
    // The press toggles: the cell's menu is open, so it is closed and not opened again.
    tick(main, editX, 290, true);  // a click on the open menu's caption closes it
    tick(main, editX, 290, false);
    tick();
    EXPECT_FALSE(edit->isOpen());

    // A bar away from its parent's left edge picks the cell under the pointer.
    bar->setBounds(GUIRect(150, 280, 400, 300));
    const struct {
        float x;
        // The bar now starts at 150, and that is subtracted before the cells are searched. The old
        // position fileX therefore lies left of the bar and gives −1, as does 149, one point
        // outside its edge.
        int cell;
    } cases[] = {{150.0f + fileX, 0}, {150.0f + editX, 1}, {fileX, -1}, {149.0f, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(bar->pickHover(c.x, 290), c.cell) << c.x;
}

}  // namespace
}  // namespace qorv
