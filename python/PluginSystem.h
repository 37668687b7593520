#pragma once

// Plug-ins: Python files in the application's "data/plugin" folder and the per-user
// "plugins" folder, one interpreter instance each, offered as commands of the Edit
// menu's plug-in menu. Forwards the editor's ticks and scene events to running
// plug-ins. The entries (label, command id, check mark) and the folder layout are kept
// as data; the plug-in menu the main menu hands over (setMenu) is built from them, and
// its check marks read the entries. Each command is registered with the key-binding
// table so users can bind a key to it.
//
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Menu;
class PythonInstance;

class PluginSystem {
public:
    enum PathKind : int32_t { App = 0, User = 1 };
    static const char* const sPathKindNames[2];

    struct PluginEntry {
        std::string name;
        std::string commandId;  // "edit_plugins_run_<kind>_<name>"
        uint64_t key = 0;       // hash of the command id
        std::string menu;       // submenu path inside the plug-in menu ("" at its top)
        PythonInstance* instance = nullptr;
        bool checked = false;
    };

    // The one plug-in system (made on first use; the editor's own arrives with it).
    static PluginSystem& getMain();
    // The one plug-in system when it was made, else null (never makes it).
    static PluginSystem* getExisting();
    static void destroyMain();

    explicit PluginSystem(bool refreshNow = true);
    ~PluginSystem();
    PluginSystem(const PluginSystem&) = delete;
    PluginSystem& operator=(const PluginSystem&) = delete;

    // Stops and destroys every plug-in, then finds them again in both folders.
    void refresh();
    void addPluginMenus(const std::string& menu, const std::string& folder, PathKind kind);
    void addPlugin(const std::string& menu, const std::string& name, const std::string& path, PathKind kind);
    void addPlugin(const std::string& menu, const std::string& name, std::unique_ptr<PythonInstance> instance,
                   PathKind kind);
    // Runs the file at once and adds it as a user plug-in. False (logged) when the file
    // cannot be read or Python is not running.
    bool addAndRunPlugin(const char* path);
    void runPlugin(PythonInstance* instance);
    // Stops the instance (deferred while it runs) and unchecks its entry.
    void stopPlugin(PythonInstance* instance);
    // Stops every running plug-in that owns a window with the id "py_" + title.
    void stopPluginWithWindow(const std::string& title);

    // The menu item: stops a running plug-in, starts a stopped one.
    void onRunPlugin(PluginEntry& entry);
    // "Run Again". False (logged) before any plug-in ran from its item.
    bool onRunLastPlugin();

    // Once per tick: periodic callbacks at most every 0.25 s of application time, frame
    // callbacks every tick; instances waiting for their threads retry their stop.
    // Headless, the program ends with status 0 once the script it was given has stopped.
    void update();
    void sceneLoaded();
    void sceneChanged();
    void regainFocus();

    // ---- The plug-in menu ----
    // The menu that lists the plug-ins (the main menu's Edit > "Plugins"), held by a
    // counted reference and filled at once; null detaches it. Every refresh rebuilds it.
    void setMenu(Menu* menu);
    Menu* getMenu() const { return mMenu.get(); }
    // Fills the menu from the entries: "Run Again", "Refresh", a separator, "Show User
    // Plugin Folder", "Show Default Plugin Folder", a separator, then the plug-ins in
    // discovery order, each folder that is not a plug-in a submenu. Items find their
    // entry by command id when chosen, so an item never reaches a destroyed entry.
    void rebuildMenu();
    // "Refresh": carried out by the next update, outside the menu's own event handling
    // (a refresh clears the menu the item sits in).
    void onRefreshPlugins() { mRefreshPending = true; }
    bool isRefreshPending() const { return mRefreshPending; }
    // "Show User Plugin Folder", "Show Default Plugin Folder": the desktop opens them.
    static void onOpenUserPluginsFolder();
    static void onOpenPluginsFolder();
    PluginEntry* findEntry(const std::string& commandId);

    const std::vector<std::unique_ptr<PluginEntry>>& getEntries() const { return mEntries; }
    static const std::string& getLastRun() { return sLastRun; }
    static std::string getAppPluginFolder();
    static std::string getUserPluginFolder();

private:
    PluginEntry* findEntry(const PythonInstance* instance);
    // One line of the menu below its fixed head: a plug-in (entry index) or a submenu
    // (entry -1) labelled with its folder's name, inside the submenu at path parent.
    struct MenuNode {
        std::string parent;
        std::string label;
        int32_t entry = -1;
    };
    void addMenuItem(Menu& menu, const PluginEntry& entry);

    std::vector<std::unique_ptr<PythonInstance>> mInstances;
    std::vector<std::unique_ptr<PluginEntry>> mEntries;
    std::vector<MenuNode> mMenuNodes;
    SmartReference<Menu> mMenu;
    bool mRefreshPending = false;
    double mNextPeriodic = 0.0;
    PythonInstance* mHeadlessScript = nullptr;
    static std::string sLastRun;
};

}  // namespace qorv
