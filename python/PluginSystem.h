#pragma once

// Plug-ins: Python files in the application's "data/plugin" folder and the per-user
// "plugins" folder, one interpreter instance each, offered as commands of the Edit
// menu's plug-in menu. Forwards the editor's ticks and scene events to running
// plug-ins. The menu itself is kept as a list of entries (label, command id, check
// mark) until the main menu window exists; each command is registered with the
// key-binding table so users can bind a key to it.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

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

    const std::vector<std::unique_ptr<PluginEntry>>& getEntries() const { return mEntries; }
    static const std::string& getLastRun() { return sLastRun; }
    static std::string getAppPluginFolder();
    static std::string getUserPluginFolder();

private:
    PluginEntry* findEntry(const PythonInstance* instance);

    std::vector<std::unique_ptr<PythonInstance>> mInstances;
    std::vector<std::unique_ptr<PluginEntry>> mEntries;
    double mNextPeriodic = 0.0;
    PythonInstance* mHeadlessScript = nullptr;
    static std::string sLastRun;
};

}  // namespace qorv
