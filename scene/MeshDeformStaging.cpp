// The bind pose and vertex lists of a mesh object's GPU deformation.

#include "scene/MeshDeformStaging.h"

#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "geometry/SubMeshIndexRange.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/MeshDeformRanges.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"

#include <algorithm>
#include <limits>

namespace qorv {

namespace {

// The device's largest buffer (BufferDesc allows 1 byte to 4 GiB).
constexpr uint64_t kDeformStagingMaxBufferBytes = 4ull << 30;

// The fit test behind the reuse of inputs compares byte size only, not contents. A mesh edited in
// place with the same vertex count still passes, so its old data stays bound until clearBindPose
// or freeBuffers drops it.
bool deformStagingHolds(const rux::Buffer& buffer, uint64_t bytes)
{
    return buffer.valid(false) && buffer.getDesc().size == bytes;
}

}  // namespace

// The bounds arrays have no initialisers in the class, so they are filled here before anything can
// read them.
MeshDeformStaging::MeshDeformStaging() { resetBounds(); }

MeshDeformStaging::~MeshDeformStaging() { freeBuffers(); }

void MeshDeformStaging::resetBounds()
{
    // Minimum at +infinity and maximum at -infinity make an inverted, empty box. The bounds stay
    // like this until getUndeformedVertexBuffer makes its buffer and computes real ones.
    std::fill(boundsMin, boundsMin + 3, std::numeric_limits<float>::infinity());
    std::fill(boundsMax, boundsMax + 3, -std::numeric_limits<float>::infinity());
}

bool MeshDeformStaging::freeBuffers()
{
    for (rux::Buffer* b : {&bindPosePositions, &bindPoseFrames, &texCoords0, &texCoords1, &colors,
                           &duplicateVertexMap, &duplicateVertexList, &valenceMap, &triangleIndices, &fusedIndexMap})
        b->destroy();
    positionOutput.destroy();
    attributeOutput.destroy();
    seamOutput.destroy();
    // setupOutput recognises its target by address alone. Forgetting it here keeps a later buffer
    // allocated at the same address from passing as the old one.
    mOutputBuffer = nullptr;
    duplicateListCount = 0;
    valenceMapFused = -1;
    vertexSets.clear();
    // mBoundList and mSortedFor point into the sets that vertexSets has just destroyed, so both
    // must be cleared with it. A stale mSortedFor could also match a new set at the same address
    // and pass off the old order as its own.
    mBoundList = nullptr;
    mSortedFor = nullptr;
    mSorted.clear();
    mSortedBuffer.destroy();
    undeformedBuffer = nullptr;
    resetBounds();
    return true;
}

void MeshDeformStaging::meshReplaced()
{
    // Everything staged is keyed by size, index range or address and not by mesh, so a new mesh of
    // the same vertex count would otherwise inherit the old one's data. deformFlag and
    // fusedValence keep their values.
    freeBuffers();
    prepared = 0;
    geometryModified = 0;
    gpuNormals = 0;
    normalsPending = 0;
    deformEnabled = 1;
}

// Coordinate sets, colours, vertex lists and the seam inputs stay, so this suits moved vertices,
// not a change of topology or UVs. The destroyed buffers fail the size test in prepareInputs,
// which then uploads them again.
bool MeshDeformStaging::clearBindPose()
{
    bindPosePositions.destroy();
    bindPoseFrames.destroy();
    return true;
}

bool MeshDeformStaging::srcPrepped(const Mesh& mesh) const
{
    return deformStagingHolds(bindPosePositions, 12ull * mesh.vertexCount);
}

bool MeshDeformStaging::updateMeshBuffer(const Mesh& mesh, MeshBuffer& buffer)
{
    // The attributes are not tried once the positions fail, and `prepared` then keeps its earlier
    // value.
    if (!buffer.updateVertexPositions(mesh) || !buffer.updateVertexAttribs(mesh)) {
        Log::error("MeshDeformStaging::updateMeshBuffer failed");
        return false;
    }
    prepared = 1;
    return true;
}

bool MeshDeformStaging::restoreOriginalVertices(const Mesh& mesh, MeshBuffer& buffer)
{
    updateMeshBuffer(mesh, buffer);
    geometryModified = 0;
    gpuNormals = 0;
    return true;
}

bool MeshDeformStaging::setDuplicateVertexMap(const uint32_t* map, uint64_t count)
{
    if (setupInputBuffer(map, 4, count, duplicateVertexMap))
        return true;
    Log::warn("MeshDeformStaging::setDuplicateVertexMap - !setInputBuffer");
    return false;
}

bool MeshDeformStaging::setDuplicateVertexList(const uint32_t* list, uint64_t count)
{
    // Zeroed before the upload, so a failure leaves no count that refers to the destroyed list.
    // The count is kept apart from the buffer because an empty list still has a 16-byte buffer,
    // which would read as 4 entries.
    duplicateListCount = 0;
    if (setupInputBuffer(list, 4, count, duplicateVertexList)) {
        duplicateListCount = count;
        return true;
    }
    Log::warn("MeshDeformStaging::setDuplicateVertexList - !setInputBuffer");
    return false;
}

bool MeshDeformStaging::setupInputBuffer(const void* data, uint32_t elementSize, uint64_t count, rux::Buffer& buffer)
{
    // The old buffer goes first, so after any failure below the caller holds an invalid buffer and
    // never outdated contents.
    buffer.destroy();
    static const uint8_t kDeformStagingZeros[16] = {};
    const uint64_t bytes = count * elementSize;
    // Dividing back detects a product that wrapped: 2^62 elements of 4 bytes give bytes = 0, and 0
    // / 4 is not 2^62. The zero test must stand first because it guards that division. A size of
    // exactly 4 GiB passes.
    if (elementSize == 0 || bytes / elementSize != count || bytes > kDeformStagingMaxBufferBytes) {
        Log::warn("MeshDeformStaging::setInputBuffer - %llu elements of %u bytes exceed a device buffer",
                  (unsigned long long)count, elementSize);
        return false;
    }
    rux::BufferDesc desc;
    // With no elements `data` is not read and may be null, as it can be for an empty vector.
    desc.data = bytes ? data : kDeformStagingZeros;
    desc.size = bytes ? bytes : sizeof(kDeformStagingZeros);
    desc.shaderStride = uint16_t(std::min<uint32_t>(elementSize, 0xFFFFu));
    desc.type = rux::BUFFER_SHADER;
    if (!buffer.create(desc)) {
        Log::warn("MeshDeformStaging::setInputBuffer - !buffer.create");
        return false;
    }
    return true;
}

bool MeshDeformStaging::setupOutput(MeshBuffer& buffer)
{
    // Reuse needs the same mesh buffer and all three outputs valid; otherwise the three are
    // rebuilt together.
    if (mOutputBuffer == &buffer && positionOutput.valid() && attributeOutput.valid() && seamOutput.valid())
        return true;
    positionOutput.destroy();
    attributeOutput.destroy();
    seamOutput.destroy();
    mOutputBuffer = nullptr;
    rux::OutputDesc positions, attributes, seams;
    positions.loadStoreAttachments[0].buffer = &buffer.mPositionBuffer;
    attributes.loadStoreAttachments[0].buffer = &buffer.mAttribBuffer;
    // Every window names the whole position stream, so one seam dispatch can reach several distant
    // parts of it once the windows are narrowed.
    for (uint32_t window = 0; window < MeshDeformRanges::kWindows; ++window)
        seams.loadStoreAttachments[window].buffer = &buffer.mPositionBuffer;
    if (!positionOutput.create(positions) || !attributeOutput.create(attributes) || !seamOutput.create(seams)) {
        Log::warn("MeshDeformStaging::setupOutput - !output.create");
        // Some of the three may already exist when a later one fails. Dropping them all, with
        // mOutputBuffer still null, makes the next call start from nothing.
        positionOutput.destroy();
        attributeOutput.destroy();
        seamOutput.destroy();
        return false;
    }
    mOutputBuffer = &buffer;
    return true;
}

void MeshDeformStaging::packBindPoseFrames(const Mesh& mesh, std::vector<uint32_t>& out)
{
    const uint32_t n = mesh.vertexCount;
    // The zero fill supplies the stated value for a missing normal or tangent, so the loop writes
    // only what the mesh has. An attribute without exactly three components counts as missing.
    out.assign(2ull * n, 0u);
    const float* normals = mesh.components(Mesh::AttribNormal) == 3 ? mesh.attrib(Mesh::AttribNormal) : nullptr;
    const float* tangents = mesh.components(Mesh::AttribTangent) == 3 ? mesh.attrib(Mesh::AttribTangent) : nullptr;
    const float* bitangents =
        mesh.components(Mesh::AttribBitangent) == 3 ? mesh.attrib(Mesh::AttribBitangent) : nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        if (normals)
            out[2ull * i + 1] = MeshBuffer::encodeDirection(normals + 3ull * i);
        if (!tangents || !bitangents)
            continue;
        const float* t = tangents + 3ull * i;
        const float* b = bitangents + 3ull * i;
        uint32_t word = MeshBuffer::encodeDirection(t);
        if (normals) {
            const float* nv = normals + 3ull * i;
            const float cross[3] = {t[1] * b[2] - t[2] * b[1], t[2] * b[0] - t[0] * b[2], t[0] * b[1] - t[1] * b[0]};
            // Bit 30 keeps the handedness, so the bitangent itself need not be stored. With T =
            // (1,0,0), B = (0,1,0) and N = (0,0,1) the cross product is (0,0,1), the dot product
            // 1, and the bit is set; B = (0,-1,0) gives -1 and leaves it clear. Without normals
            // there is nothing to compare, and it also stays clear.
            if (nv[0] * cross[0] + nv[1] * cross[1] + nv[2] * cross[2] >= 0.0f)
                word |= 1u << 30;
        }
        out[2ull * i] = word;
    }
}

void MeshDeformStaging::bindPoseColors(const Mesh& mesh, std::vector<float>& out)
{
    const uint32_t n = mesh.vertexCount;
    // Components the mesh lacks keep this 1, alpha included: a three-component red (1,0,0) becomes
    // (1,0,0,1).
    out.assign(4ull * n, 1.0f);
    const uint32_t c = std::min<uint32_t>(mesh.components(Mesh::AttribColor), 4u);
    const float* source = mesh.attrib(Mesh::AttribColor);
    if (!source || c == 0)
        return;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < c; ++k)
            out[4ull * i + k] = source[uint64_t(c) * i + k];
}

void MeshDeformStaging::prepareTexCoords(const Mesh& mesh, uint32_t slot, MeshBuffer::TexCoordOffsets& offsets,
                                         rux::Buffer& buffer)
{
    const uint32_t n = mesh.vertexCount;
    const float* uv = mesh.components(slot) == 2 ? mesh.attrib(slot) : nullptr;
    // Recomputed before the early return below, because setShaderBuffers hands these offsets to
    // the shader even when the buffer is kept.
    offsets = uv ? MeshBuffer::getTexCoordOffsets(mesh, slot) : MeshBuffer::TexCoordOffsets();
    // The expected size follows the form, so a packed set is not rebuilt on every run.
    const bool packed = uv && offsets.packed();
    // For 25 vertices a packed set takes 100 bytes and an unpacked one 200, so a set whose form
    // changed fails this test and is uploaded again.
    if (deformStagingHolds(buffer, (packed ? 4ull : 8ull) * n))
        return;
    if (packed) {
        std::vector<uint32_t> words(n);
        MeshBuffer::packTextureCoords(mesh, slot, offsets, words.data());
        setupInputBuffer(words.data(), 4, n, buffer);
    } else if (uv) {
        setupInputBuffer(uv, 8, n, buffer);
    } else {
        // A mesh without this set still gets zero coordinates, since setShaderBuffers refuses to
        // run without a valid first set.
        const std::vector<float> zeros(2ull * n, 0.0f);
        setupInputBuffer(zeros.data(), 8, n, buffer);
    }
}

void MeshDeformStaging::prepareInputs(const Mesh& mesh)
{
    const uint32_t n = mesh.vertexCount;
    const float* positions = mesh.attrib(Mesh::AttribPosition);
    // Without positions nothing is uploaded, and setShaderBuffers reports the missing bind pose.
    if (!deformStagingHolds(bindPosePositions, 12ull * n) && positions)
        setupInputBuffer(positions, 12, n, bindPosePositions);
    if (!deformStagingHolds(bindPoseFrames, 8ull * n)) {
        std::vector<uint32_t> frames;
        packBindPoseFrames(mesh, frames);
        setupInputBuffer(frames.data(), 8, n, bindPoseFrames);
    }
    prepareTexCoords(mesh, Mesh::AttribTexCoord, texCoordOffsets0, texCoords0);
    if (mesh.components(Mesh::AttribTexCoordSecondary) == 2)
        prepareTexCoords(mesh, Mesh::AttribTexCoordSecondary, texCoordOffsets1, texCoords1);
    if (!deformStagingHolds(colors, 16ull * n)) {
        std::vector<float> white;
        bindPoseColors(mesh, white);
        setupInputBuffer(white.data(), 16, n, colors);
    }
}

namespace {

// Unpacked sets are all given the same UNPACKABLE_RANGES pair, so the shader sees one fixed marker
// whatever the offsets held.
void deformStagingSetOffsets(uint64_t name, const MeshBuffer::TexCoordOffsets& offsets)
{
    const MeshBuffer::TexCoordOffsets bound =
        offsets.packed() ? offsets
                         : MeshBuffer::TexCoordOffsets{MeshBuffer::TexCoordOffsets::UNPACKABLE_RANGES[0],
                                                       MeshBuffer::TexCoordOffsets::UNPACKABLE_RANGES[1]};
    const float pair[2] = {bound.u, bound.v};
    rux::Render::setParam2f(name, pair);
}

}  // namespace

bool MeshDeformStaging::setShaderBuffers(const Mesh& mesh, MeshBuffer& buffer, const SubMeshIndexRange* range,
                                         uint32_t& count)
{
    using namespace rux::literals;
    // Cleared first so that a caller who ignores a false return has nothing to dispatch.
    count = 0;
    const uint32_t n = mesh.vertexCount;
    if (!setupOutput(buffer))
        return false;
    prepareInputs(mesh);
    if (!deformStagingHolds(bindPosePositions, 12ull * n) || !deformStagingHolds(bindPoseFrames, 8ull * n) ||
        !texCoords0.valid(false) || !colors.valid(false)) {
        Log::warn("MeshDeformStaging::setShaderBuffers - !bind pose");
        return false;
    }
    // The positions only fill the index slot when no list is used; uUseVertexIndices = 0 goes with
    // them.
    const rux::Buffer* subset = &bindPosePositions;
    uint32_t entries = n;
    bool useSubset = false;
    // The previous run's list must not survive into a run over every vertex, or sortedBoundList
    // and bindShaderRange would still use it.
    mBoundList = nullptr;
    // Only the length is compared, so a range as long as the whole index list skips the vertex
    // list. On the 2 x 2 grid with 24 indices and 9 vertices, a range of 12 from index 0 gives 6
    // entries, while one of 24 gives all 9.
    if (range && range->indexCount != mesh.indexCount) {
        SubmeshVertexSet* set = getSubmeshVertexSet(mesh, *range);
        // A list that cannot be uploaded is not fatal: the defaults above remain, and the pass
        // moves every vertex of the mesh.
        if (!set) {
            Log::warn("MeshDeformStaging::setShaderBuffers - !getSubmeshVertexSet");
        } else if (set->vertices.empty()) {
            entries = 0;  // nothing of the mesh to move
        } else {
            subset = &set->buffer;
            entries = uint32_t(set->vertices.size());
            useSubset = true;
            mBoundList = set;
        }
    }
    const bool second = texCoords1.valid(false);
    rux::Render::setParamBuf("vertexIndicesIN"_sp, subset);
    rux::Render::setParam1i("uUseVertexIndices"_sp, useSubset ? 1 : 0);
    rux::Render::setParam1i("uNumPositions"_sp, int32_t(entries));
    rux::Render::setParam1i("uTotalVertices"_sp, int32_t(n));
    rux::Render::setParamBuf("bufferPositionsIN"_sp, &bindPosePositions);
    rux::Render::setParamBuf("bufferTangentsNormalsIN"_sp, &bindPoseFrames);
    rux::Render::setParamBuf("bufferTexCoords0IN"_sp, &texCoords0);
    deformStagingSetOffsets("uTexCoord0Offsets"_sp, texCoordOffsets0);
    rux::Render::setParamBuf("bufferTexCoords1IN"_sp, second ? &texCoords1 : &texCoords0);
    deformStagingSetOffsets("uTexCoord1Offsets"_sp, second ? texCoordOffsets1 : texCoordOffsets0);
    rux::Render::setParamBuf("bufferColorIN"_sp, &colors);
    deformStagingSetOffsets("uMeshTexCoordOffsets"_sp, buffer.mTexCoordOffsets);
    rux::Render::setParam1i("uFirstVertex"_sp, 0);
    rux::Render::setOutput(&positionOutput);
    count = entries;
    return true;
}

const std::vector<uint32_t>* MeshDeformStaging::sortedBoundList()
{
    if (!mBoundList)
        return nullptr;
    if (mSortedFor != mBoundList) {
        // Unset until the upload succeeds, so after a failure the next call tries again and
        // bindShaderRange does not take mSortedBuffer for the current list.
        mSortedFor = nullptr;
        // A copy is sorted because the set's own vector must keep the order of its uploaded
        // buffer, which a whole run binds.
        mSorted = mBoundList->vertices;
        std::sort(mSorted.begin(), mSorted.end());
        if (!setupInputBuffer(mSorted.data(), 4, mSorted.size(), mSortedBuffer))
            return nullptr;
        mSortedFor = mBoundList;
    }
    return &mSorted;
}

bool MeshDeformStaging::shaderBuffersFitWhole(const MeshBuffer& buffer) const
{
    const uint64_t limit = rux::Render::getContext().maxStorageBufferRange;
    // Each buffer is held against the limit by itself, since the limit applies to one binding and
    // not to their sum. Invalid ones, such as an absent second coordinate set, are passed over.
    for (const rux::Buffer* b : {&bindPosePositions, &bindPoseFrames, &texCoords0, &texCoords1, &colors,
                                 &buffer.mPositionBuffer})
        if (b->valid(false) && b->getDesc().size > limit)
            return false;
    return !mBoundList || mBoundList->buffer.getDesc().size <= limit;
}

// Call this after setShaderBuffers, whose whole-mesh bindings and counts it replaces for one
// range. When a vertex list is bound, sortedBoundList must have succeeded first, because firstItem
// and items count entries of the ascending list.
void MeshDeformStaging::bindShaderRange(const Mesh& mesh, MeshBuffer& buffer, const MeshDeformRanges::Range& range)
{
    using namespace rux::literals;
    // At least 1, so that the division below is defined for a mesh without vertices.
    const uint64_t n = std::max<uint64_t>(mesh.vertexCount, 1);
    // Words a vertex of a stream: a packed coordinate set takes 1, an unpacked one 2.
    const auto words = [n](const rux::Buffer& b) { return uint32_t(b.getDesc().size / 4 / n); };
    const rux::Buffer& second = texCoords1.valid(false) ? texCoords1 : texCoords0;
    MeshDeformRanges::bindPart("bufferPositionsIN"_sp, bindPosePositions, MeshDeformRanges::vertexPart(range, 3));
    MeshDeformRanges::bindPart("bufferTangentsNormalsIN"_sp, bindPoseFrames, MeshDeformRanges::vertexPart(range, 2));
    MeshDeformRanges::bindPart("bufferTexCoords0IN"_sp, texCoords0,
                               MeshDeformRanges::vertexPart(range, words(texCoords0)));
    MeshDeformRanges::bindPart("bufferTexCoords1IN"_sp, second, MeshDeformRanges::vertexPart(range, words(second)));
    MeshDeformRanges::bindPart("bufferColorIN"_sp, colors, MeshDeformRanges::vertexPart(range, 4));
    if (mBoundList && mSortedFor == mBoundList)
        MeshDeformRanges::bindPart("vertexIndicesIN"_sp, mSortedBuffer,
                                   MeshDeformRanges::Part{range.firstItem, range.items});
    // The output takes the same three-word vertex window as the positions input, so an index
    // relative to firstVertex means the same vertex in both.
    MeshDeformRanges::narrowOutput(buffer.mPositionBuffer, MeshDeformRanges::vertexPart(range, 3));
    rux::Render::setParam1i("uNumPositions"_sp, int32_t(range.items));
    rux::Render::setParam1i("uTotalVertices"_sp, int32_t(range.vertices));
    rux::Render::setParam1i("uFirstVertex"_sp, int32_t(range.firstVertex));
}

MeshDeformStaging::SubmeshVertexSet* MeshDeformStaging::getSubmeshVertexSet(const Mesh& mesh,
                                                                            const SubMeshIndexRange& range)
{
    // The key is the range alone, so the sets hold only for the mesh they were built from;
    // freeBuffers must run before another mesh is used.
    for (const std::unique_ptr<SubmeshVertexSet>& set : vertexSets)
        if (set->firstIndex == range.firstIndex && set->indexCount == range.indexCount)
            return set.get();
    std::unique_ptr<SubmeshVertexSet> set(new SubmeshVertexSet);
    set->firstIndex = range.firstIndex;
    set->indexCount = range.indexCount;
    // Clamping the start first keeps the subtraction below from wrapping. For 24 indices, the
    // range {18, 1000} becomes first = 18 and count = 6, and a start of 30 becomes 24 with count
    // 0.
    const uint32_t first = std::min(range.firstIndex, mesh.indexCount);
    const uint32_t count = std::min(range.indexCount, mesh.indexCount - first);
    std::vector<uint8_t> seen(mesh.vertexCount, 0);
    for (uint32_t i = first; i < first + count; ++i) {
        const uint32_t v = mesh.indices[i];
        if (v < mesh.vertexCount && !seen[v]) {
            seen[v] = 1;
            set->vertices.push_back(v);
        }
    }
    // An empty set is still cached, without a buffer, so the warning comes once per range. A
    // failed upload is not cached and is tried again on the next request.
    if (set->vertices.empty()) {
        Log::warn("MeshDeformStaging::getSubmeshVertexSet - no affected vertices?");
    } else if (!setupInputBuffer(set->vertices.data(), 4, set->vertices.size(), set->buffer)) {
        Log::warn("MeshDeformStaging::getSubmeshVertexSet - !setupInputBuffer");
        return nullptr;
    }
    // The sets are held by pointer, so those already handed out, and mBoundList, stay valid when
    // the vector grows.
    vertexSets.push_back(std::move(set));
    return vertexSets.back().get();
}

SmartReference<MeshBuffer> MeshDeformStaging::getUndeformedVertexBuffer(MeshSceneObject& object)
{
    const SmartReference<Mesh>& mesh = object.getMesh();
    if (!prepared || !mesh)
        return object.getRenderable().meshBuffer;
    // Once made, this buffer is returned as it is until freeBuffers drops it.
    if (undeformedBuffer)
        return undeformedBuffer;
    if (!rux::Render::getInitialized())
        return nullptr;
    SmartReference<Material> material = object.scene ? object.scene->materials.create() : nullptr;
    undeformedBuffer = MeshBuffer::create(mesh, material.get());
    // The bounds are computed only along with a new buffer, so they describe the mesh as it was at
    // that moment.
    if (undeformedBuffer)
        MeshEditor::computeBounds(mesh, boundsMin, boundsMax);
    return undeformedBuffer;
}

}  // namespace qorv
