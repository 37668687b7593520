#include "texproject/PaintSurfaceData.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/Stream.h"
#include "image/texture/SparseGpuSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// The performance switch that lets sparse arrays share identical blocks.
constexpr int kPaintSurfaceBlockSharingSwitch = 2;
// Texture flag: the texture in use is half the described size.
constexpr uint32_t kPaintSurfaceHalfSizeFlag = 0x100;

}  // namespace

PaintChunkedImage::PaintChunkedImage() { resetSparseMap(); }

void PaintChunkedImage::resetSparseMap()
{
    map.setFull();
    std::memset(cellHash, 0, sizeof(cellHash));
}

void PaintChunkedImage::calcSparseMap()
{
    std::memset(map.mask, 0, sizeof(map.mask));
    std::memset(cellHash, 0, sizeof(cellHash));
    if (!image)
        return;
    const ImageDesc& desc = image.getDesc();
    const int64_t cellW = std::max<int64_t>(1, desc.width / 16), cellH = std::max<int64_t>(1, desc.height / 16);
    const int64_t cs = image.getChunkSize();
    for (uint32_t i = 0; i < image.getChunkCount(); ++i) {
        const SparseImage::SubBlob chunk = image.getChunk(i);
        if (chunk.x < 0 || chunk.y < 0)
            continue;
        const int64_t x0 = chunk.x / cellW, x1 = (chunk.x + cs - 1) / cellW;
        const int64_t yLo = chunk.y / cellH, yHi = (chunk.y + cs - 1) / cellH;
        const int64_t nx = x1 - x0 + 1;
        // A chunk reaching past the cell grid (an image narrower than 16 chunks' worth of
        // cells, or chunks from a file) marks only the cells inside it.
        for (int64_t cy = yLo; cy <= std::min<int64_t>(yHi, 15); ++cy)
            for (int64_t cx = x0; cx <= std::min<int64_t>(x1, 15); ++cx) {
                const size_t index = size_t((15 - cy) * 16 + cx);
                map.mask[index] = 1;
                uint32_t value = cellHash[index] ? cellHash[index] : 5381u;
                const uint32_t position = uint32_t((cx - x0) + nx * (yLo + 1 - cy));
                value = (value * 33u + chunk.hash) * 33u + position;
                cellHash[index] = value;
            }
    }
    map.partial = true;
    map.calcBounds();
}

PaintChunkedImage::Coverage PaintChunkedImage::textureRowCoverage() const
{
    Coverage blocks = map;
    for (uint32_t row = 0; row < 16; ++row)
        std::memcpy(&blocks.mask[row * 16], &map.mask[(15 - row) * 16], 16);
    if (blocks.partial) {
        // The bounds follow the rows.
        blocks.calcBounds();
    }
    return blocks;
}

void PaintChunkedImage::textureRowCellHashes(uint32_t out[256]) const
{
    for (uint32_t row = 0; row < 16; ++row)
        std::memcpy(&out[row * 16], &cellHash[(15 - row) * 16], 16 * sizeof(uint32_t));
}

PaintSurfaceData::PaintSurfaceData() = default;
PaintSurfaceData::~PaintSurfaceData() = default;

bool PaintSurfaceData::hasSparseArray() const
{
    return sparseArray.getArrayTexture() != nullptr && sparseArray.getAtlas() != nullptr;
}

rux::TextureDesc PaintSurfaceData::getTextureDesc() const
{
    if (buffer)
        return buffer->getDesc();
    if (hasSparseArray()) {
        rux::TextureDesc desc = sparseArray.getSourceDesc();
        if (desc.format == rux::PIXEL_FORMAT_BC4)
            desc.format = rux::PIXEL_FORMAT_R8;
        return desc;
    }
    return rux::TextureDesc();
}

void PaintSurfaceData::clearData()
{
    buffer = nullptr;
    sparseArray = SparseTextureArray();
    cpuImage = PaintChunkedImage();
}

void PaintSurfaceData::clearBuffer()
{
    if (buffer) {
        sparsegpu::OutputScope scope(&buffer->getTexture());
        if (scope.ok())
            rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
        else
            Log::error("PaintSurfaceData: the surface texture could not be bound to clear it");
    }
    sparseArray = SparseTextureArray();
}

bool PaintSurfaceData::reloadFromCPU()
{
    if (!cpuImage.image && buffer) {
        clearBuffer();
        return true;
    }
    reconstituteToExistingTexture(cpuImage.image, buffer);
    sparseArray = SparseTextureArray();
    return true;
}

void PaintSurfaceData::updateSparseImageFromBuffer() const
{
    if (buffer) {
        if (bufHash == cpuImage.syncedHash && cpuImage.image)
            return;
        cpuImage.syncedHash = bufHash;
        if (cpuImage.image && cpuImage.image.getChunkSize() == PaintChunkedImage::kChunkSize)
            cpuImage.image.updateWithDiff(&buffer->getTexture());
        else
            cpuImage.image = sparseImageFromTexture(&buffer->getTexture(), PaintChunkedImage::kChunkSize);
        cpuImage.calcSparseMap();
        return;
    }
    if (hasSparseArray())
        return;  // the CPU copy already holds what the array was made from
    cpuImage.image = SparseImage();
    cpuImage.calcSparseMap();
    cpuImage.syncedHash = 0;
}

void PaintSurfaceData::sparsify(uint32_t, const UDIMTile&)
{
    if (!buffer)
        return;
    if (!cpuImage.map.partial && cpuImage.map.bounds[2] != 0.0f)
        return;  // a fully covered tile stays one texture
    const rux::TextureDesc& desc = buffer->getDesc();
    const uint32_t shift = (buffer->getFlags() & kPaintSurfaceHalfSizeFlag) ? 1 : 0;
    if ((uint32_t(desc.width) >> shift) % 16 != 0 || (uint32_t(desc.height) >> shift) % 16 != 0)
        return;
    // The coverage map keeps its cell rows last row first; the array counts block rows
    // from the texture's first row.
    const PaintChunkedImage::Coverage blocks = cpuImage.textureRowCoverage();
    uint32_t blockHashes[256];
    cpuImage.textureRowCellHashes(blockHashes);
    if (LayerProject::perf[kPaintSurfaceBlockSharingSwitch])
        sparseArray.fromHashes(&buffer->getTexture(), blockHashes, 16, 16, SparseTextureArray::kKeepFormat);
    else
        sparseArray = SparseTextureArray(&buffer->getTexture(), blocks, SparseTextureArray::kKeepFormat);
    buffer = nullptr;
}

void PaintSurfaceData::desparsify(uint32_t, const UDIMTile&)
{
    if (!hasSparseArray())
        return;
    buffer = sparseArray.reconstitute();
    sparseArray = SparseTextureArray();
}

void PaintSurfaceData::read(Serializer& serializer, const PaintSurfaceData* stasisCopy)
{
    const bool sameData = stasisCopy && stasisCopy->cpuImage.syncedHash == bufHash;
    SparseImage reference, previous;
    if (stasisCopy) {
        previous = stasisCopy->cpuImage.image;
        if (sameData)
            reference = stasisCopy->cpuImage.image;
    }
    bool decoded = true;
    if (!sameData) {
        cpuImage.image = SparseImage();
        cpuImage.image.read(serializer);
    } else {
        ReadBlock block("Spimage", serializer);
        uint32_t count = 0;
        block.read("count", &count);
        if (block.found() && count == reference.getChunkCount()) {
            // The snapshot holds these very pixels: share its chunks and textures and
            // step over the stored chunks without decoding them.
            const PaintChunkedImage& source = stasisCopy->cpuImage;
            cpuImage.syncedHash = source.syncedHash;
            cpuImage.image = source.image;
            cpuImage.map = source.map;
            std::memcpy(cpuImage.cellHash, source.cellHash, sizeof(cpuImage.cellHash));
            buffer = stasisCopy->buffer;
            sparseArray = stasisCopy->sparseArray;
            // A missing chunk must not send the search through the blocks after it.
            for (uint32_t i = 0; i < count && serializer.nextBlockIs("Blob"); ++i) {
                ReadRawBlock raw("Blob", serializer);
                if (!raw.found)
                    break;
                serializer.stream->seek(int64_t(raw.size));
            }
            decoded = false;
        } else {
            Log::error("Chunk count mismatch in stasis sparse image.  Stasis had %i chunks, stored has %i",
                       int(reference.getChunkCount()), int(count));
            cpuImage.image = SparseImage();
            cpuImage.image.readFromOpenBlock(block, serializer);
        }
    }
    if (decoded) {
        // Chunks from a file or an undo step that no rebuild can place go, the rest stay.
        if (const uint32_t dropped = cpuImage.image.dropMisplacedChunks())
            Log::error("Paint surface: %u stored chunks lie outside the %u x %u image and were dropped", dropped,
                       cpuImage.image.getDesc().width, cpuImage.image.getDesc().height);
        sparseArray = SparseTextureArray();
        if (stasisCopy && previous && stasisCopy->buffer) {
            buffer = stasisCopy->buffer;
            // Nothing to diff against (an emptied surface, say) rebuilds or clears it
            // whole rather than leave the snapshot's pixels showing.
            if (!sparseReconstituteToExistingTexture(cpuImage.image, buffer, previous))
                reloadFromCPU();
        } else {
            reloadFromCPU();
        }
        cpuImage.calcSparseMap();
    }
    cpuImage.syncedHash = bufHash;
}

}  // namespace qorv
