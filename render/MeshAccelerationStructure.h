#pragma once

// Bottom-level ray-tracing structures of mesh objects and the scene-wide backing that
// holds them. A structure gathers its visible sub-meshes into geometries (triangle
// range, how traversal samples the material's texture coordinates for transparency)
// and keeps itself across sub-mesh changes that leave the triangle ranges alone; the
// backing builds pending structures once per ray-tracing update, choosing larger BVH
// leaves when the scene's triangles would not fit the memory budget otherwise.
//
// The software path is the one that runs here (the device layer reports no ray
// tracing): its BVH is built on the CPU and copied into two GPU arenas, nodes and
// primitive references, that the trace shaders read; a third arena holds every
// structure's texture sampling entries, written on the device from its mesh buffer.
// Hardware structures hand their triangles to the device layer, which refuses them
// here. Main thread only.

#include "core/SmartReference.h"
#include "geometry/MeshBuffer.h"
#include "render/trace/ArenaBuffer.h"
#include "render/trace/CompactBVH.h"
#include "rux/src/AccelerationStructure.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

class Mesh;
class MeshAccelerationStructure;
class HardwareMeshAccelerationStructure;
struct MeshRenderable;
struct SubMeshRenderable;

struct MeshAccelerationStructureBacking {
    // Steps of one commit; `advance` false cancels it.
    class CommitProgress {
    public:
        virtual ~CommitProgress() = default;
        virtual void init(uint64_t total) = 0;
        virtual bool advance() = 0;
    };

    MeshAccelerationStructureBacking() = default;
    // Structures still listed lose their link.
    ~MeshAccelerationStructureBacking();
    MeshAccelerationStructureBacking(const MeshAccelerationStructureBacking&) = delete;
    MeshAccelerationStructureBacking& operator=(const MeshAccelerationStructureBacking&) = delete;

    // Builds the pending structures within the budget (0 reads the preferences'), then
    // rewrites the BVH arenas when structures came, went or were rebuilt. False when a
    // build failed, the progress cancelled or an arena could not take the BVHs (past
    // one shader binding's reach, or the device refused): what was pending or dirty
    // stays so, and the next commit tries again.
    bool commit(CommitProgress* progress, bool postEvent, bool enforceLimit, uint64_t budgetBytes = 0);
    // The build half of `commit`, without the device. The budget is capped at one
    // shader binding's reach. With enforceLimit, hardware builds whose estimated bytes
    // pass the budget are refused before any is made.
    bool buildPending(CommitProgress* progress, uint64_t budgetBytes, bool enforceLimit = false);
    // The arena halves of `commit`.
    bool writeBVHs();
    bool writeSampleCoords();
    void addAccelerationStructure(MeshAccelerationStructure* structure);
    void removeAccelerationStructure(MeshAccelerationStructure* structure);
    void markSampleCoordsDirty()
    {
        mSampleCoordsDirty = true;
        ++mSampleCoordsMarks;
    }
    // The scene's ray-tracing data was cleared: everything is written again.
    void freeBuffers();
    // The budget or back end changed: the next commit applies it again.
    void resetMemoryLimit();
    // Whether hardware structures for every listed triangle would exceed the
    // preferences' budget; never before a million compacted triangles were seen.
    bool isHardwareMemoryLimited() const;

    uint32_t getCompactionFactor() const { return mCompactionFactor; }
    bool isSoftwarePending() const { return mSoftwarePending; }
    bool isBVHDirty() const { return mBVHDirty; }
    bool isSampleCoordsDirty() const { return mSampleCoordsDirty; }
    // How often structures asked for their coordinates to be written again.
    uint32_t getSampleCoordsMarks() const { return mSampleCoordsMarks; }
    const std::vector<MeshAccelerationStructure*>& getSoftwareStructures() const { return mSoftware; }
    const ArenaBuffer& getNodeArena() const { return mNodes; }
    const ArenaBuffer& getReferenceArena() const { return mReferences; }
    const ArenaBuffer& getSampleCoordArena() const { return mSampleCoords; }

private:
    ArenaBuffer mNodes;       // "MAS BVH Nodes Buffer", 64-byte nodes
    ArenaBuffer mReferences;  // "MAS BVH Refs Buffer", 4-byte references
    ArenaBuffer mSampleCoords;  // "MAS Sample Coords Buffer", 12-byte entries
    uint64_t mNodeBytes = 0, mReferenceBytes = 0, mSampleCoordBytes = 0;  // as last written
    bool mSoftwarePending = false;
    bool mHardwarePending = false;
    uint32_t mCompactionFactor = 0;
    bool mBVHDirty = false;
    bool mSampleCoordsDirty = false;
    uint32_t mSampleCoordsMarks = 0;
    std::vector<MeshAccelerationStructure*> mSoftware;
    std::vector<MeshAccelerationStructure*> mHardware;
};

class MeshAccelerationStructure : public SmartReferenceObject {
public:
    // Sample modes: none, coordinates stored unpacked (two entries a triangle), packed
    // (one), triplanar (one).
    enum SampleMode : uint32_t { SampleNone = 0, SampleUnpacked = 1, SamplePacked = 2, SampleTriplanar = 3 };
    static constexpr uint32_t kSampleCoordBytes = 12;

    struct GeometryDesc {
        const SubMeshRenderable* subMesh = nullptr;
        uint32_t triangleOffset = 0;
        uint32_t sampleCoordOffset = 0;
        uint32_t sampleMode = SampleNone;
        uint8_t uvChannel = 0;
        float uvRange[2];
        bool opaque = true;
    };
    struct Footprint {
        uint64_t nodeBytes = 0;
        uint64_t referenceBytes = 0;
        uint64_t sampleCoordBytes = 0;
    };

    // Entries a triangle needs for a sample mode (0 for an unknown one).
    static uint32_t sampleCoordStride(uint32_t mode);

    // A hardware structure for the mesh renderable of the first sub-mesh, added to the
    // backing pending; null without sub-meshes.
    static SmartReference<MeshAccelerationStructure> createHardware(MeshAccelerationStructureBacking& backing,
                                                                     const std::vector<const SubMeshRenderable*>& list);
    // A software structure for the mesh renderable of the first sub-mesh, added to the
    // backing pending; null without a mesh or sub-meshes.
    static SmartReference<MeshAccelerationStructure> createSoftware(MeshAccelerationStructureBacking& backing,
                                                                     const Mesh* mesh,
                                                                     const std::vector<const SubMeshRenderable*>& list,
                                                                     bool dynamicGeometry);

    explicit MeshAccelerationStructure(const MeshRenderable* renderable);
    // Leaves the backing.
    ~MeshAccelerationStructure() override;

    virtual bool build(uint32_t compactionFactor) = 0;
    virtual bool isSoftware() const = 0;
    virtual bool isPendingBuild() const = 0;
    virtual Footprint getFootprint() const = 0;
    virtual uint64_t getMemoryUse() const = 0;

    std::vector<GeometryDesc> gatherGeometries(const std::vector<const SubMeshRenderable*>& list, bool& allOpaque,
                                               uint32_t& traversalFlags, uint32_t& sampleCoordCount) const;
    // Whether the new geometries can replace the stored ones without a rebuild.
    bool verifyGeometries(const std::vector<GeometryDesc>& geometries, bool allOpaque, uint32_t traversalFlags,
                          bool& sampleCoordsChanged) const;
    // True when the structure stays valid for the sub-meshes now visible (sample
    // coordinates are marked for rewriting when their layout changed); false leaves it
    // as it was and the owner makes a new one.
    bool update(const std::vector<const SubMeshRenderable*>& list);
    uint32_t getTriangleCount() const;
    void detach();
    // Writes the sampling entries at the arena's end on the device, merging contiguous
    // sub-meshes of one mode into one dispatch; the first entry's index, or -1 when
    // nothing needs sampling or the arena cannot take them.
    uint32_t commitSampleCoords(ArenaBuffer& arena);
    uint32_t getSampleCoordBase() const { return mSampleCoordBase; }

    MeshAccelerationStructureBacking* getBacking() const { return mBacking; }
    const std::vector<GeometryDesc>& getGeometries() const { return mGeometries; }
    bool isAllOpaque() const { return mAllOpaque; }
    uint32_t getTraversalFlags() const { return mTraversalFlags; }
    uint32_t getSampleCoordCount() const { return mSampleCoordCount; }

protected:
    friend struct MeshAccelerationStructureBacking;
    MeshAccelerationStructureBacking* mBacking = nullptr;
    SmartReference<MeshBuffer> mMeshBuffer;
    uint32_t mTraversalFlags = 0;
    std::vector<GeometryDesc> mGeometries;
    bool mAllOpaque = true;
    uint32_t mSampleCoordCount = 0;
    uint32_t mSampleCoordBase = ~0u;
};

class SoftwareMeshAccelerationStructure : public MeshAccelerationStructure {
public:
    // Meshes of this many triangles or fewer are never built with larger leaves.
    static constexpr uint32_t kMinCompactedTriangles = 1000;

    explicit SoftwareMeshAccelerationStructure(const MeshRenderable* renderable);

    // The smallest leaf factor whose BVH estimate fits min(budget, 4 GiB): 0 below a
    // million triangles, 32 when none fits.
    static uint32_t chooseCompactionFactor(uint64_t triangles, uint64_t budgetBytes);

    // Sets what to build from and marks the structure pending: medium quality without
    // triangle splits for dynamic geometry or materials that traverse specially, else
    // high quality with splits.
    void setBuildMesh(const Mesh* mesh, bool dynamicGeometry);
    bool build(uint32_t compactionFactor) override;
    bool isSoftware() const override { return true; }
    bool isPendingBuild() const override { return mPending; }
    Footprint getFootprint() const override;
    uint64_t getMemoryUse() const override;
    // Drops the BVH so the next commit builds it again (nothing without a mesh).
    void freeBVH();
    // Appends nodes and references to the arenas and records where they start (the
    // reference base stays -1 without references); false when either does not fit.
    bool commitBVH(ArenaBuffer& nodes, ArenaBuffer& references);
    uint32_t getNodeBase() const { return mNodeBase; }
    uint32_t getReferenceBase() const { return mReferenceBase; }

    uint32_t getBuiltFactor() const { return mBuiltFactor; }
    const CompactBVH<CompactBVH2Node>& getBVH() const { return mBVH; }
    int32_t getBuildQuality() const { return mQuality; }
    bool getSplitTriangles() const { return mSplitTriangles; }

private:
    CompactBVH<CompactBVH2Node> mBVH;
    uint32_t mBuiltFactor = 0;
    uint32_t mNodeBase = ~0u;
    uint32_t mReferenceBase = ~0u;
    const Mesh* mMesh = nullptr;
    int32_t mQuality = 2;
    bool mSplitTriangles = true;
    bool mDynamicGeometry = false;
    bool mPending = false;
};

// Bottom-level device structures: the mesh's triangles handed to the device layer as
// one or more elements of at most getMaxTrianglesPerElement() triangles each (the
// largest count whose build memory stays within 512 MiB, searched once a process),
// built compacted; the compacted sizes teach the cost of a triangle, which later builds
// are held to. Made only under the hardware trace back end. This device layer keeps no
// GPU structures (ray tracing off, sizes 0): creating an element fails here, and its
// geometry record carries no first index, so a geometry is described from index 0 of
// the mesh's index buffer.
class HardwareMeshAccelerationStructure : public MeshAccelerationStructure {
public:
    struct Element {
        rux::AccelerationStructure structure;
        uint32_t firstGeometry = 0;  // split meshes only
        uint32_t firstTriangle = 0;  // within that geometry; split meshes only
        uint32_t triangleCount = 0;
    };
    // A piece of one geometry's index range that one element takes.
    struct Chunk {
        uint32_t geometry = 0;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };
    // The build memory of a probe element of n triangles; false when the device
    // refuses the probe.
    using ProbeMemory = std::function<bool(uint32_t triangles, uint64_t& bytes)>;

    static constexpr uint64_t kElementMemoryLimit = 512ull << 20;
    // The most triangles whose 3n indices fit a 32-bit count.
    static constexpr uint32_t kMaxProbeTriangles = 1431655765u;
    static constexpr uint64_t kMinStatisticsTriangles = 1000000;

    explicit HardwareMeshAccelerationStructure(const MeshRenderable* renderable);
    // Leaves the backing, then releases the elements.
    ~HardwareMeshAccelerationStructure() override;

    // The largest n whose probe fits the limit: from 500,000, doubling while probes fit,
    // halving until one does, then growing the best by 3/2, 4/3 ... 9/8 while those fit.
    // A probe that reports 0 (or that the device refuses) ends the search at its size.
    // bestBytes receives the memory of the result.
    static uint32_t searchMaxTrianglesPerElement(uint64_t limitBytes, const ProbeMemory& probe, uint64_t& bestBytes);
    // The search with the device layer's probes, once a process (logged).
    static uint32_t determineMaxTrianglesPerElement(uint64_t limitBytes);
    static uint32_t getMaxTrianglesPerElement() { return sMaxTrianglesPerElement; }
    // Bytes for n triangles at the compacted cost seen so far; 0 until a million
    // compacted triangles were seen.
    static uint64_t estimateByteSize(uint64_t triangles);
    // Counts one compacted element into the process-wide statistics.
    static void recordCompacted(uint64_t triangles, uint64_t bytes);
    // The elements for geometries of these index counts: all in one when their total
    // fits max indices, else each geometry in chunks of at most max indices, one an
    // element; one empty element without geometries.
    static std::vector<std::vector<Chunk>> planElements(const std::vector<uint32_t>& indexCounts,
                                                        uint64_t maxIndices);

    // Makes and compacts the elements; false (logged, still pending) when the device
    // cannot make one, or (silently) when the estimate for triangleTotal passes a
    // non-zero limit.
    bool build(uint32_t triangleTotal, uint64_t limitBytes);
    bool build(uint32_t triangleTotal) override { return build(triangleTotal, 0); }
    bool isSoftware() const override { return false; }
    bool isPendingBuild() const override { return mPending; }
    Footprint getFootprint() const override;
    uint64_t getMemoryUse() const override;
    // Appends the published elements' device structures; their count and the
    // sample-coordinate base come back through the arguments.
    const Element* bind(std::vector<const rux::AccelerationStructure*>& out, uint32_t& count,
                        uint32_t& sampleCoordBase) const;
    const std::vector<Element>& getElements() const { return mElements; }

private:
    static inline uint32_t sMaxTrianglesPerElement = 0;
    static inline uint64_t sStatisticsTriangles = 0;
    static inline uint64_t sStatisticsBytes = 0;

    std::vector<Element> mElements;
    uint32_t mPublished = 0;  // elements of the last completed build
    bool mPending = true;
};

}  // namespace qorv
