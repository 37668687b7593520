// Windows across frames: showing, hiding, closing, modal windows, floating frames for
// stacks, resetting before a workspace, and frames dropped onto other frames.
#include "gui/UIFrame.h"

#include "gui/docking/DockTestKit.h"
#include "gui/docking/DockInvariants.h"
#include "gui/GUI.h"
#include "gui/UIFrameHeadless.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// A window that counts what the frame layer tells it.
class ToolWindow : public Window {
public:
    // Every test window shares the 120 by 60 minimum; tests vary the default size, from which a
    // new floating frame takes its own.
    ToolWindow(const char* id, float w, float h) : Window(id)
    {
        setId(id);
        setMinimumWidth(120);
        setMinimumHeight(60);
        setDefaultWidth(w);
        setDefaultHeight(h);
    }
    void onShow() override { ++shown; }
    void onHide() override { ++hidden; }
    int shown = 0, hidden = 0;
};

// Each test starts with a 1024 by 700 main frame whose dock holds the windows c0, c1 and c2, on a
// fresh virtual desktop. The frame list is static state of UIFrame, so TearDown has to empty it
// for the next test.
class UIFrameWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        docktest::setUpArt();
        WindowStack::createFloatingFrame = nullptr;
        // The platform must be set before the first create, which makes its frames through it.
        UIFrame::setPlatform(&desktop);
        UIFrameDesc desc;
        desc.width = 1024;
        desc.height = 700;
        desc.frameBar = false;
        main = UIFrame::create(desc);
        // A new frame waits outside the list until updateAll, so this puts the main frame into
        // getFrames before a test begins.
        UIFrame::updateAll();
        // The classic three columns in the main frame's dock (3 points of border, 1 more below).
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        // The dock's size is the frame's less the border: 1024 - 2 * 3 = 1018 wide and 700 - 3 - 1
        // = 696 high.
        docktest::fillDock(*dock, docktest::simpleColumns({300, 420, 292}, 1, 696), 1018, 696);
        main->getRoot()->setDock(dock.get());
    }
    void TearDown() override
    {
        // Frames go first, while the platform they came from and the drawing resources still
        // exist.
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
    }

    // Collects docks from listed frames only. A frame still waiting to join is left out, so call
    // updateAll before checking a window that was just given a frame.
    static std::vector<const WindowDock*> docks()
    {
        std::vector<const WindowDock*> out;
        for (UIFrame* f : UIFrame::getFrames())
            if (f->getRoot() && f->getRoot()->getDock())
                out.push_back(f->getRoot()->getDock());
        return out;
    }
    // Takes the ids of the windows expected in the docks and adds one non-fatal failure for each
    // problem, so a broken hierarchy is reported in full; the second argument names the stage of
    // the test.
    static void expectSound(const std::vector<std::string>& registered, const char* what)
    {
        for (const std::string& problem : dock::checkHierarchy(docks(), registered))
            ADD_FAILURE() << what << ": " << problem;
    }

    UIFrameHeadlessPlatform desktop;
    UIFrame* main = nullptr;
};

// Follows a new window from its first showing to the saved description. The checks before
// updateAll cover the time in which the frame can be found by window id but is not yet in the
// list.
TEST_F(UIFrameWindowsTest, AWindowNoFrameHoldsGetsAFloatingFrame)
{
    SmartReference<ToolWindow> w(new ToolWindow("history", 250, 300));
    UIFrame::showWindow(w);
    UIFrame* frame = UIFrame::getFrame("history");
    ASSERT_NE(frame, nullptr) << "found while it waits to join the list";
    EXPECT_NE(frame, main);
    // Just the main frame is listed so far.
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
    EXPECT_TRUE(UIFrame::isWindowVisible("history"));
    EXPECT_EQ(w->shown, 1);
    EXPECT_EQ(GUI::getFocus().get(), w.get());
    // Content at the stack's default size, 3-point border on each side and below, 18 for
    // the title strip; the stack fills the dock.
    auto* stack = static_cast<WindowStack*>(w->getParent());
    EXPECT_EQ(frame->getViewWidth(), 250 + 6);
    // This uses the stack's default height, not the window's 300, because a tab strip can make the
    // two differ.
    EXPECT_EQ(frame->getViewHeight(), int(stack->getDefaultHeight()) + 3 + 18);
    EXPECT_EQ(stack->getBounds().getHeight(), stack->getDefaultHeight());
    GUIRoot* root = frame->getRoot();
    EXPECT_EQ(root->getColumnCount(true), 1);
    EXPECT_EQ(root->getStackCount(true), 1);
    EXPECT_TRUE(stack->getUndockButton()->getHidden()) << "the frame's only stack cannot be undocked";
    EXPECT_TRUE(stack->soleVisibleStack());
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 2u);
    expectSound({"c0", "c1", "c2", "history"}, "floating");

    // The saved description has to match the live frame: same width, visible, and one column that
    // leads down to the window's id.
    Workspace::FrameDesc desc;
    frame->serialize(desc);
    EXPECT_EQ(desc.width, frame->getViewWidth());
    EXPECT_TRUE(desc.visible);
    ASSERT_EQ(desc.columns.size(), 1u);
    EXPECT_EQ(desc.columns[0].rows[0].stacks[0].windows[0].id, "history");
}

// Closing and toggling must both keep the frame object, so the test compares pointers and not just
// ids. The update after the close matters, since that is when a frame marked for destruction would
// go.
TEST_F(UIFrameWindowsTest, ClosingAToolWindowsFrameHidesItAndToggleBringsItBack)
{
    SmartReference<ToolWindow> w(new ToolWindow("history", 250, 300));
    UIFrame::showWindow(w);
    UIFrame::updateAll();
    UIFrame* frame = UIFrame::getFrame("history");
    int closes = 0;
    frame->closeCallback = [&closes] { ++closes; };
    UIFrame::close(frame);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(w->hidden, 1);
    EXPECT_TRUE(frame->isHidden());
    UIFrame::updateAll();
    ASSERT_EQ(UIFrame::getFrame("history"), frame) << "only hidden, not destroyed";
    EXPECT_FALSE(UIFrame::isWindowVisible("history")) << "its frame is hidden";

    UIFrame::toggleWindow(w);
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(UIFrame::getFrame("history"), frame) << "the same frame again";
    // One showing came from showWindow and one from the toggle.
    EXPECT_EQ(w->shown, 2);
    UIFrame::toggleWindow(w);
    EXPECT_FALSE(UIFrame::isWindowVisible("history"));
    EXPECT_TRUE(frame->isHidden()) << "no visible column left";
    EXPECT_EQ(UIFrame::getFrames().size(), 2u);
}

// The counterpart of the test above: the only difference in setup that matters is
// setDockable(false), and with it a close ends in destruction at the next update instead of
// hiding.
TEST_F(UIFrameWindowsTest, AFrameWithoutWorkspaceContentIsDestroyedOnClose)
{
    SmartReference<ToolWindow> w(new ToolWindow("about", 200, 100));
    w->setDockable(false);
    UIFrame::showWindow(w);
    UIFrame::updateAll();
    UIFrame::close(UIFrame::getFrame("about"));
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrame("about"), nullptr);
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
}

// Destruction is deferred to updateAll, so a showWindow that comes before it can still cancel it.
// The same pointer and a count of two show that the old frame survived and no second one was made.
TEST_F(UIFrameWindowsTest, ShowingAWindowRescuesItsFrameFromDestruction)
{
    SmartReference<ToolWindow> w(new ToolWindow("history", 250, 300));
    UIFrame::showWindow(w);
    UIFrame::updateAll();
    UIFrame* frame = UIFrame::getFrame("history");
    UIFrame::destroy("history");
    UIFrame::showWindow(w);
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrame("history"), frame);
    EXPECT_EQ(UIFrame::getFrames().size(), 2u);
}

TEST_F(UIFrameWindowsTest, DockedWindowsShowAndHideInPlace)
{
    // The reference is taken while the window is docked, because showWindow below needs the window
    // itself and not its id.
    SmartReference<Window> scene(main->getRoot()->getDock()->getColumn(0)->getRows()[0]->getStack(0)->getWindows()[0]);
    UIFrame::hideWindow("c0");
    EXPECT_FALSE(UIFrame::isWindowVisible("c0"));
    EXPECT_FALSE(main->isHidden()) << "the main frame keeps visible columns";
    expectSound({"c0", "c1", "c2"}, "hidden");
    UIFrame::showWindow(scene);
    EXPECT_TRUE(UIFrame::isWindowVisible("c0"));
    EXPECT_EQ(UIFrame::getFrames().size(), 1u) << "no new frame for a docked window";
    expectSound({"c0", "c1", "c2"}, "shown");
}

// Two things can disable a root: another frame's modal window and the frame's own flag. The test
// checks them one after the other, so that neither is mistaken for the other.
TEST_F(UIFrameWindowsTest, ModalWindowsDisableTheOtherFramesUntilHidden)
{
    SmartReference<ToolWindow> dialog(new ToolWindow("dialog", 200, 100));
    UIFrame::showModalWindow(dialog);
    UIFrame* frame = UIFrame::getFrame("dialog");
    EXPECT_EQ(UIFrame::getModalFrame(), frame);
    EXPECT_FALSE(main->getRoot()->getEnabled());
    // With its own flag untouched, the main frame can be used again as soon as the modal window is
    // hidden.
    EXPECT_TRUE(main->getEnabled()) << "the frame's own flag is not changed";
    UIFrame::hideWindow("dialog");
    EXPECT_FALSE(UIFrame::isModalOpen());
    EXPECT_TRUE(main->getRoot()->getEnabled());

    // Disabling a frame (a scene loading) disables its root and draws the overlay at once.
    main->setEnabled(false);
    EXPECT_FALSE(main->getEnabled());
    EXPECT_FALSE(main->getRoot()->getEnabled());
    main->setEnabled(true);
    EXPECT_TRUE(main->getRoot()->getEnabled());
}

// The tooltip is raised to the end of the list, where the frontmost frame sits, yet the focus must
// be reported for the panel behind it.
TEST_F(UIFrameWindowsTest, ATooltipsFrameNeverHasTheFocus)
{
    SmartReference<ToolWindow> panel(new ToolWindow("panel", 300, 400));
    UIFrame::showWindow(panel);
    SmartReference<ToolWindow> tip(new ToolWindow("tooltip", 100, 20));
    UIFrame::showWindow(tip);
    UIFrame::updateAll();
    UIFrame::sortZOrder(UIFrame::getFrame("tooltip"));
    EXPECT_FALSE(UIFrame::sMainFocused) << "raising a frame takes the focus from the main frame";
    // Without this the focus check could pass merely because the tooltip was never raised.
    ASSERT_EQ(UIFrame::getFrames().back(), UIFrame::getFrame("tooltip"));
    EXPECT_EQ(UIFrame::getFocused(), UIFrame::getFrame("panel"));
}

// Each counter has to rise once while attached and stay at 1 after detaching, which shows that the
// frame drops the pointer and does not just pause.
TEST_F(UIFrameWindowsTest, AnAttachedHUDIsUpdatedAndDrawnWithItsFrame)
{
    struct Counting : UIFrameHUD {
        int updates = 0, draws = 0;
        void update() override { ++updates; }
        void draw() override { ++draws; }
    } hud;
    main->attachHUD(&hud);
    UIFrame::updateAll();
    main->drawHUD();
    EXPECT_EQ(hud.updates, 1);
    EXPECT_EQ(hud.draws, 1);
    // The HUD is a local that is gone before TearDown destroys the frames, so it has to be
    // detached within the test.
    main->attachHUD(nullptr);
    UIFrame::updateAll();
    main->drawHUD();
    EXPECT_EQ(hud.updates, 1);
    EXPECT_EQ(hud.draws, 1);
}

TEST_F(UIFrameWindowsTest, AMovedToolbarFrameIsOfferedOnlyToTheMainFrame)
{
    // A floating frame lying over the main frame's left end.
    SmartReference<ToolWindow> panel(new ToolWindow("panel", 300, 400));
    UIFrame::showWindow(panel);
    UIFrame::updateAll();
    UIFrame* under = UIFrame::getFrame("panel");
    // The frame now spans 0 to 306 across and 100 to 600 up, so the hover point 5,300 lies in both
    // it and the main frame.
    under->setPlacement(0, 100, 306, 500, false);
    SmartReference<ToolWindow> tools(new ToolWindow("tools", 200, 60));
    tools->setToolbarMode();
    UIFrame::showWindow(tools);
    UIFrame::updateAll();
    UIFrame* moving = UIFrame::getFrame("tools");
    // Over the floating frame's dock end (which lies over the main frame's): the
    // floating frame is skipped, the main frame takes it.
    moving->checkHover(5, 300);
    EXPECT_FALSE(under->getRoot()->getDock()->isHoverShown());
    EXPECT_TRUE(main->getRoot()->getDock()->isHoverShown());
}

// Each row gives a stack's default size and the frame size expected from it. The border adds 3
// points on each side and below, and the title strip adds 18 on top: 250 by 300 becomes 250 + 6 =
// 256 by 300 + 3 + 18 = 321. Without a title the border closes the top as well, so the height is
// 300 + 6 = 306.
TEST_F(UIFrameWindowsTest, FloatingFrameSizesTable)
{
    struct Case {
        const char* name;
        float defaultWidth, defaultHeight;
        bool useDefaultSize, titleStrip, border;
        int width, height;  // of the frame
    } cases[] = {
        {"default size", 250, 300, true, true, true, 256, 321},
        {"default width 0: current or minimum", 0, 300, true, true, true, 400 + 6, 321},
        {"default height 1: current or minimum", 250, 1, true, true, true, 256, 350 + 3 + 18},
        {"default height 0 stays", 250, 0, true, true, true, 256, 3 + 18},
        {"minimum size, no title, no border", 250, 300, false, false, false, 120, 60},
        {"border without a title: on top too", 250, 300, true, false, true, 256, 306},
    };
    for (const Case& c : cases) {
        SmartReference<Window> w(new Window("w"));
        w->setId("w");
        w->setMinimumWidth(120);
        w->setMinimumHeight(60);
        w->setDefaultWidth(c.defaultWidth);
        w->setDefaultHeight(c.defaultHeight);
        SmartReference<WindowStack> stack(new WindowStack());
        stack->addWindow(w);
        w->setStackable(false);  // no tab strip: the stack's sizes are the window's
        // These are the current sizes for rows whose default does not count: a default width of 0
        // gives 400 + 6 = 406, and a default height of 1 gives 350 + 21 = 371.
        stack->setBounds(GUIRect(0, 0, 400, 350));
        // Guards the table: if the stack added height of its own, the expected numbers below would
        // not hold.
        ASSERT_EQ(stack->getDefaultHeight(), c.defaultHeight) << c.name;
        UIFrame* frame = UIFrame::create(stack, c.useDefaultSize, false, true, c.titleStrip, c.border, false);
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_EQ(frame->getViewWidth(), c.width) << c.name;
        EXPECT_EQ(frame->getViewHeight(), c.height) << c.name;
        EXPECT_EQ(frame->getDesc().frameBar, c.titleStrip) << c.name;
        EXPECT_EQ(frame->getDesc().borderWidth, c.border ? 3 : 0) << c.name;
        // Every row reuses the id "w", so the frame has to be gone before the next row; destroy
        // takes effect in updateAll.
        UIFrame::destroy(frame);
        UIFrame::updateAll();
    }
}

// The reset has to reach frames in both states, so a is already listed while b still waits. The
// main frame itself survives but loses its docked columns, c0 among them.
TEST_F(UIFrameWindowsTest, ResetLeavesTheMainFrameWithAnEmptyRoot)
{
    SmartReference<ToolWindow> a(new ToolWindow("a", 200, 100)), b(new ToolWindow("b", 200, 100));
    UIFrame::showWindow(a);
    UIFrame::updateAll();
    UIFrame::showWindow(b);  // still waiting to join the list
    UIFrame::resetUI();
    UIFrame::updateAll();
    ASSERT_EQ(UIFrame::getFrames().size(), 1u);
    EXPECT_EQ(UIFrame::getFrames()[0], main);
    EXPECT_EQ(main->getRoot()->getColumnCount(false), 0);
    EXPECT_EQ(UIFrame::getFrame("a"), nullptr);
    EXPECT_EQ(UIFrame::getFrame("b"), nullptr);
    EXPECT_EQ(UIFrame::getFrame("c0"), nullptr);
}

// A frame around an undockable window grows from its content: 300 by 150 becomes 306 by 171, and
// the root follows to the same width.
TEST_F(UIFrameWindowsTest, DialogFramesTakeTheirContentSize)
{
    SmartReference<ToolWindow> dialog(new ToolWindow("dialog", 200, 100));
    dialog->setDockable(false);
    UIFrame::showWindow(dialog);
    UIFrame* frame = UIFrame::getFrame("dialog");
    float w = 300, h = 150;
    frame->setDimensions(w, h);
    EXPECT_EQ(frame->getViewWidth(), 306);
    EXPECT_EQ(frame->getViewHeight(), 150 + 3 + 18);
    EXPECT_EQ(frame->getRoot()->getBounds().getWidth(), 306.0f);
    // A docking frame's size follows its dock instead.
    float mw = 10, mh = 10;
    main->setDimensions(mw, mh);
    EXPECT_EQ(main->getViewWidth(), 1024);
}

// Runs a whole drag by hand in the order a real one takes: begin, hover, drop, end, then the
// update that removes the emptied frame.
TEST_F(UIFrameWindowsTest, AFrameDroppedAtTheMainFramesLeftEdgeBecomesItsFirstColumn)
{
    SmartReference<ToolWindow> w(new ToolWindow("history", 200, 300));
    UIFrame::showWindow(w);
    UIFrame::updateAll();
    UIFrame* moving = UIFrame::getFrame("history");
    moving->beginReposition();
    // Nowhere near a dock end or separator: nothing to offer.
    moving->checkHover(150, 300);
    EXPECT_FALSE(main->getRoot()->getDock()->isHoverShown());
    moving->checkHover(5, 300);
    EXPECT_TRUE(main->getRoot()->getDock()->isHoverShown());
    EXPECT_TRUE(main->getRoot()->getDock()->isHoverValid());
    // The cast holds because the headless platform creates every frame here; a valid offer makes
    // the moving frame half transparent.
    EXPECT_EQ(static_cast<UIFrameHeadless*>(moving)->getTransparency(), 50);
    moving->checkDrop(5, 300);
    moving->endReposition();
    UIFrame::updateAll();
    ASSERT_EQ(UIFrame::getFrames().size(), 1u) << "the emptied frame is destroyed";
    WindowDock* dock = main->getRoot()->getDock();
    EXPECT_EQ(dock->getColumnCount(true), 4);
    // The same window object has moved into the new first column, next to the three that were
    // there, which makes four.
    EXPECT_EQ(dock->findWindowColumn(0, 0)->getRows()[0]->getStack(0)->getWindows()[0].get(), w.get());
    expectSound({"c0", "c1", "c2", "history"}, "docked");
}

}  // namespace
}  // namespace qorv
