// Menu buttons on a headless frame: opening under the button, the chosen index, check
// marks, notifications and file drops.
#include "gui/MenuButton.h"

#include "gui/DragPayloadFiles.h"
#include "gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

class MenuButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = gui.start(400, 300, 100, 100);
        ASSERT_NE(main, nullptr);
        button = new MenuButton("Pick");
        button->setBounds(GUIRect(10, 200, 110, 220));
        main->getRoot()->add(SmartReference<Control>(button.get()));
        // The overload without a callback is used, so choices run menuItemSelected and reach the
        // index.
        for (const char* c : {"Zero", "One", "Two"})
            button->addItem(c);
        button->selectCallback = [this] { ++selects; };
    }
    void TearDown() override
    {
        // The test's own reference goes before the frame and the GUI are stopped.
        button = nullptr;
        gui.stop();
    }
    void press()
    {
        Input in;
        button->mouseDown(Input::LMB, 50, 210, in);
        button->mouseUp(Input::LMB, 50, 210, in);
    }

    test::HeadlessGui gui;
    UIFrame* main = nullptr;
    SmartReference<MenuButton> button;
    int selects = 0;
};

TEST_F(MenuButtonTest, APressOpensUnderTheButtonAndAChoiceStoresTheIndex)
{
    int opens = 0;
    button->openCallback = [&] { ++opens; };
    EXPECT_EQ(button->getIndex(), 0) << "the tracker starts at its own zero";
    // Starting from −1 makes the later 2 a real change and leaves no item marked at the first
    // press.
    button->setIndex(-1, false);
    press();
    EXPECT_EQ(opens, 1);
    ContextMenu* menu = button->getMenu().get();
    ASSERT_TRUE(menu->isOpen());
    EXPECT_TRUE(button->getLit());
    int32_t x, y, w, h;
    bool mx;
    menu->getMenuFrame()->getPlacement(x, y, w, h, mx);
    // The frame lies at (100, 100) and the button's left edge at 10, so the menu starts at 100 +
    // 10 = 110; its top is 100 + 200 = 300.
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y + h, 300) << "the menu's top at the button's bottom";

    EXPECT_TRUE(menu->selectItem(2, true));
    EXPECT_EQ(button->getIndex(), 2);
    EXPECT_EQ(selects, 1);
    // Choosing only asks the menu to close. These ticks carry that out, and the later one lets
    // animateSelf see the closed menu and put the light out.
    UIFrame::updateAll();
    UIFrame::updateAll();
    EXPECT_FALSE(menu->isOpen());
    UIFrame::updateAll();
    EXPECT_FALSE(button->getLit()) << "lit only while open";

    button->setIndex(2, true);
    EXPECT_EQ(selects, 1) << "the current index again changes nothing";
    button->setIndex(1, true);
    EXPECT_EQ(selects, 2);
    EXPECT_TRUE(menu->getItem(1)->checked && !menu->getItem(2)->checked);

    button->setCheckable(false);
    EXPECT_FALSE(menu->anySelected());
    // The index goes from 1 to 0 although no mark survives: the handler reads the mark first,
    // clears it and then stores the index.
    EXPECT_TRUE(menu->selectItem(0, true));
    EXPECT_EQ(button->getIndex(), 0);
    EXPECT_FALSE(menu->anySelected()) << "not checkable: the marks are cleared again";

    button->clearItems();
    EXPECT_EQ(button->getIndex(), -1);
    // With no items the press still runs openCallback, which could have filled the menu, and then
    // stops before moveTo.
    press();
    EXPECT_EQ(opens, 2);
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(MenuButtonTest, FileDropsReachTheFunction)
{
    std::string dropped;
    button->fileDropFunction = [&](const char* path) { dropped = path; };
    SmartReference<DragPayloadFiles> files(new DragPayloadFiles());
    files->paths = {"/tmp/a.png", "/tmp/b.png"};
    EXPECT_TRUE(button->dragDropped(0, 0, SmartReference<DragPayload>(files.get())));
    EXPECT_EQ(dropped, "/tmp/a.png");
    // A plain payload fails the cast to DragPayloadFiles and is refused, so the caller learns that
    // it was not taken.
    EXPECT_FALSE(button->dragDropped(0, 0, SmartReference<DragPayload>(new DragPayload())));
}

}  // namespace
}  // namespace qorv
