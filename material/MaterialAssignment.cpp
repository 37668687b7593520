#include "material/MaterialAssignment.h"

#include "core/FileSystem.h"
#include "gui/DragDrop.h"
#include "material/Material.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/DragPayloadLayers.h"

namespace qorv {

namespace {
constexpr int32_t kLibraryMaterial = 2;
}  // namespace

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
