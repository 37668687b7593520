#pragma once

// The unit that is docked, undocked and stacked: a window holding one or more tool
// windows on top of each other behind a tab bar, showing one at a time. Rows hold
// stacks side by side; a floating frame holds one stack of its own.
//
// The stack gives its windows the tab strip and background, an undock button, a grab
// handle for toolbar windows, vertical and horizontal collapse, sizes derived from its
// windows, the hover and drop tests for stacking a dragged stack into it, tearing a tab
// off into a floating frame, and its workspace record.
//
// Points, y up. Drop tests take frame-space points. While collapsed the windows are not
// children (they stay in getWindows()). Main thread only.

#include "core/Function.h"
#include "gui/Window.h"
#include "gui/Workspace.h"

#include <string>
#include <vector>

namespace qorv {

class Button;
class GrabHandle;
class GUIRoot;
class GUITexture;
class Tab;
class TabBar;

class WindowStack : public Window {
public:
    // Makes the floating frame for a stack taken out of its dock (a frame of its own
    // holding the stack in one column and row, opening at the pointer, to its right or
    // left; while dragging the pointer carries the new frame on): UIFrame::create by
    // default; tests may replace it. Empty, or when it fails, nothing is torn off or
    // undocked: the windows stay where they are.
    static Function<bool(WindowStack*, bool rightOfPointer, bool dragging)> createFloatingFrame;

    WindowStack();
    ~WindowStack() override;

    // Adds the window as the new shown tab. False (nothing changes) when refused: the
    // tab bar is hidden (a non-stackable window is held) and the stack holds two or more
    // windows, or the new window is not stackable either.
    bool addWindow(const SmartReference<Window>& window);
    void addWindow(const SmartReference<Window>& window, bool visible);
    bool hasWindow(const std::string& id, bool visibleOnly) const;
    bool showWindow(const std::string& id);
    bool hideWindow(const std::string& id);
    unsigned getWindowCount(bool visibleOnly) const;
    // Selects the tab with that name and scrolls it into view; the windows stay as they are.
    void setActiveWindow(const std::string& name);
    // The text of the window under the selected tab (a floating frame's title); empty
    // when no window matches.
    std::string getSelectedText() const;
    const std::vector<SmartReference<Window>>& getWindows() const { return mWindows; }

    // True when every window has the flag (an empty stack: true).
    bool isDockable() const;
    bool isStackable() const;
    bool isResizeable() const;
    bool isToolbar() const;
    bool canSerialize() const;  // any window serialises while hidden
    void serialize(Workspace::StackDesc& desc) const;

    void collapseVertical();
    void expandVertical();
    void collapseHorizontal();
    void expandHorizontal();
    bool isCollapsedVertical() const { return mCollapsedVertical; }
    bool isCollapsedHorizontal() const { return mCollapsedHorizontal; }
    void setExpandedHeight(float h) { mExpandedHeight = h; }
    float getExpandedHeight() const { return mExpandedHeight; }
    void setAutoResize(bool on) { mAutoResize = on; }
    bool canAutoResize() const { return mAutoResize; }
    void showUndockButton();
    void hideUndockButton();

    void clearHover() { mHoverShown = mHoverValid = false; }
    bool isHoverShown() const { return mHoverShown; }
    bool isHoverValid() const { return mHoverValid; }
    // Lights the drop highlight when (x, y), frame space, lies on the tab strip.
    bool checkHover(int x, int y, bool valid);
    // Whether the frame point lies on the tab strip of this shown stack, where a drop
    // stacks into it.
    bool overTabStrip(int x, int y) const;
    // Moves the dragged stack's windows into this one when (x, y) lies on the tab strip;
    // the dragged stack is left empty for its owner to discard.
    bool checkDrop(int x, int y, WindowStack* dragged);
    // The root of the frame the stack sits in; null outside a frame.
    GUIRoot* getRoot() const;
    // The frame's root counts one visible column, row and stack (false outside a frame).
    bool soleVisibleStack() const;

    void beginRepositionFrame();
    void repositionFrame();
    void endRepositionFrame();
    void handleTabClick();
    void handleTabDoubleClick();
    void removeTab();
    void removeWindow();
    void selectTab(const Tab* tab);
    void onAutoSize(float w, float h);

    TabBar* getTabBar() const { return mTabBar.get(); }
    GrabHandle* getGrabHandle() const { return mGrabHandle.get(); }
    Button* getUndockButton() const { return mUndockButton.get(); }

    void setBounds(const GUIRect& rect) override;
    void drawSelf() const override;
    void drawSelfPost() const override;
    float getMinWidth() const override;
    float getMinHeight() const override;
    float getDefaultWidth() const override;
    float getDefaultHeight() const override;
    void onHide() override;
    void onDestroy() override;
    void onDpiChange() override;

    // Installed by the owning row.
    Function<void(bool dragging, bool rightOfPointer)> removalCallback;
    Function<void()> collapseCallback;
    Function<void()> expandCallback;

private:
    Window* windowWithId(const std::string& id) const;
    Window* windowWithText(const std::string& text) const;
    Window* selectedWindow() const;  // by the selected tab's key
    float tabBarHeight() const;
    float undockIconWidth() const;
    // The frame may be moved by this stack: one visible tab, and the stack is the only
    // visible one in its frame.
    bool movesOwnFrame() const;
    void relayout() { setBounds(getBounds()); }
    void requestRemoval(bool dragging, bool rightOfPointer);

    SmartReference<TabBar> mTabBar;
    SmartReference<GrabHandle> mGrabHandle;
    bool mHoverShown = false;
    bool mHoverValid = false;
    SmartReference<GUITexture> mValidTexture, mInvalidTexture;
    std::vector<SmartReference<Window>> mWindows;
    bool mAutoResize = false;
    float mExpandedHeight = 0.0f;
    bool mCollapsedVertical = false;
    bool mCollapsedHorizontal = false;
    SmartReference<GUITexture> mTabStripTexture, mBackgroundTexture, mUndockIcon;
    SmartReference<Button> mUndockButton;
};

}  // namespace qorv
