/*
 * Builds a bounding volume hierarchy over triangles or instance boxes with Embree and flattens a
 * two-wide result into CompactBVH2Node records. The order is load, build, compact: loading fills
 * mPrimitives, build lets Embree call back to write node and leaf records into memory owned by
 * mBVH and leaf contents into mReferences, and compact walks both from mRoot. Embree may run the
 * callbacks on several threads, so the counters and the overflow flag they share are atomic. A new
 * load or build drops the previous tree first.
 */
#include "render/trace/BVHBuilder.h"

#include "core/Log.h"
#include "render/trace/EmbreeBuild.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace qorv {

// runBuild casts the primitive array straight to Embree's type, so moving or resizing a field has
// to fail here rather than feed Embree mixed-up boxes and ids.
static_assert(sizeof(BVHBuilder::Primitive) == sizeof(RTCBuildPrimitive) &&
                  alignof(BVHBuilder::Primitive) == alignof(RTCBuildPrimitive) &&
                  offsetof(BVHBuilder::Primitive, geometryId) == offsetof(RTCBuildPrimitive, geomID) &&
                  offsetof(BVHBuilder::Primitive, upper) == offsetof(RTCBuildPrimitive, upper_x) &&
                  offsetof(BVHBuilder::Primitive, primitiveId) == offsetof(RTCBuildPrimitive, primID),
              "the builder hands its primitives to Embree as they are");

namespace {

// First word of an interior record. A leaf has its reference offset in that place, so an offset
// must never reach this value.
constexpr uint32_t kMarker = 0xFFFFFFFFu;
constexpr float kInf = std::numeric_limits<float>::infinity();

// An interior record of width N, zero-filled; an interior node exactly when the first
// word is the marker.
template <uint32_t N>
struct InteriorNode {
    // Must stay the first member: isInterior reads the first word of a record without knowing its
    // type.
    uint32_t marker;
    // Children that are not null, which can be fewer than Embree announced.
    uint8_t childCount;
    void* children[N];
    float boxes[N][6];  // lower xyz, upper xyz
};

// A leaf record: a run of count entries in mReferences starting at firstReference. mixed is 1 when
// the run holds more than one geometry id, in which case the compact form has to store an id for
// each primitive.
struct Leaf {
    uint32_t firstReference;
    uint8_t count;
    uint8_t mixed;
};

// Works on both record types because each begins with a 32-bit word; the pointer must not be null.
bool isInterior(const void* record) { return *static_cast<const uint32_t*>(record) == kMarker; }

// Loads as 0 what cannot bound anything: an infinity or a NaN.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Bytes per triangle of the two-wide layout for leaf sizes 1 to 32, measured.
constexpr double kBytesPerTriangle[32] = {
    37.51458223, 36.79715023, 33.10346816, 26.72812074, 23.95905127, 20.75700687, 19.10461177, 17.05275669,
    15.96315036, 14.89490506, 14.13753565, 13.11740465, 12.61302328, 12.07217366, 11.67572317, 11.08079128,
    10.7882035,  10.41242269, 10.16757222, 9.802571485, 9.586565991, 9.365216024, 9.194630917, 8.929482131,
    8.780614163, 8.631661483, 8.503689631, 8.337802216, 8.226280516, 8.087529387, 7.991457355, 7.826768753};

}  // namespace

// The functions Embree calls during rtcBuildBVH. The user pointer is the BVHBuilder, and the
// records come from Embree's thread-local allocator, so they live until mBVH is released and are
// not freed one by one.
struct BVHBuilder::Callbacks {
    template <uint32_t N>
    static void* createNode(RTCThreadLocalAllocator allocator, unsigned int childCount, void* user)
    {
        if (childCount == 0)
            return nullptr;
        // Aligned to 8 for the child pointers. Zero-filling leaves unused child slots null, which
        // fillNode relies on to skip them, and starts childCount at 0 for setChildren to add to.
        auto* node = static_cast<InteriorNode<N>*>(rtcThreadLocalAlloc(allocator, sizeof(InteriorNode<N>), 8));
        std::memset(static_cast<void*>(node), 0, sizeof(InteriorNode<N>));
        node->marker = kMarker;
        static_cast<BVHBuilder*>(user)->mInteriorCount.fetch_add(1, std::memory_order_relaxed);
        return node;
    }

    // Null children come from createNode or createLeaf being given nothing; their slot stays null
    // and they are not counted. The bound on N keeps writes inside the record.
    template <uint32_t N>
    static void setChildren(void* nodePtr, void** children, unsigned int childCount, void*)
    {
        auto* node = static_cast<InteriorNode<N>*>(nodePtr);
        for (unsigned int i = 0; i < childCount && i < N; ++i) {
            node->children[i] = children[i];
            node->childCount += children[i] ? 1 : 0;
        }
    }

    // Stores each child's box in the order lower xyz, upper xyz, dropping Embree's padding floats;
    // fillNode passes the two halves on to setBox.
    template <uint32_t N>
    static void setBounds(void* nodePtr, const RTCBounds** bounds, unsigned int childCount, void*)
    {
        auto* node = static_cast<InteriorNode<N>*>(nodePtr);
        for (unsigned int i = 0; i < childCount && i < N; ++i) {
            const RTCBounds& b = *bounds[i];
            const float box[6] = {b.lower_x, b.lower_y, b.lower_z, b.upper_x, b.upper_y, b.upper_z};
            std::memcpy(node->boxes[i], box, sizeof(box));
        }
    }

    // Copies one leaf's primitives into a run of mReferences and returns a record pointing at it.
    static void* createLeaf(RTCThreadLocalAllocator allocator, const RTCBuildPrimitive* primitives, size_t count,
                            void* user)
    {
        if (count == 0)
            return nullptr;
        auto* self = static_cast<BVHBuilder*>(user);
        auto* leaf = static_cast<Leaf*>(rtcThreadLocalAlloc(allocator, sizeof(Leaf), 4));
        std::memset(static_cast<void*>(leaf), 0, sizeof(Leaf));
        const uint8_t n = uint8_t(count);
        leaf->count = n;
        // The atomic add reserves the whole run at once, so leaves made in parallel get separate
        // runs. With 5 references taken, a leaf of 3 gets 5 to 7 and the next starts at 8. The
        // order of leaves can differ between builds, but each run is contiguous.
        leaf->firstReference = self->mReferenceCount.fetch_add(n, std::memory_order_relaxed);
        // The references were sized to the primitive capacity, which bounds what Embree
        // hands out; a leaf past it would write out of bounds, so the build fails instead.
        if (uint64_t(leaf->firstReference) + n > self->mReferences.count || count > kMaxLeafSize) {
            // A callback cannot stop the build, so it sets a flag that runBuild checks once Embree
            // returns.
            self->mReferenceOverflow.store(true, std::memory_order_relaxed);
            leaf->count = 0;
            return leaf;
        }
        for (uint8_t i = 0; i < n; ++i) {
            self->mReferences[leaf->firstReference + i] = BVHRef{primitives[i].primID, primitives[i].geomID};
            if (primitives[i].geomID != primitives[0].geomID)
                leaf->mixed = 1;
        }
        self->mLeafCount.fetch_add(1, std::memory_order_relaxed);
        return leaf;
    }

    // Cuts a box in two at position along axis, leaving the other axes as they were. It serves
    // primitives with no triangle data to clip, such as instances. Cutting x from 0 to 4 at 1
    // gives 0 to 1 and 1 to 4.
    static void splitBox(const RTCBuildPrimitive* primitive, unsigned int axis, float position, RTCBounds* left,
                         RTCBounds* right, void*)
    {
        if (axis > 2)
            return;
        const RTCBounds box = {primitive->lower_x, primitive->lower_y, primitive->lower_z, 0.0f,
                               primitive->upper_x, primitive->upper_y, primitive->upper_z, 0.0f};
        *left = box;
        *right = box;
        (&left->upper_x)[axis] = position;
        (&right->lower_x)[axis] = position;
    }

    // Clips the triangle itself instead of its box, which gives tighter halves. For A (0,0,0), B
    // (4,0,0), C (0,4,0) cut at x = 1, the edges cross at (1,0,0) and (1,3,0). The left box spans
    // (0,0,0) to (1,4,0) and the right (1,0,0) to (4,3,0), where cutting the box would leave the
    // right one 4 high.
    static void splitTriangle(const RTCBuildPrimitive* primitive, unsigned int axis, float position,
                              RTCBounds* left, RTCBounds* right, void* user)
    {
        if (axis > 2)
            return;
        const auto* self = static_cast<const BVHBuilder*>(user);
        float corner[3][3];
        for (uint32_t v = 0; v < 3; ++v) {
            // primID is the triangle's number in the whole index array, as loadMesh stored it, so
            // it can be looked up without knowing the range.
            const uint64_t index = self->mSplitIndices[uint64_t(primitive->primID) * 3 + v];
            const float* p = self->mSplitPositions + index * self->mSplitStride;
            // The same coordinates the primitive's box was loaded from.
            for (uint32_t k = 0; k < 3; ++k)
                corner[v][k] = finiteOrZero(p[k]);
        }
        float lo[2][3], hi[2][3];  // [0] left, [1] right
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t k = 0; k < 3; ++k) {
                // Inverted boxes, so the first point grown into a side sets both its bounds.
                lo[s][k] = kInf;
                hi[s][k] = -kInf;
            }
        auto grow = [&](uint32_t side, const float* p) {
            for (uint32_t k = 0; k < 3; ++k) {
                lo[side][k] = std::min(lo[side][k], p[k]);
                hi[side][k] = std::max(hi[side][k], p[k]);
            }
        };
        static constexpr uint32_t kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};  // (C, A), (A, B), (B, C)
        // Each corner is the first point of exactly one edge, so it is added once to its side; a
        // corner lying on the plane goes to both.
        for (const auto& edge : kEdges) {
            const float* a = corner[edge[0]];
            const float* b = corner[edge[1]];
            if (position >= a[axis])
                grow(0, a);
            if (a[axis] >= position)
                grow(1, a);
            // Strict comparisons leave out edges that only touch the plane or lie in it, so the
            // divisor below is not zero. For the edge from x = 4 to x = 0 cut at 1, t is (1 - 4) /
            // (0 - 4) = 0.75.
            if ((a[axis] < position && position < b[axis]) || (b[axis] < position && position < a[axis])) {
                const float t = std::clamp((position - a[axis]) / (b[axis] - a[axis]), 0.0f, 1.0f);
                const float p[3] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
                grow(0, p);
                grow(1, p);
            }
        }
        const float primLo[3] = {primitive->lower_x, primitive->lower_y, primitive->lower_z};
        const float primHi[3] = {primitive->upper_x, primitive->upper_y, primitive->upper_z};
        RTCBounds* out[2] = {left, right};
        for (uint32_t s = 0; s < 2; ++s) {
            float* outLo = &out[s]->lower_x;
            float* outHi = &out[s]->upper_x;
            for (uint32_t k = 0; k < 3; ++k) {
                // The primitive may already be a piece of an earlier split, while the clipping
                // above used the full triangle. Intersecting with its box keeps the halves from
                // growing back over what was cut off.
                outLo[k] = std::max(lo[s][k], primLo[k]);
                outHi[k] = std::min(hi[s][k], primHi[k]);
            }
            out[s]->align0 = 0.0f;
            out[s]->align1 = 0.0f;
        }
    }
};

// One device for the whole process, made on the first call; C++ guarantees that the static is
// initialised once even with concurrent callers. A failure is remembered too: later calls return
// null without another attempt.
RTCDeviceTy* BVHBuilder::defaultEmbreeDevice()
{
    static RTCDevice device = [] {
        RTCDevice made = rtcNewDevice(nullptr);
        if (!made)
            Log::error("BVH builder: Embree could not make a device (error %d)", int(rtcGetDeviceError(nullptr)));
        return made;
    }();
    return device;
}

// Looks up the bytes per triangle for the leaf size in factor, clamped to 1 to 32, and rounds to
// the nearest byte. 1000 triangles at factor 1 give 37514.58, so 37515.
uint64_t BVHBuilder::estimateByteSize(uint64_t triangles, uint32_t factor)
{
    const uint32_t row = std::clamp(factor, 1u, 32u) - 1;
    return uint64_t(std::floor(double(triangles) * kBytesPerTriangle[row] + 0.5));
}

// Takes its own reference on the device, released in the destructor, so the caller may drop its
// own. A null device is accepted here and makes build return false.
BVHBuilder::BVHBuilder(RTCDeviceTy* device, const Config& config) : mConfig(config), mDevice(device)
{
    if (mDevice)
        rtcRetainDevice(mDevice);
}

// The tree was made from the device, so it goes before the reference to the device does.
BVHBuilder::~BVHBuilder()
{
    releaseBVH(true);
    mPrimitives.clear();
    if (mDevice)
        rtcReleaseDevice(mDevice);
}

// Drops the tree, the primitives and the borrowed mesh pointers. Both loaders start with it, so a
// load that fails leaves nothing of the previous one.
void BVHBuilder::forgetLoaded()
{
    releaseBVH(true);
    mPrimitives.clear();
    mLoadedCount = 0;
    mSplitPositions = nullptr;
    mSplitIndices = nullptr;
    mSplitStride = 3;
}

void BVHBuilder::reset() { forgetLoaded(); }

// Frees the tree with all its node and leaf records, which is why mRoot is cleared with it. The
// counters are reset as well, because the callbacks only add to them.
void BVHBuilder::releaseBVH(bool forgetReferences)
{
    mLeafCount = 0;
    mInteriorCount = 0;
    if (forgetReferences) {
        mReferenceCount = 0;
        mReferences.clear();
    }
    if (mBVH) {
        rtcReleaseBVH(mBVH);
        mBVH = nullptr;
        mRoot = nullptr;
    }
}

// Makes one primitive per triangle, with the range's position as geometry id and the triangle's
// number in the index array as primitive id. When bounds is given it is grown, not set, so the
// caller must start it with an inverted box or one to extend. Returns false when no triangle
// remains.
bool BVHBuilder::loadMesh(const MeshDesc& mesh, const TriangleRange* ranges, uint64_t rangeCount, float* bounds)
{
    forgetLoaded();
    if (rangeCount >= kMaxGeometries) {
        Log::error("BVH builder: %llu triangle ranges; at most %u fit the node layout",
                   (unsigned long long)rangeCount, kMaxGeometries - 1);
        return false;
    }
    uint64_t total = 0;
    for (uint64_t j = 0; j < rangeCount; ++j)
        total += ranges[j].count;
    if (total == 0 || !mesh.positions || !mesh.indices || mesh.stride < 3)
        return false;

    // High quality doubles the array during build to leave room for split pieces; reserving that
    // now avoids a reallocation there.
    mPrimitives.reserve(mConfig.quality == 2 ? total * 2 : total);
    uint64_t skipped = 0;
    for (uint32_t geometry = 0; geometry < rangeCount; ++geometry) {
        const TriangleRange& range = ranges[geometry];
        for (uint64_t t = range.first; t < uint64_t(range.first) + range.count; ++t) {
            const uint32_t* tri = mesh.indices + t * 3;
            // One bad index drops the whole triangle. Its number is skipped rather than reused, so
            // the ids of later triangles still match the index array.
            if (tri[0] >= mesh.vertexCount || tri[1] >= mesh.vertexCount || tri[2] >= mesh.vertexCount) {
                ++skipped;
                continue;
            }
            Primitive prim = {{kInf, kInf, kInf}, geometry, {-kInf, -kInf, -kInf}, uint32_t(t)};
            for (uint32_t v = 0; v < 3; ++v) {
                const float* p = mesh.positions + uint64_t(tri[v]) * mesh.stride;
                for (uint32_t k = 0; k < 3; ++k) {
                    const float c = finiteOrZero(p[k]);
                    prim.lower[k] = std::min(prim.lower[k], c);
                    prim.upper[k] = std::max(prim.upper[k], c);
                }
            }
            // Only triangles that are kept contribute to the bounds.
            if (bounds)
                for (uint32_t k = 0; k < 3; ++k) {
                    bounds[k] = std::min(bounds[k], prim.lower[k]);
                    bounds[3 + k] = std::max(bounds[3 + k], prim.upper[k]);
                }
            mPrimitives.push_back(prim);
        }
    }
    if (skipped)
        Log::warn("BVH builder: skipped %llu triangles with a vertex index past the %u vertices",
                  (unsigned long long)skipped, mesh.vertexCount);
    if (mPrimitives.empty())
        return false;
    mLoadedCount = mPrimitives.size();
    if (mConfig.quality == 2 && mConfig.splitTriangles) {
        // The mesh arrays are borrowed, not copied: splitTriangle reads them during build, so they
        // must stay alive and unchanged until then.
        mSplitPositions = mesh.positions;
        mSplitIndices = mesh.indices;
        mSplitStride = mesh.stride;
    }
    return true;
}

// Makes one primitive per instance, with its position in the list as primitive id; boxes are taken
// as given. An empty list loads successfully, but build then returns false.
bool BVHBuilder::loadScene(const std::vector<InstanceDesc>& instances)
{
    forgetLoaded();
    // All ids are checked before anything is stored, so a refused list leaves the builder empty.
    for (const InstanceDesc& instance : instances)
        if (instance.geometryId >= kMaxGeometries) {
            Log::error("BVH builder: instance geometry id %u does not fit the node layout", instance.geometryId);
            return false;
        }
    mPrimitives.reserve(mConfig.quality == 2 ? instances.size() * 2 : instances.size());
    for (uint32_t i = 0; i < instances.size(); ++i) {
        const InstanceDesc& instance = instances[i];
        mPrimitives.push_back({{instance.lower[0], instance.lower[1], instance.lower[2]},
                               instance.geometryId,
                               {instance.upper[0], instance.upper[1], instance.upper[2]},
                               i});
    }
    mLoadedCount = mPrimitives.size();
    return true;
}

// One Embree build over mPrimitives, which build has already sized to the capacity. On failure it
// may leave a tree and counts behind, which build releases.
bool BVHBuilder::runBuild(bool withSplits)
{
    mBVH = rtcNewBVH(mDevice);
    if (!mBVH)
        return false;
    RTCBuildArguments args = rtcDefaultBuildArguments();
    args.buildQuality = mConfig.quality == 0   ? RTC_BUILD_QUALITY_LOW
                        : mConfig.quality == 2 ? RTC_BUILD_QUALITY_HIGH
                                               : RTC_BUILD_QUALITY_MEDIUM;
    args.buildFlags = mConfig.dynamic ? RTC_BUILD_FLAG_DYNAMIC : RTC_BUILD_FLAG_NONE;
    args.maxBranchingFactor = mConfig.maxBranchingFactor;
    args.maxDepth = mConfig.maxDepth;
    args.sahBlockSize = mConfig.sahBlockSize;
    args.minLeafSize = mConfig.minLeafSize;
    args.maxLeafSize = mConfig.maxLeafSize;
    args.traversalCost = mConfig.traversalCost;
    args.intersectionCost = mConfig.intersectionCost;
    args.bvh = mBVH;
    args.primitives = reinterpret_cast<RTCBuildPrimitive*>(mPrimitives.data());
    // The first mLoadedCount entries are input; those up to the capacity are room where Embree
    // puts split pieces.
    args.primitiveCount = mLoadedCount;
    args.primitiveArrayCapacity = mPrimitives.size();
    // The record width is fixed at compile time, so each branching factor needs its own callbacks.
    // build admits only 2, 4 and 8, so the default case means 8.
    switch (mConfig.maxBranchingFactor) {
    case 2:
        args.createNode = Callbacks::createNode<2>;
        args.setNodeChildren = Callbacks::setChildren<2>;
        args.setNodeBounds = Callbacks::setBounds<2>;
        break;
    case 4:
        args.createNode = Callbacks::createNode<4>;
        args.setNodeChildren = Callbacks::setChildren<4>;
        args.setNodeBounds = Callbacks::setBounds<4>;
        break;
    default:
        args.createNode = Callbacks::createNode<8>;
        args.setNodeChildren = Callbacks::setChildren<8>;
        args.setNodeBounds = Callbacks::setBounds<8>;
        break;
    }
    args.createLeaf = Callbacks::createLeaf;
    // Without this callback Embree cannot cut a primitive, which is how the retry avoids spatial
    // splits while keeping the other settings.
    if (withSplits)
        args.splitPrimitive = mSplitPositions ? Callbacks::splitTriangle : Callbacks::splitBox;
    args.userPtr = this;

    mReferenceCount = 0;
    mReferenceOverflow = false;
    mReferences.clear();
    // Sized before the build because the callbacks write by index from several threads and must
    // not grow the array. Splitting can put one primitive in several leaves, so the size follows
    // the capacity and not the loaded count.
    mReferences.resize(mPrimitives.size());
    // Lets a test force the retry: each unit of the counter fails one build with splits.
    if (withSplits && mConfig.quality == 2 && failSplitBuildsForTests.load() > 0) {
        failSplitBuildsForTests.fetch_sub(1);
        return false;
    }
    mRoot = rtcBuildBVH(&args);
    return mRoot && !mReferenceOverflow;
}

// Builds the tree from the loaded primitives and can be repeated without loading again. At high
// quality a failed build is tried once more without splits; otherwise a failure is final. stats is
// written only on success.
bool BVHBuilder::build(BuildStats* stats)
{
    releaseBVH(true);
    const uint32_t branching = mConfig.maxBranchingFactor;
    if ((branching != 2 && branching != 4 && branching != 8) || mConfig.maxLeafSize > kMaxLeafSize ||
        mConfig.maxLeafSize == 0) {
        Log::error("BVH builder: branching factor %u and leaf size %u are not supported (2, 4 or 8; 1 to %u)",
                   branching, mConfig.maxLeafSize, kMaxLeafSize);
        return false;
    }
    if (!mDevice || mPrimitives.empty())
        return false;

    // A build reorders the primitives and may add split ones up to the reserved
    // capacity, so it runs on a copy sized to that capacity and the loaded set stays
    // as it was for the retry and for a later build.
    const size_t capacity = mConfig.quality == 2 ? mLoadedCount * 2 : mLoadedCount;
    mLoadedPrimitives.assign(mPrimitives.begin(), mPrimitives.begin() + mLoadedCount);
    mPrimitives.resize(capacity);
    bool built = runBuild(true);
    if (!built && mConfig.quality == 2) {
        // The failed attempt's records and counts must go first, or its leaves would be added to
        // those of the retry.
        releaseBVH(true);
        Log::warn("BVH builder: failed to build SBVH; retrying without spatial splits");
        std::copy(mLoadedPrimitives.begin(), mLoadedPrimitives.end(), mPrimitives.begin());
        built = runBuild(false);
    }
    // Puts the loaded set back in its original order, whether or not the build succeeded. compact
    // reads boxes from it when the tree is a single leaf, and a later build starts from it.
    std::copy(mLoadedPrimitives.begin(), mLoadedPrimitives.end(), mPrimitives.begin());
    mPrimitives.resize(mLoadedCount);
    mLoadedPrimitives = {};
    if (!built) {
        releaseBVH(true);
        return false;
    }
    // Trims the array to the references the leaves took.
    mReferences.resize(mReferenceCount.load());
    if (stats) {
        stats->leafCount = mLeafCount;
        stats->interiorCount = mInteriorCount;
    }
    return true;
}

// Writes one interior node into the record already added for it, then recurses, so nodes lie depth
// first: the root is 0, an interior child 0 is 1, and child 1 follows after that whole subtree.
// Recursion goes as deep as the tree.
void BVHBuilder::fillNode(CompactBVH<CompactBVH2Node>& out, uint64_t record, const void* node) const
{
    const auto* interior = static_cast<const InteriorNode<2>*>(node);
    for (uint32_t c = 0; c < 2; ++c) {
        out.nodes[record].setBox(c, interior->boxes[c], interior->boxes[c] + 3);
        const void* child = interior->children[c];
        if (!child)
            continue;
        if (isInterior(child)) {
            // The child's index is taken before its record is added, and records are reached by
            // index each time, so growth of the array cannot leave a stale reference.
            const uint64_t childRecord = out.nodes.count;
            out.nodes.emplace_back();
            out.nodes[record].info[c] = CompactBVH2Node::kInterior;
            out.nodes[record].index[c] = uint32_t(childRecord);
            fillNode(out, childRecord, child);
            continue;
        }
        const auto* leaf = static_cast<const Leaf*>(child);
        const BVHRef* refs = mReferences.data + leaf->firstReference;
        // A single primitive is stored in the node itself, with 28 bits for its geometry id and no
        // entry in out.primitives.
        if (leaf->count == 1) {
            out.nodes[record].info[c] = refs[0].geometryId & 0x0FFFFFFFu;
            out.nodes[record].index[c] = refs[0].primitiveId;
            continue;
        }
        // Larger leaves store count - 1 above the geometry id, which narrows to 26 bits, or the
        // mixed bit in its place. A leaf of 3 stores 2 and adds 3 words to out.primitives, or 6
        // when mixed, as each primitive id is then followed by its geometry id.
        out.nodes[record].info[c] = uint32_t(leaf->count - 1) << CompactBVH2Node::kCountShift |
                                    (leaf->mixed ? CompactBVH2Node::kMixedBit : refs[0].geometryId & 0x03FFFFFFu);
        out.nodes[record].index[c] = uint32_t(out.primitives.count);
        for (uint32_t i = 0; i < leaf->count; ++i) {
            out.primitives.push_back(refs[i].primitiveId);
            if (leaf->mixed)
                out.primitives.push_back(refs[i].geometryId);
        }
    }
}

// Flattens the last build into out. Only two-wide trees have this form, so other widths, or no
// successful build, return false and leave out untouched.
bool BVHBuilder::compact(CompactBVH<CompactBVH2Node>& out) const
{
    if (!mRoot || mConfig.maxBranchingFactor != 2)
        return false;
    if (mInteriorCount > 0 && isInterior(mRoot)) {
        out.nodes.clear();
        // Each interior node becomes one record, so the counter gives the final size.
        out.nodes.reserve(mInteriorCount);
        out.nodes.emplace_back();
        fillNode(out, 0, mRoot);
        return true;
    }
    // The whole set fits one leaf: child 0 holds it, child 1 is an empty box.
    const auto* leaf = static_cast<const Leaf*>(mRoot);
    out.nodes.clear();
    out.nodes.emplace_back();
    CompactBVH2Node& node = out.nodes[0];
    float lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
    // Set before the loop, while lo and hi are still inverted; that is what makes child 1 empty.
    node.setBox(1, lo, hi);
    for (uint64_t i = 0; i < mLoadedCount; ++i)
        for (uint32_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], mPrimitives[i].lower[k]);
            hi[k] = std::max(hi[k], mPrimitives[i].upper[k]);
        }
    node.setBox(0, lo, hi);
    const BVHRef* refs = mReferences.data + leaf->firstReference;
    if (leaf->count == 1) {
        node.info[0] = refs[0].geometryId & 0x0FFFFFFFu;
        node.index[0] = refs[0].primitiveId;
        return true;
    }
    node.info[0] = uint32_t(leaf->count - 1) << CompactBVH2Node::kCountShift |
                   (leaf->mixed ? CompactBVH2Node::kMixedBit : refs[0].geometryId & 0x03FFFFFFu);
    node.index[0] = uint32_t(out.primitives.count);
    for (uint32_t i = 0; i < leaf->count; ++i) {
        out.primitives.push_back(refs[i].primitiveId);
        if (leaf->mixed)
            out.primitives.push_back(refs[i].geometryId);
    }
    return true;
}

}  // namespace qorv
