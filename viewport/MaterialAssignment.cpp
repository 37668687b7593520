#include "viewport/MaterialAssignment.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/texture/TextureResourceSet.h"
#include "gui/DragDrop.h"
#include "material/Material.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "material/DragPayloadMaterial.h"
#include "scene/Scene.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/InputMap.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PainterSceneObject.h"
#include "viewport/VPGuideDragMaterial.h"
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

// What the canvas shows under the params' position: the sub-mesh (null for none) and
// its texture coordinates there.
struct CanvasPoint {
    SubMeshSceneObject* subMesh = nullptr;
    float u = 0.0f, v = 0.0f;
};

CanvasPoint canvasPoint(const CanvasInputParams& params)
{
    CanvasPoint point;
    if (!params.viewport)
        return point;
    const Viewport::MouseOverSample sample = params.viewport->samplePixel(params, false);
    if (sample.hitObject && sample.hitObject->getType() == SubMeshSceneObject::kType)
        point.subMesh = static_cast<SubMeshSceneObject*>(sample.hitObject);
    point.u = sample.uv.x;
    point.v = sample.uv.y;
    return point;
}

// Every request of a drop recomposites whole and clears the mask caches.
constexpr uint32_t kAssignmentRequest = LayerProject::RequestClearMasks | LayerProject::RequestFull;
constexpr uint32_t kAssignmentColorMask = 0x67434c53;  // 'gCLS', the colour-selection mask
constexpr uint32_t kAssignmentBlendStandard = 0, kAssignmentBlendMultiply = 5;

// An input map counts when it has a source and, loaded, a texture set.
TextureResourceSet* assignmentPresentMap(LayerProject& project, uint32_t id)
{
    InputMap& map = project.inputMaps[id];
    if (!map.hasTextureSet())
        return nullptr;
    map.loadJustInTime();
    return map.textureSet.get();
}

bool assignmentHasIDMap(LayerProject& project) { return assignmentPresentMap(project, INPUT_MATERIAL_ID) != nullptr; }

bool assignmentSampleUV(const VPInputParams& params, const SubMeshSceneObject* subMesh, float& u, float& v)
{
    return subMesh && MaterialAssignment::hooks.sampleUV && MaterialAssignment::hooks.sampleUV(params, subMesh, u, v);
}

// Where an ID-map drop lands: the sub-mesh and the texture coordinates under the pointer.
struct AssignmentPoint {
    const SubMeshSceneObject* subMesh = nullptr;
    float u = 0.0f, v = 0.0f;
};

vec4 assignmentIDColor(LayerProject& project, const AssignmentPoint& at)
{
    const auto& sample = MaterialAssignment::hooks.sampleColor;
    return sample ? sample(assignmentPresentMap(project, INPUT_MATERIAL_ID), at.u, at.v, &project, at.subMesh)
                  : vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

bool assignmentAddDropColor(Layer& mask, const vec4& color, const AssignmentPoint& at)
{
    const auto& add = MaterialAssignment::hooks.addDropColor;
    return add && add(mask, color, at.subMesh, at.u, at.v);
}

// A new layer takes a colour mask of the ID colour under the point; its mask stack is
// left open so the mask shows in the layer window.
void assignmentAddIDMask(LayerProject& project, Layer* layer, const AssignmentPoint& at)
{
    if (!layer)
        return;
    const vec4 color = assignmentIDColor(project, at);
    if (Layer* mask = project.addChild(layer, kAssignmentColorMask, true))
        assignmentAddDropColor(*mask, color, at);
}

bool assignmentIsColorMask(const Layer& layer) { return layer.effect && layer.getType() == kAssignmentColorMask; }

// The new layer is the project's one selected layer, out of mask editing; with a point
// it first takes the ID colour mask there.
bool assignmentFinishLayer(LayerProject& project, Layer* layer, const char* reason,
                           const AssignmentPoint* idMaskAt = nullptr)
{
    if (!layer)
        return false;
    if (idMaskAt)
        assignmentAddIDMask(project, layer, *idMaskAt);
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

// A smart material's layers into the selected project, masked to the ID colour at the
// point when the project has a Material ID map.
bool assignmentDropSmartMaterial(const std::string& path, const AssignmentPoint& at)
{
    LayerProject* project = LayerProject::selected;
    if (!project)
        return false;
    const bool masked = assignmentHasIDMap(*project);
    return assignmentFinishLayer(*project, assignmentAddSmartMaterial(*project, path),
                                 "Smart Material Assigned To Layer", masked ? &at : nullptr);
}

// A brush becomes a decal layer, placed at the drop point, of the project painting the
// mesh; that project becomes the selected one.
bool assignmentDropBrush(const VPInputParams& params, const std::string& path, SubMeshSceneObject* subMesh)
{
    const MaterialAssignment::DropHooks& hooks = MaterialAssignment::hooks;
    vec4 point, normal;
    if (!hooks.sampleSurface || !hooks.sampleSurface(params, subMesh, point, normal))
        return false;
    PainterSceneObject* painter = MaterialAssignment::findLinkedPaintObject(subMesh->getMaterial());
    LayerProject* project = painter ? painter->getProject() : nullptr;
    if (!project)
        return false;
    if (LayerProject::selected != project)
        LayerProject::setSelectedProject(project);
    // A preset that does not read leaves the decal's defaults (the project says so in
    // the log); the layer is still placed where the brush was dropped.
    Layer* decal = project->guiAddDecalLayer(path);
    if (!decal)
        return false;
    decal->name = assignmentNameOfFile(path);
    if (!hooks.placeDecal || !hooks.placeDecal(*decal, point, normal))
        Log::warning("the decal layer of the brush '%s' could not be placed at the drop point", path.c_str());
    return assignmentFinishLayer(*project, decal, "Brush dropped onto project");
}

// The canvas shows the selected project: a material, or a material file, as a fill
// layer of it. A project's own material cannot fill a layer of it.
bool assignmentDropMaterialCanvas(const CanvasPoint& point, Material* material, const std::string& path)
{
    LayerProject* project = LayerProject::selected;
    if (!project || (material && project->hasLinkedMaterial(material)))
        return false;
    const AssignmentPoint at{point.subMesh, point.u, point.v};
    const bool masked = assignmentHasIDMap(*project);
    return assignmentFinishLayer(*project, assignmentAddFill(*project, material, path),
                                 "Material dropped onto project", masked ? &at : nullptr);
}

// The layer a dropped layer's colour mask goes on: a carve group without a regular mask
// is wrapped in a hidden group that takes it, one with a mask hands it to its parent.
Layer* assignmentMaskTarget(LayerProject& project, Layer* layer)
{
    if (!layer->isCarveGroup())
        return layer;
    if (layer->hasCarveGroupRegularMask())
        return layer->parent;
    layer->maskMode = false;
    Layer* hidden = project.wrapInCarveParent(layer);
    if (hidden)
        hidden->maskMode = true;
    return hidden;
}

// Dragged layers (the outermost of them) get a colour mask selecting the ID colour at
// the point: added to a colour mask a layer has, else a new one at the end of its
// mask stack. Only with a Material ID map; the selection is given back afterwards.
bool assignmentDropLayers(const std::vector<SmartReference<Layer>>& dropped, const AssignmentPoint& at)
{
    LayerProject* project = LayerProject::selected;
    if (!project || dropped.empty())
        return false;
    const std::vector<SmartReference<Layer>> remembered = project->getSelectedLayers();
    if (!assignmentHasIDMap(*project))
        return false;
    // Layers dragged from another project's stack take no mask here.
    std::vector<Layer*> raw;
    for (const SmartReference<Layer>& layer : dropped)
        if (layer && layer->getProject() == project)
            raw.push_back(layer.get());
    History::setUndoHint("Add Color Mask");
    const vec4 color = assignmentIDColor(*project, at);
    for (Layer* dropLayer : LayerUtil::justTheParents(raw)) {
        Layer* layer = assignmentMaskTarget(*project, dropLayer);
        if (!layer || layer->isRoot())
            continue;
        const bool maskMode = layer->maskMode, expand = layer->expand, groupExpanded = layer->groupExpanded;
        bool added = false;
        for (const SmartReference<Layer>& mask : std::vector<SmartReference<Layer>>(layer->maskChildren))
            if (assignmentIsColorMask(*mask)) {
                assignmentAddDropColor(*mask, color, at);
                added = true;
            }
        if (!added) {
            // A layer that had a mask multiplies the new one with it.
            const bool hadMask = !layer->maskChildren.empty();
            if (Layer* mask = project->addChild(layer, kAssignmentColorMask, true)) {
                mask->blend[0] = hadMask ? kAssignmentBlendMultiply : kAssignmentBlendStandard;
                assignmentAddDropColor(*mask, color, at);
            }
        }
        layer->maskMode = maskMode;
        layer->expand = expand;
        layer->groupExpanded = groupExpanded;
    }
    project->requestComposite(LayerProject::CompositeRequest{kAssignmentRequest, {}}, "Added Color Mask");
    project->setUIDirty();
    project->clearSelection();
    for (const SmartReference<Layer>& layer : remembered)
        project->select(layer.get());
    return true;
}

}  // namespace

MaterialAssignment::DropHooks MaterialAssignment::hooks;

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

// ---------------------------------------------------------------- the drag preview

void MaterialAssignment::clearScenePreview()
{
    preview() = ScenePreview();
    setScenePreviewTextures(nullptr);
}

bool MaterialAssignment::setScenePreviewTextures(TextureResourceSet* set)
{
    if (VPGuideDragMaterial* guide = VPGuide::findFirst<VPGuideDragMaterial>())
        guide->previewPaintTextures(set);
    return true;
}

SmartReference<TextureResourceSet> MaterialAssignment::getLinkedIDTextureMap()
{
    LayerProject* project = LayerProject::selected;
    if (!project || project->getLinkedMaterials().empty())
        return nullptr;
    if (TextureResourceSet* ids = assignmentPresentMap(*project, INPUT_MATERIAL_ID))
        return SmartReference<TextureResourceSet>(ids);
    if (TextureResourceSet* ids = assignmentPresentMap(*project, INPUT_OBJECT_ID))
        return SmartReference<TextureResourceSet>(ids);
    return LayerUtil::getWhiteTextureSet(project->paintingTiles);
}

void MaterialAssignment::checkDrawScenePreview(const SmartReference<DragPayload>& payload, Viewport* viewport)
{
    float x = 0.0f, y = 0.0f;
    DragDrop::getWorldPos(x, y);
    const bool inside = viewport && viewport->getWorldBounds().contains(x, y);
    if (!inside || !showsOnMeshes(payload.get()))
        clearScenePreview();
    else {
        preview().payload = payload;
        preview().viewport = viewport;
    }
    // What lands in the project shows where it would go: over its ID map.
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    const bool intoProject = (library && library->isMaterial()) || dynamic_cast<const DragPayloadLayers*>(payload.get()) ||
                             (dynamic_cast<const DragPayloadMaterial*>(payload.get()) && viewport && viewport->isCanvas());
    setScenePreviewTextures(inside && intoProject ? getLinkedIDTextureMap().get() : nullptr);
}

Viewport* MaterialAssignment::getScenePreviewViewport() { return preview().viewport; }
DragPayload* MaterialAssignment::getScenePreviewPayload() { return preview().payload.get(); }

// ---------------------------------------------------------------- 3D viewport drops

bool MaterialAssignment::dragDropMaterial(const VPInputParams&, Material* material, SubMeshSceneObject* subMesh)
{
    if (!material || !subMesh)
        return false;
    History::setUndoHint("Assign Material");
    subMesh->setMaterial(SmartReference<Material>(material), false);
    return true;
}

bool MaterialAssignment::dragDropLibrary(const VPInputParams& params, const DragPayloadLibrary& payload,
                                         SubMeshSceneObject* subMesh)
{
    if (!subMesh)
        return false;
    if (payload.nodeKind == DragPayloadLibrary::kKindBrush)
        return assignmentDropBrush(params, payload.path, subMesh);
    if (payload.nodeKind == DragPayloadLibrary::kKindSmartMaterial) {
        AssignmentPoint at{subMesh};
        if (!assignmentSampleUV(params, subMesh, at.u, at.v))
            return false;
        return assignmentDropSmartMaterial(payload.path, at);
    }
    if (payload.nodeKind != DragPayloadLibrary::kKindMaterial)
        return false;
    // A mesh the selected project paints takes the material as a fill layer of it.
    if (LayerProject* project = assignmentPaintingProject(subMesh)) {
        AssignmentPoint at{subMesh};
        const bool masked = assignmentHasIDMap(*project);
        if (masked && !assignmentSampleUV(params, subMesh, at.u, at.v)) {
            Log::warning("MaterialAssignment::dragDrop - Expect material ID, did not get UVs for target object");
            return true;
        }
        assignmentFinishLayer(*project, assignmentAddFill(*project, nullptr, payload.path),
                              "Material dropped onto project", masked ? &at : nullptr);
        return true;
    }
    if (!SceneCommands::applyLibraryMaterial)
        return false;
    if (Editor::Main)
        Editor::Main->selectObject(subMesh, false);
    SceneCommands::applyLibraryMaterial(payload.path, assignmentNameOfFile(payload.path));
    return true;
}

bool MaterialAssignment::dragDropLayers(const VPInputParams& params, const DragPayloadLayers& payload,
                                        SubMeshSceneObject* subMesh)
{
    AssignmentPoint at{subMesh};
    if (!assignmentSampleUV(params, subMesh, at.u, at.v))
        return false;
    return assignmentDropLayers(payload.layers, at);
}

// ---------------------------------------------------------------- 2D canvas drops

bool MaterialAssignment::dragDropMaterial(const CanvasInputParams& params, Material* material)
{
    return material && assignmentDropMaterialCanvas(canvasPoint(params), material, {});
}

bool MaterialAssignment::dragDropLibrary(const CanvasInputParams& params, const DragPayloadLibrary& payload)
{
    const CanvasPoint point = canvasPoint(params);
    if (payload.nodeKind == DragPayloadLibrary::kKindSmartMaterial)
        return assignmentDropSmartMaterial(payload.path, AssignmentPoint{point.subMesh, point.u, point.v});
    if (payload.nodeKind != DragPayloadLibrary::kKindMaterial)
        return false;
    return assignmentDropMaterialCanvas(point, nullptr, payload.path);
}

bool MaterialAssignment::dragDropLayers(const CanvasInputParams& params, const DragPayloadLayers& payload)
{
    const CanvasPoint point = canvasPoint(params);
    const SmartReference<SceneObject> keep(point.subMesh);
    return assignmentDropLayers(payload.layers, AssignmentPoint{point.subMesh, point.u, point.v});
}

}  // namespace qorv
