#pragma once

// The horizontal strip of docking columns that fills the content area of a frame. The
// GUI root owns one dock, sizes it inside the frame and forwards window, drop and
// workspace requests to it.
//
// Two modes, asked anew by every operation that distinguishes them:
//  - Auto: some column can auto-resize (it holds the main viewport, say). The first such
//    column, the auto column, absorbs every width change; when it cannot give more,
//    other columns collapse to 12-point strips. The frame never follows the columns.
//  - External: no column can auto-resize (a floating frame). Column widths are fixed
//    and the frame follows its content through resizeCallback.
//
// Columns and separators live in dock space: x from 0 to the dock's width W, every
// column spanning the dock's height. The visible columns and the separators tile 0..W,
// a separator after every column but the rightmost. "Shifted in place" below means the
// bounds change without setBounds (no relayout of the subtree).
//
// The callbacks the dock installs on its columns and separators hold the dock as a plain
// pointer; the dock drops them when it goes. Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/Control.h"
#include "gui/Workspace.h"

#include <string>
#include <vector>

namespace qorv {

class DockSeparator;
class GUITexture;
class WindowColumn;

class WindowDock : public Control {
public:
    // Width of a collapsed column.
    static constexpr float kCollapsedWidth = 12.0f;
    // Two positions closer than this are equal.
    static constexpr float kEpsilon = 1.1920929e-07f;
    // A column whose left edge is at most this far from 0 counts as the leftmost.
    static constexpr float kLeftmostSlack = 3.0f;

    explicit WindowDock(float pointToPixel);
    ~WindowDock() override;

    // The width and height of the separator image, in points.
    static float separatorWidth();
    static float separatorHeight();

    // ---- The column list ----

    // Appends the column and adopts it (child, removal and resize callbacks); does not
    // place it.
    void addColumn(WindowColumn* c);
    // As above, then the column gets (x, 0, x + w, H) (a column always spans the dock's
    // height: y and h are not used) and its collapse and expand callbacks.
    void addColumn(WindowColumn* c, float x, float y, float w, float h);
    // Removes the first entry equal to c; a column not in the list changes nothing.
    void removeColumn(WindowColumn* c);
    // The first visible column that can auto-resize. While every such column is hidden,
    // the first visible expanded column (else the first visible one) stands in for it;
    // null when no column can auto-resize or none is visible.
    WindowColumn* findAutoResizeColumn() const;
    // Auto mode: some column, hidden or not, can auto-resize.
    bool hasAutoResizeWindow() const;
    // The first visible column containing the dock-space point, edges included.
    WindowColumn* findWindowColumn(float x, float y) const;
    // Null when i is not below the column count.
    WindowColumn* getColumn(size_t i) const;
    const std::vector<SmartReference<WindowColumn>>& getColumns() const { return mColumns; }
    int getColumnCount(bool onlyVisible) const;
    // Sums over every column; a hidden column is asked with the flag cleared.
    int getRowCount(bool onlyVisible) const;
    int getStackCount(bool onlyVisible) const;
    // Every column answers true (an empty dock: true).
    bool isDockable() const;
    bool isToolbar() const;
    bool isStackable() const;
    bool isResizeable() const;
    // At least one column can be saved (an empty dock: false).
    bool canSerialize() const;
    bool hasWindow(const std::string& id, bool onlyVisible) const;
    void setPointToPixelMultiplier(float m);
    float getPointToPixelMultiplier() const { return mPointToPixel; }
    void onHide();
    void onDestroy();
    void onDpiChange();
    void clearHover();
    void serialize(std::vector<Workspace::ColumnDesc>& out) const;

    // ---- Sizing ----

    // Takes the rectangle (in Auto mode first enlarged to the minimum size); with
    // relayout the columns follow by the mode's rules. edges: the frame edges of a user
    // resize (1 left, 4 right; 0 none).
    void resize(const GUIRect& r, bool relayout, int edges);
    void resizeAuto(const GUIRect& previous, int edges);
    void resizeExternal(const GUIRect& previous, int edges);
    virtual float getMinWidth(int edges) const;
    virtual float getMinHeight(int edges) const;
    // Frees width beside the auto column by collapsing columns walking right (left)
    // from the one at x; returns the width freed, left as a gap beside the auto column.
    float collapseRightSide(float x, float need);
    float collapseLeftSide(float x, float need);
    // Both walks: leftward collapses columns onto their left edges, walking left.
    float collapseSide(float x, float need, bool leftward);
    // Frees `need` points at the auto column A's left (right) edge: first A's own width
    // down to its collapsed minimum, then by collapsing columns on A's far side (A slides
    // over), then on the near side. The caller moves the columns between the gap and
    // where it wants the room.
    void makeRoomLeftOfAuto(WindowColumn* A, float need);
    void makeRoomRightOfAuto(WindowColumn* A, float need);

    // ---- Column collapse, expansion, removal ----

    void onCollapseAttempt(WindowColumn* c);
    void onExpandAttempt(WindowColumn* c);
    // Closes the gap c leaves (neither removes nor hides it); External mode shrinks the
    // frame.
    void rebalanceColumns(WindowColumn* c);
    void rebalanceColumnsAuto(WindowColumn* c);
    void rebalanceColumnsExternal(WindowColumn* c);
    void onColumnRemoval(WindowColumn* c);
    void onHideAttempt(WindowColumn* c);
    void onColumnResize(float dx, float dy);
    // Shows (hides) the named window in the first column holding it; a column left
    // without visible rows is hidden and its gap closed, and one shown again is put back
    // near its old place. False when no column holds the window.
    bool showWindow(const std::string& id);
    bool hideWindow(const std::string& id);
    // Re-inserts a column that was hidden near the place it had.
    void enableColumn(WindowColumn* c);
    // Docks the columns of `dragged` as new columns at dock x (0: left end, W: right end,
    // otherwise a separator's edge). False when there is no room (Auto mode); the
    // columns then stay in `dragged`. Beside the auto column a dragged frame may become
    // rows of it instead; `columnsOnly` (a column of this dock put back) keeps it a column.
    bool dockHorizontal(WindowDock* dragged, float x, float y);
    bool dockHorizontalAuto(WindowDock* dragged, float x, float y, bool columnsOnly = false);
    bool dockHorizontalExternal(WindowDock* dragged, float x, float y);

    // ---- Docking a dragged frame's dock (D) ----

    // x, y in the frame's root space. checkHover sets the drop highlight and is true when
    // some target was found; checkDrop docks D's columns and is true when it did (D is
    // then left empty).
    bool checkHover(int x, int y, WindowDock* dragged);
    bool checkDrop(int x, int y, WindowDock* dragged);
    // The highlight of a new column at dock x (y picks the auto column's row).
    void setHighlight(float x, float y);
    bool hasAvailableWidth(const WindowDock* dragged, bool collapsedAsStrips) const;
    bool hasAvailableAutoWidth(const WindowDock* dragged, bool useDefault) const;
    bool hasAvailableHeight(int x, int y, const WindowDock* dragged) const;
    void growColumnAuto(WindowColumn* c, float need);
    // Widens a column narrower than its rows' squeezed stacks (after a show) to fit them.
    void widenToSqueezedMinimum(WindowColumn* c);
    void growColumnExternal(WindowColumn* c, float grow);

    // ---- Separators ----

    // The separators of a freshly filled dock, with grips in Auto mode.
    void createSeparators();
    void addSeparator(DockSeparator* s);
    void removeSeparator(DockSeparator* s);
    DockSeparator* findSeparator(float x, float y) const;
    const std::vector<SmartReference<DockSeparator>>& getSeparators() const { return mSeparators; }
    // A separator drag of `amount` points along x (positive to the right).
    void dragSeparator(DockSeparator* s, float amount);
    void resizeColumnAutoLeft(DockSeparator* s, float amount);
    void resizeColumnAutoRight(DockSeparator* s, float amount);
    void resizeColumnExternal(DockSeparator* s, float amount);
    // The column on the far side of the separator from the auto column shows (hides) its
    // collapse button.
    void onHandleHover(DockSeparator* s, bool on);

    // ---- Drop highlight (set by docking, cleared by clearHover) ----

    bool isHoverShown() const { return mHoverShown; }
    bool isHoverValid() const { return mHoverValid; }
    const GUIRect& getHoverRect() const { return mHoverRect; }

    void drawSelf() const override;
    void drawSelfPost() const override;

    // Asks the owner to change the frame's size by dw, dh points; fromLeft: the frame's
    // left edge moves and its right edge stays. Set by the GUI root.
    Function<void(float dw, float dh, bool fromLeft)> resizeCallback;

private:
    void adopt(WindowColumn* c);
    void release(WindowColumn* c);
    // Width the column can give up: the auto column down to its collapsed minimum, the
    // others to 12 points, collapsed ones nothing.
    float giveableWidth(const WindowColumn* c, const WindowColumn* autoColumn) const;
    // The auto column's rows under a root-space point: whether it is the auto row, and
    // the height of the expanded row there (0 when none).
    bool isOverAutoRow(float x, float y) const;
    float rowHeightAt(const WindowColumn* c, float x, float y) const;
    // A strip one separator wide at dock x, as tall as the auto column's row under the
    // root-space height y (the whole dock when none), in the dock's parent space.
    GUIRect autoHover(float x, float y) const;

    // What a drop of `dragged` at dock point (x, y) in an end or separator zone does (x:
    // 0, W, or a separator's right edge): nothing, its stacks beside those of one of the
    // auto column's rows (checkRowDrop at the frame-space point row), or new columns.
    // The drop and its highlight both follow it, so they cannot disagree.
    struct ZoneDrop {
        enum Kind { Refused, Rows, Columns } kind = Refused;
        int rowX = 0, rowY = 0;
    };
    ZoneDrop zoneDrop(float x, float y, WindowDock* dragged) const;
    // The dock's own zones for `dragged` at root-space (x, y): its two ends and its
    // separators' surroundings. inside: dragged is another dock and the point is over this
    // one (lx, ly receive it in the dock's space); found: it is in one of those zones,
    // whose highlight shows at highlightX and whose drop passes dropX on to zoneDrop.
    // Hover and drop both ask.
    struct EdgeZone {
        bool inside = false, found = false;
        float highlightX = 0.0f, dropX = 0.0f;
    };
    EdgeZone edgeZoneAt(int x, int y, const WindowDock* dragged, float& lx, float& ly) const;
    // Over a column: the width the column needs for the dragged content, and whether
    // it may take it (content, no several columns with several rows, room to grow).
    // The drop and its highlight both ask.
    float columnDropNeed(const WindowColumn* c, const WindowDock* dragged) const;
    bool columnDropAllowed(const WindowColumn* c, const WindowDock* dragged) const;

    SmartReference<GUITexture> mValidTexture, mInvalidTexture;
    bool mHoverShown = false;
    bool mHoverValid = false;
    GUIRect mHoverRect{0.0f, 0.0f, 0.0f, 0.0f};
    float mPointToPixel = 1.0f;
    // A hidden column on its way back in (enableColumn): out of the list meanwhile, it
    // still decides the mode and, as the auto column, keeps its stand-in in place.
    const WindowColumn* mReturning = nullptr;
    std::vector<SmartReference<WindowColumn>> mColumns;  // insertion order, not x order
    std::vector<SmartReference<DockSeparator>> mSeparators;
};

}  // namespace qorv
