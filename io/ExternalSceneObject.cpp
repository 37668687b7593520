#include "io/ExternalSceneObject.h"

#include "anim/ImportedAnimationSet.h"
#include "app/Preferences.h"
#include "io/ModelLoader.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

namespace qorv {

namespace {

// The scene's animator finds imported animation through this object kind. Registered
// when this file is linked in, which every program that can make the object does, so
// no program or test has to remember it; before that no external object can exist.
[[maybe_unused]] const bool sHolderRegistered = [] {
    SceneObjectAnimator::ImportedAnimationHolder holder;
    holder.type = ExternalSceneObject::kType;
    holder.animationSetOf = [](const SceneObject* object) -> const ImportedAnimationSet* {
        return static_cast<const ExternalSceneObject*>(object)->animationSet.get();
    };
    SceneObjectAnimator::setImportedAnimationHolder(holder);
    return true;
}();

}  // namespace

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
