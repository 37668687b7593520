/*
 * Turns drops on a sub-mesh into scene edits and holds one shared record of the payload and
 * viewport of a mesh preview. checkDrawScenePreview fills or resets that record from the pointer
 * position, and the two getters hand it out. The drop handlers neither read nor reset the record:
 * they work on the sub-mesh the caller gives them and report whether they acted.
 */
#include "material/MaterialAssignment.h"

#include "core/FileSystem.h"
#include "gui/DragDrop.h"
#include "material/Material.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "material/DragPayloadMaterial.h"
#include "texproject/DragPayloadLayers.h"
#include "viewport/Viewport.h"

namespace qorv {

namespace {
constexpr int32_t kLibraryMaterial = 2;
constexpr int32_t kLibrarySmartMaterial = 5;

// The reference holds the payload while it is previewed; the viewport is a plain pointer that this
// record does not own.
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
    // A dynamic_cast of a null pointer gives null, so a null payload passes both tests and ends as
    // false.
    if (dynamic_cast<const DragPayloadMaterial*>(payload))
        return true;
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload);
    return library && (library->nodeKind == kLibraryMaterial || library->nodeKind == kLibrarySmartMaterial);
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
    // Payload and viewport are set together and reset together, so the getters return either two
    // pointers or two nulls.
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
    if (!subMesh || payload.nodeKind != kLibraryMaterial || !SceneCommands::applyLibraryMaterial)
        return false;
    // The command below receives only a path and a name, so the sub-mesh has to be the selection
    // before it runs.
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

}  // namespace qorv
