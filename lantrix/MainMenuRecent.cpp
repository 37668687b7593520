// The main menu's dynamic submenus: File > Open Recent from "recent.txt" and Window >
// Workspace from the workspace files, and the rebuild of the whole bar.
#include "lantrix/MainMenu.h"

#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Menu.h"
#include "gui/MenuBar.h"
#include "gui/Workspace.h"
#include "python/PluginSystem.h"
#include "scene/Editor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {

// ---- The recent list ----

bool MainMenu::RecentFiles::fromString(const std::string& text)
{
    // Lines are split on LF alone so that a path keeps its bytes (blanks included); the
    // count and the length of the lines read are bounded against a hostile file.
    size_t start = 0;
    for (size_t lines = 0; start < text.size() && lines < kMaxLines; ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const size_t length = end - start;
        if (length > 0 && length <= kMaxLineBytes)
            paths.push_back(text.substr(start, length));
        start = end + 1;
    }
    return true;
}

bool MainMenu::RecentFiles::toString(std::string& out) const
{
    for (const std::string& path : paths)
        out.append(path).push_back('\n');
    return true;
}

void MainMenu::RecentFiles::push(const std::string& path)
{
    const auto found = std::find(paths.begin(), paths.end(), path);
    if (found != paths.end())
        paths.erase(found);
    else if (paths.size() >= kMaxPaths)
        paths.pop_back();
    paths.insert(paths.begin(), path);
}

std::string MainMenu::getRecentFilesPath()
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return std::string();
    return FileSystem::joinPath(folder.c_str(), "recent.txt");
}

bool MainMenu::loadRecentFileList()
{
    const std::string path = getRecentFilesPath();
    return !path.empty() && mRecentFiles.fromFile(path.c_str());
}

void MainMenu::saveRecentFileList()
{
    const std::string path = getRecentFilesPath();
    if (!path.empty())
        mRecentFiles.toFile(path.c_str());
}

void MainMenu::addRecentlyUsed(const std::string& path)
{
    if (path.empty())
        return;
    mRecentFiles.push(path);
    saveRecentFileList();
    // The list may change from inside an Open Recent entry's own action: the submenu is
    // refilled on the next tick (or when it opens), never under the running entry.
    mRecentMenuDirty = true;
}

void MainMenu::recordRecentScene(const std::string& path)
{
    if (MainMenu* menu = findMainMenu())
        menu->addRecentlyUsed(path);
}

MainMenu* MainMenu::findMainMenu()
{
    return Editor::Main ? dynamic_cast<MainMenu*>(Editor::Main->getWindow("mainmenu")) : nullptr;
}

void MainMenu::buildRecentFileListMenu()
{
    mRecentMenuDirty = false;
    if (!mRecentMenu)
        return;
    mRecentMenu->clearItems();
    for (const std::string& path : mRecentFiles.paths) {
        if (!FileSystem::fileExists(path.c_str()))
            continue;
        ControlCallback open;
        open = [path] { MainMenu::openRecent(path); };
        mRecentMenu->addItem(path, open, KeyBind(0, ""));
    }
}

void MainMenu::openRecent(std::string path)
{
    // `path` is a copy: the entry that holds the original may be rebuilt by the load.
    Editor* editor = Editor::Main;
    if (!editor || !askSaveChanges("Open Recent", nullptr))
        return;
    if (editor->loadScene(path.c_str(), Editor::LoadNormal, true, false))
        recordRecentScene(path);
    editor->hideWindow("exporterwindow");
}

// ---- The workspace submenu ----

bool MainMenu::isWorkspaceMenuName(const std::string& name)
{
    // ";" separates names in the stored workspace order, so it never enters a name.
    return Workspace::isSafeName(name) && name.find(';') == std::string::npos;
}

void MainMenu::refreshWorkspaceMenu()
{
    if (!mWorkspaceMenu)
        return;
    mWorkspaceMenu->clearItems();
    for (const std::string& id : mWorkspaceCommands)
        UserKeys::removeExternalHotkey(KeyBind(id.c_str()));
    mWorkspaceCommands.clear();

    std::vector<std::string> entries;
    const std::string folder = Workspace::getFolder();
    if (!folder.empty())
        FileSystem::listDirectory(entries, folder.c_str(), FileType::TypeList());
    std::sort(entries.begin(), entries.end());
    static const std::string kJson = ".json";
    for (const std::string& entry : entries) {
        std::string name = FileSystem::removeDirectory(entry.c_str());
        if (name.size() <= kJson.size() || name.compare(name.size() - kJson.size(), kJson.size(), kJson) != 0)
            continue;
        name.resize(name.size() - kJson.size());
        if (!isWorkspaceMenuName(name)) {
            Log::warn("MainMenu - workspace file \"%s\" skipped: its name cannot be a workspace name", entry.c_str());
            continue;
        }
        // The menu item keeps a pointer to its id's text, so ids live in a node store
        // that never moves them.
        const std::string& id = *mWorkspaceIdStore.insert("workspace_" + name).first;
        const KeyBind bind(id.c_str());
        InputCommandMetadata metadata;
        metadata.userEditable = true;
        metadata.conflict = false;
        metadata.externalHotkey = true;
        metadata.name = name;
        metadata.category = "Window/Workspace";
        UserKeys::setDefaultHotkey(bind, InputCommand(), metadata);
        mWorkspaceCommands.push_back(id);
        // Each entry holds its own name: a hotkey fires it without any highlighted entry.
        ControlCallback select;
        select = [name] { MainMenu::selectWorkspace(name); };
        const unsigned index = mWorkspaceMenu->addItem(name, select, bind);
        mWorkspaceMenu->setCheckedFunc(int(index), [menu = mWorkspaceMenu](int entryIndex) {
            const Menu::MenuItem* item = menu->getItem(entryIndex);
            return item && item->caption == Preferences::Global.activeWorkspace;
        });
    }
    mWorkspaceMenu->addSeparator();
    mWorkspaceMenu->addItem("Reset Workspace", ControlCallback(&MainMenu::onResetWorkspace, this),
                            KeyBind("window_reset_workspace"));
    mWorkspaceMenu->addItem("Add Workspace", ControlCallback(&MainMenu::onAddWorkspace, this),
                            KeyBind("window_add_workspace"));
    mWorkspaceMenu->addItem("Delete Workspace", ControlCallback(&MainMenu::onDeleteWorkspace, this),
                            KeyBind("window_delete_workspace"));
    mWorkspaceMenu->addSeparator();
    mWorkspaceMenu->addItem("Reset Default Workspaces", ControlCallback(&MainMenu::onResetDefaultWorkspaces, this),
                            KeyBind("window_reset_default_workspace"));
}

void MainMenu::selectWorkspace(const std::string& name)
{
    Editor* editor = Editor::Main;
    if (!editor || name.empty())
        return;
    const std::string& active = Preferences::Global.activeWorkspace;
    if (!active.empty() && !editor->saveWorkspace(active))
        Log::error("MainMenu - workspace \"%s\" not saved", active.c_str());
    editor->queueWorkspaceLoad(name);
}

void MainMenu::onResetWorkspace(Control*, void*)
{
    if (Editor::Main)
        Editor::Main->queueWorkspaceReset(Preferences::Global.activeWorkspace);
}

void MainMenu::onAddWorkspace(Control*, void*)
{
    if (Editor::Main)
        Editor::Main->createWorkspace();
}

void MainMenu::onDeleteWorkspace(Control*, void*)
{
    if (Editor::Main)
        Editor::Main->queueWorkspaceDelete(Preferences::Global.activeWorkspace);
}

void MainMenu::onResetDefaultWorkspaces(Control*, void*)
{
    if (Editor::Main)
        Editor::Main->queueWorkspaceResetDefault();
}

// ---- Upkeep ----

void MainMenu::reset()
{
    const GUIRect bounds = getBounds();
    if (mBar)
        remove(SmartReference<Control>(mBar.get()));
    buildMenu();
    add(SmartReference<Control>(mBar.get()));
    PluginSystem::getMain().setMenu(mPluginsMenu);
    setBounds(bounds);
}

void MainMenu::animateSelf()
{
    Window::animateSelf();
    if (mRecentMenuDirty)
        buildRecentFileListMenu();
    if (mRenderModeMenuDirty)
        buildRenderModeMenu(currentRenderer());
}

}  // namespace qorv
