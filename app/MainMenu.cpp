/*
 * Builds the menu bar window and runs its commands. Each item pairs a callback with a KeyBind, so
 * a click and a hotkey reach the same handler. The window commands look up their target with
 * findWindow and hand it to EditorWindows. Quitting first asks askSaveChanges; once that agrees,
 * the current placement and workspace order are copied into Preferences::Global, which must be
 * written before the program is told to quit.
 */
#include "app/MainMenu.h"

#include "app/AutoSave.h"
#include "app/Lantrix.h"
#include "app/Preferences.h"
#include "app/ShellWindows.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "app/KeyBind.h"
#include "app/WorkspaceBar.h"
#include "gui/GUIDraw.h"
#include "gui/Menu.h"
#include "gui/MenuBar.h"
#include "gui/UIFrame.h"
#include "python/PluginSystem.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"
#include "scene/Scene.h"

#include <string>

namespace qorv {

MainMenu::MainMenu() : Window("MainMenu")
{
    setToolbarMode();
    mBar = new MenuBar();
    Menu* file = mBar->addMenu("File");
    file->addItem("Quit", ControlCallback(&MainMenu::onCloseButton, this), KeyBind("file_quit"));
    Menu* edit = mBar->addMenu("Edit");
    mPluginsMenu = edit->addSubmenu("Plugins");
    edit->addSeparator();
    edit->addItem("Preferences...", ControlCallback(&MainMenu::onPreferences, this), KeyBind("edit_preferences"));
    Menu* help = mBar->addMenu("Help");
    Menu* dev = help->addSubmenu("Dev");
    dev->addItem("Console...", ControlCallback(&MainMenu::onConsoleWindow, this), KeyBind("help_dev_console"));
    add(SmartReference<Control>(mBar.get()));
    // No items are added to this submenu here; the plug-in system puts its own entries into it.
    PluginSystem::getMain().setMenu(mPluginsMenu);
}

// Comparing the menus leaves alone one that another MainMenu has handed over since.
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
    // The bar sits at the window's own origin, whatever position rect has in the parent.
    Window::setBounds(rect);
    mBar->setBounds(GUIRect(0, 0, rect.getWidth(), rect.getHeight()));
}

void MainMenu::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    mBar->getDesiredSize(width, height, stretchX, stretchY);
}

// With verb "quitting" the question ends "before quitting?"; a null verb gives "before
// continuing?".
bool MainMenu::askSaveChanges(const char* title, const char* verb)
{
    Editor* editor = Editor::Main;
    if (!editor || editor->getChangeCount() <= 0 || !Preferences::Global.unsavedChangesPrompts)
        return true;
    const std::string question =
        std::string("Would you like to save your changes before ") + (verb ? verb : "continuing") + "?";
    const int32_t answer =
        WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO_CANCEL, question.c_str(), title ? title : "");
    if (answer == WindowSystem::DIALOG_RESULT_NEGATIVE)
        return true;
    // Any answer other than yes or no counts as cancel.
    if (answer != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return false;
    std::string path = editor->getScene() ? editor->getScene()->getPath() : std::string();
    if (path.empty() && !FileSystem::fileSave(path, FileType::TYPE_LQSCENE))
        return false;
    // A failed write also returns false, so the caller does not go on and lose the changes.
    return editor->writeScene(path.c_str(), Editor::WriteOwnPath, false);
}

bool MainMenu::onFileQuit(Control*, void*)
{
    // Nothing has been changed yet, so a cancel here leaves preferences and lock file as they
    // were.
    if (!askSaveChanges("Quit", "quitting"))
        return false;
    Preferences& prefs = Preferences::Global;
    UIFrame* main = UIFrame::getMainFrame();
    // A frame without a window (no display) has no placement worth keeping.
    if (prefs.rememberDimensions && main && main->getViewWidth() > 0) {
        // Only receives getPlacement's flag; the stored value comes from isMaximized().
        bool maximised = false;
        main->getPlacement(prefs.windowX, prefs.windowY, prefs.windowWidth, prefs.windowHeight, maximised);
        prefs.windowMaximized = main->isMaximized();
        main->getRestorePlacement(prefs.windowRestoreX, prefs.windowRestoreY, prefs.windowRestoreWidth,
                                  prefs.windowRestoreHeight);
    }
    if (const WorkspaceBar* bar = WorkspaceBar::getInstance())
        prefs.workspaceOrder = bar->getWorkspaceOrder();
    // A failed save is logged but does not stop the quit.
    const std::string prefsPath = Preferences::getPreferredPath();
    if (prefsPath.empty() || !prefs.save(prefsPath))
        Log::error("MainMenu::onFileQuit - preferences not written to %s", prefsPath.c_str());
    AutoSaveSystem::clearLockfile();
    Lantrix::quit(0, true);
    return true;
}

}  // namespace qorv
