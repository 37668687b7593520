// List boxes on a headless frame: choosing, the bound value, ids and names, the
// value-change reselection and opening the menu under the box.
#include "gui/ListBox.h"
#include "gui/IconListBox.h"

#include "app/UserKeys.h"
#include "gui/GuiTestSupport.h"
#include "gui/Theme.h"
#include "image/texture/TextureResource.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// A frame of 400 × 300 at (100, 100) holding one list box, 200 wide and 20 high, without a label.
// "Medium" stands at both 1 and 3, so the tests can tell first-match lookups from operations on
// every match.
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
        // The fixture lets go of its reference first, so the box does not outlive the frame it
        // sits in.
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
    // Starts at −2 because −1 is a real index value here and would hide a callback that never ran.
    int chosen = -2;
    box->selectCallback = [&] { ++selected; };
    box->selectFunction = [&](std::vector<int> before, int index) { previous = before, chosen = index; };
    EXPECT_EQ(box->getSelectedItem(), -1);
    EXPECT_EQ(box->getSelectedItemName(), "");
    uint64_t id = 99;
    EXPECT_FALSE(box->getSelectedItemID(id));

    // A choice in the menu: the handler writes the value, the next tick reselects once more.
    box->setSelectOnValueChange(false);
    // Goes through the menu, as a user's choice does, so itemSelect() alone has to write the
    // index.
    EXPECT_TRUE(box->getMenu()->selectItem(2, true));
    EXPECT_EQ(box->getSelectedItem(), 2);
    EXPECT_EQ(chosen, 2);
    // The old −1 proves that selectFunction ran before the value was written.
    EXPECT_EQ(previous, std::vector<int>{-1});
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(box->getSelectedItemName(), "High");
    EXPECT_TRUE(box->getSelectedItemID(id));
    // Items added without an id report their index as the id.
    EXPECT_EQ(id, 2u);

    // The first "Medium" wins, case matters, and an empty name matches none of these captions.
    const struct {
        const char* name;
        int index;
    } byName[] = {{"Medium", 1}, {"medium", -1}, {"High", 2}, {"", -1}};
    for (const auto& c : byName)
        EXPECT_EQ(box->selectItemByName(c.name, false), c.index) << c.name;
    // Id 3 reaches the second "Medium", which a lookup by name never returns.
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
    // Both 1 and 3 must refuse, which a loop stopping at the first match would fail; 0 shows that
    // other items stay selectable.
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
    // Written directly, without telling the box; only the tick in updateAll() can find it, through
    // animateSelf().
    bound = 1;
    UIFrame::updateAll();
    // The reselection is made with invoke on, so it passes through itemSelect() and reaches
    // selectCallback like a choice in the menu.
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(box->getMenu()->getItem(1)->checked);
    UIFrame::updateAll();
    EXPECT_EQ(selected, 1) << "the change is consumed";
    // From here a change is still detected but no longer selects, so the count stays at 1.
    box->setSelectOnValueChange(false);
    bound = 2;
    UIFrame::updateAll();
    EXPECT_EQ(selected, 1);
}

TEST_F(ListBoxTest, APressOpensTheMenuUnderTheBoxAndChoosingCloses)
{
    int opened = 0;
    box->openCallback = [&] { ++opened; };
    // The box covers x 10 to 210 and y 200 to 220 in the frame, so this lands in its middle.
    click(100, 210);
    EXPECT_EQ(opened, 1);
    Menu* menu = box->getMenu().get();
    ASSERT_TRUE(menu->isOpen());
    EXPECT_TRUE(menu->isKeyboardNavigable());
    int32_t x, y, w, h;
    bool mx;
    menu->getMenuFrame()->getPlacement(x, y, w, h, mx);
    // Frame x 100 plus the box's left edge 10. Vertically, 100 + 200 puts the box's bottom at 300,
    // where the menu's top must be.
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y + h, 300) << "the menu's top at the box's bottom";
    // With no label the preferred width is that of the whole control, 200; longer items could
    // widen it.
    EXPECT_GE(w, 200);
    // beginOpen() closes an open menu and returns before openCallback, which is why the next count
    // is 2 and not 3.
    click(100, 210);  // a second press closes it
    UIFrame::updateAll();
    EXPECT_FALSE(menu->isOpen());

    box->clearItems();
    click(100, 210);
    // openCallback runs even for an empty list, since it might have added items; the item count is
    // checked after it.
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(menu->isOpen()) << "nothing to show";
    box->setEnabled(false);
    // Gives the list an item again, so that being disabled is the only reason left for the press
    // to do nothing.
    box->addItem("One");
    click(100, 210);
    EXPECT_EQ(opened, 2) << "disabled";
}

// An icon list box at different heights on the screen: the menu takes the largest icon
// cells that fit below the box; with none fitting near the bottom it opens above.
TEST(IconListBoxTest, MenuTakesTheLargestIconsThatFitBelow)
{
    // The box's bottom lands at 600, 300, 140 and 50. Three items, each the cell plus 6 high, need
    // 318, 198 or 78. So 100 fits in 600, 60 in 300 and 20 in 140, while 78 is too much for 50 and
    // the menu goes above.
    const struct {
        int32_t frameY;  // the box's bottom is 200 points above the frame's bottom
        float cell;      // expected menu icon cell height
        bool above;
    } cases[] = {{400, 100, false}, {100, 60, false}, {-60, 20, false}, {-150, 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameY);
        test::HeadlessGui gui;
        UIFrame* main = gui.start(400, 300, 100, float(c.frameY));
        ASSERT_NE(main, nullptr);
        SmartReference<IconListBox> box(new IconListBox());
        box->setBounds(GUIRect(10, 200, 210, 220));
        main->getRoot()->add(SmartReference<Control>(box.get()));
        SmartReference<GUITexture> icon(new GUITexture());
        for (const char* name : {"Brick", "Wood", "Stone"})
            box->addItem(name, icon);
        box->setLargeMenuSize(100, 100);
        box->setMediumMenuSize(60, 60);
        box->setSmallMenuSize(20, 20);
        gui.click(100, 210);
        Menu* menu = box->getMenu().get();
        ASSERT_TRUE(menu->isOpen());
        EXPECT_FALSE(menu->isKeyboardNavigable());
        EXPECT_FLOAT_EQ(menu->getItem(0)->height, c.cell + 6.0f);
        int32_t x, y, w, h;
        bool maximized;
        menu->getMenuFrame()->getPlacement(x, y, w, h, maximized);
        // The box spans 200 to 220 inside the frame, so both edges follow from frameY.
        const int32_t boxBottom = c.frameY + 200, boxTop = c.frameY + 220;
        if (c.above)
            EXPECT_EQ(y, boxTop) << "the menu's bottom at the box's top";
        else
            EXPECT_EQ(y + h, boxBottom) << "the menu's top at the box's bottom";
        box = nullptr;
    }
}

// The chosen item's icon and caption are drawn in the box; a disabled box draws its arrow
// and caption in the disabled colour even under the pointer.
TEST(IconListBoxTest, DrawsTheChosenIconAndDisabledColours)
{
    auto recorder = std::make_unique<GUIDrawRecorder>();
    // The backend is handed over below; this raw pointer stays usable until GUIDraw::destroy().
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    // A known arrow size keeps the expected positions below exact.
    GUIDraw::setTextureSize("listboxarrow.tga", 8, 8, false);
    SmartReference<IconListBox> box(new IconListBox());
    box->setBounds(GUIRect(0, 0, 200, 40));
    box->setIconSize(32, 32, 48, 48);
    SmartReference<TextureResource> brickTexture(new TextureResource());
    box->addItem("Brick", brickTexture);
    // The overload taking a texture resource makes its own GUITexture, so the test has to fetch it
    // from the item to recognise it among the draws.
    const GUITexture* brick = box->getMenu()->getItem(0)->icon.get();
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->resource.get(), brickTexture.get()) << "the item shows the texture resource";
    box->addItem("Wood", SmartReference<GUITexture>());
    // "Wood" has no icon, so the second case must draw none. The third hovers over a disabled box,
    // where the disabled colour has to win.
    const struct {
        int item;
        bool enabled;
        bool iconDrawn;
    } cases[] = {{0, true, true}, {1, true, false}, {0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        box->selectItem(c.item, false);
        box->setEnabled(c.enabled);
        box->mouseMove(150, 20, 0, 0, Input());  // over the box: hover
        // Leaves only this case's draws to inspect.
        rec->draws.clear();
        GUIDraw::beginScene(false);
        box->drawSelf();
        GUIDraw::endScene();
        bool iconSeen = false, arrowSeen = false;
        for (const GUIDrawRecorder::Draw& d : rec->draws) {
            if (d.texture == brick) {
                iconSeen = true;
                ASSERT_EQ(d.rects.size(), 1u);
                // An icon of 32 in a box 40 high leaves (40 − 32) / 2 = 4 above and below; the
                // left margin is 4 as well.
                EXPECT_EQ(d.rects[0].getX0(), 4.0f);
                EXPECT_EQ(d.rects[0].getWidth(), 32.0f);
                EXPECT_EQ(d.rects[0].getY0(), 4.0f);
            }
            if (d.texture && d.texture->name.find("listboxarrow") != std::string::npos) {
                arrowSeen = true;
                ASSERT_EQ(d.rects.size(), 1u);
                const vec4 want = c.enabled ? Theme::textHoverColor : Theme::textDisabledColor;
                float r, g, b, a;
                d.rects[0].getColorCorner(0, r, g, b, a);
                EXPECT_EQ(r, want.x);
                EXPECT_EQ(a, want.w);
                // The right edge is at 187 here, while a plain ListBox of this width would put it
                // at 195.
                EXPECT_EQ(d.rects[0].getX1(), 200.0f - 13.0f);
            }
        }
        EXPECT_EQ(iconSeen, c.iconDrawn);
        // Without this the checks inside the loop could pass simply because no arrow was drawn.
        EXPECT_TRUE(arrowSeen);
    }
    // The box holds textures, so it is released before the drawing backend goes.
    box = nullptr;
    GUIDraw::destroy();
}


}  // namespace
}  // namespace qorv
