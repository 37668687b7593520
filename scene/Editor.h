#pragma once

// The editor: owner of the open scene and of the editor-wide services (today the
// auto-save system). This holds the calls the application shell makes on the editor;
// windows, history, library and plug-ins join it with the scene model.
//
// One editor exists; boot publishes it as Editor::Main before calling init.
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class AutoSaveSystem;
class Scene;
class Workspace;

class Editor {
public:
    // Load modes of loadScene.
    enum LoadMode : int32_t { LoadNormal = 0, LoadTemplate = 1, LoadAutoSave = 2 };
    // Write modes of writeScene.
    enum WriteMode : int32_t { WriteOwnPath = 0, WriteAutoSaveCopy = 2 };

    static Editor* Main;

    Editor();
    // Destroys the auto-save system, which deletes the lock file.
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Creates the scene and, last, the auto-save system (after its boot step).
    // traceBackend 3 means none.
    void init(int32_t traceBackend);

    // Reads the scene at path and makes it the open scene. mode: LoadMode. A scene
    // opened from a template or an auto-save keeps no path, so saving it asks for a
    // name instead of overwriting the template or the backup. False (logged) when the
    // file cannot be read; the open scene then stays.
    bool loadScene(const char* path, int32_t mode, bool offerLocator, bool flag);
    // The undo history restarts from the loaded scene; SceneLoadedHook (the plug-ins'
    // scene-loaded event) runs.
    void sceneWasLoaded();
    static void (*SceneLoadedHook)();

    // Stand-in until documents arrive: replaces the open scene by a new default one
    // without a path and sends the scene-loaded event. `flag` is unused yet.
    void newScene(bool flag);
    // Stand-in selection list until the outline arrives: ids, first selected first.
    std::vector<uint64_t>& getSelection() { return mSelection; }

    // Writes the open scene to path. WriteOwnPath: the scene takes path as its own,
    // the change count drops to 0 and the auto-save countdown is cancelled.
    // WriteAutoSaveCopy: a copy; path, change count and countdown stay as they are.
    // False (logged) when nothing was written.
    bool writeScene(const char* path, int32_t mode, bool flag);

    // Offers to open the auto-save named by a lock file that a run which ended
    // abnormally left behind (only while auto-saves are on). The lock file stays.
    void checkAutoSaveSystem();
    // Background step of every tick: lets the auto-save system write a copy when due.
    void updateAutoSaveSystem();

    // Records an undo step; counts as a change of the scene.
    void forceHistory();

    // ---- Workspaces ----
    // Until frames hold docks these keep the workspace description instead of building
    // windows from it; the files are handled in full.

    // Reads the named workspace. A file that cannot be read, fails validation or has
    // another version is replaced by the built-in default layout, written under the same
    // name. "activeWorkspace" becomes the name. False for a name that cannot be a file.
    bool loadWorkspace(const std::string& name);
    // Writes the current layout under the name; false (logged) when not written.
    bool saveWorkspace(const std::string& name);
    // Deletes the user's workspace files and installs the shipped ones from
    // data/workspace ("Default" from the built-in layout when none are shipped), then
    // loads "Classic" (or "Default").
    void resetDefaultWorkspaces();
    // The layout loaded last (the built-in default before any load).
    const Workspace& getWorkspace() const { return *mWorkspace; }

    Scene* getScene() const { return mScene.get(); }
    AutoSaveSystem* getAutoSaveSystem() const { return mAutoSave.get(); }
    int32_t getChangeCount() const { return mChangeCount; }

private:
    SmartReference<Scene> mScene;
    std::unique_ptr<AutoSaveSystem> mAutoSave;
    int32_t mChangeCount = 0;
    std::unique_ptr<Workspace> mWorkspace;
    std::vector<uint64_t> mSelection;
};

}  // namespace qorv
