#include "viewport/MaterialAssignment.h"

#include "core/FileSystem.h"
#include "gui/DragDrop.h"
#include "material/Material.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "material/DragPayloadMaterial.h"
#include "scene/Scene.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"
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

// Every request of a drop recomposites whole and clears the mask caches.
constexpr uint32_t kAssignmentRequest = LayerProject::RequestClearMasks | LayerProject::RequestFull;

// The new layer is the project's one selected layer, its mask stack folded away.
bool assignmentFinishLayer(LayerProject& project, Layer* layer, const char* reason)
{
    if (!layer)
        return false;
    project.requestComposite(LayerProject::CompositeRequest{kAssignmentRequest, {}}, reason);
    project.setUIDirty();
    project.clearSelection();
    layer->maskMode = false;
    project.select(layer);
    return true;
}

std::string assignmentNameOfFile(const std::string& path)
{
    return FileSystem::removeFileExtension(FileSystem::removeDirectory(path.c_str()).c_str());
}

// A fill layer of the material the file holds, read for the layer alone: the scene's
// set does not take it.
Layer* assignmentFillFromFile(LayerProject& project, const std::string& path)
{
    Scene* scene = project.owner ? project.owner->scene : nullptr;
    if (!scene || path.empty())
        return nullptr;
    const SmartReference<Material> read =
        scene->materials.createFromLQMat(assignmentNameOfFile(path).c_str(), path.c_str(), false);
    return read ? project.guiAddFillLayer(read.get()) : nullptr;
}

// A fill layer of the material, or of the file's, alone in the selection.
Layer* assignmentAddFill(LayerProject& project, Material* material, const std::string& path)
{
    project.clearSelection();
    return material ? project.guiAddFillLayer(material) : assignmentFillFromFile(project, path);
}

Layer* assignmentAddSmartMaterial(LayerProject& project, const std::string& path)
{
    project.clearSelection();
    return project.guiAddSmartMaterial(path).get();
}

// The selected project when it paints the sub-mesh (the sub-mesh's material is linked
// to it), else null.
LayerProject* assignmentPaintingProject(SubMeshSceneObject* subMesh)
{
    LayerProject* selected = LayerProject::selected;
    PainterSceneObject* painter = subMesh ? MaterialAssignment::findLinkedPaintObject(subMesh->getMaterial()) : nullptr;
    return painter && painter->getProject() == selected ? selected : nullptr;
}

// The outermost selected layers' first becomes the only selected one, so that a new
// layer goes next to it.
void assignmentAnchorSelection(LayerProject& project)
{
    std::vector<Layer*> selectedLayers;
    for (const SmartReference<Layer>& layer : project.getSelectedLayers())
        selectedLayers.push_back(layer.get());
    const std::vector<Layer*> parents = LayerUtil::justTheParents(selectedLayers);
    const SmartReference<Layer> anchor(parents.empty() ? nullptr : parents.front());
    project.clearSelection();
    if (anchor)
        project.select(anchor.get());
}

}  // namespace

PainterSceneObject* MaterialAssignment::findLinkedPaintObject(const Material* material)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || !material)
        return nullptr;
    std::vector<SceneObject*> painters;
    scene->findObjectsByType(painters, PainterSceneObject::kType);
    for (SceneObject* object : painters) {
        auto* painter = static_cast<PainterSceneObject*>(object);
        const LayerProject* project = painter->getProject();
        if (project && project->hasLinkedMaterial(material))
            return painter;
    }
    return nullptr;
}

bool MaterialAssignment::applyMaterial(const std::string& path)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    assignmentAnchorSelection(*project);
    return assignmentFinishLayer(*project, assignmentFillFromFile(*project, path),
                                 "Material applied to project as fill layer");
}

bool MaterialAssignment::applySmartMaterial(const std::string& path)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    assignmentAnchorSelection(*project);
    Layer* layer = project->guiAddSmartMaterial(path).get();
    return assignmentFinishLayer(*project, layer, "Smart material dropped onto project mesh");
}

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
    if (!subMesh)
        return false;
    if (payload.nodeKind == DragPayloadLibrary::kKindSmartMaterial) {
        LayerProject* project = LayerProject::selected;
        return project && assignmentFinishLayer(*project, assignmentAddSmartMaterial(*project, payload.path),
                                                "Smart Material Assigned To Layer");
    }
    if (payload.nodeKind != DragPayloadLibrary::kKindMaterial)
        return false;
    // A mesh the selected project paints takes the material as a fill layer of it.
    if (LayerProject* project = assignmentPaintingProject(subMesh)) {
        assignmentFinishLayer(*project, assignmentAddFill(*project, nullptr, payload.path),
                              "Material dropped onto project");
        return true;
    }
    if (!SceneCommands::applyLibraryMaterial)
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

bool MaterialAssignment::dragDropMaterial(const CanvasInputParams&, Material* material)
{
    LayerProject* project = LayerProject::selected;
    // A project's own material cannot fill a layer of it.
    if (!material || !project || project->hasLinkedMaterial(material))
        return false;
    return assignmentFinishLayer(*project, assignmentAddFill(*project, material, {}), "Material dropped onto project");
}

bool MaterialAssignment::dragDropLibrary(const CanvasInputParams&, const DragPayloadLibrary& payload)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    if (payload.nodeKind == DragPayloadLibrary::kKindSmartMaterial)
        return assignmentFinishLayer(*project, assignmentAddSmartMaterial(*project, payload.path),
                                     "Smart Material Assigned To Layer");
    if (payload.nodeKind != DragPayloadLibrary::kKindMaterial)
        return false;
    return assignmentFinishLayer(*project, assignmentAddFill(*project, nullptr, payload.path),
                                 "Material dropped onto project");
}

bool MaterialAssignment::dragDropLayers(const CanvasInputParams& params, const DragPayloadLayers& payload)
{
    SubMeshSceneObject* subMesh = canvasSubMesh(params);
    const SmartReference<SceneObject> keep(subMesh);
    return dragDropLayers(vpParams(params), payload, subMesh);
}

}  // namespace qorv
