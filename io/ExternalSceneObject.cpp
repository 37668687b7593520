#include "io/ExternalSceneObject.h"

#include "anim/ImportedAnimationSet.h"
#include "app/Preferences.h"
#include "io/ModelLoader.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Scene.h"

namespace qorv {

ExternalSceneObject::~ExternalSceneObject() = default;

ImportedAnimationSet& ExternalSceneObject::importedAnimationSet()
{
    if (!animationSet)
        animationSet = std::make_unique<ImportedAnimationSet>();
    return *animationSet;
}

SmartReference<SceneObject> ExternalSceneObject::loadModel(bool animation, std::string* error)
{
    // A reload must not keep the records of the model read before.
    if (animationSet)
        animationSet->clear();
    ModelLoader::Params params;
    params.scene = scene;
    params.parent = this;
    params.tangentMethod = Preferences::Global.defaultTangentMethod;
    const DocumentSceneObject* document = scene ? scene->document : nullptr;
    params.sceneUnit = document ? document->sceneUnits : 1;
    params.fileUnit = document ? document->importUnits : 1;
    params.scale = document ? document->globalScale : 1.0f;
    params.useFileUnits = document ? document->useFileUnits : true;
    params.absoluteScale = !unitFixed;
    params.loadMeshes = loadMeshes;
    params.loadLights = loadLights;
    params.loadCameras = loadCameras;
    params.loadAnimation = animation;
    params.loadMaterials = ModelLoader::shouldLoadMaterials(path.c_str());
    params.loadFullScene = fullScene;
    params.ignoreVisibility = false;
    return ModelLoader::readFile(path.c_str(), params, error);
}

}  // namespace qorv
