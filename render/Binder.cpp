/*
 * Packs shader parameters into a growing byte array and turns textures, texture sets and buffers
 * into 32-bit handles, noting the bound resources for the binding set. A writer fills the bytes
 * given by reserve and sets pending, and commit then moves used past them; handles come from
 * bindResource or textures. The create functions turn the gathered state into device objects, so
 * they belong after the last handle has been made.
 */
#include "render/Binder.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cstring>

namespace qorv {

// Growth can move the array, so a returned pointer holds only until the next reserve. Sizes round
// up to kGrowStep: used 0x3ff0 with n 0x20 needs 0x4010 bytes and gets 0x8000.
uint8_t* Binder::ParamBuffer::reserve(uint32_t used, uint32_t n)
{
    const size_t need = size_t(used) + n;
    if (need > mBytes.size()) {
        const size_t rounded = (need + kGrowStep - 1) / kGrowStep * kGrowStep;
        mBytes.resize(rounded, 0);
    }
    // Stale bytes of an earlier, longer record must not reach the GPU.
    std::memset(mBytes.data() + used, 0, n);
    return mBytes.data() + used;
}

// The code sits in bits 29 and 30: for a format with several channels, channel 1 gives 0x20000000
// and channel 3 gives 0x60000000. A single-channel format gives 0x40000000 for a negative channel
// and 0 for channels 0 to 2.
uint32_t Binder::channelCode(bool singleChannelFormat, int32_t channel)
{
    if (channel < 0)
        return singleChannelFormat ? 1u << 30 : 0u;
    if (singleChannelFormat && channel != 3)
        return 0;
    return channel < 4 ? uint32_t(channel) << 29 : 0u;
}

uint16_t Binder::halfTruncated(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    const uint32_t sign = (u >> 16) & 0x8000u;
    const uint32_t e = (u >> 23) & 0xffu;
    const uint32_t mantissa = u & 0x7fffffu;
    // Subtracting 112 moves the exponent bias from 127 to 15: 1.0 has e 127, which gives 15 << 10
    // = 0x3c00. The cap at 143 yields exponent 31.
    if (e >= 113)
        return uint16_t(sign | (mantissa >> 13) | ((std::min(e, 143u) - 112u) << 10));
    // Half subnormals: the implicit leading one becomes explicit as 0x200 and shifts down, so
    // 2^-24 (e 103) ends as 1. Smaller magnitudes become a signed zero.
    if (e >= 103)
        return uint16_t(sign | (((mantissa >> 14) | 0x200u) >> (112u - e)));
    return uint16_t(sign);
}

uint32_t Binder::packedVec2(float a, float b)
{
    return uint32_t(halfTruncated(a)) | (uint32_t(halfTruncated(b)) << 16);
}

uint32_t Binder::bindResource(rux::Texture* texture, int32_t channel)
{
    if (!texture || !texture->valid(false) || texture->getGlobalResourceIndex() < 0)
        return 0;
    // The list holds plain pointers and owns nothing, so the textures must still exist when
    // createBindingSet reads it.
    if (std::find(boundTextures.begin(), boundTextures.end(), texture) == boundTextures.end())
        boundTextures.push_back(texture);
    const bool single = rux::TextureDesc::pixelFormatIsSingleChannel(texture->getDesc().format);
    return uint32_t(texture->getGlobalResourceIndex()) | channelCode(single, channel);
}

uint32_t Binder::bindResource(rux::Buffer* buffer)
{
    if (!buffer || !buffer->valid(false) || buffer->getGlobalResourceIndex() < 0)
        return 0;
    if (std::find(buffers.begin(), buffers.end(), buffer) == buffers.end())
        buffers.push_back(buffer);
    return uint32_t(buffer->getGlobalResourceIndex());
}

uint32_t Binder::allocateTileDescs(int32_t rows, int32_t columns)
{
    const size_t n = size_t(std::max(rows, 0)) * size_t(std::max(columns, 0));
    if (tileDescs.capacity() == 0)
        tileDescs.reserve(std::max<size_t>(n, 1024));
    const uint32_t first = uint32_t(tileDescs.size());
    tileDescs.resize(tileDescs.size() + n, 0);
    return first;
}

uint32_t Binder::textures(const TextureResourceSet* set, int32_t channel)
{
    if (!set)
        return 0;
    TextureResource* first = set->firstValidOrDefault(nullptr);
    if (!first)
        return 0;
    if (first->getTile() == 0 || !tilesEnabled)
        return bindResource(&first->getTexture(), channel);
    // A set asked for again with the same channel reuses its table; another channel builds a
    // second one.
    for (const SetEntry& e : mSetCache)
        if (e.set == set && e.channel == channel)
            return e.handle;
    const int32_t rows = set->getRows(), columns = set->getColumns();
    const uint32_t base = allocateTileDescs(rows, columns);
    for (const auto& texture : set->getEntries()) {
        if (!texture || texture->getTile() < 1001)
            continue;  // no tile number: no cell
        const uint32_t t = texture->getTile() - 1001;
        // Tile 1012 gives t 11, so v 1 and u 1; in a set of 2 rows and 2 columns that is cell base
        // + 3.
        const int32_t v = int32_t(t / 10), u = int32_t(t % 10);
        if (v >= rows || u >= columns)
            continue;  // outside the set's shape
        // The channel code is masked off the cell because the handle carries it for the whole
        // table.
        tileDescs[base + size_t(v) * size_t(columns) + size_t(u)] = bindResource(&texture->getTexture(), -1) & 0x7ffffffu;
    }
    const bool single = rux::TextureDesc::pixelFormatIsSingleChannel(first->getDesc().format);
    // 2 rows and 2 columns give 21: dividing by 10 returns the rows, and the remainder plus 1 the
    // columns, as long as there are at most 10 columns.
    const uint32_t shape = uint32_t(std::max(10 * rows + columns - 1, 0)) & 0x1fffu;
    const uint32_t handle = (base & 0xffffu) | channelCode(single, channel) | (shape << 16) | 0x80000000u;
    mSetCache.push_back({set, channel, handle});
    return handle;
}

std::unique_ptr<rux::Buffer> Binder::createParamBufferGPU(const char* debugName, bool global, uint8_t type) const
{
    auto buffer = std::make_unique<rux::Buffer>();
    rux::BufferDesc desc;
    desc.data = params.data();
    desc.size = std::max<uint32_t>(used, 16);
    desc.shaderStride = stride ? stride : 4;
    desc.type = type;
    desc.global = global;
    // The committed bytes; a buffer shorter than 16 bytes reads zeros past them.
    std::vector<uint8_t> padded;
    if (used < 16) {
        padded.assign(16, 0);
        if (used)
            std::memcpy(padded.data(), params.data(), used);
        desc.data = padded.data();
    }
    if (!buffer->create(desc))
        return nullptr;
    if (debugName)
        buffer->setDebugName(debugName);
    return buffer;
}

void Binder::createParamBufferGPU(std::unique_ptr<rux::Buffer>& buffer, const char* debugName, bool global,
                                  uint8_t type) const
{
    // On reuse only the first used bytes are rewritten; a longer buffer keeps its old tail.
    if (buffer && buffer->valid(false) && buffer->getDesc().size >= used &&
        buffer->getDesc().shaderStride == (stride ? stride : 4) && buffer->getDesc().global == global &&
        buffer->getDesc().type == type) {
        if (used)
            buffer->bufferData(params.data(), used, 0);
        return;
    }
    buffer = createParamBufferGPU(debugName, global, type);
}

std::unique_ptr<rux::Buffer> Binder::createTileDescBufferGPU() const
{
    const uint32_t zero = 0;
    auto buffer = std::make_unique<rux::Buffer>();
    rux::BufferDesc desc;
    desc.data = tileDescs.empty() ? &zero : static_cast<const void*>(tileDescs.data());
    desc.size = tileDescs.empty() ? 4 : tileDescs.size() * 4;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_SHADER;
    if (!buffer->create(desc))
        return nullptr;
    buffer->setDebugName("Tile description buffer");
    return buffer;
}

std::unique_ptr<rux::GlobalBindingSet> Binder::createBindingSet() const
{
    auto set = std::make_unique<rux::GlobalBindingSet>();
    rux::GlobalBindingSetDesc desc;
    desc.buffers = buffers.data();
    desc.bufferCount = uint32_t(buffers.size());
    desc.textures = boundTextures.data();
    desc.textureCount = uint32_t(boundTextures.size());
    set->create(desc);
    return set;
}

}  // namespace qorv
