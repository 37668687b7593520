#pragma once
// The GPU vertex buffer of a smudge sticker: three vertices per triangle in list order,
// no index buffer, seven attributes in one stream:
//   0 corner position (3 floats), 1 normal (3 floats), 2 tangent and handedness
//   (4 floats), 3 sticker UV (2 floats), 4 UV island value (1 float), 5 tile value
//   (1 float), 6 mesh UV (two 16-bit fractions packed against the mesh's
//   texture-coordinate offsets, or two floats)
// which makes 60-byte vertices, 64 with float mesh UVs. The island and tile values come
// per vertex from the caller (islandValue, tileValue): the smudge's passes keep a dab to
// the UV island it was laid on by them.
//
// Main thread only (device work).

#include "core/Matrix.h"
#include "paint/sticker/UVTri.h"
#include "paint/transfer/TransferStickerBuffer.h"

#include <cstdint>
#include <vector>

namespace qorv {

class SmudgeStickerBuffer : public TransferStickerBuffer {
public:
    static constexpr uint32_t kPackedVertexSize = 60;
    static constexpr uint32_t kFloatVertexSize = 64;

    // Packs and uploads the triangles with the paint data's values (island, tile per
    // vertex; missing values are 0). An empty list, or a device buffer that cannot be
    // made, leaves the buffer empty.
    SmudgeStickerBuffer(const std::vector<UVTri>& triangles, matrix transform, const StickerBufferPaintData* paintData);
    ~SmudgeStickerBuffer() override;

    uint32_t getVertexSize() const override { return mPackedUVs ? kPackedVertexSize : kFloatVertexSize; }

    // The bytes of the vertices as uploaded.
    static std::vector<uint8_t> packVertices(const std::vector<UVTri>& triangles, const StickerBufferPaintData* paintData);

    // The island value of a triangle on UV island `island` (-1: the sticker stroke has no
    // island ids): island + 0.1, else 0.
    static float islandValue(int32_t island) { return island >= 0 ? float(island) + 0.1f : 0.0f; }
    // The tile value by the project's tile mode: 1 (texture sets) the tile index + 0.1;
    // 0 (one texture set) 1 for a triangle in another UV cell than the dab's hit, else 0;
    // 2 (UDIM) 0.
    static float tileValue(int32_t tileMode, uint32_t tileIndex, bool otherCell);

    // Mesh UVs are packed (both texture-coordinate offsets are numbers).
    bool mPackedUVs = false;
    // The island value of the dab's own triangle (0: none), and whether other triangles
    // carry another: the composite then draws the dab's own island last.
    float mOwnIsland = 0.0f;
    bool mSpansIslands = false;
};

}  // namespace qorv
