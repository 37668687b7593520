// Reads arbitrary bytes as a paint layer's stored surface, as a file load and as an undo
// step reads it: with no snapshot, or against a snapshot surface read from the first
// part of the bytes (its change counter then equal to the stored one, so the read may
// take the snapshot's chunks, or not). Whatever the bytes, the read ends without a
// fault, every chunk kept has its bytes and lies inside the image, and the coverage map
// covers cells only when there are chunks; the CPU copy is then brought up to date once
// more.
//
// The first byte picks the case (bits 0-1) and where the bytes split (the rest). Seeds:
// the "Spimage" blocks the paint layer tests write. No device: surfaces keep only their
// CPU form, as the readers must allow.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "texproject/PaintSurfaceData.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

struct PaintSurfaceFuzzSetup {
    PaintSurfaceFuzzSetup()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

void paintSurfaceFuzzCheck(const qorv::PaintSurfaceData& surface)
{
    const qorv::SparseImage& image = surface.cpuImage.image;
    if (!image)
        return;
    const qorv::ImageDesc& desc = image.getDesc();
    for (uint32_t i = 0; i < image.getChunkCount(); ++i) {
        const qorv::SparseImage::SubBlob chunk = image.getChunk(i);
        if (!chunk.blob || chunk.x < 0 || chunk.y < 0 || uint32_t(chunk.x) >= desc.width ||
            uint32_t(chunk.y) >= desc.height || image.getChunkSize() == 0)
            std::abort();
    }
    uint32_t covered = 0;
    for (uint32_t cell = 0; cell < 256; ++cell)
        covered += surface.cpuImage.map.mask[cell] != 0;
    if (image.getChunkCount() == 0 && covered != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PaintSurfaceFuzzSetup setup;
    if (size < 1)
        return 0;
    const uint32_t mode = data[0] & 3u;
    const size_t rest = size - 1;
    const size_t split = mode >= 2 ? std::min(rest, size_t(data[0] >> 2) * rest / 63) : 0;
    const uint8_t* bytes = data + 1;

    qorv::SmartReference<qorv::PaintSurfaceData> snapshot;
    if (mode >= 2) {
        snapshot = new qorv::PaintSurfaceData();
        snapshot->bufHash = 7;
        qorv::MemoryReadStream in(bytes, int64_t(split));
        qorv::Serializer serializer(&in, qorv::Serializer::HintUndoHistory);
        snapshot->read(serializer, nullptr);
        paintSurfaceFuzzCheck(*snapshot);
    }
    qorv::SmartReference<qorv::PaintSurfaceData> surface(new qorv::PaintSurfaceData());
    // Mode 3: the stored counter matches the snapshot's, the undo step's shortcut.
    surface->bufHash = mode == 3 && snapshot ? snapshot->cpuImage.syncedHash : 8;
    qorv::MemoryReadStream in(bytes + split, int64_t(rest - split));
    qorv::Serializer serializer(&in, mode == 0 ? qorv::Serializer::HintSceneFile : qorv::Serializer::HintUndoHistory);
    surface->read(serializer, snapshot.get());
    paintSurfaceFuzzCheck(*surface);
    surface->updateSparseImageFromBuffer();
    paintSurfaceFuzzCheck(*surface);
    return 0;
}
