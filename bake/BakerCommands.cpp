/*
 * Connects the bake projects and the bake queue to the editor. The commands find the main editor's
 * scene and do nothing without one. The two register functions install callbacks for the status
 * bar, the material window, model reloading and automatic baking, so those parts reach the baker
 * without naming its types. Where other code may have installed a hook first, the new one calls it
 * and then adds the bake projects' share.
 */
#include "bake/BakerCommands.h"

#include "bake/BakerQueue.h"
#include "bake/BakerSceneObjects.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/StatusBar.h"

namespace qorv {

SceneObject* addBakeProjectCommand() {
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->root)
        return nullptr;
    History::setUndoHint("Add Baker");
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene));
    // The pattern's %i takes a number, so that several projects can be told apart.
    project->name = nameObject(*scene, "Bake Project %i");
    project->loadDefaultConfig();
    scene->addObject(SmartReference<SceneObject>(project.get()));
    if (SceneWindow* window = Editor::Main->getWindow<SceneWindow>("scene"))
        if (SceneOutline* outline = window->getOutline())
            outline->select(project.get(), false, false);
    Editor::Main->setHistoryPushPending(true);
    // The local reference ends here; the pointer stays valid through the reference that the scene
    // holds.
    return project.get();
}

// Returns how many projects accepted the request, not how many exist; a project whose bake returns
// false is passed over and the rest still get their turn.
int bakeAllProjects(Scene& scene) {
    std::vector<SceneObject*> projects;
    scene.findObjectsByType(projects, BakerSceneObject::kType);
    int queued = 0;
    for (SceneObject* object : projects)
        if (static_cast<BakerSceneObject*>(object)->bake(BakerSceneObject::BakeRequest{1, 0, 0, 1}))
            ++queued;
    return queued;
}

void bakeAllProjectsCommand() {
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return;
    // Zero also covers a scene without a bake project, so the command warns in that case too.
    if (bakeAllProjects(*scene) == 0)
        Log::warning("Bake All: no bake project could bake");
}

void registerBakerStatusBar() {
    StatusBar::BakeQueue queue;
    queue.inProgress = [] { return BakerQueue::inProgress(); };
    queue.paused = [] { return BakerQueue::paused(); };
    queue.setPaused = [](bool paused) { BakerQueue::setPaused(paused); };
    queue.progress = [] { return BakerQueue::progress(); };
    queue.progressText = [] { return BakerQueue::progressString(); };
    queue.cancelAll = [] { BakerQueue::cancel(nullptr); };
    queue.bakeProject = [](SceneObject* object) {
        // The type is tested before the static cast, which does no check of its own; null and
        // other objects are ignored.
        if (object && object->getType() == BakerSceneObject::kType)
            static_cast<BakerSceneObject*>(object)->bake(BakerSceneObject::BakeRequest{1, 0, 0, 1});
    };
    StatusBar::setBakeQueue(queue);
}

namespace {

// The model reload the scene's other objects registered; the bake projects' quick
// loaders follow it.
void (*sBakerPreviousReloadModels)(Scene&) = nullptr;

void bakerReloadChangedModels(Scene& scene) {
    // The earlier hook reloads its models first, and the projects then check their own external
    // files.
    if (sBakerPreviousReloadModels)
        sBakerPreviousReloadModels(scene);
    std::vector<SceneObject*> projects;
    scene.findObjectsByType(projects, BakerSceneObject::kType);
    for (SceneObject* project : projects)
        static_cast<BakerSceneObject*>(project)->checkExternalsReload();
}

}  // namespace

void registerBakerEditorHooks() {
    // "Clear Unused" keeps the materials the low-to-low swap switches between: a source
    // material no sub-mesh shows while its result is shown is still the one to go back to.
    Function<void(const SceneObject*, std::vector<std::string>&)> others = MaterialWindow::collectMaterialUses;
    MaterialWindow::collectMaterialUses = [others](const SceneObject* object, std::vector<std::string>& names) {
        if (others)
            others(object, names);
        if (object && object->getType() == BakerSceneObject::kType)
            static_cast<const BakerSceneObject*>(object)->materialSwap.listMaterials(names);
    };
    // Without this test a second registration would save the function as its own predecessor, and
    // the next reload would call itself without end.
    if (Editor::ReloadModelsHook != &bakerReloadChangedModels) {
        sBakerPreviousReloadModels = Editor::ReloadModelsHook;
        Editor::ReloadModelsHook = &bakerReloadChangedModels;
    }
    Editor::AutoBakeHook = [](Scene& scene, const std::vector<SerializerScope>& scopes) {
        BakerQueue::considerAutoBake(scene, scopes);
    };
    Editor::AutoBakeSafetyHook = [] { BakerQueue::setAutoBakeSafety(true); };
}

}  // namespace qorv
