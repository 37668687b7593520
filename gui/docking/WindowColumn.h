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
#include "gui/docking/DockContent.h"
#include "gui/Workspace.h"

#include <vector>

namespace qorv {

class DockContent;
class DockSeparator;
class GUIRoot;
class GUITexture;
class WindowRow;
class WindowStack;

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
    // Puts a stack that docking could not place into a floating frame of its own; false
    // when no frame could be made. The one place the docking levels make frames.
    static bool floatStack(WindowStack* stack);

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

    // ---- Row events ----
    // A row collapses to its tab strips (Auto mode only): the height it gives up goes to
    // the auto row, else to the nearest expanded row, else becomes the band at the bottom.
    void onRowCollapse(WindowRow* row);
    // A collapsed row expands (Auto mode only), taking the empty band under the rows or
    // making room at its place; nothing when the column has no room for it.
    void onRowExpand(WindowRow* row);
    // A row lost its last visible stack: its height goes to the others, and it leaves
    // (holding no stack) or stays hidden for a later showWindow. The last row of a frame
    // stays. The flag is not consulted.
    void onRowRemoval(WindowRow* row, bool dragging);
    // Gives the height of a leaving row (and one separator) to the other rows; the row
    // itself does not move.
    void rebalanceRows(WindowRow* row);
    void rebalanceRowsAuto(WindowRow* row);
    void rebalanceRowsExternal(WindowRow* row);
    // After a drop made the row's content taller than the row: re-docks it at its place
    // with its minimum height (or, alone in a floating frame, asks the frame to grow).
    void adjustRowHeight(WindowRow* row, bool externalMode);
    // Re-inserts a row that was hidden, near its last place.
    void enableRow(WindowRow* row, bool wasCollapsed);
    // Shows / hides a window held by one of the rows; false when no row holds it.
    bool showWindow(const std::string& id);
    bool hideWindow(const std::string& id);

    // ---- Docking a dragged frame's content ----
    // (x, y) are frame-space points; the dragged content is a frame's dock (any type with
    // the dock's operations, see DockContentOf) and is emptied by a drop that takes it.
    // A drop that is refused after the content was taken apart puts it back as it was.
    template <class Dock>
    bool checkHover(int x, int y, Dock* dragged, bool allowed, bool externalMode)
    {
        DockContentOf<Dock> d(*dragged);
        return checkHoverContent(x, y, d, allowed, externalMode);
    }
    template <class Dock>
    bool checkDrop(int x, int y, Dock* dragged, bool externalMode)
    {
        DockContentOf<Dock> d(*dragged);
        return checkDropContent(x, y, d, externalMode);
    }
    template <class Dock>
    bool hasAvailableSpace(Dock* dragged) const
    {
        DockContentOf<Dock> d(*dragged);
        return hasAvailableSpaceContent(d);
    }
    template <class Dock>
    bool dockVerticalAuto(Dock* dragged, float x, float y)
    {
        DockContentOf<Dock> d(*dragged);
        return dockVerticalAutoContent(d, x, y);
    }
    template <class Dock>
    bool dockVerticalExternal(Dock* dragged, float x, float y)
    {
        DockContentOf<Dock> d(*dragged);
        return dockVerticalExternalContent(d, x, y);
    }
    template <class Dock>
    bool checkRowDrop(int x, int y, Dock* dragged)
    {
        DockContentOf<Dock> d(*dragged);
        return checkRowDropContent(x, y, d);
    }
    // Whether checkRowDrop at the point would take the dragged content beside a row's
    // stacks: what a drop beside the column's rows both shows and does.
    template <class Dock>
    bool canTakeRowDrop(int x, int y, Dock* dragged) const
    {
        DockContentOf<Dock> d(*dragged);
        return canTakeRowDropContent(x, y, d);
    }
    template <class Dock>
    bool testRowDrop(int x, int y, Dock* dragged) const
    {
        DockContentOf<Dock> d(*dragged);
        return testRowDropContent(x, y, d);
    }
    bool checkHoverContent(int x, int y, DockContent& dragged, bool allowed, bool externalMode);
    bool checkDropContent(int x, int y, DockContent& dragged, bool externalMode);
    bool hasAvailableSpaceContent(const DockContent& dragged) const;
    bool dockVerticalAutoContent(DockContent& dragged, float x, float y);
    bool dockVerticalExternalContent(DockContent& dragged, float x, float y);
    bool checkRowDropContent(int x, int y, DockContent& dragged);
    bool testRowDropContent(int x, int y, const DockContent& dragged) const;
    bool canTakeRowDropContent(int x, int y, const DockContent& dragged) const;
    // The dock's highlight strip: one separator wide at dock-space x, spanning the row
    // under y.
    GUIRect getAutoHover(float x, float y) const;
    bool isAutoRow(int x, int y) const;
    // Height of the expanded row under the point; 0 when none.
    float getRowHeight(int x, int y) const;
    bool isHoverShown() const { return mHoverShown; }
    bool isHoverValid() const { return mHoverValid; }
    const GUIRect& getHoverRect() const { return mHoverRect; }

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
    void shiftWhere(const Function<bool(float)>& pred, float dy, const WindowRow* exceptRow);
    // Moves the rows (hidden ones too) and separators whose bottom lies strictly between
    // lo and hi by dy.
    void shiftBetween(float lo, float hi, float dy);
    void growBottomRow();
    void placeExpandButton();
    void shrinkExternal(float need);
    void shrinkAuto(float need);
    WindowRow* rowAt(float y) const { return findWindowRow(0.0f, y); }
    DockSeparator* separatorWhere(float (*edge)(const GUIRect&), float value) const;
    // Gives a row's height to the others and takes it out; answers where docking it
    // again puts it back at its place (the top, the bottom, or above the row below).
    float takeOutAtPlace(WindowRow* row);
    // Re-docks a row taken out of this column through a carrier of its own, at local
    // (x, y); what the docking refuses is put somewhere safe (rescueRow).
    void redockRow(const SmartReference<WindowRow>& row, float width, float height, float x, float y, bool external);
    // A row left in a carrier by a refused re-dock: its stacks go into floating frames,
    // else it stays in this column, hidden, so that no window is lost.
    void rescueRow(const SmartReference<WindowRow>& row, WindowColumn* holder);
    // Grows the column by g when the frame did not follow a resize request at once.
    void growForInsert(float g);
    // The rows a vertical docking at local (x, y) goes between; false off any place.
    bool insertionPoint(float x, float y, bool external, WindowRow*& lower, WindowRow*& upper) const;
    bool inZone(int zone, float lx, float ly, bool forDrop, const DockSeparator** separator) const;
    // Whether the vertical docking of the content at local (x, y) takes it: what the
    // docking itself tests first, and what the highlight of an edge shows.
    bool canDockVertical(const DockContent& dragged, float x, float y, bool external) const;
    float expandIconHeight() const;

    bool mCollapsed = false;
    float mExpandedWidth = 0.0f;
    // A hidden row on its way back in (enableRow): out of the list meanwhile, it still
    // decides whether the column can auto-resize.
    const WindowRow* mReturning = nullptr;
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
