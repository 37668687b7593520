#pragma once

// One column of a window dock: window rows stacked from the top of the column down, with a
// horizontal dock separator on top of the lower of each pair of neighbouring rows. The
// column keeps its rows filling its height when the dock resizes it, collapses to a
// narrow strip and expands again, draws the empty band under collapsed rows, and writes
// its workspace record.
//
// Rows and separators are in the column's local space (y up, 0 at the bottom). Two modes:
// Auto when the dock holds an auto-resizing window (a row absorbs height changes), External
// otherwise (fixed row heights; the frame follows the content). Main thread only.

#include "core/Function.h"
#include "gui/Buttons.h"
#include "gui/Control.h"
#include "gui/Workspace.h"

#include <vector>

namespace qorv {

class DockSeparator;
class GUIRoot;
class GUITexture;
class WindowRow;

class WindowColumn : public Control {
public:
    // Height of a collapsed row, and width of a collapsed column.
    static constexpr float kCollapsedRowHeight = 28.0f;
    static constexpr float kCollapsedWidth = 12.0f;

    // The collapse button shown beside a separator the pointer is on; it removes itself
    // when the pointer leaves it.
    class CollapseButton : public Button {
    public:
        CollapseButton();
        void drawSelf() const override;
        void setMouseOver(bool over) override;

    private:
        SmartReference<GUITexture> mBackgroundTexture;
    };

    explicit WindowColumn(float pointToPixel);
    ~WindowColumn() override;

    static float separatorWidth();
    static float separatorHeight();

    void setPointToPixelMultiplier(float m);
    float getPointToPixelMultiplier() const { return mPointToPixel; }

    void addRow(const SmartReference<WindowRow>& row);
    void removeRow(const SmartReference<WindowRow>& row);
    int getRowCount(bool withStacks) const;
    int getStackCount(bool visibleOnly) const;
    WindowRow* getBottomRow() const;
    bool canAutoResize() const;
    WindowRow* findAutoResizeRow() const;
    WindowRow* findWindowRow(float x, float y) const;
    DockSeparator* findSeparator(float x, float y) const;
    float getMinWidth() const;
    float getMinCollapsedWidth() const;
    float getMinHeight() const;
    float getCollapsedHeight() const;
    float getMinCollapsedHeight() const;
    // The empty band under the lowest visible row (infinite with none).
    float freeHeight() const;
    float spareHeight() const;
    bool isDockable() const;
    bool isStackable() const;
    bool isResizeable() const;
    bool isToolbar() const;
    bool canSerialize() const;
    bool hasWindow(const std::string& id, bool visibleOnly) const;
    void onHide();
    void onDestroy();
    void onDpiChange();
    void showUndockButton();
    void hideUndockButton();

    void collapse(bool onLeftSide);
    void expand();
    bool isCollapsed() const { return mCollapsed; }
    float getExpandedWidth() const { return mExpandedWidth; }
    void setExpandedWidth(float w) { mExpandedWidth = w; }
    void showCollapseButton(bool onLeftSide);
    void hideCollapseButton() { mCollapseButtonLeaving = true; }
    CollapseButton* getCollapseButton() const { return mCollapseButton.get(); }
    Button* getExpandButton() const { return mExpandButton; }

    void createSeparators();
    void addSeparator(const SmartReference<DockSeparator>& separator);
    void removeSeparator(DockSeparator* separator);
    const std::vector<SmartReference<DockSeparator>>& getSeparators() const { return mSeparators; }
    const std::vector<SmartReference<WindowRow>>& getRows() const { return mRows; }

    // The drag callback of the column's separators: amount > 0 moves the separator up,
    // the rows above giving height (each down to its minimum) to the first expanded row
    // below; amount < 0 the other way. Moves by at most what the giving side has, and not
    // at all below one point.
    void dragSeparator(DockSeparator* separator, float amount);

    void clearHover();
    void serialize(Workspace::ColumnDesc& desc) const;
    GUIRoot* getRoot() const;
    // Auto mode: the dock holds an auto-resizing window.
    bool isAutoMode() const;

    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    void drawSelf() const override;
    void drawSelfPost() const override;

    Function<void()> removalCallback;
    Function<void()> collapseCallback;
    Function<void()> expandCallback;
    Function<void()> hideCallback;
    Function<void(float dx, float dy)> resizeCallback;
    // Installed by the dock: whether it is in Auto mode. Unset, the column decides
    // from its own rows.
    Function<bool()> dockAutoMode;

private:
    // Moves every row (hidden ones too) and separator whose bottom satisfies pred by dy.
    template <class Pred>
    void shiftWhere(Pred pred, float dy, const WindowRow* exceptRow);
    // Moves the rows (hidden ones too) and separators whose bottom lies strictly between
    // lo and hi by dy.
    void shiftBetween(float lo, float hi, float dy);
    void growBottomRow();
    void placeExpandButton();
    void shrinkExternal(float need);
    void shrinkAuto(float need);
    float expandIconHeight() const;

    bool mCollapsed = false;
    float mExpandedWidth = 0.0f;
    SmartReference<GUITexture> mBackgroundTexture, mDividerTexture, mValidTexture, mInvalidTexture;
    bool mHoverShown = false;
    bool mHoverValid = false;
    GUIRect mHoverRect{0.0f, 0.0f, 0.0f, 0.0f};
    SmartReference<GUITexture> mExpandRightTexture, mExpandLeftTexture;
    float mPointToPixel = 1.0f;
    SmartReference<CollapseButton> mCollapseButton;
    bool mCollapseButtonLeaving = false;
    Button* mExpandButton = nullptr;  // a child: the column holds the reference
    std::vector<SmartReference<WindowRow>> mRows;  // insertion order, not position order
    std::vector<SmartReference<DockSeparator>> mSeparators;
};

}  // namespace qorv
