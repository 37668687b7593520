#pragma once

// The editor: the one object that owns the edited scene, its undo histories, the
// registry of tool windows by id, the auto-save system and the choice of ray-tracing
// and denoise back ends. The application's tick drives it (update, processEvents);
// windows, tools, bindings and scripts reach it through Editor::Main.
//
// One editor exists; boot publishes it as Editor::Main before calling init.
// Main thread only.

#include "core/SmartReference.h"
#include "rux/src/Context.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class AutoSaveSystem;
class Control;
class DenoiseBackend;
class HistoryExtra;
class History;
class Input;
class Scene;
class SceneObject;
class Stream;
struct SerializerScope;
class TraceBackend;
class UIFrame;
class Viewport;
class Window;
class Workspace;

class Editor {
public:
    // How a scene file is loaded or written.
    enum SceneReadWriteMode : int32_t { Document = 0, Untitled = 1, AutoSave = 2, Detached = 3 };
    // Older names of the same modes, kept for the callers that use them.
    enum LoadMode : int32_t { LoadNormal = Document, LoadTemplate = Untitled, LoadAutoSave = AutoSave };
    enum WriteMode : int32_t { WriteOwnPath = Document, WriteAutoSaveCopy = AutoSave, WriteDetached = Detached };

    // The queued workspace operation, run by the next update.
    enum WorkspaceOperation : int32_t { WorkspaceNone = 0, WorkspaceReset = 1, WorkspaceDelete = 2,
                                        WorkspaceLoad = 3, WorkspaceResetAll = 4 };

    using WindowMap = std::map<std::string, SmartReference<Window>>;

    static Editor* Main;
    // The product title the main frame shows.
    static constexpr const char* kProductTitle = "Quorvane Lantrix 5.02";
    // Additional library windows use "library0" .. "library7".
    static constexpr int32_t kMaxLibraryWindows = 8;

    // Builds the main frame (hidden; the application shows it after init) when the
    // frame layer has a platform.
    Editor();
    // Releases the library, the auto-save system (which deletes its lock file), the
    // windows, the histories, the scene and, last, the trace back end.
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Creates the scene, the histories, every tool window (in a fixed order) and the
    // auto-save system. traceBackend: 0 Auto, 1 Generic, 2 DXR; 3 or more follows the
    // preference "rayTraceBackend2". Always true.
    bool init(int32_t traceBackend);

    // Sets the main frame's title: "subtitle | product" (and the GUI root's title text
    // to the subtitle), or the bare product title for null or empty.
    static void setSubtitle(const char* subtitle);

    // Once per tick: the queued workspace operation, the plug-ins, the update check and
    // the queued window destroys.
    void update();
    // Delivers every queued event to the scene objects, the materials and the windows.
    void processEvents();
    // Hook after each drawn frame; it has no work.
    void drawFinished() {}

    // ---- Back ends ----
    bool setDefaultTraceBackend();
    // False when there is no back end or the type resolves to the path in use.
    bool setTraceBackend(int32_t type);
    bool updateRayTracing();
    std::shared_ptr<DenoiseBackend> getDenoiseBackend(int32_t type);
    TraceBackend* getTraceBackend() const { return mTraceBackend.get(); }
    int32_t getRequestedTraceBackend() const { return mRequestedBackend; }

    // ---- Auto-save, update check, about ----
    // Offers to open the auto-save named by a lock file that a run which ended
    // abnormally left behind (only while auto-saves are on). The lock file stays.
    void checkAutoSaveSystem();
    // Background step of every tick: lets the auto-save system write a copy when due.
    void updateAutoSaveSystem();
    // Starts the update check once ("updateCheck" on). Nothing leaves the machine: the
    // check finishes at once while the network services are absent.
    void checkForUpdates();
    void toggleAboutWindow();

    // ---- Scene documents ----
    void newScene(bool keepSkies);
    // False when the file cannot be opened (the scene stays); true when it was read,
    // also when the result was replaced by a new scene or waits on the locator.
    bool loadScene(const char* path, int32_t mode, bool locatorAllowed, bool scripted);
    void finalizeSceneLoad(const char* path, bool untitled, bool scripted);
    // Restarts the histories from the scene as it is ("Initial State").
    void sceneWasLoaded();
    void notifySceneChanged(const char* message, bool loadedFromFile, bool historyRevert);
    // Writes through a temporary file renamed over the target: a failed write leaves
    // the previous file as it was. False (logged) when nothing was written.
    bool writeScene(const char* path, int32_t mode, bool scripted);
    // Imports a model under a new object named after the file and adds it to the scene.
    // Null when the file reads as nothing: the scene and the history stay as they were,
    // and the reason is logged, shown to the user as an error message and handed to
    // `error` (when given) in the same words.
    SmartReference<SceneObject> importModel(const char* path, std::string* error = nullptr);
    // A file dropped on the application or opened through the platform; true when taken.
    bool dropFile(const char* path);
    bool exportSceneBundle(const char* path) const;
    void reloadUserExternals();
    // Runs after every scene replacement (the plug-ins' scene-loaded event).
    static void (*SceneLoadedHook)();
    // Runs as a new scene starts and before a scene file is read: the model readers close
    // the archives they keep open for the old scene.
    static void (*SceneReplacingHook)();
    // Re-imports the external models of the scene whose files changed (the model readers
    // sit above the editor); reloadUserExternals calls it with "autoModelReload" on.
    static void (*ReloadModelsHook)(Scene& scene);
    // Reads the selected texture project's input maps again where their files changed
    // (the texture project sits above the editor); true when any did. reloadUserExternals
    // calls it with "autoTextureReload" on.
    static bool (*ReloadInputMapsHook)();
    // Runs when the main frame regains focus with "autoTextureReload" on, after the
    // reload (the plug-ins' regain-focus event).
    static void (*RegainFocusHook)();
    // Runs after a scene state joined the main history, unless the caller skips the
    // recomposite (the texture project recomposites its pile; it sits above the editor).
    static void (*HistoryAddedHook)();
    // Runs at the start of every undo, redo or jump, before the state is read back: the
    // layer painter finishes a stroke still under way (it may add a state of its own
    // first, which the step then starts from). The painter sits above the editor.
    static void (*HistoryRevertingHook)();
    // Runs after a new main-history state of a changed scene (unless its caller skips the
    // automatic re-bake) and after every undo or redo, with the scopes of the change: the
    // bake projects re-bake what it concerns (the bakers sit above the editor).
    static void (*AutoBakeHook)(Scene& scene, const std::vector<SerializerScope>& scopes);
    // Runs after a scene was loaded: no automatic re-bake until a bake is asked for.
    static void (*AutoBakeSafetyHook)();
    // Runs a dropped Python file as a plug-in (the plug-in system sits above the editor).
    static bool (*RunPluginHook)(const char* path);
    // Writes the scene as a bundle (the model writers sit above the editor). Unset: every
    // bundle export fails.
    static bool (*SceneBundleHook)(Scene& scene, const char* path);
    // Reads a model file into `scene` for importModel (the model readers sit above the
    // editor): the new root object (not yet added; `name` is the file's), or null with the
    // reason. Unset: every import fails.
    static SmartReference<SceneObject> (*ReadModelHook)(Scene& scene, const char* path, const char* name,
                                                       std::string* reason);
    // Asks to save changes before the scene is replaced ("Open Scene"); true when the
    // action may go on. Unset: the action goes on.
    static bool (*SaveChangesPrompt)(const char* title);
    // Tells the locator window which scene it is resolving as it opens (the window sits
    // above the editor).
    static void (*LocatorOpenedHook)(const char* path, bool untitled);
    // The missing-resource locator's answers while it is open after a load.
    void locatorAccepted(bool untitled);
    void locatorCancelled();
    bool isLocatorOpen() const { return mLocator.open; }
    // Tests put a stream between the scene writer and the file (failure injection).
    static Stream* (*WriteStreamFilter)(Stream& file);

    // The selection as ids, first selected first. The scene outline keeps it in step
    // with the scene's list; a list written here (scripts) is what the outline follows.
    std::vector<uint64_t>& getSelection() { return mSelection; }
    int32_t getChangeCount() const { return mChangesSinceSave; }
    bool isUntitled() const { return mUntitled; }

    // ---- Workspaces ----
    // Until frames hold docks the loaded description is kept rather than built into
    // frames; the files, the windows it names and the preferences are handled in full.

    // Loads the named workspace. A missing, unreadable or old file is replaced by the
    // built-in default layout under the same name. A name that cannot be a file name
    // falls back to the default layout and touches no file; false then.
    bool loadWorkspace(const std::string& name);
    // Writes the current layout under the name; false (logged) when not written.
    bool saveWorkspace(const std::string& name);
    void resetWorkspace(const std::string& name);
    void deleteWorkspace(const std::string& name);
    void resetDefaultWorkspaces();
    void renameWorkspace(const std::string& oldName, const std::string& newName);
    void createWorkspace(const std::string& unused = std::string());
    void queueWorkspaceReset(const std::string& name) { queueWorkspace(WorkspaceReset, name); }
    void queueWorkspaceDelete(const std::string& name) { queueWorkspace(WorkspaceDelete, name); }
    void queueWorkspaceLoad(const std::string& name) { queueWorkspace(WorkspaceLoad, name); }
    void queueWorkspaceResetDefault() { mQueuedWorkspaceOperation = WorkspaceResetAll; }
    int32_t getQueuedWorkspaceOperation() const { return mQueuedWorkspaceOperation; }
    const std::string& getQueuedWorkspaceName() const { return mQueuedWorkspaceName; }
    bool isWorkspaceLoaded() const { return mWorkspaceLoaded; }
    bool isWorkspaceMenuDirty() const { return mWorkspaceMenuDirty; }
    // The layout loaded last (the built-in default before any load).
    const Workspace& getWorkspace() const { return *mWorkspace; }

    // ---- Window registry ----
    // Inserts the window when the id is free; a taken id keeps its window. Either way
    // the given window takes the id.
    void registerWindow(const std::string& id, const SmartReference<Window>& window);
    void unregisterWindow(const std::string& id);
    Window* getWindow(const std::string& id) const;
    template <class T>
    T* getWindow(const std::string& id) const
    {
        return dynamic_cast<T*>(getWindow(id));
    }
    const WindowMap& getWindowMap() const { return mWindows; }
    void showWindow(const std::string& id);
    void showWindow(Window* window);
    void showModalWindow(const std::string& id);
    void showOverlayWindow(const std::string& id);
    void hideWindow(const std::string& id);
    void toggleWindow(const std::string& id);
    bool isWindowVisible(const std::string& id) const;
    bool isWindowVisible(const Window* window) const;
    // Destroys the frame that holds the window and unregisters it; a window no frame
    // holds stays registered.
    void destroyWindow(const std::string& id);
    void queueWindowDestroy(const std::string& id) { mQueuedDestroys.push_back(id); }
    // Moves the window's frame beside the control, offset by (x, y) points from its
    // upper-left corner (EditorWindows::repositionRelative).
    void repositionWindow(const std::string& id, Control& control, float x, float y);
    void toggleGuiBar(const std::string& id);
    bool isGuiBarVisible(const std::string& id) const;
    // An additional library window under the first free id of library0..library7;
    // null (logged) when all eight are taken.
    Window* createLibraryWindow();
    void updateLocatorStatus();
    // Ids in the order init created them (the registry itself is ordered by id).
    const std::vector<std::string>& getInitOrder() const { return mInitOrder; }
    // The ids init creates, in its order.
    static const std::vector<std::string>& getInitWindowIds();

    // ---- Viewports ----
    void setCurrentViewport(Viewport* viewport) { mCurrentViewport = viewport; }
    void setMouseoverViewport(Viewport* viewport) { mMouseoverViewport = viewport; }
    Viewport* getMouseoverViewport() const { return mMouseoverViewport; }
    Viewport* getCurrentViewport() const;
    // The viewport set as current, without the fallback to the first registered one.
    Viewport* getStoredCurrentViewport() const { return mCurrentViewport; }
    // Containers are reset and unregistered (a workspace load recreates them by id).
    void resetViewports();
    // Editor-wide keys: every window in id order.
    void checkGlobalInput(const Input& input);

    Scene* getScene() const { return mScene.get(); }
    History* getHistory() const { return mHistory.get(); }
    HistoryExtra* getCameraTrack() const { return mCameraTrack.get(); }
    HistoryExtra* getObjectTrack() const { return mObjectTrack.get(); }
    AutoSaveSystem* getAutoSaveSystem() const { return mAutoSave.get(); }
    uint64_t getLastSeenChangeStamp() const { return mLastSeenChange; }
    void setLastSeenChangeStamp(uint64_t stamp) { mLastSeenChange = stamp; }
    // The device's memory report as of the last update (the status bar shows it).
    const rux::MemoryReport& getGpuMemoryReport() const { return mGpuMemory; }
    bool isHistoryPushPending() const { return mHistoryPushPending; }
    void setHistoryPushPending(bool pending) { mHistoryPushPending = pending; }

    // ---- Undo and redo, clipboard, duplication and grouping ----
    // (EditorUndo.cpp, EditorClipboard.cpp)

    // Every tick with the active frame's input: takes a snapshot once an interaction
    // has ended (a release, the end of a wheel scroll, a requested push), or once the
    // timeline's frame moved while nothing was held and stayed there for a check.
    void historyCheck(const Input& input);
    // Snapshots now (main history, then the camera and object tracks); a state added
    // counts as a change since the last save (the save prompt and auto-saves). While
    // the timeline plays it only asks for a snapshot at the next check.
    void forceHistory(bool scrollEnded = false, bool quietRender = false, bool skipRecomposite = false,
                      bool skipAutoBake = false);
    // -1 undo, +1 redo, any offset a jump, 0 re-reads the current state.
    void historyRevert(int32_t offset);
    // Moves the camera track alone.
    void secondaryHistoryRevert(int32_t offset);
    // 1 for controls that change a value while dragged (slider, dial, spinner), 0 else.
    static int32_t historyFocusKind(const Control* control);
    // Runs after every recorded change and every undo step (the plug-ins' event).
    static void (*SceneChangedHook)();

    // The editor's selection as objects, first selected first.
    std::vector<SceneObject*> getSelectedObjects() const;
    // Replaces (add false) or extends the selection; null with add false clears it.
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
    // ---- end of undo and clipboard ----

private:
    void queueWorkspace(int32_t operation, const std::string& name)
    {
        mQueuedWorkspaceOperation = operation;
        mQueuedWorkspaceName = name;
    }
    void registerInitWindow(const std::string& id, const SmartReference<Window>& window);
    void createInitWindows();
    void restartHistory();
    void workspaceChosen(const std::string& name);
    void openLocator(const std::string& path, int32_t mode, bool scripted, const std::string& savedProject);
    // After an import: the new objects posed at time 0, and the timeline stopped at normal
    // speed on frame 0 (the scene re-posed when it was elsewhere).
    void startImportedObjectsAtTimeZero(SceneObject* root);
    void rewindTimelineAfterImport();

    // The load that waits on the locator.
    struct LocatorState {
        bool open = false;
        std::string path;
        int32_t mode = 0;
        bool scripted = false;
        std::string savedProject;
    };

    SmartReference<TraceBackend> mTraceBackend;
    int32_t mRequestedBackend = 3;
    std::weak_ptr<DenoiseBackend> mDenoise[3];
    SmartReference<Scene> mScene;
    SmartReference<History> mHistory;
    SmartReference<HistoryExtra> mCameraTrack;
    SmartReference<HistoryExtra> mObjectTrack;
    uint64_t mLastSeenChange = 0;
    Window* mUpdateWindow = nullptr;
    std::unique_ptr<AutoSaveSystem> mAutoSave;
    // The program's content library, made and indexed by init; reached through
    // Library::get() (a header of this name stays out: files alias the word).
    struct OwnedLibrary;
    std::unique_ptr<OwnedLibrary> mLibrary;
    Viewport* mCurrentViewport = nullptr;
    Viewport* mMouseoverViewport = nullptr;
    rux::MemoryReport mGpuMemory;
    std::deque<std::string> mQueuedDestroys;
    int32_t mChangesSinceSave = 0;
    bool mWorkspaceLoaded = false;
    bool mWorkspaceMenuDirty = false;
    bool mHideLocator = false;
    bool mHistoryPushPending = false;
    // The timeline's frame in the last state the history took, and at the last check: a
    // frame set between interactions (by a script) becomes a state of its own once it
    // stays for a check.
    uint32_t mRecordedFrame = 0;
    uint32_t mCheckedFrame = 0;
    bool mUntitled = false;
    int32_t mQueuedWorkspaceOperation = WorkspaceNone;
    std::string mQueuedWorkspaceName;
    WindowMap mWindows;
    std::unique_ptr<Workspace> mWorkspace;
    std::vector<uint64_t> mSelection;
    std::vector<std::string> mInitOrder;
    LocatorState mLocator;
};

}  // namespace qorv
