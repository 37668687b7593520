#pragma once

// The application's main menu: a window holding the menu bar (the frame's title bar
// keeps it as a child and lays it out by its desired size) with the program's command
// table: File, Edit, View, Scene, Texture, Material, Render, Window and Help. Each entry
// with a command id carries that id as its key binding, so a window registry that passes
// global keys to the main menu runs them by hotkey; entries without one fire only by
// mouse. Enabled and checked states are predicates asked each time, never stored.
//
// Main thread only.

#include "app/KeyBind.h"
#include "app/Stringable.h"
#include "gui/Window.h"

#include <set>
#include <string>
#include <vector>

namespace qorv {

class Control;
class Menu;
class MenuBar;

class MainMenu : public Window {
public:
    // The recent scene paths, most recent first, as "recent.txt" holds them: one path
    // per line, byte for byte. Reading keeps at most kMaxLines lines and skips empty
    // lines and lines longer than kMaxLineBytes.
    struct RecentFiles : public Stringable {
        static constexpr size_t kMaxPaths = 10;
        static constexpr size_t kMaxLines = 1000;
        static constexpr size_t kMaxLineBytes = 4096;
        std::vector<std::string> paths;

        bool toString(std::string& out) const override;
        bool fromString(const std::string& text) override;
        // Moves a listed path (exact bytes, case kept) to the front, or puts a new one
        // there and drops the oldest beyond kMaxPaths.
        void push(const std::string& path);
    };

    MainMenu();
    ~MainMenu() override;

    MenuBar* getMenuBar() const { return mBar.get(); }
    // Edit > "Plugins", which the plug-in system fills.
    Menu* getPluginsMenu() const { return mPluginsMenu; }
    // File > "Open Recent", Window > "Workspace" and Render > "Render Mode"; they point
    // into the current bar and change when it is rebuilt.
    Menu* getRecentMenu() const { return mRecentMenu; }
    Menu* getWorkspaceMenu() const { return mWorkspaceMenu; }
    Menu* getRenderModeMenu() const { return mRenderModeMenu; }
    // The binding of Render Mode entry `entry` (0 Raster, 1 Hybrid, 2 Ray Tracing) while
    // `renderer` is current: each toggle command sits on its own mode, and on Raster
    // while its mode is current; none on the current mode or for an unknown renderer.
    static KeyBind renderModeBinding(int entry, int renderer);

    // ---- Recent files and workspaces ----
    // "recent.txt" in the per-user folder; empty without a home.
    static std::string getRecentFilesPath();
    const RecentFiles& getRecentFiles() const { return mRecentFiles; }
    // Reads "recent.txt" into the list (appending); false when it could not be read.
    bool loadRecentFileList();
    void saveRecentFileList();
    // Records an opened or saved scene: the list and "recent.txt" change at once, the
    // Open Recent submenu on the next tick or when it opens (an entry's own action may
    // be running).
    void addRecentlyUsed(const std::string& path);
    // addRecentlyUsed on the editor's main menu, when there is one.
    static void recordRecentScene(const std::string& path);
    static MainMenu* findMainMenu();
    // Refills Open Recent with the listed paths whose files exist.
    void buildRecentFileListMenu();
    // Refills Window > Workspace: one entry and command "workspace_<name>" per workspace
    // file (byte order), then the fixed workspace commands.
    void refreshWorkspaceMenu();
    // A name from a workspace file that the menu may show and load.
    static bool isWorkspaceMenuName(const std::string& name);
    // Saves the active workspace and queues loading `name`.
    static void selectWorkspace(const std::string& name);
    // The save prompt ("Open Recent"), then loads `path` (a copy, kept while the load
    // rebuilds menus).
    static void openRecent(std::string path);
    static void onResetWorkspace(Control* control, void* user);
    static void onAddWorkspace(Control* control, void* user);
    static void onDeleteWorkspace(Control* control, void* user);
    static void onResetDefaultWorkspaces(Control* control, void* user);
    // Builds the whole bar anew (before workspace operations), keeping the bounds.
    void reset();
    void animateSelf() override;
    // The scene's real-time renderer (0 Raster, 1 Hybrid, 2 Ray Tracing): its render
    // object's renderer setting, 0 without one.
    static int currentRenderer();
    // The Render Mode entries: stores mode (0, 1, 2; others leave the renderer) as the
    // render object's renderer, rebuilds the tool bar's buttons and the render settings,
    // and gives the Render Mode submenu the key bindings of the new renderer on the next
    // tick (the entry's own action is running).
    static void applyRenderMode(int mode);
    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;

    // onFileQuit in the form of a control callback (the title bar's close button).
    static void onCloseButton(Control* control, void* user) { onFileQuit(control, user); }

    // Asks to save changes; unless cancelled stores the main window placement (when
    // "rememberDimensions" is on) and the workspace bar's order, writes the preferences,
    // saves the active workspace, clears the auto-save lock and quits with status 0.
    // False when the user cancelled (the program keeps running).
    static bool onFileQuit(Control* control, void* user);
    // File > Open Scene...: the save prompt ("Open"), then an open panel for one scene
    // file, which is loaded as the document.
    static void onFileOpen(Control* control, void* user);
    // File > Save Scene: writes the scene to its own file, or runs Save Scene As when it
    // has none (or the write failed). A written scene also saves the active workspace.
    static void onFileSave(Control* control, void* user);
    // File > Save Scene As...: a save panel, then the scene is written there and adopts
    // that path. False (logged) when nothing was written or the panel was cancelled.
    static bool onFileSaveAs(Control* control, void* user);
    static void onSaveAsItem(Control* control, void* user) { onFileSaveAs(control, user); }
    // File > Import...: an open panel for any number of model files, each imported in
    // the panel's order (each import is its own undo step).
    static void onFileImportModel(Control* control, void* user);
    // Edit > Undo and Redo: one step of the scene's history back or forward.
    static void onUndo(Control* control, void* user);
    static void onRedo(Control* control, void* user);
    // View > Frame Scene: the current viewport frames everything, as one undo step.
    static void onFrameScene(Control* control, void* user);
    // Edit > Preferences...: shows the window "preferences" and sizes it to its contents.
    static void onPreferences(Control* control, void* user);
    // Help > Dev > Console...: shows the window "console", or hides it when it shows.
    static void onConsoleWindow(Control* control, void* user);
    // Adds a texture-project object named "Texture Project <n>" (the first n free) with
    // a new project to the editor's scene as one undo step "Add Texture Project" and
    // selects it. Nothing without an editor.
    static void OnAddPaintProject(Control* control, void* user);
    // File > New Scene: the save prompt ("New Scene"), then the template scene when the
    // preferences ask for it, else an empty scene.
    static void onFileNew(Control* control, void* user);
    // File > Save Backup: an auto-save copy at the next update.
    static void onFileAutoSave(Control* control, void* user);
    // File > Revert...: after an OK, reloads the scene from its file.
    static void onFileRevert(Control* control, void* user);
    // File > Open Scene Folder...: the desktop opens the scene's folder (nothing untitled).
    static void onFileOpenSceneDir(Control* control, void* user);
    // File > Save Scene to Library...: the create-asset window for a scene asset named
    // after the scene's file ("Scene" when untitled); the asset holds a detached copy of
    // the scene (the scene keeps its own path) and a preview rendered through "Main
    // Camera" or the current view, which also lands on the clipboard. False when nothing
    // was offered or written.
    static bool onFileExportLibrary(Control* control, void* user);
    // The asset name proposed for a scene file: its name without folder and extension.
    static std::string libraryAssetNameOf(const std::string& scenePath);
    static void onSaveSceneToLibraryItem(Control* control, void* user) { onFileExportLibrary(control, user); }
    // View > Hide/Show Selection: hides every selected object when any is visible, else
    // shows them all ("Hide Selection", "Show Selection").
    static void onHideShowSelection(Control* control, void* user);
    // View > Show All: unhides every hidden object of the scene.
    static void onShowAll(Control* control, void* user);
    static void onDeselect(Control* control, void* user);
    static void onFrameSelection(Control* control, void* user);
    // Scene > Lock Selection: each selected object flips its own lock.
    static void onLockUnlockIt(Control* control, void* user);
    // Scene > Add Object > Camera: "Camera <first free n>" ("Add Camera"); in a scene
    // viewport it takes the current camera's view and becomes the viewport's camera.
    static void onAddCamera(Control* control, void* user);
    // Scene > Add Object > Turntable: "Turntable <n>" that takes the selected objects as
    // children, keeping their world placement; not sub-meshes, and not an object whose
    // ancestor is selected too ("Add Turntable").
    static void onAddTurnTable(Control* control, void* user);
    // Scene > Add Object > Fog: density from the scene's mean extent ("Add Fog").
    static void onAddFog(Control* control, void* user);
    // Scene > Add Object > Shadow Catcher: a ground plane under the scene, 1.5 times its
    // larger horizontal extent ("Add Shadow Catcher").
    static void onAddShadowCatcher(Control* control, void* user);
    // Scene > Add Object > Light: type 0 directional, 1 spot, 2 omni ("Add Light"),
    // bright enough for the scene's extent and placed from the current camera.
    static void addLight(uint32_t type);
    // Texture menu commands on the selected project; nothing without one.
    static void onAddLayerMask(Control* control, void* user);
    static void onDeleteMask(Control* control, void* user);
    static void onAddPaintLayer(Control* control, void* user);
    static void onAddFillLayer(Control* control, void* user);
    static void onAddDecalLayer(Control* control, void* user);
    static void onSetLayerColor(uint8_t color);
    static void onGroupLayers(Control* control, void* user);
    static void onDuplicateLayers(Control* control, void* user);
    static void onDeleteLayers(Control* control, void* user);
    // Window > Workspace Bar / Status Bar: toggles the bar and stores its visibility.
    static void onToggleWorkspaceBar(Control* control, void* user);
    static void onToggleStatusBar(Control* control, void* user);
    // Edit > Templates > Set Template Scene...: after an OK writes a copy of the scene as
    // the template and makes new scenes start from it (also when the write failed).
    static void onSaveSceneTemplate(Control* control, void* user);
    // Edit > Templates > Clear Template Scene...: after an OK deletes the template; start
    // and new-scene preferences that named it go back to an empty scene.
    static void onClearSceneTemplate(Control* control, void* user);
    // Help > About: shows or closes the about window.
    static void onHelpInfo(Control* control, void* user);
    // Help > Dev > GUI Skin..., Reload GUI and Reload Shaders, under the wait cursor.
    static void onHelpGUISkin(Control* control, void* user);
    static void onHelpGUIReload(Control* control, void* user);
    static void onHelpReloadShaders(Control* control, void* user);
    // Help > Dev > View Log: the desktop opens the log file.
    static void onHelpViewLog(Control* control, void* user);
    // Render > Open When Done: flips "autoOpenRenders" and writes the preferences at once.
    static void onToggleOpenWhenDone(Control* control, void* user);
    // The window a command acts on: the editor's registered window, or the shell's own
    // while the editor holds only a stand-in for the id (or has no registry).
    static Window* findWindow(const char* id);

    // The save prompt before an action that would lose the open scene's changes
    // ("Quit", "quitting"). True when the action may go on: no changes, prompts off,
    // "No", or the scene was saved. Headless runs answer "Yes"; a scene that was never
    // saved then needs a file panel, which headless answers with cancel, so the action
    // is cancelled rather than the changes lost.
    static bool askSaveChanges(const char* title, const char* verb);

private:
    // Builds a new bar with the whole command table into mBar and the submenu members.
    void buildMenu();
    // Refills the Render Mode submenu with the bindings for `renderer`.
    void buildRenderModeMenu(int renderer);
    // The workspace bar's order into the preferences.
    static void storeWorkspaceOrder();
    // The active workspace to its file, when one was loaded: the built-in stand-in
    // layout of a run that loaded none never overwrites the user's file.
    static void saveActiveWorkspace();

    RecentFiles mRecentFiles;
    bool mRenderModeMenuDirty = false;
    bool mRecentMenuDirty = false;
    std::vector<std::string> mWorkspaceCommands;
    std::set<std::string> mWorkspaceIdStore;
    SmartReference<MenuBar> mBar;
    // Owned by the bar's menus.
    Menu* mRecentMenu = nullptr;
    Menu* mPluginsMenu = nullptr;
    Menu* mWorkspaceMenu = nullptr;
    Menu* mRenderModeMenu = nullptr;
};

}  // namespace qorv
