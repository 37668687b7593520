#pragma once

// A texture kept on the GPU as a 2D texture array of chunk-sized layers plus a table
// that maps every chunk of the source to a layer (or to none). Filled from a per-chunk
// mask (marked chunks get a layer each) or from per-chunk hashes (chunks with equal
// hashes share a layer; optionally BC4-compressed); reconstitute draws it back into a
// whole texture. Chunk rows count from the texture's first row (row 0 of its data).
//
// Main thread only (device work); the shared zero texture is not locked.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv {

class SparseTextureArray : public SmartReferenceObject {
public:
    // As a requested format: keep the texture's own format.
    static constexpr uint8_t kKeepFormat = rux::PIXEL_FORMAT_INVALID;
    // The texture project's performance setting: masks get one extra, empty layer that
    // unmarked chunks point to. Set by the project; off by default.
    static bool reserveEmptyLayer;

    SparseTextureArray() = default;
    // The covered blocks of a 16 x 16 block coverage map (taken by value: its bytes are
    // normalised first): an empty map (coverage 0) keeps no block, a full one every
    // block whatever its bytes say, a partial one the blocks its bytes mark. Coverage is
    // the texture project's block map type (geometry/SparseData.h).
    template <class Coverage>
    SparseTextureArray(rux::Texture* texture, Coverage coverage, uint8_t format)
    {
        static_assert(sizeof(coverage.mask) == 256, "a 16 x 16 block map");
        if (coverage.coverage == 0.0f)
            std::memset(coverage.mask, 0, sizeof(coverage.mask));
        else if (!coverage.partial)
            std::memset(coverage.mask, 1, sizeof(coverage.mask));
        fromMask(texture, coverage.mask, 16, 16, format);
    }

    // Invalid input (no texture or mask, zero counts, more chunks than pixels, an invalid
    // texture, or a block-compressed format for a mask, which is drawn into) empties the
    // object.
    void fromMask(rux::Texture* texture, const uint8_t* mask, uint16_t columns, uint16_t rows, uint8_t format);
    void fromHashes(rux::Texture* texture, const uint32_t* hashes, uint16_t columns, uint16_t rows, uint8_t format);

    // A new texture holding the whole image (BC4 comes back as one 8-bit channel), or null.
    SmartReference<TextureResource> reconstitute() const;
    // Draws the whole image into the target; false (with a warning) when it is not a
    // render target.
    bool reconstitute(rux::Texture* target) const;

    const rux::TextureDesc& getSourceDesc() const { return mDesc; }
    const std::vector<int32_t>& getTable() const { return mTable; }
    uint16_t getColumns() const { return mColumns; }
    uint16_t getRows() const { return mRows; }
    TextureResource* getArrayTexture() const { return mArray.get(); }
    TextureResource* getAtlas() const { return mAtlas.get(); }
    double getBuildTime() const { return mBuildTime; }

    // Drops the shared zero texture and the cached program (before the device goes).
    static void releaseShared();

private:
    // Common start of both builders; false (object emptied) for invalid input.
    bool begin(rux::Texture* texture, const void* list, uint16_t columns, uint16_t rows, uint8_t format);
    void clear();
    bool makeAtlas(const std::vector<uint16_t>& index);
    SmartReference<TextureResource> makeArray(uint32_t layers, bool drawable);

    rux::TextureDesc mDesc;
    std::vector<int32_t> mTable;
    uint16_t mColumns = 0;
    uint16_t mRows = 0;
    uint32_t mChunkWidth = 0;
    uint32_t mChunkHeight = 0;
    SmartReference<TextureResource> mArray;
    SmartReference<TextureResource> mAtlas;
    double mBuildTime = 0.0;
};

}  // namespace qorv
