/*
 * Shows the saved workspaces as tabs, with a second one-tab bar for "+", and turns clicks, drags,
 * keys and menu picks into calls to the owner's callbacks. forEditor binds those callbacks to the
 * editor and the global preferences; a bar made by the constructor has none until its owner sets
 * them. Rebuilds happen in animateSelf, when a refresh was asked for or, for the editor's bar,
 * when the preferences differ from the text last seen. mLastOrder is taken again after tabs are
 * added, removed or cleared, so that a mouse-up can tell a drag from a plain click. getInstance
 * gives the bar constructed last until that bar is destroyed.
 */
#include "shell/WorkspaceBar.h"

#include "app/KeyBind.h"
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/Workspace.h"
#include "gui/docking/Tab.h"
#include "gui/docking/TabBar.h"
#include "gui/docking/TabShelf.h"
#include "scene/Editor.h"

#include <algorithm>
#include <vector>

namespace qorv {

namespace {
WorkspaceBar* sInstance = nullptr;
constexpr KeyBind kNext("window_next_workspace"), kPrev("window_prev_workspace"),
    kDelete("window_delete_workspace");

void styleWorkspaceTabs(TabBar& bar)
{
    bar.setTabImages(GUIDraw::createTexture("workspacetabselectorbutton.tga", 0, 1).get(),
                     GUIDraw::createTexture("workspacetabselectorbuttonpressed.tga", 0, 1).get(),
                     GUIDraw::createTexture("workspacetabselectorbuttonhover.tga", 0, 1).get());
    bar.setTabTextColors(Theme::workspaceTextColor, Theme::workspaceTextHoverColor, Theme::workspaceTextSelectedColor);
}

void drawWorkspaceBarImage(const GUITexture* texture, const GUIRect& rect)
{
    // The test comes before begin, so a missing image draws nothing and begin and end stay paired.
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::stretchedFrameRect(rect, texture->pointWidth(), texture->pointHeight(), true);
    GUIDraw::end();
}
}  // namespace

WorkspaceBar* WorkspaceBar::getInstance() { return sInstance; }

bool WorkspaceBar::isAcceptedName(const std::string& name)
{
    // The order text is split at ";", so a workspace called "a;b" would be read back as the two
    // names "a" and "b".
    return Workspace::isSafeName(name) && name.find(';') == std::string::npos;
}

WorkspaceBar::WorkspaceBar() : Window("Workspaces")
{
    setId(kId);
    setToolbarMode();
    setVisibleFrame(false);
    mBarImage = GUIDraw::createTexture("workspacebarbg.tga", 0, 1);
    mTabAreaImage = GUIDraw::createTexture("tabselectorbg.tga", 0, 1);
    mBar = new TabBar();
    styleWorkspaceTabs(*mBar);
    mBar->setAllowRename(true);
    mBar->onTabSelected = [this](const Tab* tab) {
        if (tab && onSelect)
            onSelect(tab->getName());
    };
    mBar->onRename = [this](const std::string& from, const std::string& to) {
        if (!isAcceptedName(to)) {
            Log::error("Workspace names cannot hold \"/\", \"\\\", \"..\", \";\" or control characters: \"%s\"",
                       to.c_str());
            mRefreshPending = true;  // the tab shows the old name again on the next tick
            return;
        }
        if (onRename)
            onRename(from, to);
    };
    // A drag that ends with another order is a reorder.
    mBar->onMouseUp = [this]() {
        const std::string order = getWorkspaceOrder();
        if (order != mLastOrder) {
            // Stored before the callback runs, so the same order is not reported again by the next
            // mouse-up.
            mLastOrder = order;
            if (onReorder)
                onReorder(order);
        }
    };
    add(SmartReference<Control>(mBar.get()));

    // With a tab bar of its own, "+" stays out of the order text, the cycling and the dragging of
    // the workspace tabs.
    mAddBar = new TabBar();
    styleWorkspaceTabs(*mAddBar);
    mAddBar->addTab("+", "+");
    // A tab is selected as it is added, so "+" has to be released here to start out unpressed.
    mAddBar->deselectTab();
    // Assigned after the setup above, so that adding and releasing "+" there cannot create a
    // workspace.
    mAddBar->onTabSelected = [this](const Tab* tab) {
        if (!tab)
            return;
        if (onAdd)
            onAdd();
        // Released after each use, so "+" works as a button and the next click on it is a new
        // selection again.
        mAddBar->deselectTab();
    };
    add(SmartReference<Control>(mAddBar.get()));
    sInstance = this;
}

WorkspaceBar::~WorkspaceBar()
{
    // A newer bar may have taken the slot by now, and the end of an older one must not clear it.
    if (sInstance == this)
        sInstance = nullptr;
}

SmartReference<WorkspaceBar> WorkspaceBar::forEditor()
{
    SmartReference<WorkspaceBar> bar(new WorkspaceBar());
    // The callbacks are stored in the bar itself. A counted reference captured in them would keep
    // the bar alive for ever, so they hold a plain pointer.
    WorkspaceBar* self = bar.get();
    bar->onSelect = [self](const std::string& name) {
        Editor* editor = Editor::Main;
        Preferences& prefs = Preferences::Global;
        if (!editor || name == prefs.activeWorkspace)
            return;
        // The layout being left is written to its file before the other one is queued, so changes
        // made to it are kept.
        if (Workspace::isSafeName(prefs.activeWorkspace))
            editor->saveWorkspace(prefs.activeWorkspace);
        editor->queueWorkspaceLoad(name);
        self->selectWorkspace(name);
        // The load is still waiting in the queue, but the name changes now, so choosing this tab
        // again stops at the test above.
        prefs.activeWorkspace = name;
    };
    bar->onRename = [self](const std::string& from, const std::string& to) {
        if (Editor::Main)
            Editor::Main->renameWorkspace(from, to);
        self->requestRefresh();
    };
    bar->onReorder = [](const std::string& order) { Preferences::Global.workspaceOrder = order; };
    bar->onDelete = [](const std::string& name) {
        if (Editor::Main)
            Editor::Main->queueWorkspaceDelete(name);
    };
    bar->onAdd = [self] {
        if (Editor::Main)
            Editor::Main->createWorkspace();
        self->requestRefresh();
    };
    // Set nowhere else: a bar made by the constructor alone rebuilds when asked, not when the
    // preferences move.
    bar->mFollowPreferences = true;
    bar->requestRefresh();
    return bar;
}

void WorkspaceBar::addWorkspace(const std::string& name)
{
    mBar->addTab(name, name);
    // Without this the next mouse-up would take the added tab for a reorder.
    mLastOrder = getWorkspaceOrder();
}

// Removal works on the selected tab, so the tab is selected, removed, and the earlier selection
// put back by its key. With "Paint" selected, removing "Classic" ends with "Paint" selected; when
// "Paint" itself goes, the tab bar decides what is selected next.
void WorkspaceBar::removeWorkspace(const std::string& name)
{
    const Tab* selected = mBar->getSelectedTab();
    // A copy of the key, since the selected tab may be the one destroyed below.
    const std::string keep = selected ? selected->getKey() : std::string();
    mBar->selectTab(name);
    mBar->removeSelectedTab();
    if (!keep.empty() && keep != name)
        mBar->selectTab(keep);
    mLastOrder = getWorkspaceOrder();
}

void WorkspaceBar::selectWorkspace(const std::string& name)
{
    // A name without a tab clears the selection, so no other workspace is marked as the active
    // one.
    if (mBar->hasTab(name, false))
        mBar->selectTab(name);
    else
        mBar->deselectTab();
}

void WorkspaceBar::clearWorkspaces()
{
    mBar->removeAllTabs();
    mLastOrder.clear();
}

std::string WorkspaceBar::getSelected() const
{
    const Tab* tab = mBar->getSelectedTab();
    return tab ? tab->getName() : std::string();
}

std::string WorkspaceBar::getWorkspaceOrder() const { return mBar->getTabListString(); }

void WorkspaceBar::saveWorkspaceOrder() { Preferences::Global.workspaceOrder = getWorkspaceOrder(); }

// Three passes fill the bar: the stored order, the shipped order, then whatever else the folder
// holds. Each pass asks hasTab first, so a name found by an earlier pass is not added twice.
void WorkspaceBar::refreshWorkspaceTabs()
{
    clearWorkspaces();
    const std::string folder = Workspace::getFolder();
    if (!folder.empty()) {
        const auto hasFile = [&folder](const std::string& name) {
            return Workspace::isSafeName(name) &&
                   FileSystem::fileExists(FileSystem::joinPath(folder.c_str(), (name + ".json").c_str()).c_str());
        };
        std::string order = Preferences::Global.workspaceOrder;
        size_t start = 0;
        while (start <= order.size()) {
            // min turns "not found" into the end of the text, so a last name without ";" is read
            // too. "A;B" gives "A" from 0 to 1 and "B" from 2 to 3; start is then 4 and the loop
            // ends.
            const size_t end = std::min(order.find(';', start), order.size());
            const std::string name = order.substr(start, end - start);
            if (!name.empty() && !mBar->hasTab(name, false) && hasFile(name))
                addWorkspace(name);
            start = end + 1;
        }
        // Then the shipped ones in their order: a folder installed by a run that kept no
        // preferences (a headless one) would otherwise list them as the folder does.
        for (const char* name : Workspace::kShippedOrder)
            if (!mBar->hasTab(name, false) && hasFile(name))
                addWorkspace(name);
        std::vector<std::string> files;
        {
            FileSystem::LiteralPathScope literal;
            FileSystem::listDirectory(files, folder.c_str(), {});
        }
        for (const std::string& file : files) {
            if (FileSystem::getFileExtension(file.c_str()) != ".json")
                continue;  // exactly ".json": "notes.JSON" is no workspace
            const std::string base = FileSystem::removeDirectory(file.c_str());
            // The extension test above guarantees the five characters of ".json": "Mine.json" has
            // nine, which leaves "Mine".
            const std::string name = base.substr(0, base.size() - 5);
            // A file called "a;b.json" gets no tab, because its name could not stand in the order
            // text.
            if (!name.empty() && isAcceptedName(name) && !mBar->hasTab(name, false))
                addWorkspace(name);
        }
    }
    // The rectangle is the same but the tabs are not, so both tab bars need a new layout.
    setBounds(getBounds());
    saveWorkspaceOrder();
}

void WorkspaceBar::cyclePrev()
{
    if (Tab* tab = mBar->getShelf()->cyclePrevTab()) {
        mBar->selectTab(tab->getKey());
        // selectTab does not report a choice by itself, so the step is reported here.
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
    float w = 0.0f, h = 0.0f, addW = 0.0f, addH = 0.0f;
    bool stretchX = false, stretchY = false;
    // The "+" tab gets 32 points, or what its caption needs in the theme's font (a
    // narrower tab bar would hide it behind scroll buttons).
    mAddBar->getDesiredSize(addW, addH, stretchX, stretchY);
    const float addWidth = std::max(kAddTabWidth, addW + 2.0f);
    mBar->getDesiredSize(w, h, stretchX, stretchY);
    const float H = rect.getHeight();
    // The tabs take their widths when the shelf is laid out: lay it out at the most
    // room it may have, then measure.
    mBar->setBounds(GUIRect(0.0f, H - h - 1.0f, std::max(0.0f, rect.getWidth() - addWidth), H));
    mBar->getDesiredSize(w, h, stretchX, stretchY);
    // In a bar 500 wide with a 32-point "+", tabs that want 90 points get 91 and "+" runs from 90
    // to 122. Tabs that want 900 are held to 468, and "+" runs from 467 to 499.
    const float W = std::max(0.0f, std::min(w + 1.0f, rect.getWidth() - addWidth));
    mAddBar->setBounds(GUIRect(W - 1.0f, H - h - 1.0f, W - 1.0f + addWidth, H));
    mBar->setBounds(GUIRect(0.0f, H - h - 1.0f, W, H));
}

void WorkspaceBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    mBar->getDesiredSize(width, height, stretchX, stretchY);
    // At this height setBounds puts the tabs at y = 2, just below the 2-point strip that drawSelf
    // draws along the top.
    height += 3.0f;
    stretchX = true;
    stretchY = false;
}

void WorkspaceBar::animateSelf()
{
    Window::animateSelf();
    // The editor's bar also follows the active workspace and the stored order, which
    // every workspace operation moves (some run before the first tick).
    const Preferences& prefs = Preferences::Global;
    if (mFollowPreferences && prefs.activeWorkspace + '\n' + prefs.workspaceOrder != mSeenPreferences)
        mRefreshPending = true;
    if (!mRefreshPending)
        return;
    // Cleared before the rebuild, so a request made while it runs is kept for the next tick.
    mRefreshPending = false;
    refreshWorkspaceTabs();
    // The rebuild leaves the last added tab selected, so the active workspace is selected after
    // it.
    selectWorkspace(prefs.activeWorkspace);
    // Read again here because the rebuild has stored the order anew; the text from before it could
    // differ on the next tick and cause another rebuild.
    mSeenPreferences = prefs.activeWorkspace + '\n' + prefs.workspaceOrder;
}

void WorkspaceBar::drawSelf() const
{
    const GUIRect& b = getBounds();
    drawWorkspaceBarImage(mBarImage.get(), GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY0() + 2.0f));
    drawWorkspaceBarImage(mTabAreaImage.get(), GUIRect(b.getX0(), b.getY0() + 2.0f, b.getX0() + b.getWidth() + 3.0f,
                                                       b.getY1() + 3.0f));
}

void WorkspaceBar::globalInputKey(const Input& input)
{
    Window::globalInputKey(input);
    if (input.hasNewShortcut(kPrev, false, false, true))
        cyclePrev();
    if (input.hasNewShortcut(kNext, false, false, true))
        cycleNext();
    if (input.hasNewShortcut(kDelete, false, false, true) && onDelete && !getSelected().empty())
        onDelete(getSelected());
}

ContextMenu* WorkspaceBar::createContextMenu(float x, float y, const Input&)
{
    const Tab* tab = mBar->getTabAt(x, y);
    if (!tab)
        return nullptr;
    auto* menu = new ContextMenu();
    // Copied into the delete action, since a rebuild may destroy the tab while the menu is open.
    const std::string name = tab->getName();
    ControlCallback remove, duplicate;
    remove = [this, name] {
        if (onDelete)
            onDelete(name);
    };
    // A copy of the current layout, whichever tab was clicked.
    duplicate = [this] {
        if (onAdd)
            onAdd();
    };
    menu->addItem("Delete", remove);
    menu->addItem("Duplicate", duplicate);
    return menu;
}

}  // namespace qorv
