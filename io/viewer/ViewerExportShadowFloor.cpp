/*
 * Chooses the shadow catcher for an exported scene and writes it into the scene JSON as a
 * "shadowFloor" object. A depth-first walk from the scene root gathers visible catchers with a
 * visible mesh below them; the writer takes the first and turns its bounds into a floor matrix.
 * The recursive helpers append to their lists, so the public methods clear those lists before
 * starting a walk.
 */
#include "io/viewer/ViewerExport.h"

#include "core/AxisBounds.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "render/Light.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/ShadowCatcherSceneObject.h"

namespace qorv {

namespace {

bool viewerFloorHidden(const SceneObject& object)
{
    // Hiding is inherited: the climb starts at the object itself and ends at the root, so one
    // hidden ancestor is enough.
    for (const SceneObject* o = &object; o; o = o->parent)
        if (o->hidden || (o->flags & SceneObject::FlagHidden))
            return true;
    return false;
}

void viewerFloorMeshes(const SceneObject& object, std::vector<const MeshSceneObject*>& out)
{
    if (object.getType() == MeshSceneObject::kType) {
        const MeshSceneObject& mesh = static_cast<const MeshSceneObject&>(object);
        // Visibility has no animation track yet, so a hidden mesh never shows in the
        // viewer, with or without animation.
        if (mesh.getMesh() && !viewerFloorHidden(mesh))
            out.push_back(&mesh);
    }
    // The walk goes on below a hidden or empty mesh, since each descendant is tested for itself.
    for (const SmartReference<SceneObject>& child : object.children)
        viewerFloorMeshes(*child, out);
}

void viewerFloorCandidates(const SceneObject& object, std::vector<const ShadowCatcherSceneObject*>& out)
{
    if (object.getType() == ShadowCatcherSceneObject::kType && !viewerFloorHidden(object)) {
        std::vector<const MeshSceneObject*> meshes;
        viewerFloorMeshes(object, meshes);
        // A catcher without a visible mesh below it is dropped here, so callers can rely on
        // exportableMeshesBelow finding something for each candidate.
        if (!meshes.empty())
            out.push_back(static_cast<const ShadowCatcherSceneObject*>(&object));
    }
    for (const SmartReference<SceneObject>& child : object.children)
        viewerFloorCandidates(*child, out);
}

}  // namespace

void ViewerExport::findShadowCatcherExportCandidates(const Scene& scene, bool animated,
                                                      std::vector<const ShadowCatcherSceneObject*>& catchers)
{
    (void)animated;
    catchers.clear();
    if (scene.root)
        viewerFloorCandidates(*scene.root, catchers);
}

void ViewerExport::exportableMeshesBelow(const SceneObject& object, std::vector<const MeshSceneObject*>& meshes)
{
    meshes.clear();
    viewerFloorMeshes(object, meshes);
}

void ViewerExport::writeShadowCatcher(ExportState& state)
{
    uint32_t shadowLights = 0;
    // Omni lights and lights that cast no shadows don't count; if no other light is left, the
    // floor is omitted.
    for (const Light* light : state.scene->lights)
        shadowLights += light && light->castShadows && light->type != Light::Omni ? 1 : 0;
    if (shadowLights == 0)
        return;
    std::vector<const ShadowCatcherSceneObject*> catchers;
    findShadowCatcherExportCandidates(*state.scene, state.options.exportAnimations, catchers);
    if (catchers.empty())
        return;
    const ShadowCatcherSceneObject& catcher = *catchers.front();
    AxisBounds box;
    catcher.getBoundsDeep(box, false, false);
    if (!box.isValid())
        return;

    // These defaults stand when the catcher has no material or its material has no transparency
    // subroutine.
    float alpha = 1.0f;
    bool fade = true;
    if (catcher.material) {
        if (const MaterialSubroutine* transparency = catcher.material->getSubroutine(SlotTransparency)) {
            transparency->getValueFloat("Alpha", alpha, 0);
            transparency->getValueBool("Fadeout", fade, 0);
        }
    }
    const float s = state.sceneScale;
    const float hx = (box.max.x - box.min.x) / 2.0f;
    const float hz = (box.max.z - box.min.z) / 2.0f;
    const float cx = (box.max.x + box.min.x) / 2.0f;
    const float cz = (box.max.z + box.min.z) / 2.0f;
    // Maps a square from -1 to 1 in x and z onto the bottom of the box, with the translation in
    // elements 12 to 14. For x from -2 to 6 and a scale of 0.5, hx is 4 and cx is 2, giving factor
    // 2 and offset 1, so the floor spans -1 to 3.
    const float transform[16] = {hx * s, 0, 0, 0, 0, s, 0, 0, 0, 0, hz * s, 0, cx * s, box.min.y * s, cz * s, 1};
    JSONWrite& json = state.json;
    // The object is opened after the last early return, so a skipped floor leaves no empty entry
    // in the JSON.
    json.beginObject("shadowFloor", false);
    json.value("alpha", alpha);
    json.value("edgeFade", fade);
    json.arrayWithValues("transform", transform, 16);
    json.end();
}

}  // namespace qorv
