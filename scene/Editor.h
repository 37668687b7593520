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
class Control;
class History;
class HistoryExtra;
class Input;
class Scene;
class SceneObject;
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

    // ---- Undo and redo, clipboard, duplication and grouping ----
    // (EditorUndo.cpp, EditorClipboard.cpp)

    // Builds the main history (hint 1, 200 states), the camera track (hint 2, 200) and
    // the object track (hint 3, limit 0) with their object lists. Any use of the
    // histories builds them when missing.
    void initHistories();
    // Starts the history over from the scene as it is: "Initial State" and fresh tracks.
    void restartHistory();
    History* getHistory();
    HistoryExtra* getCameraHistory();
    HistoryExtra* getObjectHistory();
    // Every tick with the active frame's input: takes a snapshot once an interaction
    // has ended (a release, the end of a wheel scroll, a requested push).
    void historyCheck(const Input& input);
    // Snapshots now (main history, then camera and object tracks); a state added counts
    // as a change since the last save. While the timeline plays it only asks for a
    // snapshot at the next check.
    void forceHistory(bool scrollEnded = false, bool quietRender = false, bool skipRecomposite = false,
                      bool skipAutoBake = false);
    // -1 undo, +1 redo, any offset a jump, 0 re-reads the current state.
    void historyRevert(int32_t offset);
    // Moves the camera track alone.
    void secondaryHistoryRevert(int32_t offset);
    // 1 for controls that change a value while dragged (slider, dial, spinner), 0 else.
    static int32_t historyFocusKind(const Control* control);
    // Set by code that wants a snapshot at the next history check.
    bool historyPushPending = false;
    // The scene's change count when the history last looked at it.
    uint64_t lastSeenChangeCount = 0;
    // Told after every recorded change and every undo step (the plug-ins' event).
    static void (*SceneChangedHook)();
    // Told when the main frame got the focus back (the plug-ins' event).
    static void (*RegainFocusHook)();
    // Runs RegainFocusHook when the main frame has just gained the focus.
    void regainFocusCheck();

    // The editor's selection as objects, first selected first (from getSelection).
    std::vector<SceneObject*> getSelectedObjects() const;
    // Replaces (add false) or extends the selection.
    void selectObject(SceneObject* object, bool add);
    void copySelection();
    void copyProperties(SceneObject* object);
    void pasteSelection(SceneObject* target);
    void pasteObjectProperties();
    void groupSelection();
    void duplicateSelection();
    // The copy (named "<name> Copy", placed behind the source), or null when the object
    // cannot be copied.
    SmartReference<SceneObject> duplicateObject(SceneObject* object);

private:
    SmartReference<History> mHistory;
    SmartReference<HistoryExtra> mCameraTrack;
    SmartReference<HistoryExtra> mObjectTrack;
    // ---- end of undo and clipboard ----

    SmartReference<Scene> mScene;
    std::unique_ptr<AutoSaveSystem> mAutoSave;
    int32_t mChangeCount = 0;
    std::unique_ptr<Workspace> mWorkspace;
    std::vector<uint64_t> mSelection;
};

}  // namespace qorv
