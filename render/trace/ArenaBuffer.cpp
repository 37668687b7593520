#include "render/trace/ArenaBuffer.h"

#include "core/Log.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <vector>

namespace qorv {

bool ArenaBuffer::create(const ArenaBufferDesc& desc, uint64_t bytes)
{
    if (mCreated)
        destroy();
    mDesc = desc;
    mDesc.stride = std::max<uint16_t>(mDesc.stride, 4);
    mCreated = true;
    const bool made = resize(bytes);
    if (!made)
        destroy();
    return made;
}

void ArenaBuffer::destroy()
{
    mBuffer.destroy();
    mCapacity = 0;
    mUsed = 0;
    mUploaded = 0;
    mDesc = ArenaBufferDesc();
    mCreated = false;
}

bool ArenaBuffer::resize(uint64_t bytes)
{
    mUsed = 0;
    mUploaded = 0;
    if (mCapacity == bytes && mBuffer.valid(false))
        return true;
    // Shaders would see only the first part of a buffer longer than one binding reaches
    // (the device clips the binding without a word), losing the data in its tail.
    const uint64_t reach = rux::Render::getContext().maxStorageBufferRange;
    const uint8_t bound = rux::BUFFER_SHADER | rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE | rux::BUFFER_LOAD_STORE_RAW;
    if ((mDesc.flags & bound) && bytes > reach) {
        Log::error("arena %s: %llu bytes exceed the %llu one shader binding reaches", mDesc.name.c_str(),
                   (unsigned long long)bytes, (unsigned long long)reach);
        return false;
    }
    mCapacity = bytes;
    mBuffer.destroy();
    rux::BufferDesc desc;
    desc.type = mDesc.flags;
    desc.shaderStride = mDesc.stride;
    desc.global = mDesc.global != 0;
    desc.format = rux::BUFFER_FORMAT_AUTOMATIC;
    std::vector<uint8_t> zero;
    if (bytes > 0) {
        desc.size = bytes;
    } else {
        zero.assign(mDesc.stride, 0);
        desc.size = mDesc.stride;
        desc.data = zero.data();
    }
    if (!mBuffer.create(desc))
        return false;
    if (!mDesc.name.empty())
        mBuffer.setDebugName(mDesc.name.c_str());
    return true;
}

uint64_t ArenaBuffer::allocate(uint64_t bytes, const void* data)
{
    // Written so that a huge count cannot wrap the sum past the capacity.
    if (bytes > mCapacity - mUsed)
        return kFailed;
    const uint64_t offset = mUsed;
    // An upload that fails leaves the bytes unwritten: the caller must not place data
    // it believes is there, so the allocation fails as a whole.
    if (data && bytes > 0 && bufferData(offset, bytes, data) == kFailed)
        return kFailed;
    mUsed += bytes;
    return offset;
}

uint64_t ArenaBuffer::bufferData(uint64_t offset, uint64_t bytes, const void* data)
{
    const auto* source = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const uint64_t chunk = mDesc.uploadChunk == 0 ? bytes : std::min(bytes, mDesc.uploadChunk);
        if (!mBuffer.bufferData(source, chunk, offset))
            return kFailed;
        if (mDesc.uploadChunk != 0) {
            mUploaded += chunk;
            if (mUploaded >= mDesc.uploadChunk) {
                mUploaded = 0;
                rux::Render::flush();
            }
        }
        offset += chunk;
        source += chunk;
        bytes -= chunk;
    }
    return offset;
}

void ArenaBuffer::flush()
{
    if (mUploaded == 0)
        return;
    mUploaded = 0;
    rux::Render::flush();
}

}  // namespace qorv
