#pragma once

// Sparse images: a texture kept as the square chunks that hold something, each packed
// into a Blob (SIF in memory and undo history, QIMG in files), written as a "Spimage"
// serializer block followed by one raw "Blob" block per chunk.

#include "core/Blob.h"
#include "core/SmartReference.h"
#include "image/Image.h"

#include <cstdint>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class Serializer;
class ReadBlock;

// The image inside a chunk blob (SIF, QIMG, or DDS from the first byte); null when the
// blob is missing, too short or does not decode.
SmartReference<Image> blob2Img(const Blob* blob);
// A blob of the 4-byte chunk index and the image as QIMG (qimg) or SIF; null when the
// image cannot be written.
SmartReference<Blob> img2Blob(Image* image, uint32_t index, bool qimg);
bool blobIsSIF(const Blob* blob);

class SparseImage {
public:
    struct SubBlob {
        SmartReference<Blob> blob;
        int32_t x = 0, y = 0;
        uint32_t hash = 0;
        uint64_t position = 0;  // where the raw-block writer last put the stored bytes
    };
    struct SubImage {
        int32_t x = 0, y = 0;
        uint32_t hash = 0;
        SmartReference<Image> image;
    };
    // Rectangle of the chunks' coverage (left, top inclusive; right, bottom exclusive).
    struct Bounds {
        float left = 0, top = 0, right = 0, bottom = 0;
    };

    SparseImage();
    virtual ~SparseImage() = default;

    explicit operator bool() const { return mDesc.width != 0 && mChunkSize != 0; }

    // Replaces the chunks by the sub-images (encoded as SIF); size from desc, grown to
    // cover every chunk.
    void fromChunks(const std::vector<SubImage>& chunks, const ImageDesc& desc);

    virtual void read(Serializer& serializer);
    virtual void readFromOpenBlock(ReadBlock& block, Serializer& serializer);
    virtual void write(Serializer& serializer);
    // Refreshes the image from the texture (on the device; SparseImageGpu.cpp): chunks
    // whose hash is unchanged keep their blob, changed and new chunks are read back and
    // encoded, emptied ones dropped. A texture of another size, format or sRGB choice
    // rebuilds the image from scratch.
    void updateWithDiff(rux::Texture* texture);

    uint32_t getChunkCount() const { return (uint32_t)mChunks.size(); }
    SubBlob getChunk(uint32_t index) const { return index < mChunks.size() ? mChunks[index] : SubBlob(); }
    uint64_t getMemorySize() const;
    Bounds getChunkBounds(float marginX, float marginY) const;
    // The whole image rebuilt from the chunks; null with none.
    SmartReference<Image> getReconstitutedImage() const;
    void printDesc() const;

    const ImageDesc& getDesc() const { return mDesc; }
    uint32_t getChunkSize() const { return mChunkSize; }
    bool isSRGB() const { return mSRGB; }

    // Chunks sorted by y x 1024 + x.
    static bool compareBlobs(const SubBlob& a, const SubBlob& b);

    // Drops the chunks a rebuild cannot place: an origin outside the image, or any chunk
    // when the chunk size is 0. Returns how many went.
    uint32_t dropMisplacedChunks();

protected:
    std::vector<SubBlob> mChunks;
    uint32_t mChunkSize = 0;
    ImageDesc mDesc;
    bool mSRGB = false;
};

// Copies the chunks into one image of at least width x height (grown to cover every
// chunk, at most 65536 on either side), cleared to zero. Chunks of another format than
// the first one, or lying partly outside, are clipped or skipped. Null with no chunks.
SmartReference<Image> buildImageFromSparseChunks(const std::vector<SparseImage::SubImage>& chunks, uint32_t width,
                                                 uint32_t height);

// A sparse image with a map of 16 x 16-pixel chunks (occupancy and hashes) used by
// painted surfaces.
class ChunkedImage : public SparseImage {
public:
    struct SparseMap {
        std::vector<uint8_t> occupied;
        std::vector<uint32_t> hashes;
        float offset[2] = {0, 0};
        float scale[2] = {1, 1};
        float factor = 1.0f;
        uint32_t counter = 1;
        bool flag = false;
        void* pointer = nullptr;
    };

    ChunkedImage();
    // Counter 1, offset (0, 0), scale (1, 1), factor 1, flag false; occupancy and hashes cleared.
    void resetSparseMap();

    SparseMap map;
};

}  // namespace qorv
