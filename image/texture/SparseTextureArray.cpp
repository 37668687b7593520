/*
 * Cuts a texture into a grid of equal chunks, fills the layers of a texture array from them and
 * draws them back into a whole texture. Both builders run begin() for the checks and the grid,
 * makeArray() for the layers, then the copies and makeAtlas(). mTable holds each chunk's layer for
 * reconstitute(), while the atlas holds the layers as a texture with its rows reversed. When a
 * builder gives up, the object is cleared, so a null array marks an empty one.
 */
#include "image/texture/SparseTextureArray.h"

#include "core/Log.h"
#include "core/Timer.h"
#include "image/Image.h"
#include "image/compression/TextureCompressor.h"
#include "image/texture/SparseGpuSupport.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

#include <cstring>
#include <map>

namespace qorv {

using namespace rux::literals;
using sparsegpu::OutputScope;

bool SparseTextureArray::reserveEmptyLayer = false;

namespace {

// Zeros of one chunk's size (8-bit), the BC4 source of empty chunks; made again when
// the chunk size changes, and for as long as the device lives.
struct SparseZeroChunk {
    SmartReference<TextureResource> texture;
};

// One texture is kept, for the last size asked for. The holder owns it and another size replaces
// it, so use the returned pointer at once and do not store it.
TextureResource* zeroChunk(uint32_t width, uint32_t height)
{
    SmartReference<TextureResource>& zero = DeviceResident<SparseZeroChunk>::instance().texture;
    if (zero && zero->getDesc().width == width && zero->getDesc().height == height)
        return zero.get();
    rux::TextureDesc d;
    d.width = (uint16_t)width;
    d.height = (uint16_t)height;
    d.format = rux::PIXEL_FORMAT_R8;
    d.renderTarget = true;
    zero = TextureResource::create(d, nullptr, 0, 1001);
    if (!zero)
        return nullptr;
    OutputScope scope(&zero->getTexture());
    if (scope.ok())
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    return zero.get();
}

}  // namespace

void SparseTextureArray::releaseShared() { DeviceResident<SparseZeroChunk>::release(); }

// mDesc and mBuildTime keep their values; the zero grid and the null array are what mark the
// object as empty.
void SparseTextureArray::clear()
{
    mColumns = mRows = 0;
    mChunkWidth = mChunkHeight = 0;
    mTable.clear();
    mArray = nullptr;
    mAtlas = nullptr;
}

bool SparseTextureArray::begin(rux::Texture* texture, const void* list, uint16_t columns, uint16_t rows,
                               uint8_t format)
{
    if (!texture || !list || columns == 0 || rows == 0 || !texture->valid(false) ||
        texture->getDesc().type != rux::TEXTURE_2D || texture->getDesc().width < columns ||
        texture->getDesc().height < rows) {
        clear();
        return false;
    }
    mDesc = texture->getDesc();
    // From here mDesc.format is the format of the layers, which can differ from that of the
    // texture.
    if (format != kKeepFormat)
        mDesc.format = format;
    mColumns = columns;
    mRows = rows;
    // Whole pixels: 256 / 16 = 16. The checks above keep this at 1 or more. With 100 / 16 = 6,
    // pixels 96 to 99 belong to no chunk.
    mChunkWidth = mDesc.width / columns;
    mChunkHeight = mDesc.height / rows;
    mTable.assign((size_t)columns * rows, -1);
    return true;
}

SmartReference<TextureResource> SparseTextureArray::makeArray(uint32_t layers, bool drawable)
{
    rux::TextureDesc d;
    d.width = (uint16_t)mChunkWidth;
    d.height = (uint16_t)mChunkHeight;
    // The cast keeps 16 bits, so without the limit 65536 layers would become 0.
    d.depth = (uint16_t)std::min<uint32_t>(layers, 65535);
    d.type = rux::TEXTURE_2D_ARRAY;
    d.format = mDesc.format;
    d.sRGB = mDesc.sRGB;
    d.renderTarget = drawable;
    return TextureResource::create(d, nullptr, 0, 1001);
}

bool SparseTextureArray::makeAtlas(const std::vector<uint16_t>& index)
{
    SmartReference<Image> image = Image::create(ImageDesc(mColumns, mRows, ImageFormat::R16), "sparse atlas");
    if (!image)
        return false;
    // Copies index as one block, so it must hold mColumns * mRows cells in the image's row order.
    std::memcpy(image->getData(), index.data(), index.size() * sizeof(uint16_t));
    rux::TextureDesc d;
    d.format = ImageFormat::R16;
    mAtlas = TextureResource::create(d, image, TextureFlags::MipOneLevel, 1001);
    return bool(mAtlas);
}

void SparseTextureArray::fromMask(rux::Texture* texture, const uint8_t* mask, uint16_t columns, uint16_t rows,
                                  uint8_t format)
{
    // Chunks are drawn into the layers: a block-compressed array cannot be a target.
    const uint8_t wanted = format == kKeepFormat && texture ? texture->getDesc().format : format;
    // A block-compressed format skips begin(), so the object must be cleared here as well.
    if (rux::pixelFormatIsBlockCompressed(wanted) || !begin(texture, mask, columns, rows, format)) {
        clear();
        return;
    }
    const int64_t start = Timer::now();
    uint32_t count = 0;
    for (size_t i = 0; i < mTable.size(); ++i)
        count += mask[i] != 0;
    // An empty mask still gets one layer, so the object counts as built: with reserveEmptyLayer
    // off its table is all -1 and reconstitute() gives a cleared texture.
    count = std::max(count, 1u);
    const uint32_t reserved = reserveEmptyLayer ? 1 : 0;
    mArray = makeArray(count + reserved, true);
    rux::Shader* shader = sparsegpu::memmovProgram();
    if (!mArray || !shader) {
        clear();
        return;
    }
    // The reserved layer follows the kept ones: with 3 marked chunks it is layer 3 of 4. It needs
    // a clear because the array starts without data.
    if (reserved) {
        OutputScope scope(&mArray->getTexture(), nullptr, (uint16_t)count);
        if (scope.ok())
            rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    }
    std::vector<uint16_t> index((size_t)columns * rows, 0xFFFF);
    uint32_t n = 0;
    for (uint32_t g = 0; g < rows; ++g)
        for (uint32_t j = 0; j < columns; ++j) {
            const size_t i = (size_t)g * columns + j;
            if (!mask[i]) {
                // Only the table points to the reserved layer; the atlas cell stays 0xFFFF in both
                // cases.
                mTable[i] = reserved ? (int32_t)count : -1;
                continue;
            }
            OutputScope scope(&mArray->getTexture(), nullptr, (uint16_t)n);
            if (scope.ok())
                sparsegpu::copyRect(shader, *texture, j * mChunkWidth, g * mChunkHeight, mChunkWidth, mChunkHeight,
                                    mChunkWidth, mChunkHeight, 0, 0);
            mTable[i] = (int32_t)n;
            // The atlas stores the last chunk row first: in a 4 x 4 grid chunk (1, 0) goes to cell
            // (4 - 1 - 0) * 4 + 1 = 13.
            index[(size_t)(rows - 1 - g) * columns + j] = (uint16_t)n;
            ++n;
        }
    mArray->getTexture().setDebugName("Sparse Texture Array");
    if (!makeAtlas(index)) {
        clear();
        return;
    }
    mBuildTime = double(Timer::now() - start) / 1e6;
}

void SparseTextureArray::fromHashes(rux::Texture* texture, const uint32_t* hashes, uint16_t columns, uint16_t rows,
                                    uint8_t format)
{
    if (!begin(texture, hashes, columns, rows, format))
        return;
    const int64_t start = Timer::now();
    // Distinct hashes in ascending order, each with its first chunk; the rank is the layer.
    std::map<uint32_t, size_t> first;
    for (size_t i = 0; i < mTable.size(); ++i)
        first.emplace(hashes[i], i);
    // Walking the map in key order makes the size so far the rank: hashes 7, 7, 0, 3 give 0 layer
    // 0, 3 layer 1 and 7 layer 2.
    std::map<uint32_t, uint32_t> layerOf;
    for (const auto& entry : first)
        layerOf.emplace(entry.first, (uint32_t)layerOf.size());
    // BC4 layers cannot be drawn into, so they are filled by the compressor, and empty chunks need
    // a texture of zeros to compress.
    const bool bc4 = mDesc.format == rux::PIXEL_FORMAT_BC4;
    TextureResource* zeros = bc4 ? zeroChunk(mChunkWidth, mChunkHeight) : nullptr;
    mArray = makeArray(std::max<size_t>(first.size(), 1), !bc4);
    rux::Shader* shader = bc4 ? nullptr : sparsegpu::memmovProgram();
    if (!mArray || (bc4 && !zeros) || (!bc4 && !shader)) {
        clear();
        return;
    }
    std::vector<uint16_t> index((size_t)columns * rows, 0xFFFF);
    for (uint32_t g = 0; g < rows; ++g)
        for (uint32_t j = 0; j < columns; ++j) {
            const size_t i = (size_t)g * columns + j;
            mTable[i] = (int32_t)layerOf[hashes[i]];
            index[(size_t)(rows - 1 - g) * columns + j] = (uint16_t)mTable[i];
        }
    TextureCompressor compressor;
    // Each distinct hash is copied once, from its first chunk. Equal hashes are taken as equal
    // content; the pixels are not compared.
    for (const auto& [hash, chunk] : first) {
        const uint32_t n = layerOf[hash];
        const uint32_t j = uint32_t(chunk % columns), g = uint32_t(chunk / columns);
        if (bc4) {
            TextureCompressor::Location destination{&mArray->getTexture()};
            destination.slice = n;
            // Hash 0 means an empty chunk whatever the texture holds there. The zero texture is
            // one chunk in size, so only the real texture needs an offset.
            TextureCompressor::Location source{hash ? texture : &zeros->getTexture()};
            if (hash) {
                source.x = (int32_t)(j * mChunkWidth);
                source.y = (int32_t)(g * mChunkHeight);
            }
            if (!compressor.compressBC4(destination, source, (int)mChunkWidth, (int)mChunkHeight))
                Log::warning("SparseTextureArray: chunk %u could not be compressed", n);
            continue;
        }
        OutputScope scope(&mArray->getTexture(), nullptr, (uint16_t)n);
        if (!scope.ok())
            continue;
        if (hash == 0)
            rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
        else
            sparsegpu::copyRect(shader, *texture, j * mChunkWidth, g * mChunkHeight, mChunkWidth, mChunkHeight,
                                mChunkWidth, mChunkHeight, 0, 0);
    }
    mArray->getTexture().setDebugName("SparseTextureArray");
    if (!makeAtlas(index)) {
        clear();
        return;
    }
    mBuildTime = double(Timer::now() - start) / 1e6;
}

bool SparseTextureArray::reconstitute(rux::Texture* target) const
{
    if (!target || !mArray)
        return false;
    if (!target->getDesc().renderTarget) {
        Log::warning("Can't reconstitute SparseTextureArray to a non-render target");
        return false;
    }
    ShaderResourceDesc desc;
    desc.defines.emplace_back("USE_ARRAY", "");
    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/paint/memmov.vert", "data/shader/paint/memmov.frag", desc);
    if (!shader || !shader->finalize())
        return false;
    shader->setDebugName("Sparse Reconstitute");
    OutputScope scope(target);
    if (!scope.ok())
        return false;
    // Chunks with a negative table entry are skipped below and show this clear.
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    // In the x, y, width, height layout of dest: starting at y 1 with height -1 reads the layer
    // with its rows reversed.
    const float whole[4] = {0, 1, 1, -1};
    for (size_t i = 0; i < mTable.size(); ++i) {
        if (mTable[i] < 0)
            continue;
        // In a 4 x 4 grid, chunk 6 is column 2, row 1 and goes to {0.5, 0.25, 0.25, 0.25}.
        const uint32_t column = uint32_t(i % mColumns), row = uint32_t(i / mColumns);
        const float dest[4] = {(float)column / mColumns, (float)row / mRows, 1.0f / mColumns, 1.0f / mRows};
        rux::Render::setShader(&shader->getShader());
        rux::Render::setParam4f("uDestRect"_sp, dest);
        rux::Render::setParam4f("uSourceRect"_sp, whole);
        rux::Render::setParamTex("tSource"_sp, &mArray->getTexture());
        rux::Render::setParam1i("uLayer"_sp, mTable[i]);
        sparsegpu::drawQuad();
    }
    return true;
}

SmartReference<TextureResource> SparseTextureArray::reconstitute() const
{
    if (!mArray || !mAtlas)
        return nullptr;
    rux::TextureDesc d = mDesc;
    if (d.format == rux::PIXEL_FORMAT_BC4)
        d.format = rux::PIXEL_FORMAT_R8;
    d.renderTarget = true;
    d.mipLevels = 1;
    if (!d.valid(false))
        return nullptr;
    SmartReference<TextureResource> made = TextureResource::create(d, nullptr, 0, 1001);
    if (!made || !reconstitute(&made->getTexture()))
        return nullptr;
    return made;
}

}  // namespace qorv
