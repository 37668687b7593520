// The context menus of the swatch, the gradient slider and the search bar: their items
// and that choosing one runs the control's action.
#include "gui/ColorPicker.h"
#include "gui/ContextMenu.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/GradientSlider.h"
#include "gui/PickerWindow.h"
#include "gui/SearchBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Builds each control's menu directly and picks items by index, so no mouse event or visible menu
// is needed.
class ContextMenusTest : public ::testing::Test {
protected:
    void SetUp() override { GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>()); }
    void TearDown() override
    {
        // The GUI and the picker are cleared while the draw backend still exists; destroy comes
        // last.
        GUI::reset();
        PickerWindow::pickerHide();
        GUIDraw::destroy();
    }
    // Lists the captions in item order, so one comparison covers the wording, the order and the
    // number of items.
    static std::vector<std::string> captions(const Menu& m)
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < m.getItemCount(); ++i)
            out.push_back(m.getItem(int(i))->caption);
        return out;
    }
    Input input;
};

TEST_F(ContextMenusTest, SwatchOffersCopyAndPasteColorThenTheOwnersItems)
{
    float rgb[3] = {0.2159f, 0.2159f, 0.2159f};
    SmartReference<ColorPicker> swatch(new ColorPicker("Colour"));
    swatch->trackColor(rgb);
    int extended = 0;
    swatch->extendContextMenu = [&](ContextMenu* m) {
        ++extended;
        m->addItem("Owner");
    };
    // createContextMenu hands over a new menu, and this reference takes ownership of it.
    SmartReference<ContextMenu> menu(swatch->createContextMenu(0, 0, input));
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(*menu), (std::vector<std::string>{"Copy Color", "Paste Color", "Owner"}));
    EXPECT_EQ(extended, 1);
    vec4 found;
    // The system clipboard may hold anything when the test runs. The expected result is therefore
    // asked for first, and the test holds with or without a colour there.
    const bool usable = ColorPicker::findPasteColor(found);
    EXPECT_EQ(menu->selectItem(1, true), usable) << "Paste Color follows the clipboard";
}

TEST_F(ContextMenusTest, GradientSliderItemsRunTheirActions)
{
    GradientData gradient;
    gradient.resetDefaultColors();
    SmartReference<GradientSlider> slider(new GradientSlider(gradient, "Gradient"));
    slider->refreshHandles();
    slider->setBounds(GUIRect(0, 0, 216, 36));
    // The extra colour makes the reset visible: before counts it, so a reset that did nothing
    // would leave the number equal and fail the check below.
    gradient.insertColor(0.5f, false);
    const unsigned before = gradient.numColors();
    SmartReference<ContextMenu> menu(slider->createContextMenu(0, 0, input));
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(*menu),
              (std::vector<std::string>{"Normalize", "Reset Gradient", "Copy Gradient", "Paste Gradient"}));
    // Index 1 is Reset Gradient in the list checked above. The slider works on the caller's
    // gradient, so the effect is read there.
    EXPECT_TRUE(menu->selectItem(1, true));
    EXPECT_LT(gradient.numColors(), before) << "Reset Gradient ran";
}

TEST_F(ContextMenusTest, SearchBarClearSearchDropsTheChips)
{
    SmartReference<SearchBar> bar(new SearchBar());
    bar->setBounds(GUIRect(0, 0, 400, 20));
    bar->forceTags("red blue");
    // Without tags at this point the final check would pass even if Clear Search did nothing.
    ASSERT_FALSE(bar->getTags().empty());
    SmartReference<ContextMenu> menu(bar->createContextMenu(0, 0, input));
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(*menu), std::vector<std::string>{"Clear Search"});
    EXPECT_TRUE(menu->selectItem(0, true));
    EXPECT_TRUE(bar->getTags().empty());
}

}  // namespace
}  // namespace qorv
