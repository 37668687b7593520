// The Add Object commands whose defaults come from the scene or the current view:
// cameras, turntables, fog, the shadow catcher and lights.
#include "lantrix/MainMenu.h"

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "lantrix/MainMenuPlacement.h"
#include "scene/Editor.h"
#include "scene/FogSceneObject.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/TurntableSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "core/Units.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

// Selects the new object alone, through the outline when the scene window shows one.
void addObjectsSelect(SceneObject* object)
{
    // The outline is looked up on each call, because the scene window may be absent. The editor's
    // own selection is the fallback.
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    if (SceneOutline* outline = window ? window->getOutline() : nullptr)
        outline->select(object, false, false);
    else if (Editor::Main)
        Editor::Main->selectObject(object, false);
    // This marks a history push as pending instead of pushing here, so a caller can still change
    // the object after selecting it, as onAddShadowCatcher does with its transform.
    Editor::Main->setHistoryPushPending(true);
}

}  // namespace

void MainMenu::onAddFog(Control*, void*)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->root)
        return;
    // The name for the undo step is given before the scene changes. The push itself is requested
    // later, by addObjectsSelect.
    History::setUndoHint("Add Fog");
    SmartReference<FogSceneObject> fog(new FogSceneObject(scene));
    fog->name = nameObject(*scene, "Fog %i");
    // The bounds are measured before the fog joins the scene, so the density comes from the
    // existing content alone. The fog's own default density is passed in as the starting value and
    // then replaced by the result.
    AxisBounds bounds;
    scene->findBounds(bounds);
    fog->getFog().density = MainMenuPlacement::fogDensity(bounds, fog->getFog().density);
    scene->addObject(fog);
    addObjectsSelect(fog.get());
}

void MainMenu::onAddShadowCatcher(Control*, void*)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->root)
        return;
    History::setUndoHint("Add Shadow Catcher");
    // Measured before the catcher is added, so its own plane cannot enlarge the scene it is fitted
    // to.
    AxisBounds bounds;
    scene->findBounds(bounds);
    const float scale = MainMenuPlacement::shadowCatcherScale(bounds);
    // The plane lies at the bottom of the scene, centred under it.
    matrix placement;
    // Only X and Z are scaled, since the plane is flat along Y.
    placement.setScale(scale, 1.0f, scale);
    // Elements 12 to 14 hold the translation. With bounds from x -2 to 4, z 0 to 6 and a lowest y
    // of -1, the plane goes to (1, -1, 3). If the bounds are not valid, this is skipped and only
    // the scale applies.
    if (bounds.isValid()) {
        placement.m[12] = (bounds.min.x + bounds.max.x) * 0.5f;
        placement.m[13] = bounds.min.y;
        placement.m[14] = (bounds.min.z + bounds.max.z) * 0.5f;
    }
    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene));
    catcher->name = nameObject(*scene, "Shadow Catcher %i");
    catcher->createDefaultMeshObject("Shadow Plane");
    scene->addObject(catcher);
    addObjectsSelect(catcher.get());
    catcher->setWorldTransform(placement);
}

void MainMenu::onAddCamera(Control*, void*)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->root)
        return;
    History::setUndoHint("Add Camera");
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene));
    camera->name = nameObject(*scene, "Camera %i");
    scene->addObject(camera);
    // The camera is already in the scene at this point. Without a scene viewport there is no view
    // to copy, so it keeps its default pose and is not selected, but the history push is still
    // requested because addObjectsSelect is not reached.
    auto* viewport = dynamic_cast<ViewportScene*>(Editor::Main->getCurrentViewport());
    if (!viewport) {
        Editor::Main->setHistoryPushPending(true);
        return;
    }
    // The new camera starts where the viewport looks from, and the viewport looks
    // through it.
    if (const CameraSceneObject* current = viewport->getCurrentCamera()) {
        // These values must be copied before setCurrentCamera below, which replaces the camera
        // they are read from.
        camera->fieldOfView = current->fieldOfView;
        camera->setWorldTransform(current->getWorldTransform());
        camera->setOrbitRadius(current->getOrbitRadius());
    }
    viewport->setCurrentCamera(camera.get());
    addObjectsSelect(camera.get());
    if (scene->render)
        scene->render->refreshGUI();
}

void MainMenu::onAddTurnTable(Control*, void*)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->root)
        return;
    History::setUndoHint("Add Turntable");
    // The selection is copied before anything is added, because addObjectsSelect later replaces it
    // with the turntable alone.
    const std::vector<SceneObject*> selection = Editor::Main->getSelectedObjects();
    SmartReference<TurntableSceneObject> turntable(new TurntableSceneObject(scene));
    turntable->name = nameObject(*scene, "Turntable %i");
    scene->addObject(turntable);
    // Tells whether an object is in the copied selection. A null pointer in the list is harmless
    // here, as the walk below stops before it asks about a null parent.
    auto selected = [&selection](const SceneObject* object) {
        return std::find(selection.begin(), selection.end(), object) != selection.end();
    };
    for (SceneObject* object : selection) {
        // Sub-meshes stay with their mesh, and an object whose ancestor is selected comes
        // along with that ancestor.
        if (!object || !object->parent || (object->flags & (SceneObject::FlagSubMesh | SceneObject::FlagNoReparent)))
            continue;
        // Climbs from the parent towards the root and stops at the first selected ancestor. If a
        // group and a mesh inside it are both selected, only the group is moved and the mesh stays
        // inside it. Moving both would take the mesh out of its group.
        bool ancestorSelected = false;
        for (const SceneObject* up = object->parent; up && !ancestorSelected; up = up->parent)
            ancestorSelected = selected(up);
        if (!ancestorSelected)
            turntable->addChild(object, true);
    }
    addObjectsSelect(turntable.get());
}

void MainMenu::addLight(uint32_t type)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !scene->root)
        return;
    History::setUndoHint("Add Light");
    SmartReference<LightSceneObject> object(new LightSceneObject(scene));
    object->name = nameObject(*scene, "Light %i");
    scene->addObject(object);
    Light& light = object->getLight();
    light.type = type;

    AxisBounds bounds;
    scene->findBounds(bounds);
    float extent = 0.0f;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    if (bounds.isValid()) {
        // The extent is the longest side of the bounds: a scene of 2 by 5 by 3 gives 5. With no
        // valid bounds the extent stays 0 and the centre stays at the origin.
        extent = std::max({bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z});
        centre[0] = (bounds.min.x + bounds.max.x) * 0.5f;
        centre[1] = (bounds.min.y + bounds.max.y) * 0.5f;
        centre[2] = (bounds.min.z + bounds.max.z) * 0.5f;
    }
    // Unit 2 is both the fallback and the conversion target, so a scene without a document
    // converts from a unit to itself.
    const uint32_t units = scene->document ? scene->document->sceneUnits : 2u;
    const float metres = Units::getConversionFactor(units, 2);

    auto* viewport = dynamic_cast<ViewportScene*>(Editor::Main->getCurrentViewport());
    CameraSceneObject* camera = viewport ? viewport->getCurrentCamera() : nullptr;
    // With no camera there is no distance to judge by, so the brightness is worked out from the
    // extent alone, and the light keeps its default transform.
    if (!camera) {
        light.brightness = MainMenuPlacement::lightBrightness(type, false, 0.0f, extent, metres, light.brightness);
        addObjectsSelect(object.get());
        return;
    }
    // The spot angle takes over the camera's field of view, so that a spot's cone relates to what
    // the view shows.
    light.spotAngle = camera->fieldOfView;
    const matrix view = camera->getWorldTransform();
    const float position[3] = {view.m[12], view.m[13], view.m[14]};
    // The distance runs from the camera to the centre of the bounds. It feeds both the brightness
    // and the placement step below.
    const float dx = position[0] - centre[0], dy = position[1] - centre[1], dz = position[2] - centre[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    light.brightness = MainMenuPlacement::lightBrightness(type, true, distance, extent, metres, light.brightness);
    // Omni lights sit halfway towards the scene without a rotation; the others keep the
    // camera's, a spot just in front of it so that it aims where the camera looks.
    matrix placement = type == Light::Omni ? matrix() : view;
    // Elements 8 to 10 are the camera's backward axis, so subtracting them moves forward along the
    // view. For an unrotated camera at z = 10 with the scene centre at the origin, the distance is
    // 10: a spot moves 0.5 to z = 9.5, other types move 5 to z = 5. The step follows the view
    // direction, not the line to the centre.
    const float step = (type == Light::Spot ? 0.05f : 0.5f) * distance;
    for (int axis = 0; axis < 3; ++axis)
        placement.m[12 + axis] = position[axis] - step * view.m[8 + axis];
    object->setWorldTransform(placement);
    addObjectsSelect(object.get());
}

}  // namespace qorv
