#pragma once
// A grid of brush tiles with a small tool bar (new from the editor's brush, duplicate,
// delete, apply the editor's brush, a tile size slider). A self-contained control the
// program does not place yet: brushes reach the user through the brush editor and
// preset files. Main thread.

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "paint/Brush.h"

#include <vector>

namespace qorv {

class BrushPalette;
class ScrollBox;

class BrushPresetItem : public Button {
public:
    explicit BrushPresetItem(const Brush& brush);
    ~BrushPresetItem() override;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    Brush brush;
    BrushPalette* owner = nullptr;
};

class BrushPalette : public Control {
public:
    static constexpr int kDefaultColumns = 3;

    BrushPalette();
    ~BrushPalette() override;

    void addBrush(const Brush& brush);
    // A copy right after the selected tile (first without a selection), then selected.
    void newBrush(const Brush& brush);
    // Nothing unless both indices are tiles.
    void moveBrush(int from, int to);
    void deleteSelectedBrush();
    void cloneBrushToSelectedBrush(const Brush& brush);
    // Nothing for the selected tile; a tile not in the palette clears the selection.
    void setSelectedItem(BrushPresetItem* item);
    BrushPresetItem* getSelectedItem() const;
    int getSelectedIndex() const { return mSelected; }
    size_t size() const { return mItems.size(); }
    BrushPresetItem* item(size_t index) const { return mItems[index].get(); }

    // 5 columns at 0 down to 2 at 3.
    void setTileSize(float value);
    int columns() const { return mColumns; }
    void layoutBrushes();
    void setBounds(const GUIRect& rect) override;

    ControlCallback onSelect;

private:
    void placeToolBar();

    SmartReference<AutoWindow> mToolBar;
    SmartReference<ScrollBox> mScroll;
    SmartReference<AutoWindow> mContents;
    std::vector<SmartReference<BrushPresetItem>> mItems;
    int mSelected = -1;
    int mColumns = kDefaultColumns;
};

}  // namespace qorv
