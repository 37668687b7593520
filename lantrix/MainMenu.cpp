/*
 * Implements the main menu window and its basic commands for files, history, the view and texture
 * projects. The commands are static callbacks that act on Editor::Main, and those that need an
 * editor, scene or viewport return quietly without one. Opening and quitting first pass
 * askSaveChanges, which can stop them. A successful save records the path as recent and then
 * stores the workspace order and the active workspace. Quitting gathers its settings in
 * Preferences::Global before writing them to disk.
 */
#include "lantrix/MainMenu.h"

#include "app/AutoSave.h"
#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "app/KeyBind.h"
#include "gui/GUIDraw.h"
#include "gui/Menu.h"
#include "gui/MenuBar.h"
#include "gui/UIFrame.h"
#include "lantrix/Lantrix.h"
#include "python/PluginSystem.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "shell/ShellWindows.h"
#include "shell/WorkspaceBar.h"
#include "texproject/PainterSceneObject.h"
#include "viewport/Viewport.h"

#include <string>
#include <vector>

namespace qorv {

MainMenu::MainMenu() : Window("MainMenu")
{
    // The recent list is read first so that it is there when the menus are built. buildMenu
    // creates the bar and the plug-ins menu, so adding the one and handing over the other must
    // come after it.
    setToolbarMode();
    loadRecentFileList();
    buildMenu();
    add(SmartReference<Control>(mBar.get()));
    PluginSystem::getMain().setMenu(mPluginsMenu);
}

// The comparison leaves the plug-in system alone when it already holds the menu of another main
// menu.
MainMenu::~MainMenu()
{
    // The plug-in system holds the menu by a counted reference: let go of ours.
    if (PluginSystem* plugins = PluginSystem::getExisting(); plugins && plugins->getMenu() == mPluginsMenu)
        plugins->setMenu(nullptr);
}

Window* MainMenu::findWindow(const char* id)
{
    Window* window = Editor::Main ? Editor::Main->getWindow(id) : nullptr;
    if (!window || dynamic_cast<StandInWindow*>(window))
        if (Window* shell = ShellWindows::find(id))
            window = shell;
    return window;
}

void MainMenu::onPreferences(Control*, void*)
{
    Window* window = findWindow("preferences");
    if (!window)
        return;
    EditorWindows::showWindow(window);
    window->autoSize();
}

void MainMenu::onConsoleWindow(Control*, void*) { EditorWindows::toggleWindow(findWindow("console")); }

void MainMenu::setBounds(const GUIRect& rect)
{
    Window::setBounds(rect);
    // The bar is placed relative to this window, so it starts at 0, 0: a window from (100, 20) to
    // (500, 44) gives it 400 by 24.
    mBar->setBounds(GUIRect(0, 0, rect.getWidth(), rect.getHeight()));
}

void MainMenu::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    mBar->getDesiredSize(width, height, stretchX, stretchY);
}

bool MainMenu::askSaveChanges(const char* title, const char* verb)
{
    Editor* editor = Editor::Main;
    // True means that the action may go on, so having nothing to save counts as consent.
    if (!editor || editor->getChangeCount() <= 0 || !Preferences::Global.unsavedChangesPrompts)
        return true;
    // A null verb ends the question with "before continuing?".
    const std::string question =
        std::string("This scene has unsaved changes. Do you wish to save before ") + (verb ? verb : "continuing") + "?";
    const int32_t answer =
        WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO_CANCEL, question.c_str(), title ? title : "");
    if (answer == WindowSystem::DIALOG_RESULT_NEGATIVE)
        return true;
    // Anything but a clear Yes or No counts as cancel.
    if (answer != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return false;
    std::string path = editor->getScene() ? editor->getScene()->getPath() : std::string();
    // An untitled scene needs a path first. Cancelling the panel, like a failed write below,
    // cancels the whole action so that the changes stay in the open scene.
    if (path.empty() && !FileSystem::fileSave(path, FileType::TYPE_LQSCENE))
        return false;
    if (!editor->writeScene(path.c_str(), Editor::WriteOwnPath, false))
        return false;
    recordRecentScene(path);
    return true;
}

bool MainMenu::onFileQuit(Control*, void*)
{
    if (!askSaveChanges("Quit", "quitting"))
        return false;
    Preferences& prefs = Preferences::Global;
    UIFrame* main = UIFrame::getMainFrame();
    // A frame without a window (no display) has no placement worth keeping, nor has a
    // headless run's offscreen frame: its screen is a made-up one, and storing it would
    // replace the placement the next windowed run opens at.
    if (prefs.rememberDimensions && main && main->getViewWidth() > 0 && !FileSystem::isHeadless()) {
        bool maximised = false;
        main->getPlacement(prefs.windowX, prefs.windowY, prefs.windowWidth, prefs.windowHeight, maximised);
        prefs.windowMaximized = main->isMaximized();
        main->getRestorePlacement(prefs.windowRestoreX, prefs.windowRestoreY, prefs.windowRestoreWidth,
                                  prefs.windowRestoreHeight);
    }
    // Must run before the preferences are written, or this session's order would miss the file.
    storeWorkspaceOrder();
    const std::string prefsPath = Preferences::getPreferredPath();
    // A failed write is only logged; it does not hold up quitting.
    if (prefsPath.empty() || !prefs.save(prefsPath))
        Log::error("MainMenu::onFileQuit - preferences not written to %s", prefsPath.c_str());
    saveActiveWorkspace();
    // Cleared only after the saves were attempted, so a run that ends earlier leaves its lock
    // behind.
    AutoSaveSystem::clearLockfile();
    Lantrix::quit(0, true);
    return true;
}

void MainMenu::storeWorkspaceOrder()
{
    // Without a bar the order already in the preferences stays.
    if (const WorkspaceBar* bar = WorkspaceBar::getInstance())
        Preferences::Global.workspaceOrder = bar->getWorkspaceOrder();
}

void MainMenu::saveActiveWorkspace()
{
    Editor* editor = Editor::Main;
    const std::string& name = Preferences::Global.activeWorkspace;
    if (!editor || !editor->isWorkspaceLoaded() || name.empty())
        return;
    // Callers get no result: a failure is logged, and the save or quit goes on.
    if (!editor->saveWorkspace(name))
        Log::error("MainMenu - workspace \"%s\" not saved", name.c_str());
}

void MainMenu::onFileOpen(Control*, void*)
{
    Editor* editor = Editor::Main;
    if (!editor || !askSaveChanges("Open", nullptr))
        return;
    std::vector<std::string> chosen;
    if (!FileSystem::fileOpen(chosen, FileType::TYPE_LQSCENE, false) || chosen.empty())
        return;
    // A scene that fails to load does not enter the recent list.
    if (editor->loadScene(chosen.front().c_str(), Editor::LoadNormal, true, false))
        recordRecentScene(chosen.front());
    editor->hideWindow("exporterwindow");
}

void MainMenu::onFileSave(Control* control, void* user)
{
    Editor* editor = Editor::Main;
    if (!editor || !editor->getScene())
        return;
    const std::string path = editor->getScene()->getPath();
    // An untitled scene and a failed write both lead to Save As, which does its own recording,
    // hence the return before the steps below.
    if (path.empty() || !editor->writeScene(path.c_str(), Editor::WriteOwnPath, false)) {
        onFileSaveAs(control, user);
        return;
    }
    recordRecentScene(path);
    storeWorkspaceOrder();
    saveActiveWorkspace();
}

bool MainMenu::onFileSaveAs(Control*, void*)
{
    Editor* editor = Editor::Main;
    if (!editor || !editor->getScene())
        return false;
    const std::string current = editor->getScene()->getPath();
    // The panel is offered the file name alone, so "scenes/tank.x" proposes "tank.x"; an untitled
    // scene proposes nothing.
    const std::string name = current.empty() ? std::string() : FileSystem::removeDirectory(current.c_str());
    std::string path;
    if (!FileSystem::fileSave(path, FileType::TYPE_LQSCENE, name.empty() ? nullptr : name.c_str()))
        return false;
    if (!editor->writeScene(path.c_str(), Editor::WriteOwnPath, false)) {
        Log::error("MainMenu::onFileSaveAs - cannot write to scene file '%s'", path.c_str());
        return false;
    }
    // Reached only after a successful write, so a cancelled or failed save leaves the recent list
    // and the workspace file as they were.
    recordRecentScene(path);
    storeWorkspaceOrder();
    saveActiveWorkspace();
    return true;
}

void MainMenu::onFileImportModel(Control*, void*)
{
    Editor* editor = Editor::Main;
    if (!editor)
        return;
    std::vector<std::string> chosen;
    if (!FileSystem::fileOpen(chosen, FileType::MODEL_ALL, true))
        return;
    // Results are not checked, so a model that fails to import does not stop the ones after it.
    for (const std::string& path : chosen)
        editor->importModel(path.c_str());
}

void MainMenu::onUndo(Control*, void*)
{
    // The sign gives the direction: -1 is one step back, and onRedo passes 1.
    if (Editor::Main)
        Editor::Main->historyRevert(-1);
}

void MainMenu::onRedo(Control*, void*)
{
    if (Editor::Main)
        Editor::Main->historyRevert(1);
}

void MainMenu::OnAddPaintProject(Control*, void*)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return;
    History::setUndoHint("Add Texture Project");
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene, true));
    // The object is named before it joins the scene, and its project takes the same name. With
    // "Texture Project 1" present, the next is "Texture Project 2".
    painter->name = nameObject(*scene, "Texture Project %i");
    painter->getProject()->name = painter->name;
    scene->addObject(painter);
    Editor::Main->selectObject(painter.get(), false);
}

void MainMenu::onFrameScene(Control*, void*)
{
    Viewport* viewport = Editor::Main ? Editor::Main->getCurrentViewport() : nullptr;
    if (!viewport)
        return;
    // The hint is set before the view changes, so that the step carries this name.
    History::setUndoHint("Frame Scene");
    viewport->frameAll();
}

}  // namespace qorv
