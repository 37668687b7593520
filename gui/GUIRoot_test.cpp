/*
 * Tests how a frame's root divides its area between title bar, top bars and dock, and how a
 * floating frame's placement follows its dock. The base fixture opens a 400 x 300 main frame on a
 * headless platform; the derived one adds a floating frame whose dock holds two columns. After
 * creating a frame, both run updateAll before they fetch its root. Expected positions are written
 * as sums of borders, gaps and heights, with y growing upwards, so the top bars are stacked
 * downwards from the frame's height.
 */
#include "gui/GUI.h"

#include "gui/docking/DockTestKit.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"

#include "gui/docking/DockInvariants.h"
#include "gui/docking/TitleBar.h"
#include "gui/docking/WindowDock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qorv {
namespace {

// A bar window of a fixed height.
class Bar : public Window {
public:
    Bar(const char* id, float h) : mH(h) { setId(id); }
    // The base call goes first, so that whatever height it reports is replaced by the fixed one,
    // while its width and flags are kept.
    void getDesiredSize(float& w, float& h, bool& sx, bool& sy) const override
    {
        Control::getDesiredSize(w, h, sx, sy);
        h = mH;
    }

private:
    float mH;
};

class GUIRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        docktest::setUpArt();
        // The platform has to be in place before the first frame is created.
        UIFrame::setPlatform(&desktop);
        UIFrameDesc desc;
        desc.width = 400;
        desc.height = 300;
        desc.frameBar = false;
        main = UIFrame::create(desc);
        UIFrame::updateAll();
        root = main->getRoot();
    }
    void TearDown() override
    {
        // The frames go while their platform is still set. The pointer is then cleared because
        // desktop is a member and dies with the fixture.
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
    }
    UIFrameHeadlessPlatform desktop;
    // Neither pointer owns anything: both are usable until TearDown destroys the frames.
    UIFrame* main = nullptr;
    GUIRoot* root = nullptr;
};

TEST_F(GUIRootTest, TheMainFramesDockStartsAPointAboveTheBorder)
{
    root->resize(GUIRect(0, 0, 400, 300), true, 0);
    // The bottom inset is the 3-point border plus the extra point, while the left inset is the
    // border alone.
    EXPECT_EQ(root->getDockBounds().getY0(), 1.0f + 3.0f);
    EXPECT_EQ(root->getDockBounds().getX0(), 3.0f);
    main->maximize();
    // Laid out again with the same size, so a difference in the dock's bounds comes from the
    // maximised state.
    root->resize(GUIRect(0, 0, 400, 300), true, 0);
    EXPECT_EQ(root->getDockBounds().getX0(), 0.0f) << "a maximised frame has no border";
    EXPECT_EQ(root->getDockBounds().getWidth(), 400.0f);
}

TEST_F(GUIRootTest, TogglingATopBarMovesTheBarsBelowIt)
{
    // The 30-point menu takes y from 270 to 300. After a gap of 3 the 20-point toolbar takes 247
    // to 267.
    SmartReference<Window> menu(new Bar("menubar", 30)), tools(new Bar("toolbar", 20));
    root->addTopBar(menu, false);
    root->addTopBar(tools, true);
    EXPECT_EQ(menu->getBounds().getY1(), 300.0f);
    EXPECT_EQ(tools->getBounds().getY1(), 300.0f - 30.0f - 3.0f);
    const float before = tools->getBounds().getY0();
    // The result is the bar's new visibility. Hiding the menu frees 30 + 3 points, so the toolbar
    // rises by 33, and showing it again must restore the exact position. An unknown id also gives
    // false, and the toolbar has to stay visible.
    EXPECT_FALSE(root->toggleBar("menubar"));
    EXPECT_FALSE(root->isGuiBarVisible("menubar"));
    EXPECT_EQ(tools->getBounds().getY0(), before + 33.0f);
    EXPECT_TRUE(root->toggleBar("menubar"));
    EXPECT_EQ(tools->getBounds().getY0(), before);
    EXPECT_FALSE(root->toggleBar("nothing"));
    EXPECT_TRUE(root->isGuiBarVisible("toolbar"));
}

// The program places its bars before its title bar: the title bar then pushes them down
// instead of covering the first.
TEST_F(GUIRootTest, ATitleBarSetAfterTheBarsPushesThemDown)
{
    root->resize(GUIRect(0, 0, 400, 300), true, 0);
    SmartReference<Window> workspaces(new Bar("workspacebar", 25)), tools(new Bar("toolbar", 37));
    root->addTopBar(workspaces, true);
    root->addTopBar(tools, false);
    // Measured before the title bar exists, to check later that both bars moved down by the same
    // amount.
    const float gap = workspaces->getBounds().getY0() - tools->getBounds().getY1();
    // A title bar 28 points high along the top, as the program's with its menu.
    struct FixedTitle : Control {
        // Keeps the top edge of whatever rectangle it is given and cuts the height to 28.
        void setBounds(const GUIRect& r) override { Control::setBounds(GUIRect(r.getX0(), r.getY1() - 28.0f, r.getX1(), r.getY1())); }
    };
    SmartReference<Control> title(new FixedTitle());
    root->setTitleBar(title);
    // 300 - 28 = 272 is the title's lower edge, so the first bar's top is expected at 269.
    const float titleTop = 300.0f - title->getBounds().getHeight();
    // A title with no height, or one filling the frame, would make the positions checked below
    // meaningless, so the test stops here in that case.
    ASSERT_GT(title->getBounds().getHeight(), 0.0f);
    ASSERT_LT(title->getBounds().getHeight(), 300.0f);
    EXPECT_EQ(workspaces->getBounds().getY1(), titleTop - 3.0f) << "below the title, its gap kept";
    EXPECT_EQ(workspaces->getBounds().getY0() - tools->getBounds().getY1(), gap);
    EXPECT_LE(root->getDockBounds().getY1(), tools->getBounds().getY0());
}

// A floating frame's root holding two plain columns (External mode).
class GUIRootDockTest : public GUIRootTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it installs the platform on which the second frame is
        // created.
        GUIRootTest::SetUp();
        UIFrameDesc desc;
        // The columns need 200 + 3 + 250 = 453 points. With a border of 3 on each side that makes
        // 459 wide, and 321 high becomes 327.
        desc.x = 100, desc.y = 100, desc.width = 459, desc.height = 327;
        desc.frameBar = false;
        frame = UIFrame::create(desc);
        UIFrame::updateAll();
        floating = frame->getRoot();
        // Columns go where the dock is: 3 points of border on each side, below and,
        // without a title bar, above.
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        // The dock is filled before the root receives it, at exactly the size left inside the
        // borders, so the frame starts with a fitting layout.
        docktest::fillDock(*dock, docktest::simpleColumns({200, 250}, -1, 321), 453, 321);
        floating->setDock(dock.get());
    }
    UIFrame* frame = nullptr;
    GUIRoot* floating = nullptr;
};

TEST_F(GUIRootDockTest, ForwardsToItsDock)
{
    EXPECT_EQ(floating->getDockBounds().getX0(), 3.0f);
    EXPECT_EQ(floating->getDockBounds().getWidth(), 453.0f);
    EXPECT_EQ(floating->getColumnCount(true), 2);
    EXPECT_EQ(floating->getRowCount(true), 2);
    EXPECT_EQ(floating->getStackCount(true), 2);
    EXPECT_TRUE(floating->hasWindow("c1", true));
    EXPECT_TRUE(floating->isDockable() && floating->isStackable() && floating->isResizeable() && !floating->isToolbar());
    EXPECT_TRUE(floating->canSerialize());
    std::vector<Workspace::ColumnDesc> columns;
    floating->serialize(columns);
    EXPECT_EQ(columns.size(), 2u);
    // The smallest width equals the present one: the columns' 453 points plus both borders.
    EXPECT_EQ(floating->getMinWidth(0), 453.0f + 6.0f);
    EXPECT_EQ(floating->getDockBounds().getY0(), 3.0f);
    EXPECT_EQ(floating->getDockBounds().getY1(), 327.0f - 3.0f) << "the border's inset on top too";
    EXPECT_EQ(floating->getMinHeight(0), floating->getDock()->getMinHeight(0) + 6.0f);

    // Hiding a column's last window closes its gap and the frame follows, from the left.
    ASSERT_TRUE(floating->hideWindow("c0"));
    int x, y, w, h;
    bool maximised;
    frame->getPlacement(x, y, w, h, maximised);
    // The left column's 200 points and its gap of 3 disappear. The frame's left edge moves right
    // by the same 203, so its right edge stays at 303 + 256 = 559.
    EXPECT_EQ(w, 459 - 203);
    EXPECT_EQ(x, 100 + 203);
    EXPECT_EQ(floating->getDockBounds().getWidth(), 250.0f);
    // An empty result means the check found nothing to report about the dock's layout.
    EXPECT_TRUE(dock::checkLayout(*floating->getDock()).empty());
    // Showing the window again has to bring back the full width, so hiding and showing leave no
    // drift.
    ASSERT_TRUE(floating->showWindow("c0"));
    frame->getPlacement(x, y, w, h, maximised);
    EXPECT_EQ(w, 459);
    EXPECT_TRUE(dock::checkLayout(*floating->getDock()).empty());

    // From here on there is no dock to forward to, and the queries must answer with false or zero.
    floating->clear();
    EXPECT_EQ(floating->getDock(), nullptr);
    EXPECT_FALSE(floating->hasWindow("c1", false));
    EXPECT_FALSE(floating->showWindow("c1"));
    EXPECT_EQ(floating->getColumnCount(false), 0);
    EXPECT_FALSE(floating->canSerialize());
}

TEST_F(GUIRootDockTest, BarsAndTitleBarStayAboveANewDock)
{
    SmartReference<Window> menu(new Bar("menubar", 30));
    floating->addTopBar(menu, false);
    SmartReference<Control> title(new Control());
    floating->setTitleBar(title);
    // Set last on purpose: the new dock replaces the fixture's and must still come before the bar
    // and the title among the children, although it arrived after them.
    floating->setDock(new WindowDock(1.0f));
    const auto& children = floating->getChildren();
    const auto position = [&children](const Control* c) {
        // The index in the child list. A control that is not found gets the list's size, so a
        // missing dock fails the first comparison.
        return std::find_if(children.begin(), children.end(), [c](const auto& e) { return e.get() == c; }) - children.begin();
    };
    EXPECT_LT(position(floating->getDock()), position(menu.get()));
    EXPECT_LT(position(menu.get()), position(title.get()));
    // A title bar that is not the frame bar: the controls are the 14-point top-right square.
    EXPECT_EQ(floating->getFrameControlBounds().getX0(), 459.0f - 14.0f);
    EXPECT_EQ(floating->getFrameControlBounds().getY1(), 327.0f);
    // Bars count towards the minimum height: the bar, 1, and 3 per bar.
    EXPECT_EQ(floating->getMinHeight(0), 3.0f + 30.0f + 1.0f + 3.0f + title->getBounds().getHeight());
}

TEST_F(GUIRootDockTest, TheTitleBarsButtonsAreTheFrameControls)
{
    // A menu 24 points high sets the bar's height.
    SmartReference<Bar> menu(new Bar("menu", 24));
    // The texture size is given before the title bar is built.
    GUIDraw::setTextureSize("menubar.tga", 8, 30, false);
    SmartReference<TitleBar> bar(new TitleBar(menu.get(), ControlCallback()));
    floating->setTitleBar(bar);
    // With a height of zero, the dock check at the end would no longer show that the bar takes up
    // room.
    ASSERT_GT(bar->getBounds().getHeight(), 0.0f);
    EXPECT_EQ(floating->getTitleBar(), bar.get());
    GUIRect buttons;
    // Fills buttons with the bar's own idea of where its controls are, to be compared with what
    // the root reports.
    bar->getControlBounds(buttons);
    const GUIRect controls = floating->getFrameControlBounds();
    EXPECT_EQ(controls.getY1(), 327.0f) << "their top edge at the root's top edge";
    EXPECT_EQ(controls.getWidth(), buttons.getWidth());
    EXPECT_EQ(controls.getX0(), buttons.getX0());
    // The dock sits below the bar.
    EXPECT_EQ(floating->getDockBounds().getY1(), 327.0f - bar->getBounds().getHeight());
}

TEST_F(GUIRootDockTest, AGrowthRequestFromTheLeftMovesTheFrame)
{
    // Growing by 40 from the left moves x from 100 to 60 and widens 459 to 499, so the right edge
    // stays at 559. The height gains 10.
    floating->onResizeRequested(40, 10, true);
    int x, y, w, h;
    bool maximised;
    frame->getPlacement(x, y, w, h, maximised);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(w, 499);
    EXPECT_EQ(h, 337);
    // The root's bounds have to follow the frame within the same call, with no updateAll in
    // between.
    EXPECT_EQ(floating->getBounds().getWidth(), 499.0f);
    // Shrinking without the left flag keeps x at 60 and takes the 40 points off the right side.
    floating->onResizeRequested(-40, 0, false);
    frame->getPlacement(x, y, w, h, maximised);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(w, 459);
}

}  // namespace
}  // namespace qorv
