#include "render/SceneAccelerationStructure.h"

namespace qorv {

SmartReference<SceneAccelerationStructure> SceneAccelerationStructure::createSoftware(
    MeshAccelerationStructureBacking*, const std::vector<const MeshRenderable*>& instances,
    const SceneAccelerationStructureBuildParams& params)
{
    if (instances.empty())
        return nullptr;
    SmartReference<SceneAccelerationStructure> structure(new SceneAccelerationStructure());
    structure->mInstances = instances;
    structure->mParams = params;
    return structure;
}

bool SceneAccelerationStructure::update(const std::vector<const MeshRenderable*>& instances,
                                        const SceneAccelerationStructureBuildParams& params)
{
    if (instances.size() != mInstances.size())
        return false;
    mInstances = instances;
    mParams = params;
    ++mRefits;
    return true;
}

bool SceneAccelerationStructure::updateTransparency(const std::vector<int32_t>& indices, int32_t slot)
{
    mTransparencyIndices = indices;
    mTransparencySlot = slot;
    return true;
}

void SceneAccelerationStructure::clearTransparency()
{
    mTransparencyIndices.clear();
    mTransparencySlot = -1;
}

}  // namespace qorv
