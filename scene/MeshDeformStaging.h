#pragma once
// The GPU side of a mesh object's material deformation: the undeformed ("bind pose")
// vertex data as shader input buffers, the per-sub-mesh vertex lists, the state bytes
// of the last deformation and, on request, a mesh buffer of the undeformed mesh for
// passes that must work on undeformed geometry (bakers, projection painting).
//
// Input buffer forms, n = the mesh's vertex count:
//   bindPosePositions  3n floats
//   bindPoseFrames     2n u32: word 2i the tangent (MeshBuffer::encodeDirection, bit 30
//                      when N . (T x B) >= 0; 0 without tangents or bitangents), word
//                      2i + 1 the normal (0 without normals)
//   texCoords0/1       n u32 packed as the mesh buffer packs them when the set can be
//                      packed (offsets finite), else 2n floats; the second set only
//                      when the mesh has one
//   colors             4n floats, white where the mesh has no colour component
// Buffers are kept while their size fits the mesh; every failure is logged.
//
// Main thread only (the thread that owns the device).

#include "core/SmartReference.h"
#include "geometry/MeshBuffer.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Sampler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

class Mesh;
class MeshSceneObject;
namespace MeshDeformRanges {
struct Range;
}
struct SubMeshIndexRange;

class MeshDeformStaging {
public:
    // The vertices one sub-mesh's triangles use, each once, in first-use order.
    struct SubmeshVertexSet {
        uint32_t firstIndex = 0;  // the key: the sub-mesh's index range
        uint32_t indexCount = 0;
        rux::Buffer buffer;  // the list on the device; empty for an empty list
        std::vector<uint32_t> vertices;
    };

    MeshDeformStaging();
    ~MeshDeformStaging();
    MeshDeformStaging(const MeshDeformStaging&) = delete;
    MeshDeformStaging& operator=(const MeshDeformStaging&) = delete;

    // Destroys every buffer and vertex set and the undeformed buffer; resets the
    // bounds. The state bytes stay. Always true.
    bool freeBuffers();
    // The object's mesh or its drawn buffer was replaced: freeBuffers, and the state
    // bytes start over (the drawn buffer is undeformed; deformation may run again).
    void meshReplaced();
    // Drops the bind pose so the next run uploads it again (the CPU mesh changed).
    bool clearBindPose();
    // The bind pose on the device is this mesh's: 12 bytes per vertex.
    bool srcPrepped(const Mesh& mesh) const;
    // The mesh's positions, then its other attributes, into the buffer; sets `prepared`.
    // False (logged as an error) when either upload fails.
    bool updateMeshBuffer(const Mesh& mesh, MeshBuffer& buffer);
    // updateMeshBuffer, then the buffer holds undeformed geometry again.
    bool restoreOriginalVertices(const Mesh& mesh, MeshBuffer& buffer);
    // The seam pass's inputs (MeshEditor::generateDuplicateVertexMap's map, and the
    // first vertices of its groups of 2 or more); false (logged) when an upload fails.
    bool setDuplicateVertexMap(const uint32_t* map, uint64_t count);
    bool setDuplicateVertexList(const uint32_t* list, uint64_t count);
    // (Re)creates a shader input buffer of count elements; no elements make a 16-byte
    // buffer of zeros so an empty list still binds. False (logged) on failure or past
    // the device's 4 GiB buffer limit.
    static bool setupInputBuffer(const void* data, uint32_t elementSize, uint64_t count, rux::Buffer& buffer);
    // The outputs that write the drawn buffer's position and attribute streams (load/store
    // slot 0 each), and the seam pass's, the position stream in slots 0 to 3 (one window
    // each); made again for another buffer. False (logged) when the device refuses one.
    bool setupOutput(MeshBuffer& buffer);
    // Makes sure every bind-pose input (positions, frames, coordinate sets, colours)
    // exists for the mesh, uploading those missing or of another size. Failures are
    // logged; what exists stays.
    void prepareInputs(const Mesh& mesh);
    // Binds the deformation pass's inputs for the bound shader (prepareInputs first):
    // the vertex list of the sub-mesh's range when it covers part of the mesh (else every
    // vertex), the bind pose, both coordinate sets with their offsets (the first stands in
    // for a missing second; NaN pairs for unpacked sets) and the drawn buffer's range, and
    // sets positionOutput as the output. count receives the entries to dispatch. False
    // (logged) when the outputs or the bind pose cannot be made: nothing is bound then.
    bool setShaderBuffers(const Mesh& mesh, MeshBuffer& buffer, const SubMeshIndexRange* range, uint32_t& count);
    // After setShaderBuffers: whether every input, the vertex list and the output fit one
    // binding of the device each; else the pass runs in ranges of its entries.
    bool shaderBuffersFitWhole(const MeshBuffer& buffer) const;
    // The vertex list setShaderBuffers bound, in ascending order (ranges take runs of
    // it; each vertex moves on its own, so the order changes nothing), uploaded once per
    // list; null when it bound every vertex or the copy cannot be uploaded (logged).
    const std::vector<uint32_t>* sortedBoundList();
    bool boundVertexList() const { return mBoundList != nullptr; }
    // Binds the inputs, the ascending vertex list and the output's part for one range of
    // the entries (MeshDeformRanges: the per-vertex window and the list's entries) and
    // sets the pass's counts for it.
    void bindShaderRange(const Mesh& mesh, MeshBuffer& buffer, const MeshDeformRanges::Range& range);
    // The vertex set of a sub-mesh's index range, cached by that range; null (logged)
    // when its list cannot be uploaded. A range past the mesh's indices is cut to them
    // and indices past its vertices are left out (ranges and meshes come from files).
    SubmeshVertexSet* getSubmeshVertexSet(const Mesh& mesh, const SubMeshIndexRange& range);
    // The mesh buffer of the undeformed shown mesh once a deformation was prepared
    // (made on first request, with the mesh's bounds), else the drawn buffer, which is
    // still undeformed. Null without a shown mesh or device.
    SmartReference<MeshBuffer> getUndeformedVertexBuffer(MeshSceneObject& object);
    void scaleUnits(float) {}  // nothing here depends on units

    // The packed tangent frames and colours of the forms above.
    static void packBindPoseFrames(const Mesh& mesh, std::vector<uint32_t>& out);
    static void bindPoseColors(const Mesh& mesh, std::vector<float>& out);

    SmartReference<MeshBuffer> undeformedBuffer;
    float boundsMin[3];
    float boundsMax[3];
    rux::Buffer bindPosePositions;
    rux::Buffer bindPoseFrames;
    rux::Buffer texCoords0;
    rux::Buffer texCoords1;
    rux::Buffer colors;
    rux::Buffer duplicateVertexMap;
    rux::Buffer duplicateVertexList;
    rux::Buffer valenceMap;
    rux::Buffer triangleIndices;
    rux::Buffer fusedIndexMap;
    uint64_t duplicateListCount = 0;  // entries of duplicateVertexList (its buffer has 4 for none)
    int8_t valenceMapFused = -1;      // valenceMap counts over fused vertices (1) or not (0); -1 none
    rux::Output positionOutput;
    rux::Output attributeOutput;
    rux::Output seamOutput;
    uint8_t deformFlag = 0;
    uint8_t fusedValence = 0;
    uint8_t prepared = 0;          // the bind pose reached the drawn buffer, or a deformation ran
    uint8_t geometryModified = 0;  // the drawn buffer holds deformed geometry
    uint8_t gpuNormals = 0;
    uint8_t normalsPending = 0;
    uint8_t deformEnabled = 1;
    MeshBuffer::TexCoordOffsets texCoordOffsets0;  // NaN: the set is stored unpacked
    MeshBuffer::TexCoordOffsets texCoordOffsets1;
    std::vector<std::unique_ptr<SubmeshVertexSet>> vertexSets;
    // Bound for the material's samplers when its displacement has none (made without a
    // device): the pass must never run with a sampler unbound.
    rux::Sampler fallbackSampler;

private:
    void resetBounds();
    const MeshBuffer* mOutputBuffer = nullptr;  // the buffer the outputs write
    const SubmeshVertexSet* mBoundList = nullptr;  // the list setShaderBuffers bound
    const SubmeshVertexSet* mSortedFor = nullptr;  // the list mSorted orders
    std::vector<uint32_t> mSorted;
    rux::Buffer mSortedBuffer;
    // One coordinate set into its buffer, packed when it can be.
    static void prepareTexCoords(const Mesh& mesh, uint32_t slot, MeshBuffer::TexCoordOffsets& offsets,
                                 rux::Buffer& buffer);
};

}  // namespace qorv
