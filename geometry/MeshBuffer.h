#pragma once
// The GPU copy of one Mesh: triangle and wireframe index buffers, a position
// stream, a compact attribute stream (tangent frame and first texture
// coordinates), optional secondary coordinates and vertex colours, and the
// vertex layouts that tie them together. A hair variant makes buffers of the
// same shape, left empty for GPU passes to fill.
//
// Attribute records (little-endian, one per vertex):
//   packed   (12 bytes): tangent word, normal word, u16 u | u16 v << 16
//   standard (16 bytes): tangent word, normal word, float u, float v
// Direction words hold x, y, z in 10 bits each (bits 0-9, 10-19, 20-29) as
// trunc((c / 2 + 0.5) * 1022 + 0.5); the tangent word's bit 30 is the
// handedness (1 when N . (T x B) >= 0). Packed coordinates are relative to the
// set's minimum ("offsets"), trunc((c - offset) * 32767.5 + 0.5); a set is
// packed only when both axes span between 2^-23 and 2 units.
//
// Main thread only (the thread that owns the device).

#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <limits>

namespace qorv {

class Mesh;

class MeshBuffer : public SmartReferenceObject {
public:
    struct TexCoordOffsets {
        float u = std::numeric_limits<float>::quiet_NaN();
        float v = std::numeric_limits<float>::quiet_NaN();
        // Both axes have an offset: the set is stored as 16-bit fractions.
        bool packed() const { return u == u && v == v; }
        // Sent in place of a range that holds a NaN: tells shaders the coordinates are
        // stored unpacked.
        static const float UNPACKABLE_RANGES[2];
    };

    // Shader streams are bound whole; a stream larger than this cannot be read
    // by compute and the buffer is refused rather than silently cut.
    static constexpr uint64_t kMaxShaderStreamBytes = 128ull << 20;

    MeshBuffer() = default;
    ~MeshBuffer() override;
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // A new buffer for the mesh, or null (logged) when the mesh or material is
    // null, the mesh has no triangles or no wireframe, or a device buffer fails.
    // The material is carried for callers and not consulted.
    static SmartReference<MeshBuffer> create(const SmartReference<Mesh>& mesh, const SmartReferenceObject* material);
    // Empty buffers of the mesh's counts for the GPU hair passes; null on failure.
    static SmartReference<MeshBuffer> createHair(const SmartReference<Mesh>& mesh);

    // Rewrite a stream from the (changed) mesh the buffer was made from; false
    // when the buffer could not be mapped or the vertex count differs.
    bool updateVertexPositions(const Mesh& mesh);
    bool updateVertexAttribs(const Mesh& mesh);

    // Read-backs into caller arrays (sizes per vertex: 3 floats, 3/3/3/2, 2, 4;
    // indices: mIndexCount / mWireframeIndexCount). False when the buffer could
    // not be mapped; outputs are then untouched. Null outputs are skipped.
    bool downloadVertexPositions(float* positions);
    bool downloadVertexAttribs(float* tangents, float* bitangents, float* normals, float* texCoords);
    bool downloadSecondaryTexcoords(float* texCoords);
    bool downloadVertexColors(float* colors);
    bool downloadIndices(uint32_t* indices);
    bool downloadWireframeIndices(uint32_t* indices);

    // Builds mBakeLayout (triangle layout plus attribute 6, the bake direction
    // or a copy of the normal); does nothing when it already matches the mesh.
    bool bakePrepare(const Mesh& mesh);
    bool createSmoothAdjacencyBuffer(const Mesh* mesh);
    void destroySmoothAdjacencyBuffer();

    // Binds the index words and attribute records as parameters of the bound
    // compute shader, with what a shader needs to unpack them:
    //   uMeshIndices (StructuredBuffer<uint>; two 16-bit indices per word when
    //   uMeshIndex16 != 0), uMeshAttribs (StructuredBuffer<uint>, uMeshAttribWords
    //   words per vertex; texture coordinates at word 2, as 16-bit fractions
    //   plus uMeshTexCoordOffset when uMeshTexCoordPacked != 0, else two floats),
    //   uMeshPositions (StructuredBuffer<float>, 3 per vertex).
    // Slot 0 and the flag false are the only arguments in use.
    void bindCompute(uint32_t slot, bool flag) const;

    // The flag word renderable records carry: bit 27 packed attribute records, bit 28
    // a secondary coordinate stream, bit 29 a colour stream, bit 30 packed primary
    // coordinates, bit 31 16-bit indices.
    uint32_t getFlags() const;
    // For drawing: triangle lists (bind) or line lists (bindWireframe), the matching
    // vertex layout with its index buffer, "uMeshFlags" and the two coordinate ranges
    // (uTexCoordRange0/1, UNPACKABLE_RANGES for a range holding a NaN). The caller then
    // draws its index range indexed.
    void bind() const;
    void bindWireframe() const;
    // For shaders that pull their vertices instead (data/shader/mat/matVertex.h): binds
    // "bMeshVertices" (20 floats a vertex: position, normal, tangent, bitangent, both
    // coordinate sets, colour; the first set stands in for a missing second, white for
    // missing colours), "bMeshIndices" (32-bit) and "uMeshFlags". They are made from the
    // buffer's own streams on first use (a read-back) and again after an update. The
    // caller then draws its index range unindexed, so the vertex ID runs over the index
    // range. False (logged) when they cannot be made or would exceed
    // kMaxShaderStreamBytes; nothing is bound then.
    bool bindPulled();

    // ---- encodings (exposed for tests and GPU unpacking) ----
    static TexCoordOffsets getTexCoordOffsets(const Mesh& mesh, uint32_t slot);
    // One word per vertex; an axis whose offset is NaN encodes as 0.
    static void packTextureCoords(const Mesh& mesh, uint32_t slot, TexCoordOffsets offsets, uint32_t* out);
    static uint32_t encodeDirection(const float* xyz);
    static void decodeDirection(uint32_t word, float* xyz);
    static uint32_t encodeTexCoord(float c, float offset);
    static uint8_t encodeColor(float c);

    bool texCoordsPacked() const { return mTexCoordOffsets.packed(); }
    uint8_t indexFormat() const { return mLayout.getDesc().indexFormat; }

    bool mHair = false;
    uint32_t mVertexCount = 0;
    uint32_t mIndexCount = 0;
    uint32_t mWireframeIndexCount = 0;
    TexCoordOffsets mTexCoordOffsets;
    TexCoordOffsets mTexCoordSecondaryOffsets;
    rux::VertexLayout mLayout;
    rux::VertexLayout mWireframeLayout;
    rux::VertexLayout mBakeLayout;
    rux::Buffer mIndexBuffer;
    rux::Buffer mWireframeIndexBuffer;
    rux::Buffer mPositionBuffer;
    rux::Buffer mAttribBuffer;
    rux::Buffer mTexcoordSecondaryBuffer;
    rux::Buffer mColorBuffer;
    rux::Buffer mBakeVectorBuffer;
    rux::Buffer mSmoothAdjacencyBuffer;
    // The pulled copies bindPulled makes; empty until asked for.
    rux::Buffer mPulledVertexBuffer;
    rux::Buffer mPulledIndexBuffer;

private:
    bool makePulledBuffers();

    // The block of consecutive global table slots the streams use (-1: none).
    int32_t mGlobalFirst = -1;
    uint32_t mGlobalCount = 0;
};

} // namespace qorv
