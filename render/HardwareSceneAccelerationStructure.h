#pragma once

// The scene's top level on the hardware trace path: one device instance for each
// published element of every renderable's hardware mesh structure, the per-instance
// triangle offsets and per-geometry records the trace code turns a hit into a sub-mesh
// and a sampling entry with, and (unless the build asks for none) one small top level
// a renderable, its traversable, for tracing against a single object. Made only under
// the hardware trace back end; this device layer keeps no GPU structures (sizes 0,
// global index -1), so nothing traces through it here. Main thread only.
//
// Records (little-endian, tightly packed):
//   instance (64 bytes, the device layer's layout, one an element)
//     0-47   object to world, three rows of four floats (identity on request)
//     48-51  bits 0-22 the element's first scene geometry; bit 23 the mesh is split
//            into several elements; bits 24-31 the instance mask
//     52-55  bits 24-31 the instance flags
//     56-63  the element's bottom-level structure
//   triangle offset (4 bytes, one an instance): the element's first triangle in its
//            geometry
//   geometry (16 bytes, one a geometry): bit 0 unpacked coordinates, bits 1-31 the
//            geometry's first sampling entry; its first triangle in the mesh; its
//            coordinate range
//   traversable (8 bytes, geometry total + 1): entry 0 the scene top level's global
//            index and 0; entry 1 + g the global index of the traversable of the
//            renderable owning geometry g and that renderable's first instance

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "render/SceneAccelerationStructure.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

struct MeshAccelerationStructureBacking;
struct MeshRenderable;

class HardwareSceneAccelerationStructure : public SmartReferenceObject {
public:
    enum Mask : uint32_t { MaskAlways = 1, MaskCameraVisible = 2, MaskCameraVisibleHair = 4, MaskCastShadows = 8 };
    enum Flag : uint32_t { FlagCullDisable = 1, FlagOpaque = 4 };
    static constexpr uint32_t kSplitMeshBit = 1u << 23;

    struct InstanceRecord {
        float transform[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        uint32_t geometry = 0;  // first scene geometry, split bit, mask << 24
        uint32_t flags = 0;     // instance flags << 24
        const rux::AccelerationStructure* bottomLevel = nullptr;
    };
    struct TraversableRecord {
        int32_t globalIndex = 0;
        uint32_t firstInstance = 0;
    };
    using GeometryRecord = SceneAccelerationStructure::GeometryRecord;

    explicit HardwareSceneAccelerationStructure(MeshAccelerationStructureBacking* backing) : mBacking(backing) {}

    // A structure over the renderables (their hardware mesh structures built), or null
    // with an error logged when the top level or a table cannot be made.
    static SmartReference<HardwareSceneAccelerationStructure> create(
        MeshAccelerationStructureBacking* backing, const std::vector<const MeshRenderable*>& renderables,
        const SceneAccelerationStructureBuildParams& params);
    // Rewrites transforms, records and the top level for the same renderables, making
    // again only the traversables whose renderable moved; false (unchanged) when the
    // renderable count is not the built one.
    bool update(const std::vector<const MeshRenderable*>& renderables,
                const SceneAccelerationStructureBuildParams& params);
    // A full build counts the geometries and instances anew; an incremental one keeps
    // them. False (logged) when the top level or a table cannot be made.
    bool build(const std::vector<const MeshRenderable*>& renderables, const SceneAccelerationStructureBuildParams& params,
               bool incremental);

    const std::vector<InstanceRecord>& getInstanceRecords() const { return mInstanceRecords; }
    const std::vector<uint32_t>& getTriangleOffsets() const { return mTriangleOffsets; }
    const std::vector<GeometryRecord>& getGeometryRecords() const { return mGeometryRecords; }
    const std::vector<TraversableRecord>& getTraversableRecords() const { return mTraversableRecords; }
    // Traversables made so far (each a device top level over one renderable's elements).
    uint32_t getTraversableBuilds() const { return mTraversableBuilds; }
    size_t getTraversableCount() const { return mTraversables.size(); }
    const rux::AccelerationStructure& getTopLevel() const { return mTopLevel; }
    // The instance count shaders see: 0 for the placeholder scene.
    uint32_t getShaderInstanceCount() const { return mPlaceholder ? 0u : mInstanceTotal; }
    uint32_t getGeometryTotal() const { return mGeometryTotal; }
    uint32_t getInstanceTotal() const { return mInstanceTotal; }
    const std::vector<const rux::AccelerationStructure*>& getResidentStructures() const { return mResident; }

private:
    struct Traversable {
        rux::AccelerationStructure structure;
        matrix transform;
        bool made = false;
    };

    MeshAccelerationStructureBacking* mBacking = nullptr;
    rux::AccelerationStructure mTopLevel;
    bool mPlaceholder = false;
    uint32_t mInstanceTotal = 0;
    uint32_t mGeometryTotal = 0;
    size_t mRenderableCount = 0;
    uint32_t mTraversableBuilds = 0;
    std::vector<InstanceRecord> mInstanceRecords;
    std::vector<uint32_t> mTriangleOffsets;
    std::vector<GeometryRecord> mGeometryRecords;
    std::vector<TraversableRecord> mTraversableRecords;
    std::vector<std::unique_ptr<Traversable>> mTraversables;
    std::vector<const rux::AccelerationStructure*> mResident;  // the binding set's
    rux::GlobalBindingSet mBindingSet;
    rux::Buffer mTriangleOffsetBuffer;  // "bInstanceTriangleOffsets"
    rux::Buffer mGeometryBuffer;        // "bGeometryDescs"
    rux::Buffer mTraversableBuffer;     // "bTraversableDescs"
};
static_assert(sizeof(HardwareSceneAccelerationStructure::InstanceRecord) == 64,
              "the device layer reads 64-byte instances");
static_assert(sizeof(HardwareSceneAccelerationStructure::InstanceRecord) == sizeof(rux::AccelerationStructureInstance),
              "instances are handed to the device layer as they are");

}  // namespace qorv
