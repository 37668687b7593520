#include "paint/BrushPalette.h"

#include "gui/GUIDraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

std::vector<std::string> brushPaletteTestNames(const BrushPalette& palette)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < palette.size(); ++i)
        names.push_back(palette.item(i)->brush.name);
    return names;
}

Brush brushPaletteTestBrush(const char* name)
{
    Brush brush;
    brush.name = name;
    return brush;
}

TEST(BrushPaletteTest, TilesAddMoveDuplicateAndDelete)
{
    BrushPalette palette;
    palette.setBounds(GUIRect(0, 0, 300, 400));
    int selections = 0;
    palette.onSelect = [&selections]() { ++selections; };
    for (const char* name : {"A", "Brush", "C"})
        palette.addBrush(brushPaletteTestBrush(name));
    EXPECT_EQ(palette.getSelectedIndex(), -1);
    palette.deleteSelectedBrush();
    EXPECT_EQ(palette.size(), 3u) << "nothing selected, nothing deleted";

    palette.setSelectedItem(palette.item(1));
    palette.setSelectedItem(palette.item(1));
    EXPECT_EQ(selections, 1) << "selecting the selected tile again does nothing";
    Brush copy = palette.getSelectedItem()->brush;
    copy.name += " Copy";
    palette.newBrush(copy);
    EXPECT_EQ(brushPaletteTestNames(palette), (std::vector<std::string>{"A", "Brush", "Brush Copy", "C"}));
    EXPECT_EQ(palette.getSelectedIndex(), 2);

    palette.moveBrush(3, 0);
    EXPECT_EQ(brushPaletteTestNames(palette), (std::vector<std::string>{"C", "A", "Brush", "Brush Copy"}));
    EXPECT_EQ(palette.getSelectedItem()->brush.name, "Brush Copy") << "the selection follows its tile";
    palette.moveBrush(0, 9);
    palette.moveBrush(-1, 0);
    EXPECT_EQ(brushPaletteTestNames(palette), (std::vector<std::string>{"C", "A", "Brush", "Brush Copy"}));

    palette.cloneBrushToSelectedBrush(brushPaletteTestBrush("D"));
    palette.deleteSelectedBrush();
    EXPECT_EQ(brushPaletteTestNames(palette), (std::vector<std::string>{"C", "A", "Brush"}));
    EXPECT_EQ(palette.getSelectedIndex(), -1);

    BrushPresetItem stranger(brushPaletteTestBrush("X"));
    palette.setSelectedItem(palette.item(0));
    palette.setSelectedItem(&stranger);
    EXPECT_EQ(palette.getSelectedIndex(), -1) << "a tile of no palette clears the selection";
}

TEST(BrushPaletteTest, ColumnsFollowTheSizeSlider)
{
    BrushPalette palette;
    struct Case {
        float value;
        int columns;
    };
    for (const Case& c : {Case{0, 5}, Case{1, 4}, Case{2.5f, 2}, Case{3, 2}, Case{9, 2}, Case{-4, 5}}) {
        palette.setTileSize(c.value);
        EXPECT_EQ(palette.columns(), c.columns) << c.value;
    }
}

}  // namespace
}  // namespace qorv
