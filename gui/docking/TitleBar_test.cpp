/*
 * Checks the title bar's layout, its handling of presses and its buttons against a headless main
 * frame of 800 by 600. A fresh desktop, frame and bar are made before each test; the tests call
 * the bar's handlers and button callbacks directly. What happened is then read back from the
 * frame's state, the bounds, the maximise button's icon or a quit counter.
 */
#include "gui/docking/TitleBar.h"

#include "core/Timer.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"
#include "gui/Window.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// A menu strip of a fixed size.
class MenuStrip : public Control {
public:
    void getDesiredSize(float& w, float& h, bool& sx, bool& sy) const override
    {
        w = 120.0f, h = 24.0f, sx = sy = false;
    }
};

class TitleBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppClock::init();
        // These sizes are set before the bar is made and feed the menu's expected left edge: 30 +
        // 16 / 2 - 16 / 2 + 2 = 32. Adding the strip's width of 120 gives the right edge, 152.
        GUIDraw::setTextureSize("menubar.tga", 8, 30, false);
        GUIDraw::setTextureSize("menulantrixicon.tga", 16, 16, false);
        UIFrame::setPlatform(&desktop);
        UIFrameDesc desc;
        desc.width = 800;
        desc.height = 600;
        desc.frameBar = false;
        main = static_cast<UIFrameHeadless*>(UIFrame::create(desc));
        UIFrame::updateAll();
        bar = new TitleBar(new MenuStrip(), ControlCallback(&TitleBarTest::onQuit, this));
        main->getRoot()->add(bar);
        bar->setBounds(GUIRect(0, 0, 800, 600));
    }
    void TearDown() override
    {
        // The fixture drops its own reference first, so that it does not keep the bar alive past
        // the frames and the platform torn down below.
        bar = nullptr;
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
    }
    // A press and release at (x, y), frame space.
    void click(MouseButton button, float x, float y)
    {
        bar->mouseDown(button, x, y, main->getInput());
        bar->mouseUp(button, x, y, main->getInput());
    }
    static void onQuit(Control*, void* self) { ++static_cast<TitleBarTest*>(self)->quits; }
    UIFrameHeadlessPlatform desktop;
    UIFrameHeadless* main = nullptr;
    SmartReference<TitleBar> bar;
    int quits = 0;
};

TEST_F(TitleBarTest, LaysOutAlongTheTop)
{
    // The strip is 24 high and the frame 600, so the bar's bottom edge is at 600 - 24 = 576
    // although it was given the full rectangle.
    EXPECT_EQ(bar->getBounds(), GUIRect(0, 576, 800, 600)) << "as tall as the menu";
    // menuX = background height + icon width / 2 - icon height / 2 + 2
    EXPECT_EQ(bar->getMenu()->getBounds(), GUIRect(32, 0, 152, 24));
    GUIRect controls;
    bar->getControlBounds(controls);
    EXPECT_EQ(controls, GUIRect(704, 0, 800, 24));
    EXPECT_EQ(bar->getMaximizeButton()->getIcon(), bar->getMaximizeImage());
    // The middle button shows the restore image once the frame is maximised and laid out.
    main->maximize();
    bar->setBounds(GUIRect(0, 0, 800, 600));
    EXPECT_EQ(bar->getMaximizeButton()->getIcon(), bar->getRestoreImage());
}

TEST_F(TitleBarTest, PressesMoveOrToggleTheMainFrame)
{
    struct Case {
        const char* name;
        MouseButton first;  // None: a single press
        float y;            // of the (left) press, frame space; the bar spans 576..600
        bool maximised, moving;
    } cases[] = {
        {"a press starts moving the frame", Input::None, 590, false, true},
        {"the top border band is left to resizing", Input::None, 598, false, false},
        {"a second left press toggles and does not move", Input::LMB, 590, true, false},
        {"any press counts as the first of a double click", Input::RMB, 590, true, false},
    };
    for (const Case& c : cases) {
        // One frame serves all the cases, so both states a press can change, maximised and moving,
        // are reset before each one.
        main->restore();
        main->endReposition();
        // A new bar has seen no press yet.
        bar->removeSelf();
        bar = new TitleBar(new MenuStrip(), ControlCallback());
        main->getRoot()->add(bar);
        bar->setBounds(GUIRect(0, 0, 800, 600));
        // The first click is at y 590 in every case that has one; c.y places only the press that
        // is checked.
        if (c.first != Input::None)
            click(c.first, 300, 590);
        bar->mouseDown(Input::LMB, 300, c.y, main->getInput());
        EXPECT_EQ(main->isMaximized(), c.maximised) << c.name;
        EXPECT_EQ(main->userIsPositioning(), c.moving) << c.name;
        bar->mouseUp(Input::LMB, 300, c.y, main->getInput());
        EXPECT_FALSE(main->userIsPositioning()) << c.name;
    }
}

TEST_F(TitleBarTest, ButtonsActOnTheMainFrame)
{
    TitleBar::onMaximizeRestore(nullptr, nullptr);
    EXPECT_TRUE(main->isMaximized());
    TitleBar::onMaximizeRestore(nullptr, nullptr);
    EXPECT_FALSE(main->isMaximized());
    // The two direct calls above left the frame restored, so the button's own callback has to
    // maximise it again.
    bar->getMaximizeButton()->callback(bar->getMaximizeButton());
    EXPECT_TRUE(main->isMaximized());
    // The close button (the rightmost) runs the quit command it was given.
    auto* close = static_cast<Button*>(bar->getButtonGroup()->getChildren().back().get());
    close->callback(close);
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace qorv
