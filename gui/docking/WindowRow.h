#pragma once

// One row of a docking column: window stacks side by side, divided by vertical dock
// separators that trade width between neighbours. The row keeps its stacks filling its
// width when the column resizes it (giving up slack from the right first, then squeezing
// stacks from the left to 100 points and collapsing them horizontally), gives a leaving
// stack's room to its neighbours, collapses and expands with its column, undocks a stack
// into a floating frame, and writes its workspace record.
//
// Stacks and separators are in the row's local space, at y 0 with the row's height.
// Main thread only.

#include "core/Function.h"
#include "gui/Control.h"
#include "gui/Workspace.h"

#include <utility>
#include <vector>

namespace qorv {

class DockSeparator;
class GUIRoot;
class GUITexture;
class WindowStack;

class WindowRow : public Control {
public:
    // Width a squeezed stack keeps.
    static constexpr float kSqueezedWidth = 100.0f;

    explicit WindowRow(float pointToPixel);
    ~WindowRow() override;

    // The width of the separator image, the gap between stacks.
    static float separatorWidth();

    void setPointToPixelMultiplier(float m) { mPointToPixel = m; }
    float getPointToPixelMultiplier() const { return mPointToPixel; }
    void addStack(const SmartReference<WindowStack>& stack);
    void removeStack(const SmartReference<WindowStack>& stack);
    unsigned getStackCount(bool visibleOnly) const;
    WindowStack* getStack(unsigned index) const;
    // The first visible stack whose rectangle holds the local point, edges included.
    WindowStack* findWindowStack(float x, float y) const;

    bool isStackable() const;
    bool isToolbar() const;
    bool isDockable() const;
    bool isResizeable() const;
    bool canAutoResize() const;
    bool canSerialize() const;
    float getMinWidth() const;
    virtual float getMinHeight() const;
    float getMinCollapsedWidth() const;

    bool hasWindow(const std::string& id, bool visibleOnly) const;
    // Hides the window; a stack left without visible windows is hidden and its room
    // given to its neighbours.
    bool hideWindow(const std::string& id);
    // Shows the window; a collapsed row is expanded.
    bool showWindow(const std::string& id);

    void collapse();
    void expand();
    bool isCollapsed() const { return mCollapsed; }
    void setExpandedHeight(float h) { mExpandedHeight = h; }
    float getExpandedHeight() const { return mExpandedHeight; }
    void showUndockButton();
    void hideUndockButton();
    void onHide();
    void onDestroy();
    void onDpiChange();
    void serialize(Workspace::RowDesc& desc) const;

    void createSeparators();
    void addSeparator(const SmartReference<DockSeparator>& separator);
    DockSeparator* findSeparator(float x, float y) const;
    void removeSeparator(DockSeparator* separator);
    void dragSeparator(DockSeparator* separator, float delta);
    const std::vector<SmartReference<DockSeparator>>& getSeparators() const { return mSeparators; }
    const std::vector<SmartReference<WindowStack>>& getStacks() const { return mStacks; }

    void rebalanceStacks(WindowStack* stack);
    void onStackRemoval(WindowStack* stack, bool dragging, bool rightOfPointer);
    void onStackCollapse(WindowStack* stack);
    void onStackExpand(WindowStack* stack);
    GUIRoot* getRoot() const;

    // ---- Docking a dragged frame's row ----
    // (x, y) are frame-space points. The dragged row stands for a dragged frame; a drop
    // moves its visible stacks out and leaves the rest for its owner.
    void clearHover();

    // The stacks a drop brings, as the row's room and stacking tests see them.
    struct Incoming {
        std::vector<float> minWidths;  // the shown stacks, left to right
        float minHeight = 0.0f;
        bool stackable = true;
        bool toolbar = true;
        static Incoming of(const WindowRow& row);
    };
    // What a drop at (x, y) does here: nothing, docking beside the row's stacks (an end
    // or a separator zone with room), or stacking into `stack` (its tab strip). The drop
    // and its highlight both follow it, so they cannot disagree. beside and stack allow
    // the two kinds; slack is how much taller than a stack the content may be to stack
    // into it.
    struct Drop {
        enum Kind { Nothing, Beside, Stack } kind = Nothing;
        WindowStack* stack = nullptr;
    };
    Drop planDrop(int x, int y, const Incoming& incoming, bool beside, bool stack, float slack) const;
    // Lights what planDrop decides: a separator's zone (or an end) for docking beside, a
    // stack's tab strip for stacking; where it decides nothing, a refusing highlight over
    // the zone or tab strip under the point. True when a highlight is shown.
    bool checkHover(int x, int y, const Incoming& incoming, bool beside, bool stack, float slack);
    // The same for a dragged row, docking beside always allowed; first and second
    // together allow stacking. The last value is not read.
    bool checkHover(int x, int y, WindowRow* dragged, bool first, bool second, float slack, float);
    // Docks beside (when beside) or stacks into a stack (when stack); false changes nothing.
    bool checkDrop(int x, int y, WindowRow* dragged, bool beside, bool stack, float slack);
    // Whether a drop beside would land here (an end zone or a separator zone).
    bool testRowDrop(int x, int y, float width, bool skipWidthTest) const;
    // Room left with every stack squeezed; fits when the dragged stacks, squeezed, fit too.
    std::pair<bool, float> hasAvailableSpace(const WindowRow* dragged) const;
    float availableRoom() const;
    // The width stacks of these minimum widths (in order) take beside this row's stacks,
    // the first of them squeezed while they do not fit; negative when even squeezed they
    // do not fit; `squeezed` gets how many come in squeezed. The room test of docking
    // beside, for the drop and its highlight alike.
    float widthForStacks(const std::vector<float>& minWidths, unsigned* squeezed = nullptr) const;
    // Moves the dragged row's visible stacks in beside this row's stacks at local (x, y):
    // at the left end, the right end or a separator, making room by giving up slack or
    // squeezing. False, nothing changed, when there is no room or no place.
    bool dockHorizontal(WindowRow* dragged, float x, float y);
    // Re-docks a stack at its place with room for its minimum width.
    void adjustStacks(WindowStack* stack);
    // Re-docks a stack that was hidden near its old place (shown already).
    void enableStack(WindowStack* stack);
    bool isHoverShown() const { return mHoverShown; }
    bool isHoverValid() const { return mHoverValid; }
    const GUIRect& getHoverRect() const { return mHoverRect; }

    void setBounds(const GUIRect& rect) override;
    void drawSelf() const override;
    void drawSelfPost() const override;

    // Installed by the owning column.
    Function<void(bool dragging)> removalCallback;
    Function<void()> collapseCallback;
    Function<void()> expandCallback;
    // Whether the owning column sizes itself automatically (a single stack then
    // collapses when the row is narrower than it); installed by the column.
    Function<bool()> columnCanAutoResize;

private:
    // Moves every stack (hidden ones too when withHidden) and separator whose left edge
    // lies right of x by dx.
    void shiftRightOf(float x, float dx, bool withHidden, const WindowStack* except);
    void fitWidth(float oldLeft, float oldRight);
    // Docks a stack again at the row's right end, the row's content then fitted back into
    // its width.
    void redockAtRightEnd(const SmartReference<WindowStack>& stack);
    // Docks a stack held by a temporary row at local x; what is refused goes back in at
    // the row's right end, so the stack is never lost.
    void redockStack(const SmartReference<WindowStack>& stack, const GUIRect& rect, float x);
    bool inSeparatorZone(const DockSeparator* p, float lx, float ly, float t) const;
    // Where a drop beside at local (x, y) docks: an end, or the separator whose zone holds
    // the point (t = the zone's reach). False off every place.
    enum class Side { Left, Right, Separator };
    bool besidePlace(float x, float y, Side& side, const DockSeparator** separator) const;
    // Whether docking these stacks beside at local (x, y) succeeds (dockHorizontal's test).
    bool besideFits(const Incoming& incoming, float x, float y) const;

    float mExpandedHeight = 0.0f;
    bool mCollapsed = false;
    SmartReference<GUITexture> mBackgroundTexture, mValidTexture, mInvalidTexture;
    bool mHoverShown = false;
    bool mHoverValid = false;
    GUIRect mHoverRect{0.0f, 0.0f, 0.0f, 0.0f};
    float mPointToPixel = 1.0f;
    std::vector<SmartReference<WindowStack>> mStacks;  // insertion order, not x order
    std::vector<SmartReference<DockSeparator>> mSeparators;
};

}  // namespace qorv
