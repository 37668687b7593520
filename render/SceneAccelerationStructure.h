#pragma once

// The top-level ray-tracing structure over a scene's mesh renderables. Stand-in until
// the device structures arrive: it keeps the instance list, the per-sub-mesh
// transparency indices and the scatter mask it was handed, so the traceable scene's
// decisions (build, refit, leave alone) can be followed. Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct MeshAccelerationStructureBacking;
struct MeshRenderable;

struct SceneAccelerationStructureBuildParams {
    // Only the placeholder mesh is traced.
    bool empty = false;
    // Passed through from the baker's subset builds; no meaning to the software path yet.
    bool secondFlag = false;
    // Every instance culls back faces, whatever its renderable says.
    bool cullBackFaces = false;
    // Instances are placed with identity transforms (object space).
    bool identityTransforms = false;
};

class SceneAccelerationStructure : public SmartReferenceObject {
public:
    // Null for an empty list: a structure always holds at least one instance.
    static SmartReference<SceneAccelerationStructure> createSoftware(
        MeshAccelerationStructureBacking* backing, const std::vector<const MeshRenderable*>& instances,
        const SceneAccelerationStructureBuildParams& params);

    // Refit for moved instances; false (nothing changed) when the instance count is
    // not the built one, which needs a rebuild instead.
    bool update(const std::vector<const MeshRenderable*>& instances, const SceneAccelerationStructureBuildParams& params);
    // The atlas index of every traced sub-mesh in order (-1 none) for a slot.
    bool updateTransparency(const std::vector<int32_t>& indices, int32_t slot);
    void clearTransparency();
    // One bit per traced sub-mesh, least significant first; empty for none.
    void updateScatterMask(const std::vector<uint8_t>& mask) { mScatterMask = mask; }

    const std::vector<const MeshRenderable*>& getInstances() const { return mInstances; }
    const SceneAccelerationStructureBuildParams& getParams() const { return mParams; }
    uint32_t getRefitCount() const { return mRefits; }
    const std::vector<int32_t>& getTransparencyIndices() const { return mTransparencyIndices; }
    int32_t getTransparencySlot() const { return mTransparencySlot; }
    const std::vector<uint8_t>& getScatterMask() const { return mScatterMask; }

private:
    std::vector<const MeshRenderable*> mInstances;
    SceneAccelerationStructureBuildParams mParams;
    uint32_t mRefits = 0;
    std::vector<int32_t> mTransparencyIndices;
    int32_t mTransparencySlot = -1;
    std::vector<uint8_t> mScatterMask;
};

}  // namespace qorv
