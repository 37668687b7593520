// The main menu's template-scene, about and developer commands.
#include "lantrix/MainMenu.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "scene/Editor.h"
#include "scene/SceneObject.h"

#include <string>

namespace qorv {
namespace {

constexpr int32_t kDevHandlerWaitCursor = 9;

// The wait cursor for the length of a long command, also when it fails.
class DevHandlerWaitCursor {
public:
    // Remembers whether the push succeeded, so that the destructor pops only a cursor this object
    // pushed.
    DevHandlerWaitCursor() : mPushed(WindowSystem::pushMouseCursor(kDevHandlerWaitCursor)) {}
    ~DevHandlerWaitCursor()
    {
        if (mPushed)
            WindowSystem::popMouseCursor();
    }
    // Copying is forbidden because two objects would each pop the cursor for a single push.
    DevHandlerWaitCursor(const DevHandlerWaitCursor&) = delete;
    DevHandlerWaitCursor& operator=(const DevHandlerWaitCursor&) = delete;

private:
    bool mPushed;
};

// Start and new-scene preference value of the template scene, and of an empty scene.
constexpr int32_t kDevHandlerTemplatePref = 1;
// The two preferences number their choices differently: the template is 2 for the start scene but
// 1 for a new scene, while 0 is the empty scene in both. Do not swap the constants.
constexpr int32_t kDevHandlerStartTemplatePref = 2;
constexpr int32_t kDevHandlerEmptyPref = 0;

}  // namespace

// Writes the current scene to the template path and sets the new-scene preference to the value
// that onFileNew tests before loading that file. The start preference is left alone.
void MainMenu::onSaveSceneTemplate(Control*, void*)
{
    Editor* editor = Editor::Main;
    if (!editor || !editor->getScene())
        return;
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL,
                                "Do you wish to save a copy of the current scene as the default template? This "
                                "will overwrite any existing template scene.",
                                "Template Scene") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    const std::string path = Preferences::getTemplateScenePath();
    // An empty path skips the write and ends in the same error message as a failed write.
    if (path.empty() || !editor->writeScene(path.c_str(), Editor::WriteDetached, false))
        Log::error("MainMenu - cannot write to scene file '%s'", path.c_str());
    Preferences::Global.newScenePref = kDevHandlerTemplatePref;
}

void MainMenu::onClearSceneTemplate(Control*, void*)
{
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL,
                                "Do you wish to clear the template scene? This operation cannot be undone.",
                                "Clear Template Scene") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    const std::string path = Preferences::getTemplateScenePath();
    // A template that does not exist is no error; the preferences below are still reset.
    if (!path.empty() && FileSystem::fileExists(path.c_str()))
        FileSystem::deleteFile(path.c_str());
    Preferences& prefs = Preferences::Global;
    // Each preference is reset only if it points at the template that has just been removed, so
    // other choices survive. A start preference of 1, for example, stays 1, because 1 means the
    // template only for new scenes.
    if (prefs.sceneStartPref == kDevHandlerStartTemplatePref)
        prefs.sceneStartPref = kDevHandlerEmptyPref;
    if (prefs.newScenePref == kDevHandlerTemplatePref)
        prefs.newScenePref = kDevHandlerEmptyPref;
}

void MainMenu::onHelpInfo(Control*, void*)
{
    if (Editor::Main)
        Editor::Main->toggleAboutWindow();
}

void MainMenu::onHelpGUISkin(Control*, void*)
{
    std::string folder;
    if (!FileSystem::folderOpen(folder, "Select a folder containing a GUI skin") || folder.empty())
        return;
    // Created after the folder dialog, so the wait cursor does not cover the time the user spends
    // choosing.
    DevHandlerWaitCursor wait;
    Log::info("re-skinning GUI to %s...", folder.c_str());
    GUIDraw::setImagePath(folder.c_str(), true);
    Log::info("re-skin complete");
}

void MainMenu::onHelpGUIReload(Control*, void*)
{
    // Makes the same call as the skin command, with null in place of a chosen folder.
    DevHandlerWaitCursor wait;
    GUIDraw::setImagePath(nullptr, true);
}

void MainMenu::onHelpReloadShaders(Control*, void*)
{
    DevHandlerWaitCursor wait;
    // The start time is taken before the first log line, so the reported time spans the cache
    // clearing, the reload and the scene notification.
    const int64_t start = Timer::now();
    Log::info("reloading shaders...");
    // The CODE cache is emptied before the SHAD resources reload. In the other order, the reload
    // could still find the old cached entries.
    Resource::clearCache(fourCC("CODE"));
    Resource::reloadAll(fourCC("SHAD"));
    if (Editor::Main)
        Editor::Main->notifySceneChanged("Reload Shaders", false, false);
    // The timer counts in microseconds, so a difference of 2500000 prints as 2.50s.
    Log::info("shader reload completed in %.2fs", double(Timer::now() - start) / 1000000.0);
}

}  // namespace qorv
