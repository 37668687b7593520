#include "render/MeshAccelerationStructure.h"

#include "geometry/Mesh.h"
#include "render/SceneRenderTypes.h"

namespace qorv {

SmartReference<MeshAccelerationStructure> MeshAccelerationStructure::createSoftware(
    MeshAccelerationStructureBacking&, const Mesh* mesh, const std::vector<const SubMeshRenderable*>& list, bool)
{
    if (!mesh || list.empty())
        return nullptr;
    SmartReference<MeshAccelerationStructure> structure(new MeshAccelerationStructure());
    uint64_t triangles = 0;
    for (const SubMeshRenderable* r : list)
        if (r)
            triangles += r->range.indexCount / 3;
    // A binary tree over the triangles: about two nodes of 32 bytes per triangle.
    structure->memoryUse = triangles * 64;
    structure->subMeshCount = list.size();
    return structure;
}

bool MeshAccelerationStructure::update(const std::vector<const SubMeshRenderable*>& list)
{
    if (list.size() != subMeshCount)
        return false;
    return true;
}

}  // namespace qorv
