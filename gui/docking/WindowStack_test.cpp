#include "gui/docking/WindowStack.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/docking/GrabHandle.h"
#include "gui/docking/Tab.h"
#include "gui/docking/TabBar.h"
#include "gui/docking/TabShelf.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// SetUp gives the tab button textures this height. The strip takes one point more, so in a 300
// high stack it begins at 300 - 22 - 1 = 277.
constexpr float kStackTabHeight = 22.0f;
constexpr float kUndockWidth = 12.0f;

// A toolbar window ignores the stackable argument, because the toolbar branch is tested first. The
// default size differs from the minimum size, so a check can tell which of the two a stack used.
SmartReference<Window> makeWindow(const char* id, const char* text, bool stackable = true, bool toolbar = false)
{
    SmartReference<Window> w(new Window(text));
    w->setId(id);
    if (toolbar)
        w->setToolbarMode();
    else if (!stackable)
        w->setModal();
    w->setMinimumWidth(100);
    w->setMinimumHeight(50);
    w->setDefaultWidth(300);
    w->setDefaultHeight(200);
    return w;
}

class WindowStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"tabselectorbutton.tga", "tabselectorbuttonpressed.tga", "tabselectorbuttonhover.tga"})
            GUIDraw::setTextureSize(name, 16, uint32_t(kStackTabHeight), false);
        GUIDraw::setTextureSize("windowstackundock.tga", uint32_t(kUndockWidth), 12, false);
        // The hook is static and would outlive the test that set it. TearingOff installs a lambda
        // that refers to a local vector, so leaving it in place would give later tests a dangling
        // reference.
        WindowStack::createFloatingFrame = nullptr;
    }
    void TearDown() override
    {
        WindowStack::createFloatingFrame = nullptr;
        GUIDraw::destroy();
    }
    // Looks at direct children only. The collapse test needs this because a collapsed stack still
    // lists its windows in getWindows().
    static bool isChild(const Control* parent, const Control* child)
    {
        for (const SmartReference<Control>& c : parent->getChildren())
            if (c.get() == child)
                return true;
        return false;
    }
};

TEST_F(WindowStackTest, EmptyStack)
{
    SmartReference<WindowStack> stack(new WindowStack());
    EXPECT_EQ(stack->getMinWidth(), 0.0f);
    EXPECT_EQ(stack->getMinHeight(), 0.0f);
    EXPECT_EQ(stack->getDefaultWidth(), 0.0f);
    EXPECT_EQ(stack->getDefaultHeight(), 0.0f);
    // These flags ask whether every window has the property, which holds for no windows.
    // canSerialize asks whether any window does, so the same empty stack answers false.
    EXPECT_TRUE(stack->isDockable() && stack->isStackable() && stack->isResizeable() && stack->isToolbar());
    EXPECT_FALSE(stack->canSerialize());
    stack->hideUndockButton();
    stack->showUndockButton();
    EXPECT_FALSE(stack->getUndockButton()->getHidden());
    // With no window under a tab every question answers safely.
    EXPECT_EQ(stack->getSelectedText(), "");
    EXPECT_FALSE(stack->hideWindow("none"));
    // Runs with no selected window and no removalCallback installed, so neither may be taken for
    // granted.
    stack->removeWindow();
    EXPECT_EQ(stack->getRoot(), nullptr);
    stack->beginRepositionFrame();
}

TEST_F(WindowStackTest, LayoutByWindowKind)
{
    struct Case {
        const char* what;
        bool stackable, toolbar;
        // Height left to the window: 300 - 22 = 278 under tabs, the full 300 when there is neither
        // tab bar nor handle, and 300 less the handle's height for a toolbar.
        float windowHeight;  // of a 400 x 300 stack
        bool tabBar, undock, grab;
    };
    const Case cases[] = {
        {"stackable", true, false, 300 - kStackTabHeight, true, true, false},
        {"not stackable", false, false, 300, false, false, false},
        {"toolbar", false, true, 300 - GrabHandle::kHeight, false, false, true},
    };
    for (const Case& c : cases) {
        SmartReference<WindowStack> stack(new WindowStack());
        SmartReference<Window> w = makeWindow("w", "W", c.stackable, c.toolbar);
        ASSERT_TRUE(stack->addWindow(w)) << c.what;
        stack->setBounds(GUIRect(0, 0, 400, 300));
        EXPECT_EQ(w->getBounds().getHeight(), c.windowHeight) << c.what;
        EXPECT_EQ(w->getBounds().getWidth(), 400.0f) << c.what;
        EXPECT_EQ(!stack->getTabBar()->getHidden(), c.tabBar) << c.what;
        EXPECT_EQ(!stack->getUndockButton()->getHidden(), c.undock) << c.what;
        EXPECT_EQ(!stack->getGrabHandle()->getHidden(), c.grab) << c.what;
        EXPECT_FALSE(w->getVisibleFrame()) << c.what;
        if (c.tabBar) {
            const GUIRect& t = stack->getTabBar()->getBounds();
            EXPECT_EQ(t.getY0(), 300 - kStackTabHeight - 1) << c.what;
            // The tab bar stops short of the undock button: 400 - 12 - 6 = 382.
            EXPECT_EQ(t.getX1(), 400 - kUndockWidth - 6) << c.what;
        }
    }
}

TEST_F(WindowStackTest, AddingIsRefusedBehindAHiddenTabBar)
{
    SmartReference<WindowStack> stack(new WindowStack());
    // An empty stack takes even a window that is not stackable. The refusal starts with the second
    // one, since the tab bar is now hidden and neither window can be stacked.
    ASSERT_TRUE(stack->addWindow(makeWindow("dialog", "Dialog", false)));
    EXPECT_FALSE(stack->addWindow(makeWindow("other", "Other", false)));
    EXPECT_EQ(stack->getWindowCount(false), 1u);
    // One window is held and the new one is stackable, so the add succeeds although the tab bar
    // was hidden. The bar has to come back, or the two windows could not be switched.
    ASSERT_TRUE(stack->addWindow(makeWindow("scene", "Scene")));
    EXPECT_FALSE(stack->getTabBar()->getHidden());
    EXPECT_EQ(stack->getWindowCount(false), 2u);

    // Two windows behind a hidden tab bar: nothing more.
    SmartReference<WindowStack> two(new WindowStack());
    two->addWindow(makeWindow("a", "A"));
    two->addWindow(makeWindow("b", "B"));
    // Hidden by hand, because stackable windows keep the bar visible. With two windows held, being
    // stackable no longer helps the newcomer.
    two->getTabBar()->setHidden(true);
    EXPECT_FALSE(two->addWindow(makeWindow("c", "C")));
}

TEST_F(WindowStackTest, ShowHideAndSelectSwitchWindows)
{
    SmartReference<WindowStack> stack(new WindowStack());
    stack->setBounds(GUIRect(0, 0, 400, 300));
    SmartReference<Window> a = makeWindow("a", "A"), b = makeWindow("b", "B"), c = makeWindow("c", "C");
    stack->addWindow(a);
    stack->addWindow(b);
    // The window is added and then hidden, so the selection does not return to b, which was shown
    // before, but goes to the leftmost visible tab.
    stack->addWindow(c, false);
    EXPECT_TRUE(c->getHidden());
    EXPECT_FALSE(stack->hasWindow("c", true));
    EXPECT_TRUE(stack->hasWindow("c", false));
    EXPECT_EQ(stack->getWindowCount(true), 2u);
    EXPECT_EQ(stack->getSelectedText(), "A");  // the leftmost visible tab after the hide
    EXPECT_FALSE(a->getHidden());

    EXPECT_TRUE(stack->showWindow("c"));
    EXPECT_FALSE(c->getHidden());
    EXPECT_TRUE(a->getHidden() && b->getHidden());
    EXPECT_EQ(stack->getSelectedText(), "C");
    EXPECT_FALSE(stack->showWindow("zzz"));

    // Tabs follow the order of adding here, so index 1 is b. Selecting a tab must also swap the
    // shown window.
    stack->selectTab(stack->getTabBar()->getShelf()->getTabs()[1]);
    EXPECT_FALSE(b->getHidden());
    EXPECT_TRUE(c->getHidden());

    // A window renamed after it was added is still found by its id.
    stack->showWindow("c");
    // Hiding c below brings a back as the selected window. A lookup by the text the tab was made
    // with would miss it, and getSelectedText must give the new text.
    a->setText("Renamed");
    EXPECT_TRUE(stack->hideWindow("c"));
    EXPECT_FALSE(a->getHidden());
    EXPECT_EQ(stack->getSelectedText(), "Renamed");
}

TEST_F(WindowStackTest, CollapseKeepsWindowsOutUntilBothExpand)
{
    SmartReference<WindowStack> stack(new WindowStack());
    stack->setBounds(GUIRect(0, 0, 400, 300));
    SmartReference<Window> a = makeWindow("a", "A");
    stack->addWindow(a);
    stack->collapseVertical();
    // The height from before the collapse is kept for the later expansion.
    EXPECT_EQ(stack->getExpandedHeight(), 300.0f);
    EXPECT_FALSE(isChild(stack.get(), a.get()));
    stack->collapseHorizontal();
    // The stack is still collapsed horizontally, so this expansion alone must not make the window
    // a child again.
    stack->expandVertical();
    EXPECT_FALSE(isChild(stack.get(), a.get()));
    EXPECT_EQ(stack->getWindows().size(), 1u);
    stack->expandHorizontal();
    EXPECT_TRUE(isChild(stack.get(), a.get()));
    stack->expandHorizontal();  // not collapsed: nothing
    // A window attached a second time by the extra expansion would show up in this count.
    EXPECT_EQ(stack->getChildCount(), 4u);
}

// Each size is the largest among the windows, and heights add the strip. The minimum width is
// max(100, 150) = 150 and the default height is 250 + 22 + 1 = 273.
TEST_F(WindowStackTest, SizesComeFromTheWindows)
{
    SmartReference<WindowStack> stack(new WindowStack());
    stack->setBounds(GUIRect(0, 0, 400, 300));
    SmartReference<Window> a = makeWindow("a", "A");
    SmartReference<Window> b = makeWindow("b", "B");
    b->setMinimumWidth(150);
    b->setDefaultHeight(250);
    stack->addWindow(a);
    stack->addWindow(b);
    EXPECT_EQ(stack->getMinWidth(), 150.0f);
    EXPECT_EQ(stack->getDefaultWidth(), 300.0f);
    EXPECT_EQ(stack->getMinHeight(), 50.0f + kStackTabHeight + 1.0f);  // the tab bar's current height
    EXPECT_EQ(stack->getDefaultHeight(), 250.0f + kStackTabHeight + 1.0f);
}

TEST_F(WindowStackTest, TearingOff)
{
    int removals = 0;
    bool lastDragging = false, lastRight = false;
    SmartReference<WindowStack> stack(new WindowStack());
    // Stands in for the owning row and only records the request, so the stack keeps its windows
    // and the test can go on with it.
    stack->removalCallback = [&](bool dragging, bool right) {
        ++removals;
        lastDragging = dragging;
        lastRight = right;
    };
    stack->setBounds(GUIRect(0, 0, 400, 300));
    stack->addWindow(makeWindow("a", "A"));
    stack->removeTab();  // the only tab: the whole stack goes, still dragged
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(lastDragging && lastRight);

    SmartReference<Window> b = makeWindow("b", "B");
    stack->addWindow(b);
    // Without a way to make a frame the window stays.
    stack->removeTab();
    EXPECT_EQ(stack->getWindowCount(false), 2u);

    std::vector<SmartReference<WindowStack>> made;
    WindowStack::createFloatingFrame = [&made](WindowStack* s, bool, bool) {
        // The new stack arrives as a raw pointer. Holding a reference here keeps it alive for the
        // checks after removeTab returns.
        made.emplace_back(s);
        return true;
    };
    stack->removeTab();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->getWindows().size(), 1u);
    EXPECT_EQ(made[0]->getWindows()[0].get(), b.get());
    // Inside the stack the window was 400 wide, so this shows that it was resized when torn off.
    EXPECT_EQ(b->getBounds().getWidth(), 300.0f);  // its default size
    EXPECT_EQ(stack->getWindowCount(false), 1u);
    EXPECT_FALSE(stack->getWindows()[0]->getHidden());
    EXPECT_EQ(stack->getSelectedText(), "A");

    // A frame that cannot be made gives the window back.
    stack->addWindow(b = makeWindow("c", "C"));
    // By the time this fails the window has already been handed over, so the checks below want it
    // counted, and parented to the old stack, again.
    WindowStack::createFloatingFrame = [](WindowStack*, bool, bool) { return false; };
    stack->removeTab();
    EXPECT_EQ(stack->getWindowCount(false), 2u);
    EXPECT_EQ(b->getParent(), stack.get());

    // One visible tab left, or a squeezed stack: the whole stack is taken out.
    stack->hideWindow("a");
    // Only c is visible, so the request goes to the callback. The count of 2 also shows that the
    // tear-offs in between never called it. Unlike removeTab, this call reports the pointer side
    // as false.
    stack->removeWindow();
    EXPECT_EQ(removals, 2);
    EXPECT_TRUE(lastDragging);
    EXPECT_FALSE(lastRight);
}

TEST_F(WindowStackTest, HoverAndDrop)
{
    // The parent shifts the stack by (100, 100), so a test that confused local with world points
    // would fail. World y 390 is local 290, inside the strip from 277; world y 300 is local 200,
    // below it.
    SmartReference<Control> parent(new Control());
    parent->setBounds(GUIRect(100, 100, 600, 500));
    SmartReference<WindowStack> target(new WindowStack());
    parent->add(target);
    target->setBounds(GUIRect(0, 0, 400, 300));  // world (100, 100)-(500, 400)
    target->addWindow(makeWindow("a", "A"));

    // Tab strip: world y 400 - 23 .. 400.
    EXPECT_FALSE(target->checkHover(200, 300, true));
    EXPECT_TRUE(target->checkHover(200, 390, true));
    EXPECT_TRUE(target->isHoverValid());
    target->clearHover();
    target->collapseHorizontal();
    // The hover still registers on a squeezed stack, but it is marked invalid even though the
    // caller passed true.
    EXPECT_TRUE(target->checkHover(200, 390, true));
    EXPECT_FALSE(target->isHoverValid()) << "a squeezed stack refuses";
    SmartReference<WindowStack> dragged(new WindowStack());
    dragged->addWindow(makeWindow("b", "B"));
    EXPECT_FALSE(target->checkDrop(200, 390, dragged.get()));
    target->expandHorizontal();
    target->clearHover();

    SmartReference<Window> c = makeWindow("c", "C");
    dragged->addWindow(c);
    // These four calls leave b hidden and c selected, so the drop has one window of each kind to
    // carry over.
    dragged->hideWindow("b");
    dragged->showWindow("c");
    dragged->hideWindow("b");
    // A miss must leave the dragged stack untouched, since the next drop still expects both
    // windows in it.
    EXPECT_FALSE(target->checkDrop(200, 300, dragged.get()));
    ASSERT_TRUE(target->checkDrop(200, 390, dragged.get()));
    EXPECT_EQ(dragged->getChildCount(), 0u);
    EXPECT_TRUE(dragged->getWindows().empty());
    EXPECT_EQ(target->getWindowCount(false), 3u);
    EXPECT_FALSE(target->hasWindow("b", true)) << "hidden stays hidden";
    EXPECT_EQ(target->getSelectedText(), "C");
    EXPECT_FALSE(c->getHidden());
    EXPECT_FALSE(target->isHoverShown());
    // The point is on the strip, but a stack dropped on itself is refused; otherwise it would move
    // windows out of the list it is adding to.
    EXPECT_FALSE(target->checkDrop(200, 390, target.get()));

    // A hidden stack shows nothing.
    target->setHidden(true);
    EXPECT_FALSE(target->checkHover(200, 390, true));
}

TEST_F(WindowStackTest, SerializeRecordsTabOrderAndHiddenWindows)
{
    SmartReference<WindowStack> stack(new WindowStack());
    stack->setBounds(GUIRect(10.7f, 20.2f, 410.9f, 320.5f));
    stack->setAutoResize(true);
    stack->addWindow(makeWindow("a", "A"));
    stack->addWindow(makeWindow("b", "B"));
    stack->addWindow(makeWindow("c", "C"));
    stack->hideWindow("b");
    stack->showWindow("c");
    Workspace::StackDesc desc;
    stack->serialize(desc);
    // Fractions are cut, not rounded: x 10.7 is recorded as 10, and the width 410.9 - 10.7 = 400.2
    // as 400.
    EXPECT_EQ(desc.x, 10);
    EXPECT_EQ(desc.width, 400);
    EXPECT_TRUE(desc.autoResize);
    ASSERT_EQ(desc.windows.size(), 3u);
    EXPECT_EQ(desc.windows[0].id, "a");
    // Visible tabs come first in tab order and hidden windows follow, so c precedes b although b
    // was added earlier.
    EXPECT_EQ(desc.windows[1].id, "c");
    EXPECT_EQ(desc.windows[2].id, "b");
    EXPECT_FALSE(desc.windows[2].visible);
    EXPECT_EQ(desc.active, "c");

    // All tabs hidden: stack order, the last window active.
    stack->hideWindow("a");
    stack->hideWindow("c");
    // The same record is filled again. Three windows, not six, shows that serialize replaces the
    // old list.
    stack->serialize(desc);
    ASSERT_EQ(desc.windows.size(), 3u);
    EXPECT_EQ(desc.windows[0].id, "a");
    EXPECT_EQ(desc.windows[2].id, "c");
    EXPECT_EQ(desc.active, "c");
}

TEST_F(WindowStackTest, GrabHandleReportsDragOutOncePerPress)
{
    SmartReference<GrabHandle> handle(new GrabHandle());
    handle->setBounds(GUIRect(0, 0, 100, 12));
    int presses = 0, drags = 0, outs = 0, releases = 0;
    handle->onPress = [&presses] { ++presses; };
    handle->onDrag = [&drags] { ++drags; };
    handle->onDragOut = [&outs] { ++outs; };
    handle->onRelease = [&releases] { ++releases; };
    const Input input{};
    handle->mouseDown(Input::LMB, 10, 5, input);
    // The handle's top edge is at 12, so y 16 is 4 points outside and still tolerated. The next
    // drag, to 18, is 6 outside and reports the drag out; the one to 30 must not repeat it.
    handle->mouseDrag(Input::LMB, 10, 16, 0, 11, input);  // within 5 points
    EXPECT_EQ(outs, 0);
    handle->mouseDrag(Input::LMB, 10, 18, 0, 2, input);
    handle->mouseDrag(Input::LMB, 10, 30, 0, 12, input);
    EXPECT_EQ(outs, 1);
    handle->mouseUp(Input::LMB, 10, 30, input);
    handle->mouseDown(Input::RMB, 10, 5, input);  // a right press does not arm
    handle->mouseDrag(Input::RMB, 10, 40, 0, 35, input);
    EXPECT_EQ(outs, 1);
    EXPECT_EQ(presses, 2);
    // Presses and drags are reported for either button: three left drags and one right drag make
    // 4. Only the drag out depends on a left press.
    EXPECT_EQ(drags, 4);
    EXPECT_EQ(releases, 1);
    float w, h;
    bool sx, sy;
    handle->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 12.0f);
}

}  // namespace
}  // namespace qorv
