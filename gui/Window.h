#pragma once

// The control the docking system moves around: an id (under which it is shown, hidden
// and saved in workspaces), behaviour flags, minimum and default sizes, and a frame or
// background image; plus the hooks the window stacks call (show, hide, destroy, DPI
// change) and the extra values a window stores in a workspace file.

#include "gui/Control.h"

#include <string>
#include <vector>

namespace qorv {

class Window : public Control {
public:
    struct WorkspaceAux {
        std::string name;
        std::string strVal;
        double numVal = 0.0;
    };

    explicit Window(const char* name = nullptr);

    void setId(const std::string& id) { mId = id; }
    const std::string& getId() const { return mId; }
    void setVisibleFrame(bool visible) { mVisibleFrame = visible; }
    bool getVisibleFrame() const { return mVisibleFrame; }
    void setFrameTexture(GUITexture* texture);
    // propagate: nested frameless windows take the same background.
    void setBackground(GUITexture* texture, bool propagate = false);
    void setChildWindowBackground();
    void setMinimumWidth(float w) { mMinWidth = w; }
    void setMinimumHeight(float h) { mMinHeight = h; }
    void setDefaultWidth(float w) { mDefaultWidth = w; }
    void setDefaultHeight(float h) { mDefaultHeight = h; }
    bool isStackable() const { return mStackable; }
    bool isDockable() const { return mDockable; }
    bool isResizeable() const { return mResizeable; }
    bool isToolbar() const { return mToolbar; }
    bool canSerializeHidden() const { return mSerializeHidden; }
    void setStackable(bool on) { mStackable = on; }
    void setDockable(bool on) { mDockable = on; }
    void setResizeable(bool on) { mResizeable = on; }
    // Whether the workspace keeps the window while it is hidden.
    void setSerializeHidden(bool on) { mSerializeHidden = on; }
    // Dialogs, pickers, menus and tooltips: not stackable, dockable or resizeable.
    void setModal() { mStackable = mDockable = mResizeable = false; }
    void setToolbarMode() { mStackable = false, mToolbar = true; }

    // The frame (visible frame) or background image stretched over the bounds; without
    // one the white texture (a plain rectangle) shows.
    void drawSelf() const override;

    virtual float getMinWidth() const { return mMinWidth; }
    virtual float getMinHeight() const { return mMinHeight; }
    virtual float getDefaultWidth() const { return mDefaultWidth; }
    virtual float getDefaultHeight() const { return mDefaultHeight; }
    virtual void onShow() {}
    virtual void onHide() {}
    virtual void onDestroy() {}
    virtual void onDpiChange() {}
    virtual void serializeWorkspaceAux(std::vector<WorkspaceAux>&) const {}
    virtual void deserializeWorkspaceAux(const std::vector<WorkspaceAux>&) {}

    // Installed by the stack that holds the window: the size the window wants.
    Function<void(float, float)> autoSizeRequest;

private:
    SmartReference<GUITexture> mFrameTexture;
    SmartReference<GUITexture> mBackground;
    bool mVisibleFrame = true;
    std::string mId;
    bool mStackable = true;
    bool mDockable = true;
    bool mResizeable = true;
    bool mToolbar = false;
    bool mSerializeHidden = true;
    float mMinWidth = 64.0f, mMinHeight = 64.0f;
    float mDefaultWidth = 0.0f, mDefaultHeight = 0.0f;
};

}  // namespace qorv
