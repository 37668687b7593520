#pragma once

// The workspace bar ("workspacebar"): one tab per saved workspace, in the user's order,
// and a "+" tab after them. Choosing a tab switches to its workspace, "+" creates one
// from the current layout, a double click renames, a drag reorders (the order is the
// "workspaceOrder" preference), a right click on a tab offers Delete and Duplicate, and
// the workspace keys step through the tabs (wrapping).
//
// The bar never edits a workspace file itself: the owner's callbacks do. The bar the
// editor shows (forEditor) binds them to the editor's workspace operations; the bar
// rebuilds its tabs from the workspace folder on the tick after each of them, never
// inside the callback that asked for it.
//
// Workspace names from a rename are refused (logged, tabs rebuilt from the files) when
// they could not be a file name or hold ";", the order text's separator.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Window.h"

#include <string>

namespace qorv {

class GUITexture;
class TabBar;

class WorkspaceBar : public Window {
public:
    static constexpr const char* kId = "workspacebar";
    static constexpr float kAddTabWidth = 32.0f;

    WorkspaceBar();
    ~WorkspaceBar() override;

    // The bar shown now, or null (the quit command records its order).
    static WorkspaceBar* getInstance();
    // A bar bound to Editor::Main's workspace operations.
    static SmartReference<WorkspaceBar> forEditor();

    // Adds a tab whose name and key are the name.
    void addWorkspace(const std::string& name);
    void removeWorkspace(const std::string& name);
    void selectWorkspace(const std::string& name);
    // Removes every workspace tab.
    void clearWorkspaces();
    // The selected tab's name; empty when none.
    std::string getSelected() const;
    // The tab names in order, each followed by ";" (the "workspaceOrder" text).
    std::string getWorkspaceOrder() const;
    // Stores the tab order as "workspaceOrder".
    void saveWorkspaceOrder();
    // The tabs from the workspace folder: first the names of "workspaceOrder" whose file
    // exists, in that order, then the other ".json" files in listing order; then lays
    // the bar out and stores the order (dropping names without a file).
    void refreshWorkspaceTabs();
    // Rebuilds the tabs on the next tick and selects "activeWorkspace".
    void requestRefresh() { mRefreshPending = true; }
    // Steps to the previous or next tab (wrapping) and reports it as chosen.
    void cyclePrev();
    void cycleNext();
    TabBar* getTabBar() const { return mBar.get(); }
    TabBar* getAddTabBar() const { return mAddBar.get(); }

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    void globalInputKey(const Input& input) override;
    // Delete and Duplicate for the tab under the point; none elsewhere.
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    // Whether a typed workspace name may be stored.
    static bool isAcceptedName(const std::string& name);

    Function<void(const std::string&)> onSelect;                      // name chosen
    Function<void(const std::string&, const std::string&)> onRename;  // old name, new name
    Function<void(const std::string&)> onReorder;                     // the new order text
    Function<void(const std::string&)> onDelete;                      // name
    Function<void()> onAdd;                                           // "+" and Duplicate

private:
    SmartReference<TabBar> mBar;
    SmartReference<TabBar> mAddBar;
    SmartReference<GUITexture> mTabAreaImage;
    SmartReference<GUITexture> mBarImage;
    std::string mLastOrder;
    bool mRefreshPending = false;
    bool mFollowPreferences = false;
    std::string mSeenPreferences;
};

}  // namespace qorv
