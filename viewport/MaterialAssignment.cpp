#include "viewport/MaterialAssignment.h"

#include "core/FileSystem.h"
#include "gui/DragDrop.h"
#include "material/Material.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "material/DragPayloadMaterial.h"
#include "texproject/DragPayloadLayers.h"
#include "viewport/VPInputParams.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportCanvas.h"

namespace qorv {

namespace {

struct ScenePreview {
    SmartReference<DragPayload> payload;
    Viewport* viewport = nullptr;
};

ScenePreview& preview()
{
    static ScenePreview state;
    return state;
}

bool showsOnMeshes(const DragPayload* payload)
{
    if (dynamic_cast<const DragPayloadMaterial*>(payload))
        return true;
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload);
    return library && library->isMaterial();
}

// The sub-mesh the canvas shows under the params' position, or null.
SubMeshSceneObject* canvasSubMesh(const CanvasInputParams& params)
{
    if (!params.viewport)
        return nullptr;
    SceneObject* hit = params.viewport->samplePixel(params, true).hitObject;
    return hit && hit->getType() == SubMeshSceneObject::kType ? static_cast<SubMeshSceneObject*>(hit) : nullptr;
}

// What the 3D viewport's drops are told of the point, for the canvas's.
VPInputParams vpParams(const CanvasInputParams& params)
{
    VPInputParams vp;
    vp.viewport = params.viewport;
    vp.scene = params.scene;
    vp.button = uint32_t(params.button);
    vp.x = params.x, vp.y = params.y;
    vp.modifiers = params.firstKeyState.modifiers;
    return vp;
}

}  // namespace

void MaterialAssignment::clearScenePreview() { preview() = ScenePreview(); }

void MaterialAssignment::checkDrawScenePreview(const SmartReference<DragPayload>& payload, Viewport* viewport)
{
    float x = 0.0f, y = 0.0f;
    DragDrop::getWorldPos(x, y);
    if (!viewport || !showsOnMeshes(payload.get()) || !viewport->getWorldBounds().contains(x, y)) {
        clearScenePreview();
        return;
    }
    preview().payload = payload;
    preview().viewport = viewport;
}

Viewport* MaterialAssignment::getScenePreviewViewport() { return preview().viewport; }
DragPayload* MaterialAssignment::getScenePreviewPayload() { return preview().payload.get(); }

bool MaterialAssignment::dragDropMaterial(const VPInputParams&, Material* material, SubMeshSceneObject* subMesh)
{
    if (!material || !subMesh)
        return false;
    History::setUndoHint("Assign Material");
    subMesh->setMaterial(SmartReference<Material>(material), false);
    return true;
}

bool MaterialAssignment::dragDropLibrary(const VPInputParams&, const DragPayloadLibrary& payload,
                                         SubMeshSceneObject* subMesh)
{
    if (!subMesh || payload.nodeKind != DragPayloadLibrary::kKindMaterial || !SceneCommands::applyLibraryMaterial)
        return false;
    if (Editor::Main)
        Editor::Main->selectObject(subMesh, false);
    const std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(payload.path.c_str()).c_str());
    SceneCommands::applyLibraryMaterial(payload.path, name);
    return true;
}

bool MaterialAssignment::dragDropLayers(const VPInputParams&, const DragPayloadLayers&, SubMeshSceneObject*)
{
    return false;
}

bool MaterialAssignment::dragDropMaterial(const CanvasInputParams& params, Material* material)
{
    SubMeshSceneObject* subMesh = canvasSubMesh(params);
    const SmartReference<SceneObject> keep(subMesh);
    return dragDropMaterial(vpParams(params), material, subMesh);
}

bool MaterialAssignment::dragDropLibrary(const CanvasInputParams& params, const DragPayloadLibrary& payload)
{
    SubMeshSceneObject* subMesh = canvasSubMesh(params);
    const SmartReference<SceneObject> keep(subMesh);
    return dragDropLibrary(vpParams(params), payload, subMesh);
}

bool MaterialAssignment::dragDropLayers(const CanvasInputParams& params, const DragPayloadLayers& payload)
{
    SubMeshSceneObject* subMesh = canvasSubMesh(params);
    const SmartReference<SceneObject> keep(subMesh);
    return dragDropLayers(vpParams(params), payload, subMesh);
}

}  // namespace qorv
