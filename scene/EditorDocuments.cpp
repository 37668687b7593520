// Scene documents through the editor: new scenes, loading with the missing-resource
// locator, writing in the four modes, dropped files.
#include "scene/Editor.h"

#include "anim/Animation.h"
#include "anim/Timeline.h"
#include "app/AutoSave.h"
#include "app/Preferences.h"
#include "app/Progress.h"
#include "app/WindowSystem.h"
#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/PerfWindow.h"
#include "core/Resource.h"
#include "core/Serializer.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "image/texture/ResourceLocator.h"
#include "image/texture/TextureResource.h"
#include "scene/RenderSceneObject.h"
#include "scene/RenderSceneObjectWindow.h"
#include "scene/DocumentSceneObject.h"
#include "scene/EditorViewports.h"
#include "scene/EditorWindows.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneFileWhole.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectAnimator.h"

namespace qorv {

// May wrap the file in another stream for writing. writeScene deletes the returned stream unless
// it is the file itself, so a filter must hand back either the file or a heap object it gives up.
Stream* (*Editor::WriteStreamFilter)(Stream& file) = nullptr;
// dropFile ignores the result; a dropped script counts as handled either way.
bool (*Editor::RunPluginHook)(const char* path) = nullptr;
bool (*Editor::SceneBundleHook)(Scene& scene, const char* path) = nullptr;
// Returns null on failure and puts the cause in the reason, which importModel shows to the user.
SmartReference<SceneObject> (*Editor::ReadModelHook)(Scene& scene, const char* path, const char* name,
                                                     std::string* reason) = nullptr;
// When unset, dropFile opens the scene without asking.
bool (*Editor::SaveChangesPrompt)(const char* title) = nullptr;

namespace {

constexpr WindowSystem::MouseCursor kDocumentsWaitCursor = 9;
constexpr const char* kInitialState = "Initial State";

// The wait cursor for the length of a document operation.
struct DocumentsWaitCursor {
    // Tied to the scope, so each early return of a document operation takes the cursor off again.
    DocumentsWaitCursor() { WindowSystem::pushMouseCursor(kDocumentsWaitCursor); }
    ~DocumentsWaitCursor() { WindowSystem::popMouseCursor(); }
};

std::string folderOf(const char* path)
{
    std::string fixed = path;
    // Slashes are unified before the split, so paths written with either kind give their folder.
    FileSystem::fixSlashes(fixed);
    return FileSystem::getDirectoryOf(fixed.c_str());
}

// The scene read reports its phases to the progress window, which can cancel it.
struct ReadProgress : Scene::Progress {
    // The qualified name is required: inside this struct a plain Progress means the base class
    // Scene::Progress, not the progress window.
    void setName(const char* name) override { qorv::Progress::setName(name); }
    void setProgress(float value) override { qorv::Progress::setProgress(value); }
    bool cancelled() override { return qorv::Progress::wasCancelled(); }
};

}  // namespace

// Drops all undo steps and records the present scene as the first one. Does nothing until both a
// history and a scene exist.
void Editor::restartHistory()
{
    if (!mHistory || !mScene)
        return;
    mHistory->clear();
    // The hint has to be set before the push, which is the step it names.
    History::forceUndoHint(kInitialState);
    mHistory->pushIfModified(mScene.get());
    // Remembers the change count of the baseline, so the baseline is not itself taken for a new
    // change.
    mLastSeenChange = mScene->changeCount;
}

// Resets the existing Scene object instead of replacing it, so pointers to the scene stay good;
// one is created only on the first call. Also the way out when a load fails or the locator is
// cancelled.
void Editor::newScene(bool keepSkies)
{
    // Runs before anything is let go, while the old scene is still complete.
    if (SceneReplacingHook)
        SceneReplacingHook();
    // Must come before the scene is constructed, since the constructor takes the backend.
    setDefaultTraceBackend();
    if (!keepSkies)
        Resource::clearCache(fourCC("SKYB"));
    if (!mScene)
        mScene = new Scene(mTraceBackend.get(), true);
    mScene->reset();
    const Preferences& prefs = Preferences::Global;
    if (mScene->render)
        mScene->render->watermarkEnabled = prefs.defaultWatermark;
    if (mScene->document) {
        mScene->document->importUnits = uint32_t(prefs.defaultSceneUnit);
        mScene->document->sceneUnits = uint32_t(prefs.defaultSceneUnit);
    }
    setSubtitle("Untitled");
    FileSystem::setProjectDirectory("");
    if (mHistory)
        mHistory->clear();
    // Cleaned after the reset, once the old scene has let go of its resources.
    Resource::cleanCache(0);
    mChangesSinceSave = 0;
    mUntitled = false;
    mScene->materials.create(nullptr, nullptr);
    notifySceneChanged("New scene", false, false);
    sceneWasLoaded();
}

// Checks the file, clears the current scene, reads the new one and then either finalizes it or
// opens the locator for missing resources. True means that the read gave a positive result; the
// locator may still be waiting for an answer by then.
bool Editor::loadScene(const char* path, int32_t mode, bool locatorAllowed, bool scripted)
{
    DocumentsWaitCursor cursor;
    if (!path || !*path) {
        Log::error("cannot open scene file %s", "");
        return false;
    }
    FileStream file;
    if (!file.open(path, FileStream::Read)) {
        Log::error("cannot open scene file %s", path);
        return false;
    }
    // Checked before the current scene is let go: a file that ends early would
    // otherwise open with part of its data, and the next save would keep the loss.
    std::string damage;
    if (!sceneStreamIsWhole(file, damage)) {
        Log::error("the scene file %s %s; it was not opened", path, damage.c_str());
        WindowSystem::dialogBox(WindowSystem::DIALOG_OK,
                                ("The scene file " + std::string(path) + " " + damage + ". It was not opened.").c_str(),
                                "Scene Read Error");
        return false;
    }
    Log::info("loading scene file %s...", path);
    Serializer serializer(&file, Serializer::HintSceneFile);

    setDefaultTraceBackend();
    // Kept for the failure branch below and handed to the locator state for a cancel.
    const std::string savedProject = FileSystem::getProjectDirectory();
    // Set before the read, so that the scene's folder is the project folder while its references
    // are resolved.
    FileSystem::setProjectDirectory(folderOf(path).c_str());

    if (mHistory)
        mHistory->clear();
    if (SceneReplacingHook)
        SceneReplacingHook();
    if (!mScene)
        mScene = new Scene(mTraceBackend.get(), true);
    // From here on the old scene is gone, so every later failure has to end in newScene rather
    // than in a plain return.
    mScene->clear();
    // Events still queued concern the scene just cleared.
    EventQueue::clearEvents();
    mScene->materials.clearCache();
    Resource::cleanCache(0);
    mUntitled = mode == Untitled;

    Progress::open("Loading Scene...", true);
    ReadProgress progress;
    // Points at a local object, so it must be set back to null before this function returns.
    mScene->progress = &progress;
    ResourceLocator::pushEnable();
    // Comparing the error buffer's length before and after the read shows whether the readers
    // reported anything.
    const uint32_t errorsBefore = Log::getBufferLength(true);
    // Positive means read, 0 means the file could not be read and brings up the dialog, and a
    // negative result ends in a new scene without a dialog.
    const int result = mScene->read(serializer);
    ResourceLocator::popEnable();
    // The readers' own errors name blocks and fields, not the file: the last word (what
    // the status bar shows) says which file they were about.
    if (result > 0 && Log::getBufferLength(true) != errorsBefore)
        Log::error("the scene file %s opened with read errors (it may be damaged); see the log", path);
    mScene->progress = nullptr;
    if (result < 0)
        ResourceLocator::reset();
    // An auto-save records the project folder it was made in (see writeScene). Registering it
    // gives the locator a second place to look for files.
    if (!mScene->pathPrev.empty())
        ResourceLocator::registerAlternatePath(mScene->pathPrev.c_str());

    if (result <= 0) {
        FileSystem::setProjectDirectory(savedProject.c_str());
        if (result == 0)
            WindowSystem::dialogBox(
                WindowSystem::DIALOG_OK,
                "This scene file could not be read. Check to make sure this is a valid Quorvane Lantrix scene file.",
                "Scene Read Error");
        ResourceLocator::reset();
        newScene(false);
    } else {
        // Only resources without a replacement path count as missing. With locatorAllowed false
        // the check is skipped, which keeps the reload from locatorAccepted from opening the
        // locator again.
        bool missing = false;
        if (locatorAllowed)
            for (const ResourceLocator::MissingResource& resource : ResourceLocator::getMissingResources())
                missing = missing || resource.newPath.empty();
        if (missing)
            openLocator(path, mode, scripted, savedProject);
        else
            finalizeSceneLoad(path, mode == Untitled, scripted);
    }
    // Closes the progress opened before the read; finalizeSceneLoad opens and closes its own
    // inside it.
    Progress::close();
    return result > 0;
}

// The scene has been read but not finalized at this point. Everything needed to go on is stored in
// mLocator, and locatorAccepted or locatorCancelled takes it from there.
void Editor::openLocator(const std::string& path, int32_t mode, bool scripted, const std::string& savedProject)
{
    restartHistory();
    // Blocks the other frames while the question is open; both ways out enable them again.
    EditorWindows::setOtherFramesEnabled("resourcelocator", false);
    mLocator = LocatorState{true, path, mode, scripted, savedProject};
    if (LocatorOpenedHook)
        LocatorOpenedHook(path.c_str(), mode == Untitled);
    showModalWindow("resourcelocator");
}

// If the user supplied new paths, the file is read again from the start so that they take effect;
// otherwise the scene already in memory is finalized. Calls without an open locator do nothing.
void Editor::locatorAccepted(bool untitled)
{
    if (!mLocator.open)
        return;
    // Copied and cleared first, so the state is already closed while the load below runs.
    const LocatorState state = mLocator;
    mLocator = LocatorState{};
    if (ResourceLocator::hasChanges())
        loadScene(state.path.c_str(), state.mode, false, false);
    else
        finalizeSceneLoad(state.path.c_str(), untitled, state.scripted);
    // Only after the reload, which still needs the paths chosen in the locator.
    ResourceLocator::reset();
    mHideLocator = true;
    EditorWindows::setOtherFramesEnabled("resourcelocator", true);
    Log::clearLastError();
}

// Gives up the scene that was read but never finalized and starts a new one.
void Editor::locatorCancelled()
{
    if (!mLocator.open)
        return;
    const LocatorState state = mLocator;
    mLocator = LocatorState{};
    FileSystem::setProjectDirectory(state.savedProject.c_str());
    newScene(false);
    ResourceLocator::reset();
    mHideLocator = true;
    EditorWindows::setOtherFramesEnabled("resourcelocator", true);
    Log::clearLastError();
}

// Last step of a successful read. Scripted loads skip the scene update and the ray tracing update.
void Editor::finalizeSceneLoad(const char* path, bool untitled, bool scripted)
{
    // Set before the notification, which takes the window subtitle from the scene's path. An
    // untitled scene loses the path again further down.
    mScene->setPath(path);
    Progress::open("", false);
    Progress::setName("Finalizing...");
    notifySceneChanged("Scene loaded from file", true, false);
    Resource::cleanCache(0);
    if (!scripted) {
        mScene->update();
        // If ray tracing cannot be brought up to date, the loaded scene is replaced by a new one.
        // newScene has already called sceneWasLoaded, hence the early return.
        if (!updateRayTracing()) {
            newScene(false);
            Progress::close();
            return;
        }
    }
    if (untitled) {
        mScene->setPath("");
        setSubtitle("");
    } else {
        // Recent files join the main menu when it exists.
        Preferences::Global.lastLoadedScene = path;
        mChangesSinceSave = 0;
    }
    sceneWasLoaded();
    Progress::close();
}

// Common end of newScene and finalizeSceneLoad: whatever the editor remembers about the former
// scene starts over here.
void Editor::sceneWasLoaded()
{
    restartHistory();
    if (mCameraTrack)
        mCameraTrack->init();
    if (mObjectTrack)
        mObjectTrack->init();
    mChangesSinceSave = 0;
    // The selected objects belonged to the former scene.
    mSelection.clear();
    // The render settings window shows the render object of the scene now open.
    if (auto* settings = getWindow<RenderSettingsWindow>("rendersettings"))
        settings->setRenderSceneObject(mScene ? mScene->render : nullptr);
    // The performance figures start again with the new scene; the slow frame that
    // loaded it is not measured.
    if (auto* perf = getWindow<PerfWindow>(PerfWindow::kId))
        perf->reset(true);
    // The hooks come last, so they find the history, selection and windows already set for the new
    // scene.
    if (AutoBakeSafetyHook)
        AutoBakeSafetyHook();
    if (SceneLoadedHook)
        SceneLoadedHook();
}

// Sets the subtitle from the scene's file name and queues a change event; a null message becomes
// an empty one.
void Editor::notifySceneChanged(const char* message, bool loadedFromFile, bool historyRevert)
{
    GUI::releaseMouseOver();
    if (mScene)
        setSubtitle(FileSystem::removeDirectory(mScene->getPath().c_str()).c_str());
    EventQueue::pushEvent(SmartReference<Event>(new EventSceneChange(loadedFromFile, historyRevert)),
                          message ? message : "");
}

// Document makes the path the scene's own and clears the unsaved state. Detached writes elsewhere
// and leaves path and project folder as they were. AutoSave also keeps the project folder and
// leaves the untitled state alone. A missing path or scene, or a file that cannot be opened,
// returns false without a log entry.
bool Editor::writeScene(const char* path, int32_t mode, bool scripted)
{
    DocumentsWaitCursor cursor;
    if (!path || !*path || !mScene)
        return false;
    // Output reaches the target path only through commit, so a failed write leaves the previous
    // file in place.
    AtomicFileStream file(path);
    if (!file.valid())
        return false;
    Log::info("writing scene file %s...", path);
    // A change made in this tick (a camera framed by a hotkey) becomes its undo step
    // only at the tick's end; record it now, or that step would come after the save
    // and mark the saved scene changed.
    if (mode == Document)
        forceHistory();

    const std::string savedProject = FileSystem::getProjectDirectory();
    FileSystem::setProjectDirectory(folderOf(path).c_str());
    if (mode == AutoSave) {
        // Auto-saves keep references relative to the folder in use and record it.
        FileSystem::setProjectDirectory(savedProject.c_str());
        // Written along with the scene, so that loadScene can find the resources of an auto-save
        // that lies in another folder.
        mScene->pathPrev = savedProject;
    } else {
        mScene->pathPrev.clear();
    }

    Stream* target = WriteStreamFilter ? WriteStreamFilter(file) : &file;
    // Counts the textures without a file from here on, so it must exist before the write begins.
    TextureResource::FilelessWatch filelessTextures;
    // The stream is asked as well, because an output error may show only there.
    bool written = mScene->write(*target) && target->valid();
    const size_t fileless = filelessTextures.count();
    // A wrapping stream goes before the commit, so anything it passes on when destroyed still
    // lands in the file.
    if (target != &file)
        delete target;
    // A failed write short-circuits, so commit never runs on incomplete data.
    written = written && file.commit();
    if (!written) {
        file.discard();
        FileSystem::setProjectDirectory(savedProject.c_str());
        mScene->pathPrev.clear();
        Log::error("error while writing scene file '%s'", path);
        return false;
    }

    // Only a warning: the scene file is already committed and the save counts as successful.
    if (fileless > 0)
        Log::warning("%s: %llu texture%s made in memory (a script's Image.createTexture) %s no file, so the "
                     "scene keeps no picture for %s; write the image out (Image.writeOut) and use "
                     "qorv.Texture(path=...) to keep it",
                     path, (unsigned long long)fileless, fileless == 1 ? "" : "s", fileless == 1 ? "has" : "have",
                     fileless == 1 ? "it" : "them");

    if (mode == Document || mode == Detached) {
        // A copy, since setPath on the next line changes the original.
        const std::string oldPath = mScene->getPath();
        mScene->setPath(path);
        if (mode == Detached) {
            FileSystem::setProjectDirectory(savedProject.c_str());
            mScene->setPath(oldPath.c_str());
        } else {
            // Unscripted saves join the recent files once the main menu exists.
            (void)scripted;
            setSubtitle(FileSystem::removeDirectory(path).c_str());
            Preferences::Global.lastLoadedScene = path;
            mChangesSinceSave = 0;
            if (mAutoSave)
                mAutoSave->resetAutoSaveTime(true);
        }
    }
    // The first real save ends the untitled state, and the undo history starts again from what was
    // saved.
    if (mode != AutoSave && mUntitled) {
        mUntitled = false;
        restartHistory();
    }
    // The recorded folder is meant for the written file only and must not stay in the live scene.
    mScene->pathPrev.clear();
    return true;
}

// Reads the model through the hook, adds it to the scene, selects it and records one undo step.
// Returns null on failure; error is filled only when the reading failed, not for an empty path or
// a missing scene.
SmartReference<SceneObject> Editor::importModel(const char* path, std::string* error)
{
    DocumentsWaitCursor cursor;
    if (!path || !*path || !mScene)
        return nullptr;
    std::string reason;
    // The object is named after the file: "models/chair.obj" gives "chair".
    const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(path).c_str());
    SmartReference<SceneObject> root;
    if (ReadModelHook)
        root = ReadModelHook(*mScene, path, name.c_str(), &reason);
    else
        reason = "no model readers in this build";
    if (!root) {
        const std::string message = "Cannot import model " + std::string(path) + ": " + reason;
        Log::error("%s", message.c_str());
        WindowSystem::dialogBox(WindowSystem::DIALOG_OK, message.c_str(), "Model Import Error");
        if (error)
            *error = message;
        return nullptr;
    }
    root->name = name;
    // Collected before the model is added, as its own meshes would otherwise make the scene look
    // occupied.
    std::vector<SceneObject*> meshesBefore;
    mScene->findObjectsByType(meshesBefore, MeshSceneObject::kType);
    mScene->addObject(root);
    selectObject(root.get(), false);
    startImportedObjectsAtTimeZero(root.get());
    // The first model of an empty scene is framed, so the user sees what came in; a model
    // added to a scene that has some keeps the views the user set up.
    if (meshesBefore.empty()) {
        AxisBounds bounds;
        mScene->findBounds(bounds);
        if (bounds.isValid() && EditorViewports::hooks().frameCameras)
            EditorViewports::hooks().frameCameras(bounds);
    }
    rewindTimelineAfterImport();
    // Through forceHistory, so the import counts as a change the save prompt sees.
    History::forceUndoHint(("Import Model: " + root->name).c_str());
    forceHistory();
    return root;
}

// Walks the tree with its own stack instead of recursion, root included. Children are visited even
// below objects that have no animator, and empty child slots are skipped.
void Editor::startImportedObjectsAtTimeZero(SceneObject* root)
{
    std::vector<SceneObject*> stack{root};
    while (!stack.empty()) {
        SceneObject* object = stack.back();
        stack.pop_back();
        if (object->animator)
            object->animator->setCurrentTime(0.0f, true);
        for (const SmartReference<SceneObject>& child : object->children)
            if (child)
                stack.push_back(child.get());
    }
}

// Stops playback and puts speed, selected start and current frame back to their starting values,
// in line with the imported objects set to time zero.
void Editor::rewindTimelineAfterImport()
{
    Timeline* timeline = mScene->timeline.get();
    if (!timeline)
        return;
    timeline->playSequence(false);
    timeline->speed = 1.0f;
    if (timeline->selectedStart != 0)
        timeline->setSelectedStartFrameIndex(0);
    // The states of all animations are refreshed only when the frame really moves.
    if (timeline->currentFrame != 0) {
        timeline->setCurrentFrame(0);
        Animation::refreshAnimationStatesForAll(mScene.get());
    }
}

// True means the file type was recognized, not that the action worked: a failed import or a
// declined save prompt also returns true.
bool Editor::dropFile(const char* path)
{
    if (!path || !*path)
        return false;
    if (FileType::fileIsOfType(path, FileType::MODEL_ALL)) {
        importModel(path);
        return true;
    }
    if (FileType::fileIsOfType(path, FileType::TYPE_LQSCENE)) {
        if (!SaveChangesPrompt || SaveChangesPrompt("Open Scene"))
            loadScene(path, Document, true, false);
        return true;
    }
    if (FileType::fileIsOfType(path, FileType::TYPE_PY)) {
        if (RunPluginHook)
            RunPluginHook(path);
        return true;
    }
    return false;
}

// Both the extension and the hook are checked first, each with its own log message. A null path is
// reported with an empty extension.
bool Editor::exportSceneBundle(const char* path) const
{
    if (!path || !FileType::fileIsOfType(path, FileType::TYPE_LQSCENE)) {
        Log::error("Export Scene Bundle failed, cannot determine filetype of extension: %s",
                   path ? FileSystem::getFileExtension(path).c_str() : "");
        return false;
    }
    if (!SceneBundleHook || !mScene) {
        Log::error("Export Scene Bundle failed: bundle export is not available");
        return false;
    }
    return SceneBundleHook(*mScene, path);
}

// Each kind of reload needs its preference switched on and its hook set; otherwise it is skipped.
void Editor::reloadUserExternals()
{
    // Textures, texture sets and bake sources reload through their resources once those
    // subsystems exist; external models reload here.
    if (Preferences::Global.autoModelReload && ReloadModelsHook && mScene)
        ReloadModelsHook(*mScene);
    // Input maps whose files changed were read again: what shows them follows.
    if (Preferences::Global.autoTextureReload && ReloadInputMapsHook && ReloadInputMapsHook() && mScene) {
        // Raises the scene's change count, so the new maps register as a change, and the event
        // then tells listeners that textures were reloaded.
        ++mScene->changeCount;
        SmartReference<EventResourceChange> change(new EventResourceChange());
        change->texturesReloaded = true;
        EventQueue::pushEvent(change, "Resource Auto-Reload");
    }
}

}  // namespace qorv
