#include "io/ImportServices.h"

#include "app/Preferences.h"
#include "io/AlembicAnimation.h"
#include "io/AlembicReader.h"
#include "io/ExternalSceneObject.h"
#include "io/ModelLoader.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneObjectTypes.h"
#include "scene/TransformSceneObject.h"

namespace qorv {

namespace {

const AnimationSet* animationSetOf(const SceneObject* object)
{
    return &static_cast<const ExternalSceneObject*>(object)->animations;
}

SmartReference<SceneObject> makeExternal(Scene* scene) { return SmartReference<SceneObject>(new ExternalSceneObject(scene)); }

// The import preference picks a reference to the file (an external-model object) or a
// copy of its contents under a new group, with the document's unit options.
SmartReference<SceneObject> readModel(Scene& scene, const char* path, const char* name, std::string* reason)
{
    SmartReference<SceneObject> root;
    if (Preferences::Global.importModelsAsReferences) {
        SmartReference<ExternalSceneObject> external(new ExternalSceneObject(&scene));
        external->name = name;
        if (external->loadModel(path, true, reason))
            root = external;
    } else {
        const DocumentSceneObject* document = scene.document;
        ModelLoader::Params params;
        params.scene = &scene;
        params.parent = new GroupSceneObject(&scene);
        params.tangentMethod = Preferences::Global.defaultTangentMethod;
        params.sceneUnit = document ? document->sceneUnits : 1;
        params.fileUnit = document ? document->importUnits : 1;
        params.scale = document ? document->globalScale : 1.0f;
        params.useFileUnits = document ? document->useFileUnits : true;
        params.absoluteScale = false;
        params.loadMeshes = params.loadLights = params.loadCameras = params.loadAnimation = true;
        params.loadMaterials = ModelLoader::shouldLoadMaterials(path);
        params.loadFullScene = params.ignoreVisibility = false;
        root = ModelLoader::readFile(path, params, reason);
    }
    return root;
}

// Focus regained: every external model whose file is newer re-imports. Held by count,
// as a re-import replaces the objects below it.
void reloadChangedModels(Scene& scene)
{
    std::vector<SceneObject*> found;
    scene.findObjectsByType(found, ExternalSceneObject::kType);
    const std::vector<SmartReference<SceneObject>> externals(found.begin(), found.end());
    for (const SmartReference<SceneObject>& object : externals)
        static_cast<ExternalSceneObject*>(object.get())->checkReload();
}

}  // namespace

void registerImportServices()
{
    SceneObjectTypes::registerType(ExternalSceneObject::kType, &makeExternal);
    // The scene's animator finds imported animation through the external-model object.
    SceneObjectAnimator::ImportedAnimationHolder holder;
    holder.type = ExternalSceneObject::kType;
    holder.animationSetOf = &animationSetOf;
    SceneObjectAnimator::setImportedAnimationHolder(holder);
    Editor::ReadModelHook = &readModel;
    Editor::ReloadModelsHook = &reloadChangedModels;
    // Meshes and grooms streamed from archives are posed by their animators.
    installAlembicCacheDeformers();
    // Archives stay open for animated content until the scene is replaced.
    Editor::SceneReplacingHook = &AlembicCache::closeAlembicFiles;
}

}  // namespace qorv
