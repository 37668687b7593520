#include "shell/WorkspaceBar.h"

#include "app/KeyBind.h"
#include "gui/GUIDraw.h"
#include "gui/docking/Tab.h"
#include "gui/docking/TabBar.h"
#include "gui/docking/TabShelf.h"
#include "gui/Theme.h"

namespace qorv {

namespace {
WorkspaceBar* sInstance = nullptr;
constexpr KeyBind kNext("window_next_workspace"), kPrev("window_prev_workspace"),
    kDelete("window_delete_workspace");
}  // namespace

WorkspaceBar* WorkspaceBar::getInstance() { return sInstance; }

WorkspaceBar::WorkspaceBar() : Window("Workspaces")
{
    setToolbarMode();
    mBar = new TabBar();
    mBar->setTabTextColors(Theme::workspaceTextColor, Theme::workspaceTextHoverColor, Theme::workspaceTextSelectedColor);
    mBar->setAllowRename(true);
    mBar->onTabSelected = [this](const Tab* tab) {
        if (tab && onSelect)
            onSelect(tab->getName());
    };
    mBar->onRename = [this](const std::string& from, const std::string& to) {
        if (onRename)
            onRename(from, to);
    };
    // A drag that ends with another order is a reorder.
    mBar->onMouseUp = [this]() {
        const std::string order = getWorkspaceOrder();
        if (order != mLastOrder) {
            mLastOrder = order;
            if (onReorder)
                onReorder(order);
        }
    };
    add(SmartReference<Control>(mBar.get()));
    sInstance = this;
}

WorkspaceBar::~WorkspaceBar()
{
    if (sInstance == this)
        sInstance = nullptr;
}

void WorkspaceBar::addWorkspace(const std::string& name)
{
    mBar->addTab(name, name);
    mLastOrder = getWorkspaceOrder();
}

void WorkspaceBar::removeWorkspace(const std::string& name)
{
    const Tab* selected = mBar->getSelectedTab();
    const std::string keep = selected ? selected->getKey() : std::string();
    mBar->selectTab(name);
    mBar->removeSelectedTab();
    if (!keep.empty() && keep != name)
        mBar->selectTab(keep);
    mLastOrder = getWorkspaceOrder();
}

void WorkspaceBar::selectWorkspace(const std::string& name) { mBar->selectTab(name); }

std::string WorkspaceBar::getSelected() const
{
    const Tab* tab = mBar->getSelectedTab();
    return tab ? tab->getName() : std::string();
}

std::string WorkspaceBar::getWorkspaceOrder() const { return mBar->getTabListString(); }

void WorkspaceBar::cyclePrev()
{
    if (Tab* tab = mBar->getShelf()->cyclePrevTab()) {
        mBar->selectTab(tab->getKey());
        if (onSelect)
            onSelect(tab->getName());
    }
}

void WorkspaceBar::cycleNext()
{
    if (Tab* tab = mBar->getShelf()->cycleNextTab()) {
        mBar->selectTab(tab->getKey());
        if (onSelect)
            onSelect(tab->getName());
    }
}

void WorkspaceBar::setBounds(const GUIRect& rect)
{
    Window::setBounds(rect);
    mBar->setBounds(GUIRect(0, 0, rect.getWidth(), rect.getHeight()));
}

void WorkspaceBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    mBar->getDesiredSize(width, height, stretchX, stretchY);
    stretchX = true;
    stretchY = false;
}

void WorkspaceBar::globalInputKey(const Input& input)
{
    Window::globalInputKey(input);
    if (input.hasNewShortcut(kNext, false, false, true))
        cycleNext();
    else if (input.hasNewShortcut(kPrev, false, false, true))
        cyclePrev();
    else if (input.hasNewShortcut(kDelete, false, false, true) && onDelete && !getSelected().empty())
        onDelete(getSelected());
}

}  // namespace qorv
