#pragma once
// The GPU vertices of a clone stroke's drawn triangles: three vertices per triangle in
// list order, one vertex buffer, no index buffer. Beside what a sticker's vertex carries,
// each vertex holds how its side of the stroke is oriented there and where it belongs:
//   offset 0  slot 0  world position (3 floats)
//          12      1  vertex normal (3 floats)
//          24      2  vertex tangent (3 floats) and 1 where normal . (tangent x bitangent)
//                     >= 0, else 0
//          40      3  sticker UV (2 floats, the stroke's layout)
//          48      4  up (3 floats: the stroke's sticker u axis over the surface there) and
//                     island (the UV island id + 0.1, 0 without island data)
//          64      5  tile info (1 float: the texture-set tile index + 0.1, or whether the
//                     triangle lies off the stroke's hit cell, or 0; see CloneStickerStroke)
//          68      6  mesh UV: two 16-bit fractions against the mesh's texture-coordinate
//                     offsets (u low), or two floats where the mesh keeps them unpacked
// so 72 bytes a vertex with packed mesh UVs and 76 without.
//
// Main thread only (device work).

#include "paint/transfer/TransferStickerBuffer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

class CloneStickerBuffer : public TransferStickerBuffer {
public:
    // Floats of paint data per vertex: up x, y, z, island, tile info.
    static constexpr size_t kPaintFloats = 5;

    // Packs and uploads the triangles with their paint data (kPaintFloats per vertex, at
    // (3 triangle + corner) kPaintFloats; values past the end of a short list count as 0).
    // With no triangles, or when the device buffer cannot be made, the buffer stays empty.
    CloneStickerBuffer(const std::vector<UVTri>& triangles, matrix transform, const std::vector<float>& paint,
                       MeshBuffer::TexCoordOffsets offsets);
    ~CloneStickerBuffer() override;

    uint32_t getVertexSize() const override;

    // The bytes of the vertices as uploaded.
    static std::vector<uint8_t> packVertices(const std::vector<UVTri>& triangles, const std::vector<float>& paint,
                                             MeshBuffer::TexCoordOffsets offsets);

    // What a stroke's triangles say of where they belong.
    struct PaintContext {
        // The UV island id of each mesh triangle (null or empty: no island data).
        const std::vector<int32_t>* islands = nullptr;
        // The project's tile mode: 0 one texture set, 1 a texture set per material, 2 UDIM.
        int32_t tileMode = 0;
        // With a set per material: the set tile index (u + 10 v) of a mesh triangle's
        // material, -1 for none.
        std::function<int32_t(int32_t triangle)> setTileOf;
        // With one texture set: the UV cell of the stroke's hit triangle.
        int32_t hitCell[2] = {0, 0};
    };
    // The paint data of `triangles` (kPaintFloats a corner): up from `ups` (three a
    // triangle; missing ones are 0); island = the triangle's UV island id + 0.1 (0
    // without island data for it); tile info = with a set per material the triangle's
    // set tile index + 0.1 (0 without one), with one texture set 1 where the triangle's
    // UV cell (the lowest integer cell of its mesh UVs) is not the hit's, else 0, on UDIM
    // tiles 0.
    static std::vector<float> paintData(const std::vector<UVTri>& triangles, const std::vector<vec4>& ups,
                                        const PaintContext& context);
    // The lowest integer UV cell of the triangle's mesh UVs; false where a UV is no
    // finite number (or too large to have a cell).
    static bool modelUVCell(const UVTri& triangle, int32_t cell[2]);

    // Both texture-coordinate offsets are numbers: the mesh UVs are packed.
    bool mPackedModelUV = false;
    // The island value of the stroke's own place (its hit triangle's; 0 none) and whether
    // the triangles lie on more than one island: the composite draws the other islands
    // first and the hit's last, so where two islands of the sticker share texels the
    // dab's own island keeps them.
    float mOwnIsland = 0.0f;
    bool mSpansIslands = false;
};

}  // namespace qorv
