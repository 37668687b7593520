/*
 * Finds Python plug-ins in two folders, keeps one interpreter instance for each, and offers each
 * as a menu command with a bindable key. A refresh fills three lists: mInstances owns the
 * interpreters, mEntries describes them to the user, and mMenuNodes records the layout from which
 * the menu is built. A chosen item goes by its command id to the entry and from there to the
 * instance, which is started or stopped while the entry's check mark follows. The tick in update
 * carries out what cannot happen on the spot: requested refreshes, stops that had to wait, script
 * callbacks and the end of a headless run.
 */
#include "python/PluginSystem.h"

#include "python/PythonInstance.h"

#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/UserKeys.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/GUIDraw.h"  // menus hold texture references
#include "gui/Menu.h"
#include "scene/Editor.h"

#include <algorithm>

namespace qorv {

namespace {

// Never released by a static destructor: Python objects must not be released after
// the process has begun to end (quitting ends the process at once instead).
PluginSystem* sMain = nullptr;

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    // The size test must come first: for a text shorter than the suffix the unsigned subtraction
    // would wrap. "Tool.py" has 7 characters and ".py" 3, so the comparison starts at 4.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the text of command ids alive for the key-binding table's KeyBind names.
const char* keepId(const std::string& id)
{
    // Each string has its own allocation, so the pointers handed out stay valid when the vector
    // grows. A refresh registers the same ids again and gets the same pointers back, so the list
    // grows only with ids not seen before.
    static std::vector<std::unique_ptr<std::string>> sIds;
    for (const auto& kept : sIds)
        if (*kept == id)
            return kept->c_str();
    sIds.push_back(std::make_unique<std::string>(id));
    return sIds.back()->c_str();
}

// A menu item's handler from a callable without arguments.
template <typename F>
ControlCallback action(F f)
{
    ControlCallback callback;
    callback = std::move(f);
    return callback;
}

}  // namespace

// Indexed by PathKind, so the order must match the enum. The words become part of the command ids;
// changing one changes the id of each plug-in of that kind.
const char* const PluginSystem::sPathKindNames[2] = {"App", "User"};
// Holds a name and not a pointer, so "Run Again" still finds its plug-in after a refresh has
// replaced the entries.
std::string PluginSystem::sLastRun;

PluginSystem& PluginSystem::getMain()
{
    if (!sMain) {
        sMain = new PluginSystem(true);
        // The hook stays installed after destroyMain, so it looks at sMain on each call and does
        // nothing while there is no system.
        Editor::SceneLoadedHook = [] {
            if (sMain)
                sMain->sceneLoaded();
        };
    }
    return *sMain;
}

PluginSystem* PluginSystem::getExisting() { return sMain; }

void PluginSystem::destroyMain()
{
    delete sMain;
    sMain = nullptr;
}

std::string PluginSystem::getAppPluginFolder() { return std::string(FileSystem::getAppDirectory()) + "/data/plugin"; }

// Gives an empty string when there is no per-user directory; callers test for that before they use
// the path.
std::string PluginSystem::getUserPluginFolder()
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return std::string();
    return folder + "/plugins";
}

PluginSystem::PluginSystem(bool refreshNow)
{
    // Without the refresh the system starts with no entries and leaves both folders alone.
    if (refreshNow)
        refresh();
}

PluginSystem::~PluginSystem()
{
    // The menu may outlive us: no item may call back into a destroyed system.
    if (mMenu)
        mMenu->clearItems();
    // Instances stop from the last to the first; their stops report back to us.
    while (!mInstances.empty())
        mInstances.pop_back();
}

void PluginSystem::refresh()
{
    // Points into mInstances, which is emptied below, so it is dropped first. A refresh therefore
    // also ends the watch that update keeps on a headless script.
    mHeadlessScript = nullptr;
    // A direct call also settles a request still waiting from the menu, so the next update does
    // not refresh a second time.
    mRefreshPending = false;
    while (!mInstances.empty())
        mInstances.pop_back();
    // The table is told the key and the id text, which the entries own, so this has to run before
    // they are cleared.
    for (const auto& entry : mEntries)
        UserKeys::removeExternalHotkey(KeyBind(entry->key, entry->commandId.c_str()));
    mEntries.clear();
    mMenuNodes.clear();

    const std::string appFolder = getAppPluginFolder();
    FileSystem::createFolder(appFolder.c_str());
    addPluginMenus("", appFolder, App);
    const std::string userFolder = getUserPluginFolder();
    if (!userFolder.empty()) {
        // The plug-in folder sits one level below the application's own user folder, which may not
        // exist yet either. The parent is made first, then the folder itself.
        std::string parent = userFolder.substr(0, userFolder.rfind('/'));
        FileSystem::createFolder(parent.c_str());
        FileSystem::createFolder(userFolder.c_str());
        addPluginMenus("", userFolder, User);
    }
    rebuildMenu();
}

// Walks one folder and calls itself for each submenu. menu is the path inside the plug-in menu and
// grows with the depth: folder "Deeper" found under menu "Sub" continues as "Sub/Deeper". Since a
// folder's node is pushed before the call into it, rebuildMenu meets each submenu ahead of its
// contents. A folder that cannot be listed adds nothing.
void PluginSystem::addPluginMenus(const std::string& menu, const std::string& folder, PathKind kind)
{
    std::vector<std::string> entries;
    if (!FileSystem::listDirectory(entries, folder.c_str(), FileType::TypeList()))
        return;
    // Folders first: a folder with "__main__.py" is one plug-in, any other a submenu.
    for (const std::string& path : entries) {
        const std::string name = baseName(path);
        if (!FileSystem::folderExists(path.c_str()) || name == "__pycache__" || name == "site-packages")
            continue;
        const std::string mainFile = path + "/__main__.py";
        if (FileSystem::fileExists(mainFile.c_str())) {
            // The plug-in takes the folder's name, and the folder is not searched further, so
            // helper modules beside "__main__.py" do not become plug-ins.
            addPlugin(menu, name, mainFile, kind);
            continue;
        }
        std::vector<std::string> contents;
        FileSystem::listDirectory(contents, path.c_str(), FileType::TypeList());
        if (!contents.empty()) {
            // A folder without Python files still shows, as an empty submenu.
            mMenuNodes.push_back({menu, name, -1});
            // An entirely empty folder does not get this far; it leaves no submenu behind.
            addPluginMenus(menu.empty() ? name : menu + "/" + name, path, kind);
        }
    }
    for (const std::string& path : entries)
        if (endsWith(path, ".py") && FileSystem::fileExists(path.c_str()) && !FileSystem::folderExists(path.c_str()))
            addPlugin(menu, FileSystem::removeFileExtension(baseName(path).c_str()), path, kind);
}

void PluginSystem::addPlugin(const std::string& menu, const std::string& name, const std::string& path,
                             PathKind kind)
{
    addPlugin(menu, name, std::make_unique<PythonInstance>(this, path.c_str()), kind);
}

// Registers the plug-in without starting it. A user plug-in "Tool" gets the id
// "edit_plugins_run_User_Tool", whose hash is its key. The entry keeps a plain pointer to the
// instance, so entry and instance must be removed together, as refresh does.
void PluginSystem::addPlugin(const std::string& menu, const std::string& name,
                             std::unique_ptr<PythonInstance> instance, PathKind kind)
{
    auto entry = std::make_unique<PluginEntry>();
    entry->name = name;
    entry->commandId = std::string("edit_plugins_run_") + sPathKindNames[kind] + "_" + name;
    entry->key = hashCommandId(entry->commandId.c_str());
    entry->menu = menu;
    entry->instance = instance.get();
    InputCommandMetadata metadata;
    // The command is offered with an empty InputCommand, leaving the choice of key to the user. It
    // is marked as external because it comes and goes with the plug-in; refresh takes it out
    // again.
    metadata.userEditable = true;
    metadata.externalHotkey = true;
    metadata.name = name;
    metadata.category = "Edit/Plugins/" + name;
    UserKeys::setDefaultHotkey(KeyBind(entry->key, keepId(entry->commandId)), InputCommand(), metadata);
    mInstances.push_back(std::move(instance));
    // The node stores the index the entry is about to get, so it has to be pushed before the entry
    // is.
    mMenuNodes.push_back({menu, name, int32_t(mEntries.size())});
    mEntries.push_back(std::move(entry));
}

bool PluginSystem::addAndRunPlugin(const char* path)
{
    if (!path || !*path)
        return false;
    if (!FileSystem::fileExists(path)) {
        Log::error("Unable to open file %s", path);
        return false;
    }
    if (!PythonInstance::isInitialized()) {
        Log::error("PluginSystem::addAndRunPlugin - Python is not running; cannot run %s", path);
        return false;
    }
    const std::string file = path;
    std::string name = FileSystem::removeFileExtension(baseName(file).c_str());
    // Such a file is named after its folder, as in discovery: "/x/Tools/__main__.py" becomes
    // "Tools".
    if (baseName(file) == "__main__.py") {
        const std::string folder = file.substr(0, file.rfind('/'));
        name = baseName(folder);
    }
    auto instance = std::make_unique<PythonInstance>(this, path);
    // Taken before the move below, which leaves the unique_ptr empty.
    PythonInstance* raw = instance.get();
    addPlugin("", name, std::move(instance), User);
    // Appended (never rebuilt: a submenu may be open), then the menu closes.
    if (mMenu) {
        addMenuItem(*mMenu, *mEntries.back());
        if (mMenu->isOpen())
            mMenu->close();
    }
    if (WindowSystem::getHeadless())
        mHeadlessScript = raw;
    // The entry's check mark and the last-run name are not touched here; they are set when a
    // plug-in is started from its item. A true result means that the script was started, not that
    // it succeeded.
    raw->start();
    return true;
}

PluginSystem::PluginEntry* PluginSystem::findEntry(const PythonInstance* instance)
{
    for (auto& entry : mEntries)
        if (entry->instance == instance)
            return entry.get();
    return nullptr;
}

void PluginSystem::runPlugin(PythonInstance* instance)
{
    if (!instance)
        return;
    if (PluginEntry* entry = findEntry(instance))
        entry->checked = true;
    // The mark is set before the start because a short script can end, and have its mark cleared,
    // during this call. Setting it afterwards would leave a finished plug-in checked.
    instance->start();
}

void PluginSystem::stopPlugin(PythonInstance* instance)
{
    if (!instance)
        return;
    instance->stop();
    // A stop asked for while the script runs is deferred. The instance then still counts as
    // running and the mark stays until the stop is complete.
    if (PluginEntry* entry = findEntry(instance))
        entry->checked = instance->isRunning();
}

void PluginSystem::stopPluginWithWindow(const std::string& title)
{
    // Stopping closes windows, which can run this again: find the instances first.
    std::vector<PythonInstance*> owners;
    // Instances already stopping are left out, so a nested call made while their windows close
    // does not stop them twice.
    for (const auto& instance : mInstances)
        if (instance->isRunning() && !instance->isStopping() && instance->hasWindow(title))
            owners.push_back(instance.get());
    for (PythonInstance* instance : owners)
        stopPlugin(instance);
}

// Works as a toggle. Only the starting branch records the name, so stopping a plug-in does not
// change what "Run Again" refers to.
void PluginSystem::onRunPlugin(PluginEntry& entry)
{
    if (!entry.instance)
        return;
    if (entry.instance->isRunning()) {
        stopPlugin(entry.instance);
        return;
    }
    entry.checked = true;
    sLastRun = entry.name;
    entry.instance->start();
}

bool PluginSystem::onRunLastPlugin()
{
    for (auto& entry : mEntries) {
        // Takes the first entry with that name and toggles it, so "Run Again" stops the plug-in
        // when it is still running.
        if (entry->name == sLastRun) {
            onRunPlugin(*entry);
            return true;
        }
    }
    Log::error("no plugin to run; select one first before you can re-run it");
    return false;
}

void PluginSystem::setMenu(Menu* menu)
{
    // The old menu's items capture this system, so they are removed before the reference to that
    // menu is given up. For the same menu rebuildMenu does the clearing.
    if (mMenu && mMenu.get() != menu)
        mMenu->clearItems();
    mMenu = SmartReference<Menu>(menu);
    rebuildMenu();
}

PluginSystem::PluginEntry* PluginSystem::findEntry(const std::string& commandId)
{
    for (auto& entry : mEntries)
        if (entry->commandId == commandId)
            return entry.get();
    return nullptr;
}

void PluginSystem::addMenuItem(Menu& menu, const PluginEntry& entry)
{
    // The handlers copy the id, since the entry passed in may be destroyed by a refresh while the
    // item lives on. They also capture this, which is why the destructor empties the menu.
    const std::string id = entry.commandId;
    const unsigned index = menu.addItem(
        entry.name,
        action([this, id]() {
            if (PluginEntry* found = findEntry(id))
                onRunPlugin(*found);
        }),
        KeyBind(entry.key, keepId(id)));
    menu.setCheckedFunc(int(index), [this, id](int) {
        const PluginEntry* found = findEntry(id);
        return found && found->checked;
    });
}

void PluginSystem::rebuildMenu()
{
    if (!mMenu)
        return;
    Menu& menu = *mMenu;
    menu.clearItems();
    static constexpr KeyBind kRunLast("edit_plugins_run_last_plugin");
    menu.addItem("Run Again", action([this]() { onRunLastPlugin(); }), kRunLast);
    menu.addItem("Refresh", action([this]() { onRefreshPlugins(); }));
    menu.addSeparator();
    menu.addItem("Show User Plugin Folder", action([]() { onOpenUserPluginsFolder(); }));
    menu.addItem("Show Default Plugin Folder", action([]() { onOpenPluginsFolder(); }));
    menu.addSeparator();

    // Submenus by their path inside the plug-in menu; a path is always added before the
    // entries and submenus inside it.
    std::vector<std::pair<std::string, Menu*>> submenus = {{std::string(), &menu}};
    auto find = [&submenus](const std::string& path) -> Menu* {
        for (const auto& [p, m] : submenus)
            if (p == path)
                return m;
        return nullptr;
    };
    for (const MenuNode& node : mMenuNodes) {
        Menu* parent = find(node.parent);
        // A node whose parent path is not known is left out of the menu; its entry still exists
        // and can be found by command id.
        if (!parent)
            continue;
        if (node.entry < 0) {
            const std::string path = node.parent.empty() ? node.label : node.parent + "/" + node.label;
            submenus.emplace_back(path, parent->addSubmenu(node.label.c_str()));
        } else if (size_t(node.entry) < mEntries.size()) {
            addMenuItem(*parent, *mEntries[size_t(node.entry)]);
        }
    }
}

void PluginSystem::onOpenUserPluginsFolder()
{
    const std::string folder = getUserPluginFolder();
    if (!folder.empty())
        FileSystem::launchFile(folder.c_str());
}

void PluginSystem::onOpenPluginsFolder() { FileSystem::launchFile(getAppPluginFolder().c_str()); }

void PluginSystem::update()
{
    // Done before the walk below, so no instance pointer is held while refresh destroys them all.
    if (mRefreshPending)
        refresh();

    bool periodic = false;
    if (mNextPeriodic <= AppClock::Current) {
        // The next due time counts from now and not from the last due time, so a long pause gives
        // one periodic call and no burst: due at 1.25 but reached at 1.9, it runs once and is next
        // due at 2.15.
        mNextPeriodic = AppClock::Current + 0.25;
        periodic = true;
    }
    // Index loop: a callback may add plug-ins (addAndRunPlugin) while we walk.
    for (size_t i = 0; i < mInstances.size(); ++i) {
        PythonInstance* instance = mInstances[i].get();
        // A stopping instance gets no more callbacks, only another attempt to finish its stop.
        if (instance->isStopping()) {
            instance->retryStop();
            continue;
        }
        if (periodic)
            instance->periodicUpdate();
        // The periodic callback may have changed the list, so the slot is compared with the
        // pointer before the instance is used again.
        if (i < mInstances.size() && mInstances[i].get() == instance)
            instance->frameUpdate();
    }
    PythonInstance::retryAbandoned();
    // A script that raised or could not be read ends the run at once, even with
    // callbacks left: automation must see the failure in the exit status.
    if (mHeadlessScript && mHeadlessScript->hasFailed()) {
        // Cleared before quitting, so that a further update cannot report the same ending twice.
        mHeadlessScript = nullptr;
        Log::error("PluginSystem::update - the script failed (see the error above); ending the headless run with "
                   "status 1");
        PythonInstance::quitProgram(1);
    } else if (mHeadlessScript && mHeadlessScript->isRunning() && mHeadlessScript->heldOnlyByWindows()) {
        // Windows keep a plug-in running while someone can use them. A headless run shows
        // them to no one: a script that ended with one open would hold the run for ever.
        Log::info("PluginSystem::update - the script has ended with windows open, which a headless run cannot "
                  "show; closing them");
        // The pointer is kept here: once the stop is complete, a later update takes the last
        // branch and ends the run with status 0.
        mHeadlessScript->stop();
    } else if (mHeadlessScript && !mHeadlessScript->isRunning()) {
        mHeadlessScript = nullptr;
        Log::info("PluginSystem::update - the script has ended; ending the headless run");
        PythonInstance::quitProgram(0);
    }
}

void PluginSystem::sceneLoaded()
{
    // Walks by index because a script's handler may add a plug-in, and the growing vector would
    // invalidate iterators.
    for (size_t i = 0; i < mInstances.size(); ++i)
        mInstances[i]->sceneLoaded();
}

void PluginSystem::sceneChanged()
{
    for (size_t i = 0; i < mInstances.size(); ++i)
        mInstances[i]->sceneChanged();
}

void PluginSystem::regainFocus()
{
    for (size_t i = 0; i < mInstances.size(); ++i)
        mInstances[i]->regainFocus();
}

}  // namespace qorv
