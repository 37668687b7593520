#pragma once
// What a transfer sticker's vertices carry beyond a plain sticker's: the model UV of
// each corner packed into 32 bits against the mesh buffer's texture-coordinate offsets.
// The clone and smudge tools' sticker buffers build on it (their vertices carry more
// than a plain sticker's).

#include "geometry/MeshBuffer.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/sticker/UVTri.h"

#include <cstdint>
#include <vector>

namespace qorv {

class TransferStickerBuffer : public StickerBuffer {
public:
    struct PackableModelUV {
        uint32_t packed = 0;

        // u and v each as trunc(32767.5 (value - base) + 0.5) in 16 bits, u low; a base
        // that is not a number makes the scale 0 (the coordinate packs as 0).
        static uint32_t pack(float u, float v, const MeshBuffer::TexCoordOffsets& offsets);
        // Packs the mesh UV of `corner` (0..2) of the triangle.
        void storePackedModelUVs(const UVTri& tri, const MeshBuffer::TexCoordOffsets& offsets, int corner);
    };

    // What a tool's sticker buffer takes besides the triangles: two floats per vertex in
    // vertex order (the tool's own per-vertex values) and the mesh buffer's
    // texture-coordinate offsets (both numbers: the model UVs are packed).
    struct StickerBufferPaintData {
        std::vector<float> values;
        MeshBuffer::TexCoordOffsets offsets;
    };

    // With one texture set: some triangles lie in another UV cell than the hit's (their
    // tile value 1), whose texels every cell's UVs land in. The composite draws those
    // first and the hit cell's last, so where a cell's UVs repeat another's the hit cell
    // keeps the texels.
    bool mSpansCells = false;

    // The first attributes of a transfer sticker vertex: corner position, normal, tangent
    // with its handedness (1 when normal . (tangent x bitangent) >= 0, else 0) and the
    // corner's sticker UV, 48 bytes.
    struct StickerVertex {
        float position[3];
        float normal[3];
        float tangent[4];
        float stickerUV[2];
        void storeData(const UVTri& tri, int corner);
    };
    static_assert(sizeof(StickerVertex) == 48, "a sticker vertex's first slots are 48 bytes");

protected:
    // Writes `size` bytes at `at` into a vertex array sized beforehand and moves on.
    static void putBytes(std::vector<uint8_t>& out, size_t& at, const void* data, size_t size);
    // A corner's mesh UV: packed against the offsets when both are numbers, else two floats.
    static void putMeshUV(std::vector<uint8_t>& out, size_t& at, const UVTri& tri, int corner,
                          const MeshBuffer::TexCoordOffsets& offsets);
    // Slots 0 to 3 of the layout: the StickerVertex fields.
    static void describeStickerVertex(rux::VertexLayoutDesc& desc);
    // Uploads the vertices with the layout `desc` (the stride is getVertexSize) and takes
    // the triangles' UV bounds; when the device refuses, the buffer stays empty.
    void uploadVertices(const std::vector<UVTri>& triangles, const std::vector<uint8_t>& bytes,
                        rux::VertexLayoutDesc desc, const char* debugName);
};

}  // namespace qorv
