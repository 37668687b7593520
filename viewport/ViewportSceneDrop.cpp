// Drops of library items, materials and layers onto the 3D viewport, and selecting the
// material of the mesh under a point.
#include "viewport/ViewportScene.h"

#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/MaterialWindow.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/LayerProject.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/VPInputParams.h"

namespace qorv {

namespace {

using Library = DragPayloadLibrary;

}  // namespace

// Gives true only when the ray belongs to this viewport and a sub-mesh lies under the point.
// tryRaycast also returns true over empty space, so the hitObject and type tests decide; after a
// true result callers may cast sample.hitObject to SubMeshSceneObject.
bool ViewportScene::dropTarget(float x, float y, bool ignoreScene, MouseOverSample& sample) const
{
    return tryRaycast(screenCoordsToRayOrigin(x, y), screenCoordsToRayDirection(x, y, false), sample, ignoreScene) &&
           sample.hitObject && sample.hitObject->getType() == SubMeshSceneObject::kType;
}

void ViewportScene::dragEnter(float x, float y, const SmartReference<DragPayload>& payload)
{
    // A smart material makes, on entry, the same updateLookups call that samplePixel makes for the
    // ignoreScene samples of dragHover.
    Viewport::dragEnter(x, y, payload);
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    if (library && library->nodeKind == Library::kKindSmartMaterial)
        updateLookups(false, true);
}

// Judges library payloads only; other payloads get false here although dragDropped accepts them.
// Sky and object items need no mesh under the point. A smart material also needs a selected
// project that has the hit mesh, and dropTarget runs before hasMesh because it fills hitObject.
bool ViewportScene::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    if (!library)
        return false;
    MouseOverSample sample;
    switch (library->nodeKind) {
    case Library::kKindSky:
    case Library::kKindObject: return true;
    case Library::kKindMaterial:
    case Library::kKindBrush: return dropTarget(x, y, true, sample);
    case Library::kKindSmartMaterial:
        return LayerProject::selected && dropTarget(x, y, true, sample) &&
               LayerProject::selected->hasMesh(sample.hitObject->id);
    default: return false;
    }
}

bool ViewportScene::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    // Cleared before any test, so a refused drop ends the preview too.
    MaterialAssignment::clearScenePreview();
    const vec4 local = localPoint(x, y);
    // The ranges are half-open: with a width of 400, x = 399.9 is inside and 400 is not. The
    // negated form also refuses NaN.
    if (!(local.x >= 0.0f && local.y >= 0.0f && local.x < getBounds().getWidth() && local.y < getBounds().getHeight()))
        return false;
    const auto* material = dynamic_cast<const DragPayloadMaterial*>(payload.get());
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    const auto* layers = dynamic_cast<const DragPayloadLayers*>(payload.get());
    if (!material && !library && !layers)
        return false;
    // Handled before the raycast because these need no mesh. The drop counts as taken even when no
    // loader is set.
    if (library && (library->nodeKind == Library::kKindSky || library->nodeKind == Library::kKindObject)) {
        if (SceneCommands::loadLibraryAsset)
            SceneCommands::loadLibraryAsset(library->nodeKind, library->path);
        return true;
    }
    MouseOverSample sample;
    if (!dropTarget(x, y, false, sample))
        return true;  // nothing under the point: taken, without effect
    // The sub-mesh stays alive through the drop, whatever the assignment does.
    const SmartReference<SceneObject> keep(sample.hitObject);
    // The cast rests on the type check in dropTarget.
    auto* subMesh = static_cast<SubMeshSceneObject*>(sample.hitObject);
    const VPInputParams params = getWSInputParams(x, y);
    if (material)
        return MaterialAssignment::dragDropMaterial(params, material->material.get(), subMesh);
    // At least one of the three payload pointers is set here, so with material and library ruled
    // out layers is not null.
    if (library)
        return MaterialAssignment::dragDropLibrary(params, *library, subMesh);
    return MaterialAssignment::dragDropLayers(params, *layers, subMesh);
}

void ViewportScene::onSelectMaterial()
{
    const ContextMenu* menu = GUI::getActiveContextMenu();
    if (!menu)
        return;
    // The place where the menu was opened, in the same coordinates selectMaterialAt takes; the
    // pointer has since moved to the menu item.
    float x = 0.0f, y = 0.0f;
    menu->getClickOrigin(x, y);
    selectMaterialAt(x, y);
}

void ViewportScene::selectMaterialAt(float x, float y)
{
    vec4 position;
    SceneObject* object = findSceneObjectAt(x, y, true, position);
    if (!object)
        return;
    // Focus moves before the type check, so any object hit sets it, even one without a material to
    // select.
    if (CameraSceneObject* camera = getCurrentCamera())
        camera->setFocusPoint(position);
    if (object->getType() != SubMeshSceneObject::kType)
        return;
    const Material* material = static_cast<SubMeshSceneObject*>(object)->getMaterial();
    auto* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
    if (!material || !window)
        return;
    Material* selected = nullptr;
    // The lookup goes by name, so a material the palette cannot find under its name leaves the
    // selection as it was.
    window->getMaterialPalette().selectByName(material->name.c_str(), selected);
}

}  // namespace qorv
