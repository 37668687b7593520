/*
 * Checks the tab bar's selection rules, its click handling and its drawing, and also the on/off
 * behaviour of FilterToggle. The fixture puts a recording backend under GUIDraw, so a test can
 * call drawSelf and then inspect the recorded draws. Mouse events are passed straight to the
 * controls, with positions in the space of their bounds.
 */
#include "gui/TabSelector.h"

#include "gui/FilterToggle.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Opens a scene before each test and closes it afterwards, so that controls can load their
// textures and draw inside the test body.
class TabSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 100});
        // Taken before the move, which leaves the local pointer empty. GUIDraw owns the recorder
        // from then on, and rec only observes it.
        rec = recorder.get();
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
        GUIDraw::beginScene(false);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the scene ends before GUIDraw is destroyed.
        GUIDraw::endScene();
        GUIDraw::destroy();
    }
    GUIDrawRecorder* rec = nullptr;
    Input input;
};

TEST_F(TabSelectorTest, SelectionAddRemoveAndClear)
{
    SmartReference<TabSelector> tabs(new TabSelector());
    tabs->addTab("A");
    // Adds nothing, so B gets index 1 and D index 3.
    tabs->addTab(nullptr);
    tabs->addTab("B");
    tabs->addTab("C");
    tabs->addTab("D");
    EXPECT_EQ(4, tabs->getTabCount());
    EXPECT_EQ(nullptr, tabs->getTab(4));
    EXPECT_EQ(nullptr, tabs->getTab(-1));
    EXPECT_STREQ("C", tabs->getTab(2));

    int fired = 0;
    tabs->callback = [&] { ++fired; };
    EXPECT_FALSE(tabs->selectTab(4)) << "the tab count is no index";
    EXPECT_FALSE(tabs->selectTab(-1));
    EXPECT_EQ(0, tabs->getSelectedTab());
    EXPECT_TRUE(tabs->selectTab(1));
    EXPECT_EQ(0, fired) << "selection in code fires nothing";

    // Removing any tab steps a selection above 0 down by one.
    tabs->removeTab(3);
    EXPECT_EQ(0, tabs->getSelectedTab());
    EXPECT_EQ(3, tabs->getTabCount());
    // This takes the selected tab itself, and the tab after it moves into index 0.
    tabs->removeTab(0);
    EXPECT_EQ(0, tabs->getSelectedTab()) << "0 stays";
    // Out of range and ignored; the count of 2 comes from the removal before it.
    tabs->removeTab(7);
    EXPECT_EQ(2, tabs->getTabCount());
    // Moves the selection off 0, so that the reset by clear can be seen.
    tabs->selectTab(1);
    tabs->clear();
    EXPECT_EQ(0, tabs->getTabCount());
    EXPECT_EQ(0, tabs->getSelectedTab());
}

TEST_F(TabSelectorTest, ClicksChooseTheTabUnderThePointer)
{
    SmartReference<TabSelector> tabs(new TabSelector());
    tabs->setBounds(GUIRect(100, 10, 400, 32));  // three tabs of 100
    int fired = 0;
    tabs->callback = [&] { ++fired; };
    tabs->mouseDown(Input::LMB, 150, 20, input);
    EXPECT_EQ(0, fired) << "no tabs: clicks are ignored";
    tabs->addTab("One");
    tabs->addTab("Two");
    tabs->addTab("Three");
    // The rows run in order on one selector, so fired is a running total. The bar starts at 100: x
    // 250 is 150 inside it and hits the second tab, 399 is 299 inside and hits the third, and 450
    // lies past the 300 point width.
    const struct {
        float x;
        MouseButton button;
        int selected, fired;
    } clicks[] = {
        {250, Input::LMB, 1, 1}, {250, Input::LMB, 1, 2},  // the selected tab again fires again
        {399, Input::LMB, 2, 3}, {150, Input::RMB, 2, 3},  {101, Input::LMB, 0, 4},
        {450, Input::LMB, 0, 4},  // right of the last tab
    };
    for (const auto& c : clicks) {
        tabs->mouseDown(c.button, c.x, 20, input);
        EXPECT_EQ(c.selected, tabs->getSelectedTab()) << c.x;
        EXPECT_EQ(c.fired, fired) << c.x;
    }

    // One frame per tab, the selected one in the pressed art.
    rec->draws.clear();
    tabs->drawSelf();
    int frames = 0;
    for (const auto& draw : rec->draws)
        frames += draw.texture ? 1 : 0;
    // A lower bound, so textured draws beyond the three frames do no harm.
    EXPECT_GE(frames, 3);
    SmartReference<TabSelector> empty(new TabSelector());
    rec->draws.clear();
    empty->drawSelf();
    EXPECT_TRUE(rec->draws.empty()) << "a bar without tabs draws nothing";
}

TEST_F(TabSelectorTest, FilterToggleFlipsOnLeftClicksOnly)
{
    // Starts unset, so the first left click has to turn it on.
    bool value = false;
    SmartReference<FilterToggle> toggle(new FilterToggle());
    toggle->trackValue(value);
    int toggles = 0;
    toggle->onToggle = [&] { ++toggles; };
    float w, h;
    bool sx, sy;
    toggle->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(24.0f, w);
    EXPECT_EQ(20.0f, h);
    EXPECT_FALSE(sx || sy);

    // The alpha stays at the unset, unhovered 0.1 after a right click.
    toggle->mouseDown(Input::RMB, 0, 0, input);
    EXPECT_FALSE(value);
    EXPECT_EQ(0, toggles);
    EXPECT_FLOAT_EQ(0.1f, toggle->getIconAlpha());
    toggle->setForceSelected(true);
    EXPECT_FLOAT_EQ(0.8f, toggle->getIconAlpha()) << "forced selected looks set";
    toggle->setForceSelected(false);
    // The value goes from false to true, which also shows that forcing the selected look never
    // changed it.
    toggle->mouseDown(Input::LMB, 0, 0, input);
    EXPECT_TRUE(value);
    EXPECT_EQ(1, toggles);
    EXPECT_FLOAT_EQ(0.8f, toggle->getIconAlpha());
    // Hovering raises the alpha of a set toggle from 0.8 to 1.
    toggle->setMouseOver(true);
    EXPECT_FLOAT_EQ(1.0f, toggle->getIconAlpha());
    toggle->mouseDown(Input::LMB, 0, 0, input);
    EXPECT_FALSE(value);
    EXPECT_EQ(2, toggles);
}

}  // namespace
}  // namespace qorv
