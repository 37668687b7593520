#pragma once

// The workspace tab bar: one tab per workspace, in the user's order. Choosing, renaming,
// reordering and deleting tabs go to the owner through the callbacks (the bar never
// changes a workspace itself); the workspace keys step through the tabs. The order is
// stored as the bar's tab list text ("workspaceOrder"). Main thread only.

#include "core/Function.h"
#include "gui/Window.h"

#include <string>

namespace qorv {

class TabBar;

class WorkspaceBar : public Window {
public:
    WorkspaceBar();
    ~WorkspaceBar() override;

    // The bar shown now, or null (the quit command records its order).
    static WorkspaceBar* getInstance();

    void addWorkspace(const std::string& name);
    void removeWorkspace(const std::string& name);
    void selectWorkspace(const std::string& name);
    // The selected tab's name; empty when none.
    std::string getSelected() const;
    // The tab names in order, as stored in "workspaceOrder".
    std::string getWorkspaceOrder() const;
    // Steps to the previous or next tab (wrapping) and reports it as chosen.
    void cyclePrev();
    void cycleNext();
    TabBar* getTabBar() const { return mBar.get(); }

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void globalInputKey(const Input& input) override;

    Function<void(const std::string&)> onSelect;                      // name chosen
    Function<void(const std::string&, const std::string&)> onRename;  // old name, new name
    Function<void(const std::string&)> onReorder;                     // the new order text
    Function<void(const std::string&)> onDelete;                      // name

private:
    SmartReference<TabBar> mBar;
    std::string mLastOrder;
};

}  // namespace qorv
