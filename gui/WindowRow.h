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
