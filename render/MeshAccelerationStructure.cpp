/*
 * Turns lists of sub-meshes into structures that rays can be traced through: either BVHs built on
 * the CPU and copied into shared arenas, or bottom-level structures built by the device. Creating
 * a structure describes its geometries and registers it with a backing, which keeps plain pointers
 * and does not own it. Committing the backing builds what is pending, sizes the arenas to the
 * total footprint, writes the BVHs and then runs a compute shader that writes the sample
 * coordinates. Pending and dirty flags on the backing let a commit skip steps whose input has not
 * changed, and they are cleared after the step has succeeded. Structure and backing may go in
 * either order, since each destructor cuts the link.
 */
#include "render/MeshAccelerationStructure.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceableScene.h"
#include "render/trace/BVHBuilder.h"
#include "render/trace/DispatchHelper.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {

// Marks a uv range that is not in use, since no real offset compares equal to it. Test it with
// isnan, not with ==.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The sampling entries' program, built once; it lives until the device goes.
SmartReference<ShaderResource> sSampleCoordShader;

void releaseSampleCoordShader() { sSampleCoordShader = nullptr; }

// The hook is registered along with the program, so a released program is created again on the
// next call. Returns null when the program cannot be created or finalized, which callers have to
// check.
ShaderResource* sampleCoordShader()
{
    if (!sSampleCoordShader) {
        sSampleCoordShader = ShaderResource::create("data/shader/trace/mesh/commitSampleCoords.comp", {});
        RenderDevice::addReleaseHook(&releaseSampleCoordShader);
    }
    return sSampleCoordShader && sSampleCoordShader->finalize() ? sSampleCoordShader.get() : nullptr;
}

// An override material wins over the sub-mesh's own. Without a material, or while no
// describeMaterial function is installed, the default traits apply.
TraceMaterialTraits meshTraitsOf(const SubMeshRenderable* subMesh)
{
    const Material* material = subMesh->overrideMaterial.get();
    if (!material)
        material = subMesh->material.get();
    return TraceableScene::describeMaterial && material ? TraceableScene::describeMaterial(material)
                                                        : TraceMaterialTraits{};
}

// Removes at most one entry, which is enough because addAccelerationStructure refuses duplicates.
// The result tells the caller which list held the structure.
bool removeFrom(std::vector<MeshAccelerationStructure*>& list, MeshAccelerationStructure* structure)
{
    auto it = std::find(list.begin(), list.end(), structure);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

}  // namespace

// ---- structure ----

uint32_t MeshAccelerationStructure::sampleCoordStride(uint32_t mode)
{
    // Sample records per triangle. Modes without a case, SampleNone among them, take no room, so
    // gatherGeometries can add up strides without testing the mode.
    switch (mode) {
    case SampleUnpacked:
        return 2;
    case SamplePacked:
    case SampleTriplanar:
        return 1;
    default:
        return 0;
    }
}

MeshAccelerationStructure::MeshAccelerationStructure(const MeshRenderable* renderable)
{
    // Without a renderable the structure has no mesh buffer: it then counts zero triangles and
    // commits no sample coordinates.
    if (renderable)
        mMeshBuffer = renderable->meshBuffer;
}

MeshAccelerationStructure::~MeshAccelerationStructure() { detach(); }

// Can be called more than once: removal clears mBacking, so the base destructor finds nothing left
// to do after a derived destructor has detached.
void MeshAccelerationStructure::detach()
{
    if (mBacking)
        mBacking->removeAccelerationStructure(this);
}

uint32_t MeshAccelerationStructure::getTriangleCount() const { return mMeshBuffer ? mMeshBuffer->mIndexCount / 3 : 0; }

// Describes each sub-mesh in list order and lays the geometries out one after another. For
// example, an unpacked geometry of 2 triangles followed by a packed one of 3 gets triangle offsets
// 0 and 2, sample offsets 0 and 4, and a sample count of 2 * 2 + 3 * 1 = 7. The members are not
// touched, so update can compare the result with the current state first.
std::vector<MeshAccelerationStructure::GeometryDesc> MeshAccelerationStructure::gatherGeometries(
    const std::vector<const SubMeshRenderable*>& list, bool& allOpaque, uint32_t& traversalFlags,
    uint32_t& sampleCoordCount) const
{
    allOpaque = true;
    traversalFlags = 0;
    std::vector<GeometryDesc> geometries;
    geometries.reserve(list.size());

    MeshBuffer::TexCoordOffsets ranges[2];
    if (mMeshBuffer) {
        ranges[0] = mMeshBuffer->mTexCoordOffsets;
        // Without a secondary texture coordinate buffer, channel 1 falls back to the primary
        // offsets, so both channels describe the same data.
        ranges[1] = mMeshBuffer->mTexcoordSecondaryBuffer.valid(false) ? mMeshBuffer->mTexCoordSecondaryOffsets
                                                                        : mMeshBuffer->mTexCoordOffsets;
    }

    uint32_t triangleOffset = 0, sampleOffset = 0;
    for (const SubMeshRenderable* subMesh : list) {
        const TraceMaterialTraits traits = meshTraitsOf(subMesh);
        GeometryDesc g;
        g.subMesh = subMesh;
        g.triangleOffset = triangleOffset;
        g.sampleCoordOffset = sampleOffset;
        g.uvChannel = traits.uvChannel;
        g.uvRange[0] = g.uvRange[1] = kNaN;
        if (traits.hasTransparency) {
            allOpaque = false;
            g.opaque = false;
            // Offsets exist for two channels. The test comes before the array access, so a higher
            // channel number is treated as unpacked instead of reading past the array.
            const bool known = traits.uvChannel < 2;
            const bool packed = known && ranges[traits.uvChannel].packed();
            if (traits.textureMode <= 1) {
                g.sampleMode = packed ? SamplePacked : SampleUnpacked;
                if (packed) {
                    g.uvRange[0] = ranges[traits.uvChannel].u;
                    g.uvRange[1] = ranges[traits.uvChannel].v;
                }
            } else if (traits.textureMode == 2) {
                g.sampleMode = SampleTriplanar;
            }
        }
        traversalFlags |= traits.traversalFlags;
        const uint32_t triangles = subMesh->range.indexCount / 3;
        triangleOffset += triangles;
        sampleOffset += sampleCoordStride(g.sampleMode) * triangles;
        geometries.push_back(g);
    }
    sampleCoordCount = sampleOffset;
    return geometries;
}

// Tells whether the new description still fits the built structure. Other traversal flags or
// another set or order of sub-meshes give false. A change of sample mode, uv channel or overall
// opacity still fits, but asks for new sample coordinates.
bool MeshAccelerationStructure::verifyGeometries(const std::vector<GeometryDesc>& geometries, bool allOpaque,
                                                 uint32_t traversalFlags, bool& sampleCoordsChanged) const
{
    if (traversalFlags != mTraversalFlags || geometries.size() != mGeometries.size())
        return false;
    sampleCoordsChanged = sampleCoordsChanged || allOpaque != mAllOpaque;
    for (size_t i = 0; i < geometries.size(); ++i) {
        if (geometries[i].subMesh != mGeometries[i].subMesh)
            return false;
        if (geometries[i].sampleMode != mGeometries[i].sampleMode ||
            geometries[i].uvChannel != mGeometries[i].uvChannel)
            sampleCoordsChanged = true;
    }
    return true;
}

// Takes over changed materials without rebuilding. On false nothing has been modified, and the
// structure still describes the old list.
bool MeshAccelerationStructure::update(const std::vector<const SubMeshRenderable*>& list)
{
    bool allOpaque = true;
    uint32_t traversalFlags = 0, sampleCoordCount = 0;
    std::vector<GeometryDesc> geometries = gatherGeometries(list, allOpaque, traversalFlags, sampleCoordCount);
    bool sampleCoordsChanged = false;
    if (!verifyGeometries(geometries, allOpaque, traversalFlags, sampleCoordsChanged))
        return false;
    mGeometries = std::move(geometries);
    mAllOpaque = allOpaque;
    mTraversalFlags = traversalFlags;
    mSampleCoordCount = sampleCoordCount;
    // The stored coordinates belong to the old modes. The backing rewrites them in its next
    // commit; nothing is dispatched here.
    if (sampleCoordsChanged && mBacking)
        mBacking->markSampleCoordsDirty();
    return true;
}

// Writes this structure's sample coordinates with compute dispatches and returns the index of its
// first record in the arena. The result is ~0u both on failure and when there is nothing to write,
// so writeSampleCoords asks for the count before it calls.
uint32_t MeshAccelerationStructure::commitSampleCoords(ArenaBuffer& arena)
{
    using namespace rux::literals;
    // Cleared first so that an early return cannot leave a base that points into the arena's
    // previous contents.
    mSampleCoordBase = ~0u;
    if (mSampleCoordCount == 0 || !mMeshBuffer)
        return mSampleCoordBase;
    ShaderResource* shader = sampleCoordShader();
    if (!shader) {
        Log::error("mesh acceleration structure: the sample coordinate program did not compile");
        return mSampleCoordBase;
    }
    const uint64_t offset = arena.allocate(uint64_t(mSampleCoordCount) * kSampleCoordBytes);
    if (offset == ArenaBuffer::kFailed)
        return mSampleCoordBase;
    // Shaders address the arena in records, not bytes, so the byte offset is divided by the record
    // size.
    const uint32_t base = uint32_t(offset / kSampleCoordBytes);

    rux::OutputDesc desc;
    desc.loadStoreAttachments[0].buffer = &arena.getBuffer();
    rux::Output output;
    if (!output.create(desc))
        return mSampleCoordBase;
    rux::Render::setOutput(&output);
    rux::Render::setShader(&shader->getShader());
    mMeshBuffer->bindCompute(0, false);

    // Counts the records written so far. Runs are dispatched in geometry order with the same
    // strides that gatherGeometries used, so each geometry's records land at its sampleCoordOffset
    // past the base.
    uint32_t written = 0;
    auto dispatch = [&](uint32_t mode, uint8_t channel, uint32_t firstTriangle, uint32_t triangles) {
        if (mode == SampleNone || triangles == 0)
            return;
        const DispatchHelper::GroupCount groups = DispatchHelper::dispatchSize(triangles, 64, 1, 1);
        rux::Render::setParam1i("uTriangleCount"_sp, int32_t(triangles));
        rux::Render::setParam1i("uTriangleOffset"_sp, int32_t(firstTriangle));
        rux::Render::setParam1i("uOutputOffset"_sp, int32_t(base + written));
        rux::Render::setParam1i("uOutputStride"_sp, mode == SampleUnpacked ? 2 : 1);
        rux::Render::setParam1i("uOutputMode"_sp, mode == SampleTriplanar ? 2 : channel);
        rux::Render::setParam1i("uDispatchSizeX"_sp, int32_t(groups.x));
        rux::Render::dispatch(groups.x, groups.y, groups.z);
        written += triangles * sampleCoordStride(mode);
    };
    // Runs start at the index buffer's triangle, not the structure's: sub-meshes need
    // not begin at index 0.
    const GeometryDesc* run = nullptr;
    uint32_t runFirst = 0, runTriangles = 0, runNextIndex = 0;
    for (const GeometryDesc& g : mGeometries) {
        const SubMeshIndexRange& range = g.subMesh->range;
        // Geometries merge into one dispatch when their indices follow on directly and mode and
        // channel agree. Two packed sub-meshes on channel 0 with indices 30 to 59 and 60 to 89
        // become one run that starts at triangle 10 and covers 20 triangles.
        if (run && runNextIndex == range.firstIndex && run->sampleMode == g.sampleMode &&
            run->uvChannel == g.uvChannel) {
            runTriangles += range.indexCount / 3;
        } else {
            if (run)
                dispatch(run->sampleMode, run->uvChannel, runFirst, runTriangles);
            run = &g;
            runFirst = range.firstIndex / 3;
            runTriangles = range.indexCount / 3;
        }
        runNextIndex = range.firstIndex + range.indexCount;
    }
    // The loop dispatches a run when the next one starts, so the last run is still open here.
    if (run)
        dispatch(run->sampleMode, run->uvChannel, runFirst, runTriangles);
    rux::Render::setOutput(nullptr);
    // Set after the dispatches, when the records the base refers to have been issued.
    mSampleCoordBase = base;
    return base;
}

SmartReference<MeshAccelerationStructure> MeshAccelerationStructure::createSoftware(
    MeshAccelerationStructureBacking& backing, const Mesh* mesh, const std::vector<const SubMeshRenderable*>& list,
    bool dynamicGeometry)
{
    if (!mesh || list.empty() || !list.front())
        return nullptr;
    SmartReference<SoftwareMeshAccelerationStructure> structure(
        new SoftwareMeshAccelerationStructure(list.front()->meshRenderable));
    // The order matters: setBuildMesh reads the traversal flags gathered here, and the backing
    // reads the pending and opaque state when the structure is added. Registering earlier would
    // record the wrong flags.
    structure->mGeometries =
        structure->gatherGeometries(list, structure->mAllOpaque, structure->mTraversalFlags, structure->mSampleCoordCount);
    structure->setBuildMesh(mesh, dynamicGeometry);
    backing.addAccelerationStructure(structure.get());
    return structure;
}

// ---- software ----

SoftwareMeshAccelerationStructure::SoftwareMeshAccelerationStructure(const MeshRenderable* renderable)
    : MeshAccelerationStructure(renderable)
{
}

// Picks the smallest leaf size whose estimated BVH fits the budget, which is capped at 4 GiB.
// Below one million triangles it returns 0, meaning no compaction; when none of 1 to 31 fits it
// returns 32 without checking that this fits.
uint32_t SoftwareMeshAccelerationStructure::chooseCompactionFactor(uint64_t triangles, uint64_t budgetBytes)
{
    if (triangles < 1000000)
        return 0;
    const uint64_t limit = std::min<uint64_t>(budgetBytes, 4294967296ull);
    for (uint32_t factor = 1; factor <= 31; ++factor)
        if (BVHBuilder::estimateByteSize(triangles, factor) <= limit)
            return factor;
    return 32;
}

void SoftwareMeshAccelerationStructure::setBuildMesh(const Mesh* mesh, bool dynamicGeometry)
{
    mMesh = mesh;
    // Dynamic geometry, or bit 0 of the traversal flags, selects the lower quality setting and
    // keeps triangles whole. Other meshes get quality 2 with triangle splitting.
    const bool special = dynamicGeometry || (mTraversalFlags & 1u);
    mQuality = special ? 1 : 2;
    mSplitTriangles = !special;
    mDynamicGeometry = dynamicGeometry;
    mPending = true;
}

// Rebuilds the BVH from the CPU mesh. The old one is cleared first, so a failed build leaves it
// empty and the structure pending. A mesh without positions or indices counts as success with an
// empty BVH.
bool SoftwareMeshAccelerationStructure::build(uint32_t compactionFactor)
{
    mBVH.nodes.clear();
    mBVH.primitives.clear();
    BVHBuilder::Config config;
    config.quality = mQuality;
    config.splitTriangles = mSplitTriangles;
    config.traversalCost = 1.0f;
    config.intersectionCost = 1.0f;
    uint32_t triangles = 0;
    for (const GeometryDesc& g : mGeometries)
        triangles += g.subMesh->range.indexCount / 3;
    // Small structures ignore the factor and get single-triangle leaves. Recording 0 for them
    // keeps buildPending from rebuilding them when the factor changes later.
    if (compactionFactor != 0 && triangles > kMinCompactedTriangles) {
        mBuiltFactor = compactionFactor;
        config.minLeafSize = std::min(compactionFactor, BVHBuilder::kMaxLeafSize);
        config.maxLeafSize = BVHBuilder::kMaxLeafSize;
    } else {
        mBuiltFactor = 0;
        config.minLeafSize = config.maxLeafSize = 1;
    }
    // Dynamic geometry is read from the CPU mesh too: the device copy is written from
    // it, and reading it back belongs to the GPU commit.
    const float* positions = mMesh ? mMesh->attrib(Mesh::AttribPosition) : nullptr;
    if (mMesh && positions && mMesh->indices) {
        BVHBuilder::MeshDesc desc;
        desc.positions = positions;
        desc.indices = mMesh->indices;
        desc.stride = std::max<uint32_t>(mMesh->components(Mesh::AttribPosition), 3);
        desc.vertexCount = mMesh->vertexCount;
        std::vector<BVHBuilder::TriangleRange> ranges;
        ranges.reserve(mGeometries.size());
        for (const GeometryDesc& g : mGeometries) {
            // Ranges past the mesh's indices would read past them.
            const uint64_t first = g.subMesh->range.firstIndex / 3;
            const uint64_t count = g.subMesh->range.indexCount / 3;
            const uint64_t available = mMesh->indexCount / 3;
            // With 300 indices the mesh has 100 triangles; a range of 60 indices from index 270
            // asks for triangles 90 to 109 and is clipped to 10. A range that starts past the end
            // is kept with a count of 0, so ranges still match geometries by position.
            const uint64_t clipped = first >= available ? 0 : std::min(count, available - first);
            ranges.push_back({uint32_t(first), uint32_t(clipped)});
        }
        BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), config);
        if (!builder.loadMesh(desc, ranges) || !builder.build() || !builder.compact(mBVH)) {
            Log::error("failed to build the BVH of a mesh acceleration structure");
            return false;
        }
    }
    mPending = false;
    return true;
}

MeshAccelerationStructure::Footprint SoftwareMeshAccelerationStructure::getFootprint() const
{
    return {mBVH.nodes.size() * sizeof(CompactBVH2Node), mBVH.primitives.size() * 4,
            uint64_t(mSampleCoordCount) * kSampleCoordBytes};
}

uint64_t SoftwareMeshAccelerationStructure::getMemoryUse() const
{
    const Footprint f = getFootprint();
    return f.nodeBytes + f.referenceBytes + f.sampleCoordBytes;
}

// Copies the BVH into the shared arenas and notes where it starts, counted in nodes and in 4-byte
// references. An empty BVH passes null as data, because taking the address of element 0 would be
// invalid.
bool SoftwareMeshAccelerationStructure::commitBVH(ArenaBuffer& nodes, ArenaBuffer& references)
{
    const uint64_t nodeOffset =
        nodes.allocate(mBVH.nodes.size() * sizeof(CompactBVH2Node), mBVH.nodes.size() ? &mBVH.nodes[0] : nullptr);
    if (nodeOffset == ArenaBuffer::kFailed)
        return false;
    mNodeBase = uint32_t(nodeOffset / sizeof(CompactBVH2Node));
    // Stays ~0u when the BVH has no references.
    mReferenceBase = ~0u;
    if (mBVH.primitives.size() != 0) {
        const uint64_t offset = references.allocate(mBVH.primitives.size() * 4, &mBVH.primitives[0]);
        if (offset == ArenaBuffer::kFailed)
            return false;
        mReferenceBase = uint32_t(offset / 4);
    }
    return true;
}

void SoftwareMeshAccelerationStructure::freeBVH()
{
    // Without a CPU mesh the BVH could not be built again, so it is kept.
    if (!mMesh)
        return;
    mPending = true;
    mBVH.nodes.clear();
    mBVH.primitives.clear();
}

// ---- backing ----

MeshAccelerationStructureBacking::~MeshAccelerationStructureBacking()
{
    // Structures can outlive the backing. Clearing their pointer stops their destructors from
    // calling into an object that is gone.
    for (MeshAccelerationStructure* s : mSoftware)
        s->mBacking = nullptr;
    for (MeshAccelerationStructure* s : mHardware)
        s->mBacking = nullptr;
}

// Registers a structure once; adding it again has no effect. The flags take in its current state,
// so it must be fully described by now. Hardware structures have no nodes in the arenas and leave
// the BVH flag alone.
void MeshAccelerationStructureBacking::addAccelerationStructure(MeshAccelerationStructure* structure)
{
    std::vector<MeshAccelerationStructure*>& list = structure->isSoftware() ? mSoftware : mHardware;
    if (std::find(list.begin(), list.end(), structure) != list.end())
        return;
    list.push_back(structure);
    if (structure->isSoftware()) {
        mBVHDirty = true;
        mSoftwarePending = mSoftwarePending || structure->isPendingBuild();
    } else {
        mHardwarePending = mHardwarePending || structure->isPendingBuild();
    }
    structure->mBacking = this;
    if (!structure->isAllOpaque())
        mSampleCoordsDirty = true;
}

void MeshAccelerationStructureBacking::removeAccelerationStructure(MeshAccelerationStructure* structure)
{
    // Both lists are searched by address, because this also runs from the base destructor, when
    // the derived part of the structure is already gone.
    const bool software = removeFrom(mSoftware, structure);
    const bool found = software || removeFrom(mHardware, structure);
    if (!found)
        return;
    if (software) {
        mBVHDirty = true;
        // With the last software structure gone there is nothing left to build, and the compaction
        // factor starts again from none for whatever is added next.
        if (mSoftware.empty()) {
            mSoftwarePending = false;
            mCompactionFactor = 0;
        }
    } else if (mHardware.empty()) {
        mHardwarePending = false;
    }
    structure->mBacking = nullptr;
    // Opaque structures hold no sample coordinates, so removing one leaves the remaining records
    // where they are.
    if (!structure->isAllOpaque())
        mSampleCoordsDirty = true;
}

// Marks both kinds of arena content as stale, so the next commit writes them again even if the
// sizes have not changed.
void MeshAccelerationStructureBacking::freeBuffers() { mBVHDirty = mSampleCoordsDirty = true; }

void MeshAccelerationStructureBacking::resetMemoryLimit()
{
    mCompactionFactor = 0;
    mSoftwarePending = !mSoftware.empty();
    mHardwarePending = !mHardware.empty();
}

// The steps depend on each other: footprints come from the built BVHs, and they set the arena
// sizes. A failing step stops the rest, and its flags stay set for the next commit. The second
// parameter is not read.
bool MeshAccelerationStructureBacking::commit(CommitProgress* progress, bool, bool enforceLimit, uint64_t budgetBytes)
{
    return buildPending(progress, budgetBytes, enforceLimit) && writeBVHs() && writeSampleCoords();
}

// Asks what tracing all the meshes in hardware would cost, so software structures are counted too.
// Until enough statistics exist the estimate is 0 and the answer is false.
bool MeshAccelerationStructureBacking::isHardwareMemoryLimited() const
{
    uint64_t triangles = 0;
    for (const auto* list : {&mSoftware, &mHardware})
        for (const MeshAccelerationStructure* s : *list)
            triangles += s->getTriangleCount();
    return HardwareMeshAccelerationStructure::estimateByteSize(triangles) >
           Preferences::Global.getRayTraceMemoryBudgetBytes();
}

namespace {

// Sizes an arena to exactly the bytes (made on first use); false when refused.
bool sizeArena(ArenaBuffer& arena, const char* name, uint16_t stride, uint64_t bytes)
{
    if (!arena.isCreated()) {
        ArenaBufferDesc desc;
        desc.flags = rux::BUFFER_SHADER;
        desc.stride = stride;
        desc.uploadChunk = 64ull << 20;
        desc.name = name;
        return arena.create(desc, bytes);
    }
    if (arena.getCapacity() != bytes)
        return arena.resize(bytes);
    // The size already fits, so the memory is kept and filled again from the start.
    arena.reset();
    return true;
}

}  // namespace

bool MeshAccelerationStructureBacking::writeBVHs()
{
    // Nothing has ever been traced through these arenas: no device buffers yet.
    if (mSoftware.empty() && !mNodes.isCreated()) {
        mBVHDirty = false;
        return true;
    }
    uint64_t nodeBytes = 0, referenceBytes = 0;
    for (MeshAccelerationStructure* s : mSoftware) {
        const MeshAccelerationStructure::Footprint f = s->getFootprint();
        nodeBytes += f.nodeBytes;
        referenceBytes += f.referenceBytes;
    }
    // Comparing totals with the last write catches a changed BVH size even where no one set the
    // dirty flag.
    if (!mNodes.isCreated() || nodeBytes != mNodeBytes || referenceBytes != mReferenceBytes)
        mBVHDirty = true;
    if (!mBVHDirty)
        return true;
    if (!sizeArena(mNodes, "MAS BVH Nodes Buffer", sizeof(CompactBVH2Node), nodeBytes) ||
        !sizeArena(mReferences, "MAS BVH Refs Buffer", 4, referenceBytes))
        return false;
    // One stale structure means rewriting them all: the arenas are filled from the start, so each
    // base may move.
    for (MeshAccelerationStructure* s : mSoftware)
        if (!static_cast<SoftwareMeshAccelerationStructure*>(s)->commitBVH(mNodes, mReferences))
            return false;
    // Stored after the last structure is written, so a failure on the way leaves the old totals
    // and the dirty flag and the next commit tries again.
    mNodeBytes = nodeBytes;
    mReferenceBytes = referenceBytes;
    mBVHDirty = false;
    return true;
}

bool MeshAccelerationStructureBacking::writeSampleCoords()
{
    uint64_t bytes = 0;
    for (const auto* list : {&mSoftware, &mHardware})
        for (MeshAccelerationStructure* s : *list)
            bytes += s->getFootprint().sampleCoordBytes;
    if (bytes != mSampleCoordBytes)
        mSampleCoordsDirty = true;
    if (!mSampleCoordsDirty)
        return true;
    if (bytes == 0 && !mSampleCoords.isCreated()) {
        mSampleCoordsDirty = false;
        return true;
    }
    if (!mSampleCoords.isCreated()) {
        ArenaBufferDesc desc;
        // The compute shader writes this buffer and the tracing shaders read it, hence both
        // usages. The BVH arenas are filled from the CPU and need shader reads alone.
        desc.flags = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
        desc.stride = MeshAccelerationStructure::kSampleCoordBytes;
        desc.name = "MAS Sample Coords Buffer";
        if (!mSampleCoords.create(desc, bytes))
            return false;
    } else if (mSampleCoords.getCapacity() != bytes) {
        if (!mSampleCoords.resize(bytes))
            return false;
    } else {
        mSampleCoords.reset();
    }
    // Structures without samples are skipped, because commitSampleCoords answers ~0u for them and
    // that would be taken for a failure.
    for (const auto* list : {&mSoftware, &mHardware})
        for (MeshAccelerationStructure* s : *list)
            if (s->getSampleCoordCount() != 0 && s->commitSampleCoords(mSampleCoords) == ~0u)
                return false;
    mSampleCoordBytes = bytes;
    mSampleCoordsDirty = false;
    return true;
}

// Builds pending structures of both kinds, after choosing the compaction factor for software and
// checking the budget for hardware. False means that a build failed, the progress was cancelled or
// the limit was exceeded. The pending flags then stay set, and structures that are already built
// are not built again.
bool MeshAccelerationStructureBacking::buildPending(CommitProgress* progress, uint64_t budgetBytes, bool enforceLimit)
{
    if (budgetBytes == 0)
        budgetBytes = Preferences::Global.getRayTraceMemoryBudgetBytes();
    // Each arena is read through one shader binding: the leaves grow before an arena
    // would outgrow the binding and be refused.
    const uint64_t range = rux::Render::getContext().maxStorageBufferRange;
    // A reported range of 0 means the limit is unknown, and the budget is left as it is.
    if (range != 0)
        budgetBytes = std::min(budgetBytes, range);
    std::vector<SoftwareMeshAccelerationStructure*> builds;
    std::vector<HardwareMeshAccelerationStructure*> hardwareBuilds;
    uint64_t triangles = 0;
    uint64_t hardwareLimit = 0;
    if (mSoftwarePending || mHardwarePending) {
        // Counts built structures as well as pending ones, since they share the same budget.
        for (MeshAccelerationStructure* s : mSoftware)
            triangles += s->getTriangleCount();
        for (MeshAccelerationStructure* s : mHardware)
            triangles += s->getTriangleCount();
        for (MeshAccelerationStructure* s : mSoftware)
            if (s->isPendingBuild())
                builds.push_back(static_cast<SoftwareMeshAccelerationStructure*>(s));
        for (MeshAccelerationStructure* s : mHardware)
            if (s->isPendingBuild())
                hardwareBuilds.push_back(static_cast<HardwareMeshAccelerationStructure*>(s));
        if (mHardwarePending && enforceLimit) {
            // Refused before any device memory is spent; without statistics yet each
            // build checks the budget as it learns the cost.
            const uint64_t estimate = HardwareMeshAccelerationStructure::estimateByteSize(triangles);
            if (estimate > budgetBytes)
                return false;
            // Without an estimate the budget is passed on to the builds. Once the estimate has
            // been checked here, 0 tells them not to check again.
            hardwareLimit = estimate == 0 ? budgetBytes : 0;
        }
        if (mSoftwarePending) {
            const uint32_t factor = SoftwareMeshAccelerationStructure::chooseCompactionFactor(triangles, budgetBytes);
            // The factor only grows (or returns to none); structures built without
            // compaction keep their BVH.
            if (factor != mCompactionFactor && (factor == 0 || factor > mCompactionFactor)) {
                mCompactionFactor = factor;
                for (MeshAccelerationStructure* s : mSoftware) {
                    auto* software = static_cast<SoftwareMeshAccelerationStructure*>(s);
                    // Pending structures are already in the list and take the new factor anyway. A
                    // finished one is added when it was compacted with another factor, for example
                    // 2 when the factor is now 3.
                    if (!software->isPendingBuild() && software->getBuiltFactor() != 0 &&
                        software->getBuiltFactor() != factor) {
                        software->freeBVH();
                        builds.push_back(software);
                    }
                }
            }
        }
    }
    if (!builds.empty() || !hardwareBuilds.empty()) {
        if (progress)
            progress->init(builds.size() + hardwareBuilds.size());
        for (SoftwareMeshAccelerationStructure* s : builds) {
            if (!s->build(mCompactionFactor))
                return false;
            if (progress && !progress->advance())
                return false;
        }
        for (HardwareMeshAccelerationStructure* s : hardwareBuilds) {
            if (!s->build(uint32_t(std::min<uint64_t>(triangles, UINT32_MAX)), hardwareLimit))
                return false;
            if (progress && !progress->advance())
                return false;
        }
        // Hardware builds write no nodes to the arenas, so they alone do not make the BVH arenas
        // stale.
        mBVHDirty = mBVHDirty || !builds.empty();
    }
    mSoftwarePending = mHardwarePending = false;
    return true;
}

}  // namespace qorv

namespace qorv {

// ---- hardware ----

SmartReference<MeshAccelerationStructure> MeshAccelerationStructure::createHardware(
    MeshAccelerationStructureBacking& backing, const std::vector<const SubMeshRenderable*>& list)
{
    if (list.empty() || !list.front())
        return nullptr;
    SmartReference<HardwareMeshAccelerationStructure> structure(
        new HardwareMeshAccelerationStructure(list.front()->meshRenderable));
    // Gathered before registration, because the backing looks at the opaque state to decide
    // whether sample coordinates are due.
    structure->mGeometries =
        structure->gatherGeometries(list, structure->mAllOpaque, structure->mTraversalFlags, structure->mSampleCoordCount);
    backing.addAccelerationStructure(structure.get());
    return structure;
}

HardwareMeshAccelerationStructure::HardwareMeshAccelerationStructure(const MeshRenderable* renderable)
    : MeshAccelerationStructure(renderable)
{
}

// Detaches while the object is still whole, so the backing drops its pointer before the device
// structures are released.
HardwareMeshAccelerationStructure::~HardwareMeshAccelerationStructure()
{
    detach();
    mElements.clear();
}

// Searches for the largest triangle count whose build memory fits the limit. It starts at 500000
// and doubles while the probe fits, halves while nothing has fitted yet, and otherwise retries
// from the best size with smaller growth: 3/2, 4/3 and so on down to 9/8. If 500000 fits and
// 1000000 does not, the next probe is 750000. The result is 0 if not even one triangle fits.
uint32_t HardwareMeshAccelerationStructure::searchMaxTrianglesPerElement(uint64_t limitBytes, const ProbeMemory& probe,
                                                                         uint64_t& bestBytes)
{
    uint64_t n = 500000;
    uint32_t numerator = 2, denominator = 1;
    uint64_t known = 0;
    bestBytes = 0;
    while (bestBytes < limitBytes) {
        uint64_t bytes = 0;
        if (!probe(uint32_t(n), bytes) || bytes == 0) {
            // A device that reports nothing (or refuses the probe) gives no way to grow
            // or shrink: the search ends at this size.
            if (known == 0)
                known = n;
            break;
        }
        if (bytes <= limitBytes) {
            known = n;
            bestBytes = bytes;
            const uint64_t next = std::min<uint64_t>(n * numerator / denominator, kMaxProbeTriangles);
            if (next <= n)
                break;  // the probe cannot grow further
            n = next;
        } else if (known == 0) {
            n /= 2;
            if (n == 0)
                break;
        } else {
            if (numerator > 8)
                break;
            ++numerator;
            ++denominator;
            n = std::min<uint64_t>(known * numerator / denominator, kMaxProbeTriangles);
            if (n <= known)
                break;
        }
    }
    return uint32_t(known);
}

// Probes the device once and keeps the answer in a static, so limitBytes has no effect on later
// calls. A result of 0 is not kept and is probed again.
uint32_t HardwareMeshAccelerationStructure::determineMaxTrianglesPerElement(uint64_t limitBytes)
{
    if (sMaxTrianglesPerElement != 0)
        return sMaxTrianglesPerElement;
    const auto probe = [](uint32_t n, uint64_t& bytes) {
        rux::AccelerationStructureGeometry geometry;
        geometry.kind = rux::ACCELERATION_GEOMETRY_TRIANGLES;
        geometry.vertexFormat = 3;
        geometry.indexFormat = 2;
        // Assumes one and a half vertices per triangle: the first probe of 500000 triangles asks
        // about 750000 vertices and 1500000 indices.
        geometry.vertexCount = uint32_t(uint64_t(n) * 3 / 2);
        geometry.indexCount = uint32_t(uint64_t(n) * 3);
        rux::AccelerationStructureDesc desc;
        desc.type = rux::ACCELERATION_STRUCTURE_BOTTOM;
        desc.count = 1;
        desc.elements = &geometry;
        uint64_t build = 0, scratch = 0;
        if (!rux::AccelerationStructure::computeBuildMemorySize(desc, build, scratch))
            return false;
        // Scratch memory counts too, because it has to exist alongside the structure while it is
        // built.
        bytes = build + scratch;
        return true;
    };
    uint64_t best = 0;
    sMaxTrianglesPerElement = searchMaxTrianglesPerElement(limitBytes, probe, best);
    Log::info("BLAS element limits: %u triangles, %.2fMiB build memory", sMaxTrianglesPerElement,
              double(best) / (1024.0 * 1024.0));
    return sMaxTrianglesPerElement;
}

// Scales the average compacted size seen so far. At 50 bytes a triangle, 3000000 triangles give
// 150000000 bytes. The 0 returned below the minimum means unknown, not free, and callers have to
// treat it so.
uint64_t HardwareMeshAccelerationStructure::estimateByteSize(uint64_t triangles)
{
    if (sStatisticsTriangles < kMinStatisticsTriangles)
        return 0;
    return uint64_t(std::llround(double(triangles) * double(sStatisticsBytes) / double(sStatisticsTriangles)));
}

// The totals are static, so one structure's builds improve the estimate for the others.
void HardwareMeshAccelerationStructure::recordCompacted(uint64_t triangles, uint64_t bytes)
{
    sStatisticsTriangles += triangles;
    sStatisticsBytes += bytes;
}

// Splits the geometries into device structures of at most maxIndices indices. If they fit
// together, or the limit is 0, one element takes all geometries that have indices. Otherwise each
// chunk becomes an element of its own: counts 9 and 3 with a limit of 6 give chunks of 6, 3 and 3.
std::vector<std::vector<HardwareMeshAccelerationStructure::Chunk>> HardwareMeshAccelerationStructure::planElements(
    const std::vector<uint32_t>& indexCounts, uint64_t maxIndices)
{
    std::vector<std::vector<Chunk>> plan;
    uint64_t total = 0;
    for (uint32_t count : indexCounts)
        total += count;
    if (indexCounts.empty() || total <= maxIndices || maxIndices == 0) {
        plan.emplace_back();
        for (uint32_t g = 0; g < indexCounts.size(); ++g)
            if (indexCounts[g] != 0)
                plan.back().push_back({g, 0, indexCounts[g]});
        return plan;
    }
    // Chunks hold whole triangles.
    const uint32_t step = uint32_t(std::max<uint64_t>(maxIndices / 3 * 3, 3));
    for (uint32_t g = 0; g < indexCounts.size(); ++g)
        for (uint32_t first = 0; first < indexCounts[g]; first += step)
            plan.push_back({{g, first, std::min(step, indexCounts[g] - first)}});
    return plan;
}

bool HardwareMeshAccelerationStructure::build(uint32_t triangleTotal, uint64_t limitBytes)
{
    const uint32_t maxTriangles = determineMaxTrianglesPerElement(kElementMemoryLimit);
    std::vector<uint32_t> indexCounts;
    // A geometry without a sub-mesh counts as empty but keeps its place, because chunks name their
    // geometry by position.
    for (const GeometryDesc& g : mGeometries)
        indexCounts.push_back(g.subMesh ? g.subMesh->range.indexCount : 0);
    const std::vector<std::vector<Chunk>> plan = planElements(indexCounts, uint64_t(maxTriangles) * 3);
    const bool split = plan.size() > 1 && mGeometries.size() > 0;
    mElements.resize(plan.size());
    MeshBuffer* buffer = mMeshBuffer.get();
    for (size_t e = 0; e < plan.size(); ++e) {
        Element& element = mElements[e];
        std::vector<rux::AccelerationStructureGeometry> geometries;
        element.triangleCount = 0;
        for (const Chunk& chunk : plan[e]) {
            rux::AccelerationStructureGeometry g;
            g.kind = rux::ACCELERATION_GEOMETRY_TRIANGLES;
            g.vertexFormat = 3;  // three floats a position
            g.indexFormat = buffer && buffer->indexFormat() == rux::INDEX_FORMAT_16 ? 1 : 2;
            g.vertexCount = buffer ? buffer->mVertexCount : 0;
            g.indexCount = chunk.indexCount;
            g.vertexBuffer = buffer ? &buffer->mPositionBuffer : nullptr;
            g.indexBuffer = buffer ? &buffer->mIndexBuffer : nullptr;
            geometries.push_back(g);
            element.triangleCount += chunk.indexCount / 3;
            if (split) {
                element.firstGeometry = chunk.geometry;
                element.firstTriangle = chunk.firstIndex / 3;
            }
        }
        rux::AccelerationStructureDesc desc;
        desc.type = rux::ACCELERATION_STRUCTURE_BOTTOM;
        desc.count = uint32_t(geometries.size());
        desc.elements = geometries.data();
        rux::AccelerationStructure temporary;
        // When no geometry has indices, the plan is one element without chunks, and the build
        // fails here instead of creating an empty structure.
        if (geometries.empty() || !temporary.create(desc)) {
            Log::error("failed to allocate GPU memory for hardware mesh acceleration structure");
            return false;
        }
        // Compaction copies into a smaller structure and the temporary one goes at the end of the
        // loop body. If the copy fails, the uncompacted structure is kept: it takes more memory
        // but the build goes on.
        if (!element.structure.copyFrom(temporary, true)) {
            element.structure = std::move(temporary);
            Log::warning("failed to compact hardware mesh acceleration structure");
        }
        // Uncompacted sizes stay out of the statistics, as they would inflate the estimate. With a
        // limit given, the check repeats as soon as enough triangles have been measured, so a
        // build over budget stops early.
        if (element.structure.isCompacted()) {
            recordCompacted(element.triangleCount, element.structure.getCompactedSize());
            if (limitBytes != 0 && sStatisticsTriangles >= kMinStatisticsTriangles &&
                estimateByteSize(triangleTotal) > limitBytes)
                return false;
        }
    }
    // Reached after the last element succeeded. An earlier return leaves the published count as it
    // was, and that count is what bind goes by.
    mPublished = uint32_t(mElements.size());
    mPending = false;
    return true;
}

MeshAccelerationStructure::Footprint HardwareMeshAccelerationStructure::getFootprint() const
{
    Footprint f;
    f.sampleCoordBytes = uint64_t(mSampleCoordCount) * kSampleCoordBytes;
    return f;
}

// While the build is pending the elements may be incomplete, so only the sample coordinates are
// counted.
uint64_t HardwareMeshAccelerationStructure::getMemoryUse() const
{
    uint64_t bytes = uint64_t(mSampleCoordCount) * kSampleCoordBytes;
    if (!mPending)
        for (const Element& element : mElements)
            bytes += element.structure.getSize();
    return bytes;
}

// Appends to out without clearing it, so several structures can gather into one list. The pointers
// refer to this object's elements and stay valid until it is rebuilt or destroyed; with nothing
// published the result is null and the count is 0.
const HardwareMeshAccelerationStructure::Element* HardwareMeshAccelerationStructure::bind(
    std::vector<const rux::AccelerationStructure*>& out, uint32_t& count, uint32_t& sampleCoordBase) const
{
    count = mPublished;
    sampleCoordBase = mSampleCoordBase;
    for (uint32_t i = 0; i < mPublished; ++i)
        out.push_back(&mElements[i].structure);
    return mPublished ? mElements.data() : nullptr;
}

}  // namespace qorv
