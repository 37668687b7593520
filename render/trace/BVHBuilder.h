#pragma once

// Builds bounding volume hierarchies on the CPU with Embree's generic builder and
// turns them into the two-wide node layout the trace shaders walk. The software mesh
// structures build one per mesh over its triangles and one per scene over the
// instances' world boxes.
//
// A builder lives for one build: construct, load, build, compact, destroy. Node and
// leaf records are allocated inside the Embree BVH and live until it is released.
// Main thread only; Embree runs the build callbacks on its own worker threads, which
// share only the atomic counters and the reference ranges those counters hand out.

#include "render/trace/CompactBVH.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct RTCDeviceTy;
struct RTCBVHTy;

namespace qorv {

class BVHBuilder {
public:
    struct Config {
        // 0 low, 1 medium, 2 high (spatial splits); any other value builds medium.
        int32_t quality = 1;
        bool dynamic = false;
        // With quality 2, spatial splits clip the loaded triangles rather than boxes.
        bool splitTriangles = false;
        // 2, 4 or 8; the two-wide layout needs 2.
        uint32_t maxBranchingFactor = 2;
        uint32_t maxDepth = 64;
        uint32_t sahBlockSize = 1;
        uint32_t minLeafSize = 1;
        // At most kMaxLeafSize: the two-wide layout keeps n - 1 in five bits.
        uint32_t maxLeafSize = 4;
        float traversalCost = 1.0f;
        float intersectionCost = 1.0f;
    };
    static constexpr uint32_t kMaxLeafSize = 32;
    // Geometry ids of several-primitive leaves keep 26 bits.
    static constexpr uint32_t kMaxGeometries = 1u << 26;

    struct MeshDesc {
        const float* positions = nullptr;
        const uint32_t* indices = nullptr;
        uint32_t stride = 3;       // floats per vertex, at least 3
        uint32_t vertexCount = 0;  // triangles that index past it are skipped
    };
    // Range j of a loadMesh call is geometry j.
    struct TriangleRange {
        uint32_t first = 0;
        uint32_t count = 0;
    };
    struct InstanceDesc {
        float lower[3] = {};
        float upper[3] = {};
        uint32_t geometryId = 0;
    };
    struct BuildStats {
        uint32_t leafCount = 0;
        uint32_t interiorCount = 0;
    };
    // Embree's build primitive, laid out as Embree reads it (checked where Embree is
    // included): 32-byte aligned, lower xyz, geometry id, upper xyz, primitive id.
    struct alignas(32) Primitive {
        float lower[3];
        uint32_t geometryId;
        float upper[3];
        uint32_t primitiveId;
    };

    // The process-wide Embree device, made on first use from the main thread and never
    // released; null (with an error logged) when Embree cannot make one.
    static RTCDeviceTy* defaultEmbreeDevice();

    // Bytes of the two-wide layout per mesh of this many triangles built with the
    // given leaf size (the compaction factor, 1 to 32; clamped), rounded.
    static uint64_t estimateByteSize(uint64_t triangles, uint32_t factor);

    // Test hook: the next this-many spatial-split builds fail as if Embree rejected them.
    static inline std::atomic<uint32_t> failSplitBuildsForTests{0};

    BVHBuilder(RTCDeviceTy* device, const Config& config);
    ~BVHBuilder();
    BVHBuilder(const BVHBuilder&) = delete;
    BVHBuilder& operator=(const BVHBuilder&) = delete;

    // Releases the BVH and forgets what was loaded.
    void reset();

    // Loads the triangles of every range (box per triangle; non-finite coordinates
    // count as 0) and extends bounds (lower xyz, upper xyz) when given. With triangle
    // splits the mesh arrays must outlive the build. Triangles with a
    // vertex index past the vertex count are skipped with one warning. False, with
    // nothing loaded, when there is no triangle or more than kMaxGeometries ranges.
    bool loadMesh(const MeshDesc& mesh, const TriangleRange* ranges, uint64_t rangeCount, float* bounds = nullptr);
    bool loadMesh(const MeshDesc& mesh, const std::vector<TriangleRange>& ranges, float* bounds = nullptr)
    {
        return loadMesh(mesh, ranges.data(), ranges.size(), bounds);
    }
    // One primitive per instance: geometry id the instance's, primitive id its index.
    // False, with nothing loaded, when a geometry id does not fit the node layout
    // (kMaxGeometries or more).
    bool loadScene(const std::vector<InstanceDesc>& instances);

    // Builds the loaded primitives. A failed spatial-split build is retried once
    // without splits (with a warning). False, holding no BVH, when the build fails, the
    // config is out of range (branching not 2, 4 or 8; leaves above kMaxLeafSize) or
    // there is no device.
    bool build(BuildStats* stats = nullptr);

    // Writes the two-wide layout of the last build; appends to out.primitives, so pass
    // an empty one. False (out untouched) without a built two-wide hierarchy.
    bool compact(CompactBVH<CompactBVH2Node>& out) const;

    // Zeroes the leaf and node counts and releases the BVH; with forgetReferences also
    // the references.
    void releaseBVH(bool forgetReferences);

    const Config& getConfig() const { return mConfig; }
    uint64_t getLoadedCount() const { return mLoadedCount; }
    const Array<BVHRef>& getReferences() const { return mReferences; }

private:
    struct Callbacks;
    void forgetLoaded();
    bool runBuild(bool withSplits);
    void fillNode(CompactBVH<CompactBVH2Node>& out, uint64_t record, const void* node) const;

    Config mConfig;
    RTCDeviceTy* mDevice = nullptr;
    RTCBVHTy* mBVH = nullptr;
    // Over-aligned type: 32-byte aligned storage. While building, sized to the
    // capacity Embree may fill with split primitives.
    std::vector<Primitive> mPrimitives;
    // What was loaded, for the retry without splits (a failed build may leave the
    // array reordered); kept only for spatial-split builds, during the build.
    std::vector<Primitive> mLoadedPrimitives;
    uint64_t mLoadedCount = 0;
    std::atomic<bool> mReferenceOverflow{false};
    Array<BVHRef> mReferences;
    std::atomic<uint32_t> mReferenceCount{0};
    std::atomic<uint32_t> mLeafCount{0};
    std::atomic<uint32_t> mInteriorCount{0};
    // Kept for spatial splits that clip the triangles themselves.
    const float* mSplitPositions = nullptr;
    const uint32_t* mSplitIndices = nullptr;
    uint32_t mSplitStride = 3;
    void* mRoot = nullptr;
};

}  // namespace qorv
