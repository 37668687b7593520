#pragma once

// Bottom-level ray-tracing structures of mesh objects. Stand-in until hybrid and
// ray-traced rendering arrives: the software path only (the hardware flag is off),
// recording what it was built from so its memory can be reported.

#include "core/SmartReference.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;
struct SubMeshRenderable;

// GPU memory for per-mesh structures (none is used by the software path).
struct MeshAccelerationStructureBacking {
    void freeBuffers() {}
    // True when hardware structures for every mesh would exceed the ray-tracing memory
    // budget; the software path never sets it.
    bool isHardwareMemoryLimited() const { return memoryLimited; }
    // Clears the limit state; the structures are rebuilt under the new budget.
    void resetMemoryLimit()
    {
        memoryLimited = false;
        ++limitResets;
    }

    bool memoryLimited = false;
    uint32_t limitResets = 0;
};

class MeshAccelerationStructure : public SmartReferenceObject {
public:
    static SmartReference<MeshAccelerationStructure> createHardware(MeshAccelerationStructureBacking&,
                                                                     const std::vector<const SubMeshRenderable*>&)
    {
        return nullptr;
    }
    static SmartReference<MeshAccelerationStructure> createSoftware(MeshAccelerationStructureBacking& backing,
                                                                     const Mesh* mesh,
                                                                     const std::vector<const SubMeshRenderable*>& list,
                                                                     bool geometryModified);
    // Refit for the sub-meshes now visible; false when a rebuild is needed.
    bool update(const std::vector<const SubMeshRenderable*>& list);
    uint64_t getMemoryUse() const { return memoryUse; }

    uint64_t memoryUse = 0;
    size_t subMeshCount = 0;
};

}  // namespace qorv
