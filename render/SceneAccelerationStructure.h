#pragma once

// The top-level ray-tracing structure over a scene's mesh renderables, with the records
// the trace shaders turn a hit into a sub-mesh, a triangle and a texture sampling entry
// with. Only the software path exists on this platform: a two-wide BVH over the
// instances' world boxes, built on the CPU and uploaded beside one 64-byte record per
// instance (data/shader/trace/generic/traceRay.sh reads them). Main thread only.
//
// Software records (little-endian, tightly packed):
//   instance (64 bytes, one per renderable)
//     0-3    flags: bit 0 all opaque, 1 seen by the camera, 2 seen by the camera and
//            hair, 3 casts shadows, 4 culls back faces, 5 16-bit indices
//     4-7    global resource index of the mesh's index buffer (its positions follow)
//     8-11   first node of the mesh BVH in the backing's node arena (-1: none, missed)
//     12-15  first reference of the mesh BVH in the reference arena
//     16-63  world to object: columns 0-3 of the inverse transform, three floats each
//   geometry (16 bytes, one per sub-mesh geometry of every renderable, in order)
//     0-3    bit 0 unpacked coordinates; bits 1-31 the sampling entry a mesh-wide
//            triangle index times entries per triangle is added to
//     4-7    the geometry's first triangle in its mesh
//     8-15   the geometry's coordinate range (NaN when unpacked)
//   traversable (8 bytes, one per geometry): renderable index, its first geometry
// The top level's one-primitive leaves carry the instance's first geometry and the
// instance index.

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "render/trace/CompactBVH.h"
#include "render/trace/TransparencyDesc.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"
#include "rux/src/Sampler.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct MeshAccelerationStructureBacking;
struct MeshRenderable;
struct RayTracingFeatures;
struct ShaderResourceDesc;
class TransparencyAtlas;

// A material's triplanar projection as transparency traces sample it: world to
// projector, the projector's normal transform and the blend between the three planes.
struct TriplanarProjector {
    matrix worldToProjector;
    matrix normalTransform;
    float blend = 0.0f;
};

struct SceneAccelerationStructureBuildParams {
    // Only the placeholder mesh is traced: shaders see no instance.
    bool empty = false;
    // No per-object structures (hardware only; the software records are always made).
    bool noTraversables = false;
    // Every instance culls back faces, whatever its renderable says.
    bool cullBackFaces = false;
    // Instances are placed with identity transforms (object space).
    bool identityTransforms = false;
};

// Tables that miss every ray: bound for shaders traced while no structure exists, and in
// place of arenas not made yet. The trace back end owns one set.
struct EmptyTraceTables {
    rux::Buffer nodes;  // one node whose children are both empty boxes
    rux::Buffer words;  // zero words
    rux::Sampler sampler;  // for the atlas's samplers: nothing is sampled through it
    // Makes them on first use; false (logged) when the device refuses.
    bool ensure();
    // Binds them under every name the trace code reads, with no instance.
    void bind(const RayTracingFeatures& features);
    // The atlas's names with no atlas: base indices 0 and the plain sampler.
    void bindAtlas();
};

class SceneAccelerationStructure : public SmartReferenceObject {
public:
    struct InstanceRecord {
        enum Flag : uint32_t {
            FlagOpaque = 1,
            FlagCameraVisible = 2,
            FlagCameraVisibleHair = 4,
            FlagCastShadows = 8,
            FlagCullBackFaces = 16,
            FlagIndex16 = 32,
        };
        uint32_t flags = 0;
        uint32_t indexBuffer = ~0u;
        uint32_t nodeBase = ~0u;
        uint32_t referenceBase = ~0u;
        float worldToObject[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    };
    struct GeometryRecord {
        uint32_t sampleCoords = 0;
        uint32_t triangleOffset = 0;
        float uvRange[2] = {};
    };
    struct TraversableRecord {
        uint32_t renderable = 0;
        uint32_t firstGeometry = 0;
    };
    // 96 bytes: the first matrix's columns 0-3 (three floats each), then the second's,
    // whose tenth float carries the blend instead.
    struct ProjectorRecord {
        float worldToProjector[12] = {};
        float normalTransform[12] = {};
    };
    // 32 bytes a renderable: how the trace code reads its mesh streams.
    struct MeshDescriptorRecord {
        enum Flag : uint32_t { FlagIndex16 = 1, FlagPackedCoords = 2 };
        uint32_t indexBuffer = 0;     // global indices (0: none)
        uint32_t attribBuffer = 0;
        uint32_t positionBuffer = 0;
        uint32_t flags = 0;
        uint32_t attribWords = 0;     // words a vertex; coordinates at word 2
        float texCoordOffset[2] = {};  // added to packed coordinates
        uint32_t colorBuffer = 0;      // RGBA8 a vertex (0: none)
    };

    // A raw table of `bytes` for the trace code, named `name`; false (logged, buffer
    // empty) when the device cannot make it or it would not fit one shader binding,
    // which the device would clip silently. An empty table binds one zero record.
    static bool createTable(rux::Buffer& buffer, const void* data, uint64_t bytes, const char* name);

    // A software structure over the renderables (their mesh structures committed), or
    // null with an error logged when the list is empty, the top level cannot be built
    // or a table would not fit one shader binding.
    static SmartReference<SceneAccelerationStructure> createSoftware(
        MeshAccelerationStructureBacking* backing, const std::vector<const MeshRenderable*>& renderables,
        const SceneAccelerationStructureBuildParams& params);

    // Rewrites transforms, records and the top level for the same renderables; false
    // (the structure unchanged) when the renderable count is not the built one, which
    // needs a new structure instead.
    bool update(const std::vector<const MeshRenderable*>& renderables,
                const SceneAccelerationStructureBuildParams& params);

    // Adds the trace code, "data/shader/trace/generic/traceRay" (a ".frag" and a
    // ".comp" form; vertex stages trace nothing).
    static void prepareShader(ShaderResourceDesc& desc);
    // Binds the tables and arenas for the bound shader: "bTopLevelBVH",
    // "bTopLevelBVHInstances", "bGeometryDescs", "bBottomLevelBVH",
    // "bBottomLevelBVHRefs", "uSceneInstanceCount" (0 for the placeholder scene), and
    // with object tracing "bTopLevelBVHTraversables" and "bScatterMask", with cutout or
    // dither transparency the transparency tables, the sample coordinates, the atlas and
    // the triplanar projectors ("uTransparencyProjectorCount" of them, 0 without a table).
    // What does not exist yet is bound from the empty tables.
    void bind(const RayTracingFeatures& features, EmptyTraceTables& empty) const;

    // The transparency tables: for every traced sub-mesh in order, the index of its
    // material's base descriptor (-1 none), and the kind that replaces every non-zero
    // kind (-1 none). Writes one index word a sub-mesh ("bTransparencyIndices") and
    // the sample entries ("bTransparencySampleDescs"): one a sub-mesh, then the further
    // layers of each layered one in order, reached from its base layer by the
    // descriptors' layer steps. An index or step outside the descriptors takes the
    // default descriptor. False (tables kept) when a table would not fit one binding.
    bool updateTransparency(const std::vector<TransparencyDesc>& descriptors, const std::vector<int32_t>& indices,
                            int32_t kindOverride);
    // The same from the atlas's descriptors; the atlas is linked (bound with the
    // tables) until `clearTransparency` and must outlive the link.
    bool updateTransparency(const TransparencyAtlas* atlas, const std::vector<int32_t>& indices, int32_t kindOverride);
    const TransparencyAtlas* getTransparencyAtlas() const { return mAtlas; }
    // Without descriptors: every sub-mesh takes the default one.
    bool updateTransparency(const std::vector<int32_t>& indices, int32_t kindOverride)
    {
        return updateTransparency(std::vector<TransparencyDesc>(), indices, kindOverride);
    }
    void clearTransparency();
    // One record a projector ("bTransparencyProjectors"); an empty list drops the table.
    // False (table kept) when it would not fit one binding.
    bool updateTransparencyProjectors(const std::vector<TriplanarProjector>& projectors);
    // One record a renderable, in order ("bTransparencyMeshes"), its buffers gathered
    // into the mesh-descriptor binding set. False (table kept) past one binding.
    bool updateTransparencyMeshDescriptors(const std::vector<const MeshRenderable*>& renderables);
    const std::vector<ProjectorRecord>& getProjectorRecords() const { return mProjectors; }
    const std::vector<MeshDescriptorRecord>& getMeshDescriptorRecords() const { return mMeshDescriptors; }
    // Bracket trace dispatches: the structure's binding set (the meshes' index and
    // position buffers), and with an atlas the atlas's textures and the mesh-descriptor
    // set, are resident in between.
    void beginTrace();
    void endTrace();
    bool isTracing() const { return mTracing; }
    const std::vector<rux::Buffer*>& getResidentBuffers() const { return mResident; }
    const std::vector<rux::Buffer*>& getMeshDescriptorBuffers() const { return mMeshDescriptorBuffers; }
    const std::vector<uint32_t>& getTransparencyWords() const { return mTransparencyWords; }
    // Two 64-bit halves an entry, as TransparencyDesc::encodeSampleDesc makes them.
    const std::vector<uint64_t>& getSampleDescStream() const { return mSampleDescs; }
    // One bit per traced sub-mesh, least significant first; empty for none.
    void updateScatterMask(const std::vector<uint8_t>& mask);

    const std::vector<const MeshRenderable*>& getInstances() const { return mInstances; }
    const SceneAccelerationStructureBuildParams& getParams() const { return mParams; }
    uint32_t getRefitCount() const { return mRefits; }
    const std::vector<int32_t>& getTransparencyIndices() const { return mTransparencyIndices; }
    int32_t getTransparencySlot() const { return mTransparencySlot; }
    const std::vector<uint8_t>& getScatterMask() const { return mScatterMask; }

    const std::vector<InstanceRecord>& getInstanceRecords() const { return mInstanceRecords; }
    const std::vector<GeometryRecord>& getGeometryRecords() const { return mGeometryRecords; }
    const std::vector<TraversableRecord>& getTraversableRecords() const { return mTraversableRecords; }
    const CompactBVH<CompactBVH2Node>& getTopLevel() const { return mTopLevel; }
    uint32_t getGeometryTotal() const { return mGeometryTotal; }

private:
    bool build(const std::vector<const MeshRenderable*>& renderables, const SceneAccelerationStructureBuildParams& params,
               bool incremental);
    bool upload();

    MeshAccelerationStructureBacking* mBacking = nullptr;
    std::vector<const MeshRenderable*> mInstances;
    SceneAccelerationStructureBuildParams mParams;
    uint32_t mRefits = 0;
    uint32_t mGeometryTotal = 0;
    std::vector<InstanceRecord> mInstanceRecords;
    std::vector<GeometryRecord> mGeometryRecords;
    std::vector<TraversableRecord> mTraversableRecords;
    CompactBVH<CompactBVH2Node> mTopLevel;
    std::vector<int32_t> mTransparencyIndices;
    int32_t mTransparencySlot = -1;
    std::vector<uint8_t> mScatterMask;
    std::vector<uint32_t> mTransparencyWords;
    std::vector<uint64_t> mSampleDescs;
    const TransparencyAtlas* mAtlas = nullptr;
    std::vector<ProjectorRecord> mProjectors;
    std::vector<MeshDescriptorRecord> mMeshDescriptors;
    std::vector<rux::Buffer*> mResident;              // the binding set's buffers
    std::vector<rux::Buffer*> mMeshDescriptorBuffers;  // the mesh-descriptor set's
    rux::GlobalBindingSet mBindingSet;
    rux::GlobalBindingSet mMeshDescriptorSet;
    bool mTracing = false;

    rux::Buffer mTopLevelBuffer;      // "bTopLevelBVH"
    rux::Buffer mInstanceBuffer;      // "bTopLevelBVHInstances"
    rux::Buffer mGeometryBuffer;      // "bGeometryDescs"
    rux::Buffer mTraversableBuffer;   // "bTopLevelBVHTraversables"
    rux::Buffer mScatterMaskBuffer;   // "bScatterMask"
    rux::Buffer mTransparencyIndexBuffer;  // "bTransparencyIndices"
    rux::Buffer mSampleDescBuffer;         // "bTransparencySampleDescs"
    rux::Buffer mProjectorBuffer;          // "bTransparencyProjectors"
    rux::Buffer mMeshDescriptorBuffer;     // "bTransparencyMeshes"
};
static_assert(sizeof(SceneAccelerationStructure::InstanceRecord) == 64, "the trace shaders read 64-byte instances");
static_assert(sizeof(SceneAccelerationStructure::GeometryRecord) == 16, "the trace shaders read 16-byte geometries");
static_assert(sizeof(SceneAccelerationStructure::ProjectorRecord) == 96, "the trace shaders read 96-byte projectors");
static_assert(sizeof(SceneAccelerationStructure::MeshDescriptorRecord) == 32, "the trace shaders read 32-byte meshes");

}  // namespace qorv
