#pragma once
// The painted pixels of one channel and UDIM tile of a paint layer, in up to three forms:
// - `buffer`: the full GPU texture, kept while the layer is painted or composited whole;
// - `cpuImage`: the non-empty 128 x 128 chunks as CPU blobs (saving, undo snapshots,
//   rebuilding the texture) with a 16 x 16 coverage map of the tile;
// - `sparseArray`: only the covered 16 x 16-cell blocks on the GPU, which the compositor
//   samples while the layer is idle.
// The owning effect moves a surface between the forms; `bufHash` counts changes of the
// pixels and `cpuImage.syncedHash` says which count the CPU copy shows.
//
// Main thread only (device work). Surfaces are shared by counted reference between a
// layer and its undo snapshot; a read that matches the snapshot shares its texture.

#include "core/SmartReference.h"
#include "geometry/SparseData.h"
#include "image/texture/SparseImage.h"
#include "image/texture/SparseTextureArray.h"
#include "image/texture/TextureResource.h"

#include <cstdint>

namespace qorv {

class Serializer;
struct UDIMTile;

// The sparse CPU copy of a painted surface and its coverage map.
class PaintChunkedImage {
public:
    using Coverage = SparseData_t<16, 16>;
    // The chunk size surfaces are read back with.
    static constexpr uint32_t kChunkSize = 128;

    // Empty image, map summary "full", cell hashes 0.
    PaintChunkedImage();

    // Map summary "full" and every cell hash 0; the mask bytes stay as they are.
    void resetSparseMap();
    // The coverage mask and cell hashes from the chunks of `image`. Cell (cx, cy) of the
    // image's 16 x 16 cell grid (row 0 holds texel row 0) is entry (15 - cy) * 16 + cx.
    // An empty image clears the mask and hashes and keeps the summary.
    void calcSparseMap();

    // The coverage map and cell hashes with block rows counted from the texture's first
    // row, as the sparse array, the compositor's sector quads and mask coverages read them.
    Coverage textureRowCoverage() const;
    void textureRowCellHashes(uint32_t out[256]) const;

    uint64_t syncedHash = 0;  // the bufHash `image` was last brought up to date at
    SparseImage image;
    Coverage map;
    uint32_t cellHash[256] = {};  // content identity of each cell, for block sharing
};

class PaintSurfaceData : public SmartReferenceObject {
public:
    PaintSurfaceData();
    ~PaintSurfaceData() override;

    // The description of the texture, of the sparse array's source (BC4 reported as R8)
    // or the device's default description, in that order of presence.
    rux::TextureDesc getTextureDesc() const;
    // Whether the sparse GPU copy holds both its array and its block table.
    bool hasSparseArray() const;

    // Drops every form of the pixels; bufHash keeps its value.
    void clearData();
    // Clears the texture (when there is one) to transparent black and drops the sparse
    // GPU copy.
    void clearBuffer();
    // Rebuilds the texture from the CPU copy (an empty copy clears an existing texture)
    // and drops the sparse GPU copy. Always true.
    bool reloadFromCPU();
    // Brings the CPU copy up to date with the texture, by changed chunks when it can.
    void updateSparseImageFromBuffer() const;
    // Texture to sparse GPU copy (texture freed), unless the tile is fully covered or
    // its size is not a multiple of 16 blocks. The arguments only name the surface.
    void sparsify(uint32_t channel, const UDIMTile& tile);
    // Sparse GPU copy back to a full texture.
    void desparsify(uint32_t channel, const UDIMTile& tile);
    // Reads the CPU copy (a "Spimage" block and its chunks) and rebuilds the texture.
    // `stasisCopy` is this surface in the layer's undo snapshot, or null: when its
    // syncedHash equals this surface's bufHash (read just before) and the chunk counts
    // agree, everything is taken over from it without decoding a chunk.
    void read(Serializer& serializer, const PaintSurfaceData* stasisCopy);

    SmartReference<TextureResource> buffer;
    SparseTextureArray sparseArray;
    uint64_t bufHash = 0;
    mutable PaintChunkedImage cpuImage;
};

}  // namespace qorv
