// List boxes on a headless frame: choosing, the bound value, ids and names, the
// value-change reselection and opening the menu under the box.
#include "gui/ListBox.h"

#include "app/UserKeys.h"
#include "gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserKeys::clear();
        UserKeys::registerCommonHotkeys();
        main = gui.start(400, 300, 100, 100);
        ASSERT_NE(main, nullptr);
        box = new ListBox();
        box->setBounds(GUIRect(10, 200, 210, 220));
        main->getRoot()->add(SmartReference<Control>(box.get()));
        for (const char* c : {"Low", "Medium", "High", "Medium"})
            box->addItem(c);
    }
    void TearDown() override
    {
        box = nullptr;
        gui.stop();
        UserKeys::clear();
    }
    void click(float x, float y) { gui.click(x, y); }

    test::HeadlessGui gui;
    UIFrame* main = nullptr;
    SmartReference<ListBox> box;
};

TEST_F(ListBoxTest, ChoosingStoresTheIndexAndRunsTheCallbacks)
{
    int selected = 0;
    std::vector<int> previous;
    int chosen = -2;
    box->selectCallback = [&] { ++selected; };
    box->selectFunction = [&](std::vector<int> before, int index) { previous = before, chosen = index; };
    EXPECT_EQ(box->getSelectedItem(), -1);
    EXPECT_EQ(box->getSelectedItemName(), "");
    uint64_t id = 99;
    EXPECT_FALSE(box->getSelectedItemID(id));

    // A choice in the menu: the handler writes the value, the next tick reselects once more.
    box->setSelectOnValueChange(false);
    EXPECT_TRUE(box->getMenu()->selectItem(2, true));
    EXPECT_EQ(box->getSelectedItem(), 2);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(previous, std::vector<int>{-1});
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(box->getSelectedItemName(), "High");
    EXPECT_TRUE(box->getSelectedItemID(id));
    EXPECT_EQ(id, 2u);

    const struct {
        const char* name;
        int index;
    } byName[] = {{"Medium", 1}, {"medium", -1}, {"High", 2}, {"", -1}};
    for (const auto& c : byName)
        EXPECT_EQ(box->selectItemByName(c.name, false), c.index) << c.name;
    EXPECT_EQ(box->selectItemByID(3, false), 3);
    EXPECT_EQ(box->getSelectedItem(), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box->getMenu()->getItem(i)->checked, i == 3) << i;
    EXPECT_FALSE(box->selectItem(7, false));
    EXPECT_FALSE(box->getMenu()->anySelected()) << "a failed choice clears the marks";
    box->selectNone();
    EXPECT_EQ(box->getSelectedItem(), -1);

    // Only matching items get the predicate, every one of them.
    box->setEnabledFuncByName("Medium", [](int) { return false; });
    EXPECT_FALSE(box->selectItem(1, true));
    EXPECT_FALSE(box->selectItem(3, true));
    EXPECT_TRUE(box->selectItem(0, true));
}

TEST_F(ListBoxTest, BoundValueChangesReselect)
{
    int bound = -1;
    box->trackValue(bound);
    int selected = 0;
    box->selectCallback = [&] { ++selected; };
    bound = 1;
    UIFrame::updateAll();
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(box->getMenu()->getItem(1)->checked);
    UIFrame::updateAll();
    EXPECT_EQ(selected, 1) << "the change is consumed";
    box->setSelectOnValueChange(false);
    bound = 2;
    UIFrame::updateAll();
    EXPECT_EQ(selected, 1);
}

TEST_F(ListBoxTest, APressOpensTheMenuUnderTheBoxAndChoosingCloses)
{
    int opened = 0;
    box->openCallback = [&] { ++opened; };
    click(100, 210);
    EXPECT_EQ(opened, 1);
    Menu* menu = box->getMenu().get();
    ASSERT_TRUE(menu->isOpen());
    EXPECT_TRUE(menu->isKeyboardNavigable());
    int32_t x, y, w, h;
    bool mx;
    menu->getMenuFrame()->getPlacement(x, y, w, h, mx);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y + h, 300) << "the menu's top at the box's bottom";
    EXPECT_GE(w, 200);
    click(100, 210);  // a second press closes it
    UIFrame::updateAll();
    EXPECT_FALSE(menu->isOpen());

    box->clearItems();
    click(100, 210);
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(menu->isOpen()) << "nothing to show";
    box->setEnabled(false);
    box->addItem("One");
    click(100, 210);
    EXPECT_EQ(opened, 2) << "disabled";
}

}  // namespace
}  // namespace qorv
