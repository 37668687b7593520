// The main menu's handlers for scene documents, visibility, locking, texture layers,
// the bars and the log.
#include "lantrix/MainMenu.h"

#include "app/AutoSave.h"
#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "viewport/Viewport.h"

#include <string>
#include <vector>

namespace qorv {
namespace {

// The paint code serves two commands: onAddPaintLayer makes a content layer of it, and
// onAddLayerMask adds it as a child.
constexpr uint32_t kHandlerPaintLayer = fourCC("PINT");
constexpr uint32_t kHandlerFillLayer = fourCC("FILL");
constexpr uint32_t kHandlerDecalLayer = fourCC("DECL");

// Gives null when the editor, the scene window or its outline is missing, so callers need one
// check.
SceneOutline* handlerOutline()
{
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    return window ? window->getOutline() : nullptr;
}

// Unhides an object and everything below it, depth first. Children are visited even when their
// parent was already visible, because a hidden object can sit under a visible one.
void handlerShowTree(SceneObject* object)
{
    if (!object)
        return;
    if (object->hidden)
        object->setHidden(false, true);
    for (const SmartReference<SceneObject>& child : object->children)
        handlerShowTree(child.get());
}

}  // namespace

void MainMenu::onFileNew(Control*, void*)
{
    Editor* editor = Editor::Main;
    // The question about unsaved changes comes first, and if it does not agree, the current scene
    // stays untouched.
    if (!editor || !askSaveChanges("New Scene", nullptr))
        return;
    // The value 1 is the one that onSaveSceneTemplate stores. An empty path, a missing file or a
    // failed load all fall through to the plain new scene below, so a broken template does not
    // block the command.
    if (Preferences::Global.newScenePref == 1) {
        const std::string templatePath = Preferences::getTemplateScenePath();
        if (!templatePath.empty() && FileSystem::fileExists(templatePath.c_str()) &&
            editor->loadScene(templatePath.c_str(), Editor::LoadTemplate, true, false))
            return;
    }
    editor->newScene(false);
    editor->hideWindow("exporterwindow");
}

void MainMenu::onFileAutoSave(Control*, void*)
{
    if (AutoSaveSystem* autoSave = Editor::Main ? Editor::Main->getAutoSaveSystem() : nullptr)
        autoSave->queueAutoSave();
}

void MainMenu::onFileRevert(Control*, void*)
{
    Editor* editor = Editor::Main;
    if (!editor || !editor->getScene())
        return;
    if (WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL,
                                "Revert the scene to the last saved version? Any unsaved changes will be lost.",
                                "Revert Scene") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    // The path is copied into a local string because loading may replace the scene it came from,
    // and the error message still needs it afterwards.
    const std::string path = editor->getScene()->getPath();
    // A scene that was not saved yet has an empty path. Nothing is loaded then, and the error is
    // logged.
    if (path.empty() || !editor->loadScene(path.c_str(), Editor::LoadNormal, true, false))
        Log::error("MainMenu - could not revert to file \"%s\"", path.c_str());
    editor->hideWindow("exporterwindow");
}

void MainMenu::onFileOpenSceneDir(Control*, void*)
{
    const Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return;
    const std::string path = scene->getPath();
    // Cuts the path at its last forward slash: "/work/car/scene.x" opens "/work/car". A path
    // without a slash, or with its only slash at the start, names no folder to open and is
    // ignored.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    FileSystem::launchFile(path.substr(0, slash).c_str());
}

void MainMenu::onHideShowSelection(Control*, void*)
{
    Editor* editor = Editor::Main;
    if (!editor)
        return;
    const std::vector<SceneObject*> selection = editor->getSelectedObjects();
    // The selection is switched as a group, not object by object. If one of three objects is
    // visible, all three are hidden, and running the command again shows all three. This keeps a
    // mixed selection from merely swapping its states.
    bool anyVisible = false;
    for (const SceneObject* object : selection)
        anyVisible = anyVisible || (object && !object->hidden);
    // The same flag picks the undo name and the new state, so it must be settled before the loop
    // below starts changing objects.
    History::setUndoHint(anyVisible ? "Hide Selection" : "Show Selection");
    for (SceneObject* object : selection)
        if (object)
            object->setHidden(anyVisible, true);
    editor->setHistoryPushPending(true);
}

void MainMenu::onShowAll(Control*, void*)
{
    if (Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr) {
        // The walk starts at the root itself, and one history push covers all the objects it
        // shows.
        handlerShowTree(scene->root.get());
        Editor::Main->setHistoryPushPending(true);
    }
}

void MainMenu::onDeselect(Control*, void*)
{
    if (Editor::Main)
        Editor::Main->selectObject(nullptr, false);
}

void MainMenu::onFrameSelection(Control*, void*)
{
    Viewport* viewport = Editor::Main ? Editor::Main->getCurrentViewport() : nullptr;
    if (!viewport)
        return;
    // Set only once a viewport is known, so that a command that does nothing leaves no undo name
    // behind.
    History::setUndoHint("Frame Selection");
    viewport->frameSelected();
}

void MainMenu::onLockUnlockIt(Control*, void*)
{
    Editor* editor = Editor::Main;
    // Locking goes through the outline and not through the object's flag, so the command needs a
    // scene window that has one.
    SceneOutline* outline = handlerOutline();
    if (!editor || !outline)
        return;
    // The step keeps the first name given; each object flips on its own state.
    bool named = false;
    for (SceneObject* object : editor->getSelectedObjects()) {
        if (!object)
            continue;
        // The state is read before the change, since it decides both the undo name and the
        // direction. With a locked object first and an unlocked one second, the first is unlocked,
        // the second is locked, and the step is called "Unlock Object".
        const bool locked = (object->flags & SceneObject::FlagLocked) != 0;
        if (!named)
            History::setUndoHint(locked ? "Unlock Object" : "Lock Object");
        named = true;
        if (locked)
            outline->unlockSceneObject(object);
        else
            outline->lockSceneObject(object);
    }
    // A selection that is empty or holds only nulls requests no history push.
    if (named)
        editor->setHistoryPushPending(true);
}

void MainMenu::onAddLayerMask(Control*, void*)
{
    if (LayerProject* project = LayerProject::selected)
        project->guiAddChild(kHandlerPaintLayer, true);
}

void MainMenu::onDeleteMask(Control*, void*)
{
    if (LayerProject* project = LayerProject::selected)
        project->guiDeleteMaskStack();
}

void MainMenu::onAddPaintLayer(Control*, void*)
{
    if (LayerProject* project = LayerProject::selected)
        project->guiAddContentLayer(kHandlerPaintLayer);
}

void MainMenu::onAddFillLayer(Control*, void*)
{
    if (LayerProject* project = LayerProject::selected)
        project->guiAddContentLayer(kHandlerFillLayer);
}

void MainMenu::onAddDecalLayer(Control*, void*)
{
    if (LayerProject* project = LayerProject::selected)
        project->guiAddContentLayer(kHandlerDecalLayer);
}

// Applies one color to each selected layer and, recursively, to what lies below it. The history
// push is requested once after the loop, so the whole selection forms a single step.
void MainMenu::onSetLayerColor(uint8_t color)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    // The copied references keep the layers alive while they are being recolored.
    const std::vector<SmartReference<Layer>> layers = project->getSelectedLayers();
    for (const SmartReference<Layer>& layer : layers)
        LayerUtil::setLayerColorRecursively(layer.get(), color);
    History::setUndoHint("Set Layer Color");
    if (Editor::Main)
        Editor::Main->setHistoryPushPending(true);
}

// Unlike onSetLayerColor, this handler requests no history push itself; it hands the whole command
// to the project.
void MainMenu::onGroupLayers(Control*, void*)
{
    if (LayerProject* project = LayerProject::selected)
        project->guiAddGroup(true, false);
}

void MainMenu::onDuplicateLayers(Control*, void*)
{
    if (LayerProject* project = LayerProject::selected)
        project->guiDuplicateSelection();
}

void MainMenu::onDeleteLayers(Control*, void*)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return;
    // Removing changes the selection, so walk a copy that also keeps each layer alive.
    const std::vector<SmartReference<Layer>> layers = project->getSelectedLayers();
    for (const SmartReference<Layer>& layer : layers)
        project->guiRemoveLayer(layer.get());
}

void MainMenu::onToggleWorkspaceBar(Control*, void*)
{
    if (Editor* editor = Editor::Main) {
        editor->toggleGuiBar("workspacebar");
        // The preference is read back from the bar after the toggle instead of being flipped on
        // its own, so the two cannot drift apart.
        Preferences::Global.workspaceBar = editor->isGuiBarVisible("workspacebar");
    }
}

void MainMenu::onToggleStatusBar(Control*, void*)
{
    if (Editor* editor = Editor::Main) {
        editor->toggleGuiBar("statusbar");
        // Stored from the bar's actual state, as for the workspace bar.
        Preferences::Global.statusBar = editor->isGuiBarVisible("statusbar");
    }
}

void MainMenu::onHelpViewLog(Control*, void*)
{
    std::string folder;
    // The folder is used only if the lookup succeeds; otherwise the command ends without opening
    // anything.
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return;
    FileSystem::launchFile(FileSystem::joinPath(folder.c_str(), "log.txt").c_str());
}

}  // namespace qorv
