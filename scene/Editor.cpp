#include "scene/Editor.h"

#include "app/AutoSave.h"
#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/Log.h"
#include "gui/Workspace.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/Scene.h"

namespace qorv {

Editor* Editor::Main = nullptr;
void (*Editor::SceneLoadedHook)() = nullptr;

Editor::Editor() : mScene(new Scene(nullptr, true)), mWorkspace(std::make_unique<Workspace>())
{
    mWorkspace->loadDefault();
}

Editor::~Editor()
{
    mAutoSave.reset();
    if (Main == this)
        Main = nullptr;
}

void Editor::init(int32_t /*traceBackend*/)
{
    if (!mScene)
        mScene = new Scene(nullptr, true);
    AutoSaveSystem::boot();
    AutoSaveSystem::Document document;
    document.scenePath = [] { return Main && Main->getScene() ? Main->getScene()->getPath() : std::string(); };
    document.writeCopy = [](const char* path) { return Main && Main->writeScene(path, WriteAutoSaveCopy, false); };
    AutoSaveSystem::setDocument(document);
    mAutoSave = std::make_unique<AutoSaveSystem>();
    restartHistory();
}

bool Editor::loadScene(const char* path, int32_t mode, bool /*offerLocator*/, bool /*flag*/)
{
    if (!path || !*path) {
        Log::error("Editor::loadScene - no path");
        return false;
    }
    FileStream file;
    if (!file.open(path, FileStream::Read)) {
        Log::error("Editor::loadScene - cannot open %s", path);
        return false;
    }
    SmartReference<Scene> scene(new Scene(nullptr, true));
    if (!scene->read(file)) {
        Log::error("Editor::loadScene - %s is not a scene file", path);
        return false;
    }
    if (mode == LoadNormal)
        scene->setPath(path);
    mScene = scene;
    mChangeCount = 0;
    sceneWasLoaded();
    return true;
}

void Editor::sceneWasLoaded()
{
    mSelection.clear();
    restartHistory();
    if (SceneLoadedHook)
        SceneLoadedHook();
}

void Editor::newScene(bool /*flag*/)
{
    mScene = new Scene(nullptr, true);
    mChangeCount = 0;
    sceneWasLoaded();
}

bool Editor::writeScene(const char* path, int32_t mode, bool /*flag*/)
{
    if (!path || !*path || !mScene) {
        Log::error("Editor::writeScene - no path or no scene");
        return false;
    }
    AtomicFileStream file(path);
    if (!file.valid())
        return false;
    if (!mScene->write(file) || !file.commit()) {
        file.discard();
        Log::error("Editor::writeScene - failed to write %s", path);
        return false;
    }
    if (mode == WriteOwnPath) {
        mScene->setPath(path);
        mChangeCount = 0;
        if (mAutoSave)
            mAutoSave->resetAutoSaveTime(true);
    }
    return true;
}

void Editor::checkAutoSaveSystem()
{
    if (!Preferences::Global.autoSaves)
        return;
    const std::string path = AutoSaveSystem::checkLockfile();
    if (path.empty())
        return;
    const int32_t answer = WindowSystem::dialogBox(
        WindowSystem::DIALOG_YES_NO,
        "Lantrix has recently crashed, would you like to load the most recently autosaved scene?",
        "Crash Detected...");
    if (answer != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    Log::info("Loading most recent autosave.");
    loadScene(path.c_str(), LoadAutoSave, true, false);
}

void Editor::updateAutoSaveSystem()
{
    if (mAutoSave)
        mAutoSave->update(mChangeCount);
}

}  // namespace qorv
