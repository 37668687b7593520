/*
 * Builds the top level of a two-level ray tracing scene: a record and a world box per renderable,
 * a BVH over the boxes, and flat tables that shaders read as words. build() works in locals, moves
 * the results into the members and ends in upload(), which creates the device buffers.
 * Transparency is set separately, and updateTransparency() has to come before
 * updateTransparencyProjectors() because it drops the projectors. bind() sets the tables, with
 * zeroed ones from EmptyTraceTables for those that are absent. beginTrace() and endTrace() bind
 * and unbind the resources reached through global indices.
 */
#include "render/SceneAccelerationStructure.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "geometry/MeshBuffer.h"
#include "render/Binder.h"
#include "render/MeshAccelerationStructure.h"
#include "render/RayTracingFeatures.h"
#include "render/SceneRenderTypes.h"
#include "render/TransparencyAtlas.h"
#include "render/trace/BVHBuilder.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qorv {

using namespace rux::literals;

namespace {

bool createSceneTable(rux::Buffer& buffer, const void* data, uint64_t bytes, const char* name)
{
    // The old buffer goes first, so after a failure below it is invalid, and code that tests
    // valid(false) sees a missing table and not an outdated one.
    buffer.destroy();
    // An empty table still binds: shaders guard their reads by the instance count.
    static const uint32_t kZeroWords[4] = {};
    // Size 0 becomes four zero words, and `data` is not read in that case:
    // EmptyTraceTables::ensure() passes null with 0 bytes to get its zeroed table.
    if (bytes == 0) {
        data = kZeroWords;
        bytes = sizeof(kZeroWords);
    }
    // The device would clip a longer binding silently and rays would lose the tail.
    const uint64_t range = rux::Render::getContext().maxStorageBufferRange;
    if (bytes > range) {
        Log::error("scene acceleration structure: %s of %llu bytes exceeds one shader binding (%llu bytes)", name,
                   (unsigned long long)bytes, (unsigned long long)range);
        return false;
    }
    rux::BufferDesc desc;
    desc.data = data;
    desc.size = bytes;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_SHADER_RAW;  // the trace code reads words
    if (!buffer.create(desc)) {
        Log::error("scene acceleration structure: cannot create %s", name);
        return false;
    }
    buffer.setDebugName(name);
    return true;
}

// The world-to-object part of an instance record: columns 0-3 of the inverse, three
// floats each.
void storeSceneInverse(const matrix& inverse, float out[12])
{
    // The matrix lies in columns of four floats and the fourth of each is dropped: m[4..6] goes to
    // out[3..5], the translation m[12..14] to out[9..11]. Nothing is inverted here; the caller
    // passes the matrix that is to be stored.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            out[c * 3 + r] = inverse.m[c * 4 + r];
}

// The local box of a mesh structure's BVH: its root's two child boxes together.
AxisBounds sceneMeshBounds(const SoftwareMeshAccelerationStructure& structure, const MeshRenderable& renderable)
{
    const auto& nodes = structure.getBVH().nodes;
    // With no nodes there is no root to read, so the renderable's own local bounds are used.
    if (nodes.count == 0)
        return renderable.localBounds;
    const CompactBVH2Node& root = nodes[0];
    AxisBounds box;
    for (uint32_t child = 0; child < 2; ++child) {
        // Written as a negated comparison so that a NaN bound skips the child as well.
        if (!(root.lower(child, 0) <= root.upper(child, 0)))
            continue;  // the empty second child of a one-leaf root
        for (uint32_t axis = 0; axis < 3; ++axis) {
            box.min[axis] = std::min(box.min[axis], root.lower(child, axis));
            box.max[axis] = std::max(box.max[axis], root.upper(child, axis));
        }
    }
    return box;
}

}  // namespace

bool SceneAccelerationStructure::createTable(rux::Buffer& buffer, const void* data, uint64_t bytes, const char* name)
{
    return createSceneTable(buffer, data, bytes, name);
}

SmartReference<SceneAccelerationStructure> SceneAccelerationStructure::createSoftware(
    MeshAccelerationStructureBacking* backing, const std::vector<const MeshRenderable*>& renderables,
    const SceneAccelerationStructureBuildParams& params)
{
    // An empty scene has no structure: the caller gets null, just as after a failed build, and has
    // to test for it.
    if (renderables.empty())
        return nullptr;
    SmartReference<SceneAccelerationStructure> structure(new SceneAccelerationStructure());
    structure->mBacking = backing;
    if (!structure->build(renderables, params, false))
        return nullptr;
    return structure;
}

bool SceneAccelerationStructure::update(const std::vector<const MeshRenderable*>& renderables,
                                        const SceneAccelerationStructureBuildParams& params)
{
    // Records are addressed by the renderable's position, so another count needs a new structure.
    if (renderables.size() != mInstances.size())
        return false;
    if (!build(renderables, params, true))
        return false;
    // Counts the updates that succeeded. The top level is built anew over the current boxes each
    // time; the incremental flag only fixes the size of the geometry tables.
    ++mRefits;
    return true;
}

// Gathers the records of all renderables, builds the BVH over their world boxes, then stores and
// uploads the lot. Instance r belongs to renderables[r], and the geometry records of all instances
// lie one after another in the same order. The pointers in the list must not be null.
bool SceneAccelerationStructure::build(const std::vector<const MeshRenderable*>& renderables,
                                       const SceneAccelerationStructureBuildParams& params, bool incremental)
{
    // An incremental build keeps the geometry total: same renderables, same meshes.
    uint32_t geometryTotal = incremental ? mGeometryTotal : 0;
    if (!incremental)
        for (const MeshRenderable* renderable : renderables)
            if (const MeshAccelerationStructure* mesh = renderable->accelerationStructure.get())
                geometryTotal += uint32_t(mesh->getGeometries().size());

    std::vector<InstanceRecord> instances(renderables.size());
    std::vector<BVHBuilder::InstanceDesc> boxes(renderables.size());
    std::vector<GeometryRecord> geometries(geometryTotal);
    std::vector<TraversableRecord> traversables(geometryTotal);
    // First geometry record of the current instance. Meshes with 2, 0 and 3 geometries get 0, 2
    // and 2, and the total is 5, so an instance without geometries shares its number with the next
    // one.
    uint32_t g = 0;
    for (size_t r = 0; r < renderables.size(); ++r) {
        const MeshRenderable& renderable = *renderables[r];
        InstanceRecord& record = instances[r];
        // Null when there is no structure and also when it is of another kind. Both cases leave
        // the box below unset, and the instance ends up as one that can't be hit.
        const auto* mesh = dynamic_cast<const SoftwareMeshAccelerationStructure*>(renderable.accelerationStructure.get());
        const bool cameraVisible = !renderable.invisibleToCamera;
        // The hair flag is set only together with camera visibility, so hair hidden from the
        // camera has neither. Shadow casting doesn't depend on either of them. The build parameter
        // turns back-face culling on for every instance; it can't turn it off for one that asks
        // for it.
        record.flags = (cameraVisible ? uint32_t(InstanceRecord::FlagCameraVisible) : 0u) |
                       (cameraVisible && renderable.hairStrands ? uint32_t(InstanceRecord::FlagCameraVisibleHair) : 0u) |
                       (renderable.castShadows ? uint32_t(InstanceRecord::FlagCastShadows) : 0u) |
                       (renderable.cullBackFaces || params.cullBackFaces ? uint32_t(InstanceRecord::FlagCullBackFaces) : 0u);
        matrix transform;
        matrix inverse;
        if (!params.identityTransforms) {
            transform = renderable.transform;
            inverse = transform;
            if (!inverse.invertAffine())
                inverse = matrix();  // a flat transform: its instance has an empty box anyway
        }
        storeSceneInverse(inverse, record.worldToObject);

        AxisBounds box;
        if (mesh) {
            record.flags |= mesh->isAllOpaque() ? uint32_t(InstanceRecord::FlagOpaque) : 0u;
            if (renderable.meshBuffer) {
                record.indexBuffer = uint32_t(renderable.meshBuffer->mIndexBuffer.getGlobalResourceIndex());
                record.flags |= renderable.meshBuffer->indexFormat() == rux::INDEX_FORMAT_16
                                    ? uint32_t(InstanceRecord::FlagIndex16)
                                    : 0u;
            }
            record.nodeBase = mesh->getNodeBase();
            record.referenceBase = mesh->getReferenceBase();
            // The mesh BVH is in the mesh's own space, while the top level needs boxes in world
            // space.
            box = transform * sceneMeshBounds(*mesh, renderable);
        }
        // A mesh without a committed BVH or buffer is kept (indices stay aligned with
        // the renderables) but can never be hit.
        if (record.nodeBase == ~0u || record.indexBuffer == ~0u || !box.isValid()) {
            // An instance can get here with a good node base but no index buffer, so the base is
            // overwritten to mark it. The point box gives the builder ordered corners in place of
            // unset ones.
            record.nodeBase = ~0u;
            box = AxisBounds(vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f));
        }
        BVHBuilder::InstanceDesc& desc = boxes[r];
        for (int axis = 0; axis < 3; ++axis) {
            desc.lower[axis] = box.min[axis];
            desc.upper[axis] = box.max[axis];
        }
        // The number handed to the builder is the instance's first geometry record, not its
        // position r.
        desc.geometryId = g;

        const MeshAccelerationStructure* structure = renderable.accelerationStructure.get();
        const uint32_t count = structure ? uint32_t(structure->getGeometries().size()) : 0;
        // The arrays were sized before this loop, in an update from the previous total. A mesh
        // that has gained geometries since then would write past their end, so the build stops
        // here and the stored records remain as they were.
        if (g + count > geometryTotal) {
            Log::error("scene acceleration structure: the renderables' geometries changed without a rebuild");
            return false;
        }
        const uint32_t sampleBase = structure ? structure->getSampleCoordBase() : ~0u;
        for (uint32_t j = 0; j < count; ++j) {
            const MeshAccelerationStructure::GeometryDesc& geometry = structure->getGeometries()[j];
            GeometryRecord& out = geometries[g + j];
            const uint32_t stride = MeshAccelerationStructure::sampleCoordStride(geometry.sampleMode);
            // Without a sample base or a stride the record keeps its default. Otherwise the
            // geometry's first triangle is subtracted in advance: with base 100, offset 30, first
            // triangle 10 and stride 3 the entry is 100, and mesh triangle 12 then reads 100 + 36
            // = 136, which is the geometry's start 130 plus two triangles.
            if (sampleBase != ~0u && stride != 0) {
                // Shaders add the mesh-wide triangle index times the stride.
                const uint32_t entry = sampleBase + geometry.sampleCoordOffset - geometry.triangleOffset * stride;
                // The lowest bit tells the coordinate format and the entry sits above it: entry
                // 100 is stored as 201 when unpacked and as 200 otherwise.
                out.sampleCoords = (entry << 1) |
                                   (geometry.sampleMode == MeshAccelerationStructure::SampleUnpacked ? 1u : 0u);
            }
            out.triangleOffset = geometry.triangleOffset;
            out.uvRange[0] = geometry.uvRange[0];
            out.uvRange[1] = geometry.uvRange[1];
            // All geometries of an instance store the same pair, the instance and its first
            // record. If instance 1 starts at record 2, record 3 holds {1, 2}, and 3 - 2 gives its
            // place within the mesh.
            traversables[g + j] = {uint32_t(r), g};
        }
        g += count;
    }

    BVHBuilder::Config config;
    config.quality = 2;
    // Two children per node, to fit the CompactBVH2Node the result is compacted into.
    config.maxBranchingFactor = 2;
    config.maxDepth = 64;
    config.sahBlockSize = 1;
    // Smallest and largest leaf are both 1, so each leaf holds exactly one instance.
    config.minLeafSize = 1;
    config.maxLeafSize = 1;
    config.traversalCost = 0.5f;
    config.intersectionCost = 1.0f;
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), config);
    CompactBVH<CompactBVH2Node> topLevel;
    // Each step needs the one before it, and the chain stops at the first that fails.
    if (!builder.loadScene(boxes) || !builder.build() || !builder.compact(topLevel)) {
        Log::error("scene acceleration structure: cannot build the top level over %zu instances", boxes.size());
        return false;
    }

    // What trace dispatches read through global indices: each mesh's index buffer and
    // the position buffer after it.
    std::vector<rux::Buffer*> resident;
    // Invalid and non-global buffers are left out, and the search keeps a mesh shared by several
    // instances from being listed twice.
    for (const MeshRenderable* renderable : renderables)
        if (MeshBuffer* buffer = renderable->meshBuffer.get())
            for (rux::Buffer* b : {&buffer->mIndexBuffer, &buffer->mPositionBuffer})
                if (b->valid(false) && b->getDesc().global &&
                    std::find(resident.begin(), resident.end(), b) == resident.end())
                    resident.push_back(b);

    // Everything up to here worked on locals, so an earlier return leaves the previous records in
    // place. From here on the members describe the new scene, and upload() reads them.
    mResident = std::move(resident);
    mInstances = renderables;
    mParams = params;
    mGeometryTotal = geometryTotal;
    mInstanceRecords = std::move(instances);
    mGeometryRecords = std::move(geometries);
    mTraversableRecords = std::move(traversables);
    mTopLevel.nodes = std::move(topLevel.nodes);
    // Only the nodes of the top level are kept; upload() makes no table from the primitive list.
    mTopLevel.primitives = Array<uint32_t>();
    return upload();
}

bool SceneAccelerationStructure::upload()
{
    if (!rux::Render::getInitialized())
        return true;  // tests of the records alone run without a device
    // Set up from mResident, so build() must have stored the new list first. beginTrace() binds
    // this set.
    rux::GlobalBindingSetDesc set;
    set.buffers = mResident.data();
    set.bufferCount = uint32_t(mResident.size());
    mBindingSet.create(set);
    // The tables are made in this order and the first failure ends the chain, with false going
    // back through build() to its caller.
    return createSceneTable(mTopLevelBuffer, mTopLevel.nodes.data, mTopLevel.nodes.count * sizeof(CompactBVH2Node),
                            "bTopLevelBVH") &&
           createSceneTable(mInstanceBuffer, mInstanceRecords.data(), mInstanceRecords.size() * sizeof(InstanceRecord),
                            "bTopLevelBVHInstances") &&
           createSceneTable(mGeometryBuffer, mGeometryRecords.data(), mGeometryRecords.size() * sizeof(GeometryRecord),
                            "bGeometryDescs") &&
           createSceneTable(mTraversableBuffer, mTraversableRecords.data(),
                            mTraversableRecords.size() * sizeof(TraversableRecord), "bTopLevelBVHTraversables");
}

// Adds the generic trace routine to the shader's subroutines; those already in the description
// stay.
void SceneAccelerationStructure::prepareShader(ShaderResourceDesc& desc)
{
    ShaderResourceDesc::Subroutine trace;
    trace.name = FileSystem::joinPath(FileSystem::getAppDirectory(), "data/shader/trace/generic/traceRay");
    desc.subroutines.push_back(trace);
}

void SceneAccelerationStructure::bind(const RayTracingFeatures& features, EmptyTraceTables& empty) const
{
    const rux::Buffer& nodes = mBacking ? mBacking->getNodeArena().getBuffer() : empty.nodes;
    if (!mTopLevelBuffer.valid(false) || !nodes.valid(false) || !empty.ensure()) {
        empty.bind(features);
        return;
    }
    const rux::Buffer& references = mBacking->getReferenceArena().getBuffer();
    rux::Render::setParamBuf("bTopLevelBVH"_sp, &mTopLevelBuffer);
    rux::Render::setParamBuf("bTopLevelBVHInstances"_sp, &mInstanceBuffer);
    rux::Render::setParamBuf("bGeometryDescs"_sp, &mGeometryBuffer);
    rux::Render::setParamBuf("bBottomLevelBVH"_sp, &nodes);
    // Meshes of one-triangle leaves only have no references.
    rux::Render::setParamBuf("bBottomLevelBVHRefs"_sp, references.valid(false) ? &references : &empty.words);
    // With the `empty` parameter set, the tables are still bound but the count is 0, which makes
    // shaders skip their reads.
    rux::Render::setParam1i("uSceneInstanceCount"_sp, mParams.empty ? 0 : int32_t(mInstanceRecords.size()));
    if (features.transparencyCutout || features.transparencyDither) {
        // Without tables every index word reads 0: kind 0, nothing to sample.
        const bool tables = mTransparencyIndexBuffer.valid(false) && mSampleDescBuffer.valid(false);
        // Index words and sample descriptions are used together or not at all, because the words
        // say how the descriptions are to be read.
        rux::Render::setParamBuf("bTransparencyIndices"_sp, tables ? &mTransparencyIndexBuffer : &empty.words);
        rux::Render::setParamBuf("bTransparencySampleDescs"_sp, tables ? &mSampleDescBuffer : &empty.words);
        const rux::Buffer& coords = mBacking->getSampleCoordArena().getBuffer();
        rux::Render::setParamBuf("bTransparencySampleCoords"_sp, coords.valid(false) ? &coords : &empty.words);
        // The atlas is null when transparency was set from plain descriptors, so valid tables
        // alone are not enough to bind it.
        if (mAtlas && tables)
            mAtlas->bind();
        else
            empty.bindAtlas();
        // Renderable r's vertex colours come from record r; past the records bound a vertex
        // colour layer weighs 1.
        const bool meshes = mMeshDescriptorBuffer.valid(false);
        rux::Render::setParamBuf("bTransparencyMeshes"_sp, meshes ? &mMeshDescriptorBuffer : &empty.words);
        rux::Render::setParam1i("uTransparencyMeshCount"_sp, meshes ? int32_t(mMeshDescriptors.size()) : 0);
        // Triplanar sub-mesh g reads record g; past the records bound it counts as opaque.
        const bool projectors = tables && mProjectorBuffer.valid(false);
        rux::Render::setParamBuf("bTransparencyProjectors"_sp, projectors ? &mProjectorBuffer : &empty.words);
        rux::Render::setParam1i("uTransparencyProjectorCount"_sp, projectors ? int32_t(mProjectors.size()) : 0);
    }
    // Only shaders that trace single objects get these two. The scatter mask is optional, and a
    // zeroed table takes its place until updateScatterMask() has made one.
    if (features.traceObject) {
        rux::Render::setParamBuf("bTopLevelBVHTraversables"_sp, &mTraversableBuffer);
        rux::Render::setParamBuf("bScatterMask"_sp,
                                 mScatterMaskBuffer.valid(false) ? &mScatterMaskBuffer : &empty.words);
    }
}

// Creates the shared empty tables on first use and returns at once on later calls. A false result
// means they can't be bound.
bool EmptyTraceTables::ensure()
{
    if (nodes.valid(false) && words.valid(false))
        return true;
    CompactBVH2Node node;
    // Lower corner 1 and upper corner -1 make an inverted box. Both children get it, so the root
    // has nothing for a ray to enter.
    const float lo[3] = {1.0f, 1.0f, 1.0f}, hi[3] = {-1.0f, -1.0f, -1.0f};
    node.setBox(0, lo, hi);
    node.setBox(1, lo, hi);
    // Made before the buffers, so the early return above, which tests only the buffers, implies
    // that the sampler exists too.
    if (!sampler.valid() && !sampler.create(rux::SamplerDesc()))
        return false;
    return createSceneTable(nodes, &node, sizeof(node), "empty scene nodes") &&
           createSceneTable(words, nullptr, 0, "empty scene table");
}

// The index words bound along with this are either zero or come without an atlas, so base index 0
// is a mere placeholder, and one sampler can serve for both repeat and clamp. The caller must have
// run ensure() first.
void EmptyTraceTables::bindAtlas()
{
    rux::Render::setParam1i("uTransparencyAtlasBaseIndex"_sp, 0);
    rux::Render::setParam1i("uTransparencyAtlasCompositorBaseIndex"_sp, 0);
    rux::Render::setParamSamp("sTransparencySamplerRepeat"_sp, &sampler);
    rux::Render::setParamSamp("sTransparencySamplerClamp"_sp, &sampler);
}

// Sets the same parameter names under the same feature tests as
// SceneAccelerationStructure::bind(); a table added there needs an entry here as well. If the
// tables can't be created, nothing is bound.
void EmptyTraceTables::bind(const RayTracingFeatures& features)
{
    if (!ensure())
        return;
    // One node buffer serves as both top and bottom level, since its root is empty in either role.
    rux::Render::setParamBuf("bTopLevelBVH"_sp, &nodes);
    rux::Render::setParamBuf("bTopLevelBVHInstances"_sp, &words);
    rux::Render::setParamBuf("bGeometryDescs"_sp, &words);
    rux::Render::setParamBuf("bBottomLevelBVH"_sp, &nodes);
    rux::Render::setParamBuf("bBottomLevelBVHRefs"_sp, &words);
    rux::Render::setParam1i("uSceneInstanceCount"_sp, 0);
    if (features.transparencyCutout || features.transparencyDither) {
        rux::Render::setParamBuf("bTransparencyIndices"_sp, &words);
        rux::Render::setParamBuf("bTransparencySampleDescs"_sp, &words);
        rux::Render::setParamBuf("bTransparencySampleCoords"_sp, &words);
        rux::Render::setParamBuf("bTransparencyMeshes"_sp, &words);
        rux::Render::setParam1i("uTransparencyMeshCount"_sp, 0);
        rux::Render::setParamBuf("bTransparencyProjectors"_sp, &words);
        rux::Render::setParam1i("uTransparencyProjectorCount"_sp, 0);
        bindAtlas();
    }
    if (features.traceObject) {
        rux::Render::setParamBuf("bTopLevelBVHTraversables"_sp, &words);
        rux::Render::setParamBuf("bScatterMask"_sp, &words);
    }
}

// Encodes one index word and one base sample description per entry of `indices`, then the further
// layers of layered materials behind all the base ones. An index outside the descriptors, such as
// -1, gets a default descriptor, so positions stay aligned with the input.
bool SceneAccelerationStructure::updateTransparency(const std::vector<TransparencyDesc>& descriptors,
                                                    const std::vector<int32_t>& indices, int32_t kindOverride)
{
    const TransparencyDesc fallback;
    const auto descriptorAt = [&](int64_t i) -> const TransparencyDesc& {
        return i >= 0 && i < int64_t(descriptors.size()) ? descriptors[size_t(i)] : fallback;
    };
    std::vector<uint32_t> words(indices.size());
    std::vector<uint64_t> stream(indices.size() * 2);
    std::vector<uint64_t> further;
    for (size_t e = 0; e < indices.size(); ++e) {
        const TransparencyDesc& desc = descriptorAt(indices[e]);
        // The override applies from 0 upwards and only to kinds other than 0; an entry of kind 0
        // keeps its kind.
        const uint32_t kind = kindOverride >= 0 && desc.kind != 0 ? uint32_t(kindOverride) : desc.kind;
        words[e] = desc.encodeIndexWord(kind);
        // Distance from this entry to its first further layer, counted in descriptions of two
        // 64-bit words each. With 3 indices, entry 1 being the first with layers gets 3 + 0 - 1 =
        // 2 and so points at 3. If it adds two layers, entry 2 gets 3 + 2 - 2 = 3 and points at 5.
        const uint32_t next = desc.layerStep != 0 ? uint32_t(indices.size() + further.size() / 2 - e) : 0u;
        const TransparencyDesc::Encoded base = desc.encodeSampleDesc(next);
        stream[e * 2] = base.low;
        stream[e * 2 + 1] = base.high;
        // Layers are chained by relative steps: index 4 with step 2 leads to descriptor 6, whose
        // own step leads on from there.
        int64_t at = int64_t(indices[e]) + int64_t(desc.layerStep);
        // Starts at 1 because the visible layer count includes the base layer, already written to
        // the stream.
        for (uint32_t k = 1; k < desc.visibleLayerCount; ++k) {
            const bool inside = indices[e] >= 0 && at >= 0 && at < int64_t(descriptors.size());
            const TransparencyDesc& layer = inside ? descriptors[size_t(at)] : fallback;
            // Further layers get distance 0: those of one material lie next to each other, so the
            // base entry's distance is enough to find them.
            const TransparencyDesc::Encoded entry = layer.encodeSampleDesc(0);
            further.push_back(entry.low);
            further.push_back(entry.high);
            at += inside ? int64_t(layer.layerStep) : 0;
            if (!inside)
                at = -1;  // every later layer of this material is a default too
        }
    }
    stream.insert(stream.end(), further.begin(), further.end());
    if (rux::Render::getInitialized() &&
        (!createSceneTable(mTransparencyIndexBuffer, words.data(), words.size() * 4, "bTransparencyIndices") ||
         !createSceneTable(mSampleDescBuffer, stream.data(), stream.size() * 8, "bTransparencySampleDescs")))
        return false;
    // The overload that takes an atlas sets it again after this call succeeds. Called directly,
    // this version leaves the structure without an atlas.
    mAtlas = nullptr;
    // Projectors follow the indices: the traceable scene uploads them again.
    mProjectors.clear();
    mProjectorBuffer.destroy();
    // The inputs and encoded words are kept on the CPU side too, with or without a device.
    mTransparencyIndices = indices;
    mTransparencySlot = kindOverride;
    mTransparencyWords = std::move(words);
    mSampleDescs = std::move(stream);
    return true;
}

bool SceneAccelerationStructure::updateTransparency(const TransparencyAtlas* atlas, const std::vector<int32_t>& indices,
                                                    int32_t kindOverride)
{
    static const std::vector<TransparencyDesc> kNoDescriptors;
    // A null atlas counts as having no descriptors, so each index resolves to the default one.
    if (!updateTransparency(atlas ? atlas->getDescriptors() : kNoDescriptors, indices, kindOverride))
        return false;
    // Has to come after the call above, which resets the atlas.
    mAtlas = atlas;
    return true;
}

// Call after updateTransparency(), which discards the projectors. The list's order is kept, since
// shaders find a record by its sub-mesh number.
bool SceneAccelerationStructure::updateTransparencyProjectors(const std::vector<TriplanarProjector>& projectors)
{
    std::vector<ProjectorRecord> records(projectors.size());
    for (size_t i = 0; i < projectors.size(); ++i) {
        storeSceneInverse(projectors[i].worldToProjector, records[i].worldToProjector);
        storeSceneInverse(projectors[i].normalTransform, records[i].normalTransform);
        // Element 9 is the x of the fourth column, the translation, which a transform of normals
        // has no use for; it carries the blend value instead. It must be written after
        // storeSceneInverse(), which fills all 12 floats.
        records[i].normalTransform[9] = projectors[i].blend;
    }
    if (records.empty()) {
        // With no projectors the buffer is removed, and bind() then passes a count of 0.
        mProjectorBuffer.destroy();
    } else if (rux::Render::getInitialized() &&
               !createSceneTable(mProjectorBuffer, records.data(), records.size() * sizeof(ProjectorRecord),
                                 "bTransparencyProjectors")) {
        return false;
    }
    mProjectors = std::move(records);
    return true;
}

bool SceneAccelerationStructure::updateTransparencyMeshDescriptors(const std::vector<const MeshRenderable*>& renderables)
{
    // The binder gathers each buffer once, with its global index.
    Binder binder;
    // One record per renderable. A null renderable or one without a mesh buffer keeps the default
    // record, so record r still belongs to renderable r.
    std::vector<MeshDescriptorRecord> records(renderables.size());
    for (size_t i = 0; i < renderables.size(); ++i) {
        MeshDescriptorRecord& r = records[i];
        if (MeshBuffer* buffer = renderables[i] ? renderables[i]->meshBuffer.get() : nullptr) {
            // Hair is treated as unpacked even if its offsets say otherwise. Packed vertices take
            // 3 attribute words and need the coordinate offsets; unpacked ones take 4 with offsets
            // of 0.
            const bool packed = buffer->mTexCoordOffsets.packed() && !buffer->mHair;
            r.indexBuffer = binder.bindResource(&buffer->mIndexBuffer);
            r.attribBuffer = binder.bindResource(&buffer->mAttribBuffer);
            r.positionBuffer = binder.bindResource(&buffer->mPositionBuffer);
            r.flags = (buffer->indexFormat() == rux::INDEX_FORMAT_16 ? uint32_t(MeshDescriptorRecord::FlagIndex16) : 0u) |
                      (packed ? uint32_t(MeshDescriptorRecord::FlagPackedCoords) : 0u);
            r.attribWords = packed ? 3 : 4;
            r.texCoordOffset[0] = packed ? buffer->mTexCoordOffsets.u : 0.0f;
            r.texCoordOffset[1] = packed ? buffer->mTexCoordOffsets.v : 0.0f;
            if (buffer->mColorBuffer.valid(false))
                r.colorBuffer = binder.bindResource(&buffer->mColorBuffer);
        }
    }
    if (rux::Render::getInitialized()) {
        if (!createSceneTable(mMeshDescriptorBuffer, records.data(), records.size() * sizeof(MeshDescriptorRecord),
                              "bTransparencyMeshes"))
            return false;
        mMeshDescriptorBuffer.setDebugName("Transparency mesh buffer");
        // The records hold global indices only, so the buffers behind them go into a binding set
        // of their own, which beginTrace() binds.
        rux::GlobalBindingSetDesc set;
        set.buffers = binder.buffers.data();
        set.bufferCount = uint32_t(binder.buffers.size());
        mMeshDescriptorSet.create(set);
    }
    mMeshDescriptors = std::move(records);
    mMeshDescriptorBuffers = binder.buffers;
    return true;
}

// Must be paired with endTrace(). Both test mAtlas to decide whether the transparency resources
// take part, so the atlas must not be set or cleared between the two, or binds and unbinds no
// longer match.
void SceneAccelerationStructure::beginTrace()
{
    mBindingSet.bind();
    if (mAtlas) {
        mAtlas->bindTextures();
        mMeshDescriptorSet.bind();
    }
    mTracing = true;
}

void SceneAccelerationStructure::endTrace()
{
    mBindingSet.unbind();
    if (mAtlas) {
        mAtlas->unbindTextures();
        mMeshDescriptorSet.unbind();
    }
    mTracing = false;
}

// Drops everything the transparency updates have set and leaves the instances, geometry records,
// top level and scatter mask alone. Afterwards bind() uses the zeroed tables for transparency.
void SceneAccelerationStructure::clearTransparency()
{
    mAtlas = nullptr;
    mProjectors.clear();
    mMeshDescriptors.clear();
    mMeshDescriptorBuffers.clear();
    mProjectorBuffer.destroy();
    mMeshDescriptorBuffer.destroy();
    mMeshDescriptorSet.destroy();
    mTransparencyIndices.clear();
    // -1 stands for no override, as any negative value does in updateTransparency().
    mTransparencySlot = -1;
    mTransparencyWords.clear();
    mSampleDescs.clear();
    mTransparencyIndexBuffer.destroy();
    mSampleDescBuffer.destroy();
}

void SceneAccelerationStructure::updateScatterMask(const std::vector<uint8_t>& mask)
{
    // The member keeps the mask at its given length; only the copy made for upload is padded.
    mScatterMask = mask;
    if (!rux::Render::getInitialized())
        return;
    std::vector<uint8_t> words(mask);
    // Rounds up to a multiple of four: 5 bytes become 8, and 8 stay 8. An empty mask stays at 0
    // bytes and is uploaded as the four zero words.
    words.resize((words.size() + 3) / 4 * 4, 0);  // shaders read whole words
    createSceneTable(mScatterMaskBuffer, words.data(), words.size(), "bScatterMask");
}

}  // namespace qorv
