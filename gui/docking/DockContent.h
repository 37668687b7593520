#pragma once

// The content of a dragged frame as the columns that take it see it: a strip of columns
// (its dock) that a drop empties. The docking operations of a column read and empty it
// through this interface, so they serve both a frame's real dock (through DockContentOf)
// and the short-lived carrier that re-docks a single row (ColumnCarrier).
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/GUIRect.h"

#include <type_traits>
#include <vector>

namespace qorv {

class WindowColumn;

class DockContent {
public:
    virtual ~DockContent() = default;
    // All columns, or those not hidden.
    virtual int getColumnCount(bool visibleOnly) const = 0;
    // The column at list index i; null past the end.
    virtual WindowColumn* getColumn(int index) const = 0;
    // The first visible column containing the point (content space), edges included.
    virtual WindowColumn* findWindowColumn(float x, float y) const = 0;
    // The content's smallest size for a resize by these frame edges (0: none).
    virtual float getMinWidth(int edges) const = 0;
    virtual float getMinHeight(int edges) const = 0;
    virtual float getHeight() const = 0;
    virtual bool isToolbar() const = 0;
    virtual void removeColumn(WindowColumn* column) = 0;
    // Drops every child control: what a successful drop leaves behind.
    virtual void clearChildren() = 0;
};

namespace dock {
template <class T>
WindowColumn* rawColumn(const T& c)
{
    if constexpr (std::is_pointer_v<T>)
        return c;
    else
        return c.get();
}
}  // namespace dock

// A frame's dock seen as dragged content; Dock offers the same operations by name.
template <class Dock>
class DockContentOf final : public DockContent {
public:
    explicit DockContentOf(Dock& dock) : mDock(dock) {}
    int getColumnCount(bool visibleOnly) const override { return int(mDock.getColumnCount(visibleOnly)); }
    WindowColumn* getColumn(int index) const override { return dock::rawColumn(mDock.getColumn(index)); }
    WindowColumn* findWindowColumn(float x, float y) const override { return dock::rawColumn(mDock.findWindowColumn(x, y)); }
    float getMinWidth(int edges) const override { return mDock.getMinWidth(edges); }
    float getMinHeight(int edges) const override { return mDock.getMinHeight(edges); }
    float getHeight() const override { return mDock.getBounds().getHeight(); }
    bool isToolbar() const override { return mDock.isToolbar(); }
    void removeColumn(WindowColumn* column) override { mDock.removeColumn(column); }
    void clearChildren() override { mDock.clear(); }

private:
    Dock& mDock;
};

// Columns carried for the length of one docking call: a row re-docked into its own
// column travels in one of these. Its sizes follow the fixed-width rule of a floating
// frame's dock (widths side by side, the tallest column).
class ColumnCarrier final : public DockContent {
public:
    explicit ColumnCarrier(const GUIRect& bounds) : mBounds(bounds) {}
    ~ColumnCarrier() override;
    void addColumn(const SmartReference<WindowColumn>& column);
    const std::vector<SmartReference<WindowColumn>>& getColumns() const { return mColumns; }

    int getColumnCount(bool visibleOnly) const override;
    WindowColumn* getColumn(int index) const override;
    WindowColumn* findWindowColumn(float x, float y) const override;
    float getMinWidth(int edges) const override;
    float getMinHeight(int edges) const override;
    float getHeight() const override { return mBounds.getHeight(); }
    bool isToolbar() const override;
    void removeColumn(WindowColumn* column) override;
    void clearChildren() override { mColumns.clear(); }
    // As a frame's dock answers them.
    const GUIRect& getBounds() const { return mBounds; }
    void clear() { clearChildren(); }

private:
    GUIRect mBounds;
    std::vector<SmartReference<WindowColumn>> mColumns;
};

}  // namespace qorv
