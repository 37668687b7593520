// The export map's two entry points for scripts: a whole-scene model file and the
// displacement refresh before deformed vertices are read back.

#include "io/export/SceneExportMap.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "io/export/ModelWriter.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

namespace qorv {

// Gathers the parameters from three places: units and scale from the document, the tangent method
// from the global preferences, and the rest from the options or fixed here. Nothing is written
// unless there is a scene with both a root and a document.
bool SceneExportMap::writeModelFile(const char* path, const SceneExportMapOptions& options)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene) {
        Log::warning("SceneExportMap::writeModelFile - !Editor::Main->getScene");
        return false;
    }
    const DocumentSceneObject* document = scene->document;
    if (!scene->root || !document) {
        Log::warning("SceneExportMap::writeModelFile - No document or root");
        return false;
    }
    ModelWriter::Params params;
    params.scene = scene;
    params.root = scene->root;
    params.tangentMethod = Preferences::Global.defaultTangentMethod;
    params.sceneUnits = document->sceneUnits;
    params.importUnits = document->importUnits;
    params.globalScale = document->globalScale;
    params.models = options.models;
    params.lights = options.lights;
    params.cameras = options.cameras;
    params.materials = options.materials;
    params.uvMaps = options.uvMaps;
    params.embedAssets = params.embedTextures = options.embedAssets;
    // Scripts export the whole scene, hidden objects included, whatever the options say.
    params.includeHidden = true;
    params.selectedOnly = false;
    params.triangulate = options.triangulate;
    // Asking for displacement switches subdivision on as well, even when options.subdivision is
    // false.
    params.subdivision = options.subdivision || options.displacement;
    params.displacement = options.displacement;
    // Set to true without looking at options.weldVertices.
    params.weldVertices = true;
    if (!ModelWriter::writeFile(path, params)) {
        Log::warning("SceneExportMap::writeModelFile - !ModelWriter::writeFile");
        return false;
    }
    return true;
}

// Having no editor, scene or root means there is nothing to refresh and counts as success.
bool SceneExportMap::refreshSceneState()
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->root)
        return true;
    std::vector<SceneObject*> meshes;
    scene->findObjectsByType(meshes, MeshSceneObject::kType);
    for (SceneObject* object : meshes) {
        // The cast holds because the search asked for this type alone.
        auto* mesh = static_cast<MeshSceneObject*>(object);
        // Dynamically skinned meshes, and below them meshes with enabled subdivision, are passed
        // over, so a caller cannot count on their vertices having been refreshed here.
        if (mesh->animator && mesh->animator->isDynamicallySkinnedMesh())
            continue;
        if (mesh->subdivision && mesh->subdivision->enabled)
            continue;
        mesh->refreshMaterialVertexModifiers();
    }
    return true;
}

}  // namespace qorv
