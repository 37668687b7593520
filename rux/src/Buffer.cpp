/*
 * Checks buffer descriptors and front-end calls, then passes the work to the backend half. create
 * validates, hands the descriptor to the backend and adds the buffer to the context's count and
 * byte total; destroy takes it off again. The stored descriptor ties these together, since destroy
 * goes by its validity to decide whether there is anything to subtract. It is therefore reset
 * whenever the object stops owning a buffer: after a failed create, a move or a destroy.
 */
#include "rux/src/Buffer.h"

#include <utility>

#include "rux/src/BackendImpl.h"
#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/vulkan/VulkanBuffer.h"

namespace rux {

template class Backend<VulkanBuffer>;

uint32_t BufferDesc::getFormatSize(uint8_t format)
{
    switch (format) {
    case BUFFER_FORMAT_R8_SINT:
    case BUFFER_FORMAT_R8_UINT: return 1;
    case BUFFER_FORMAT_R16_SINT:
    case BUFFER_FORMAT_R16_UINT: return 2;
    case BUFFER_FORMAT_R32_SINT:
    case BUFFER_FORMAT_R32_UINT: return 4;
    // Formats without a fixed element size here give 0, so a caller that divides by the result has
    // to check it first.
    default: return 0;
    }
}

bool BufferDesc::valid(bool report) const
{
    const Context& context = Render::getContext();
    // Lets each check end in one return: the result is false either way, and the message goes out
    // only if reporting was asked for.
    auto fail = [&](const char* message) {
        if (report)
            RUX_ERROR(message);
        return false;
    };
    if (size == 0)
        return fail("invalid buffer size, buffer size must be positive and nonzero");
    // The limit is 2^32 bytes, and a size of exactly that still passes.
    if (size > 4294967296ull) {
        if (report)
            RUX_ERRORF("invalid buffer size: %llu, buffers larger than 4GB are not supported", (unsigned long long)size);
        return false;
    }
    if (type == 0)
        return fail("invalid type specified");
    if (format >= BUFFER_FORMAT_COUNT)
        return fail("invalid buffer format specified");
    if (type & BUFFER_SHADER) {
        if (!context.shaderBuffers)
            return fail("shader buffers are not supported on this device");
        // Only an automatic format needs a stride, as a typed one has its own element size. With a
        // size of 64, strides of 1 to 64 pass while 0 and 65 fail.
        if (format == BUFFER_FORMAT_AUTOMATIC && (shaderStride == 0 || shaderStride > size))
            return fail("invalid shaderStride, must be > 0 and <= buffer size");
    }
    if ((type & BUFFER_LOAD_STORE) && !context.readWriteShaderBuffers)
        return fail("read/write shader buffers are not supported on this device");
    if ((type & BUFFER_ACCELERATION_STRUCTURE_GEOMETRY) && !context.rayTracing)
        return fail("acceleration structure geometry buffers are not supported on this device");
    if ((type & BUFFER_SHADER_RAW) && format != BUFFER_FORMAT_AUTOMATIC)
        return fail("raw buffers don't support typed access and must have automatic format");
    if (global) {
        if (!context.globalResources)
            return fail("global resource binding is not supported on this device");
        if (!(type & (BUFFER_SHADER | BUFFER_SHADER_RAW)))
            return fail("only shader buffers can be global");
    }
    return true;
}

Buffer::Buffer(Buffer&& other) noexcept : mDesc(other.mDesc), mDelegate(std::move(other.mDelegate))
{
    // The counts in the context stay as they are, because the buffer only changes owner. Resetting
    // the source's descriptor keeps it from describing a buffer it no longer holds.
    other.mDesc = BufferDesc();
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
    // Without this test, assigning a buffer to itself would destroy it first.
    if (this != &other) {
        destroy(true);
        mDesc = other.mDesc;
        mDelegate = std::move(other.mDelegate);
        other.mDesc = BufferDesc();
    }
    return *this;
}

int32_t Buffer::allocateGlobalRange(uint32_t count)
{
    return VulkanBuffer::onAllocateGlobalResourceIndex(count);
}

void Buffer::releaseGlobalRange(int32_t first, uint32_t count)
{
    VulkanBuffer::onDeallocateGlobalResourceIndex(first, count);
}

bool Buffer::create(const BufferDesc& desc, int32_t globalIndex)
{
    // The old buffer goes before the new descriptor is checked, so a create that fails leaves the
    // object without a buffer rather than with the previous one.
    destroy(true);
    // -1 stands for no requested index.
    if (globalIndex != -1 && !desc.global) {
        RUX_ERROR("global resource index cannot be specified for non-global buffers");
        return false;
    }
    if (!desc.valid(true)) {
        RUX_ERROR("invalid buffer descriptor");
        return false;
    }
    if (!Render::getInitialized()) {
        RUX_ERROR("the device layer is not initialized");
        return false;
    }
    mDesc = desc;
    // The kept descriptor drops the initial data pointer, which belongs to the caller. The backend
    // gets it through desc in the call below.
    mDesc.data = nullptr;
    if (!mDelegate->onCreate(desc, globalIndex)) {
        // Without this reset a later destroy would subtract a buffer that was never counted.
        mDesc = BufferDesc();
        return false;
    }
    Context& context = Render::context();
    context.bufferCount += 1;
    context.bufferBytes += desc.size;
    return true;
}

bool Buffer::valid(bool report) const
{
    if (!mDesc.valid(report)) {
        if (report)
            RUX_ERROR("invalid buffer descriptor");
        return false;
    }
    return true;
}

bool Buffer::bufferData(const void* data, uint64_t size, uint64_t offset)
{
    if (!valid(true))
        return false;
    // Testing offset first keeps the unsigned subtraction from wrapping, and comparing size with
    // what remains avoids the overflow of offset + size. In a buffer of 256 bytes, an offset of
    // 240 leaves room for at most 16.
    if (offset > mDesc.size || size > mDesc.size - offset) {
        RUX_ERROR("cannot buffer data, specified range is outside of bounds");
        return false;
    }
    return mDelegate->onBufferData(data, size, offset);
}

bool Buffer::copyFrom(const Buffer& other)
{
    // Copying without a range takes the whole buffer, so the sizes must be equal; the overload
    // with offsets copies between buffers of different sizes.
    if (other.mDesc.size != mDesc.size) {
        RUX_ERROR("buffer sizes do not match");
        return false;
    }
    if (!mDelegate->onCopy(*other.mDelegate)) {
        RUX_ERROR("buffer copy failed");
        return false;
    }
    return true;
}

bool Buffer::copyFrom(const Buffer& other, uint64_t dstOffset, uint64_t srcOffset, uint64_t size)
{
    if (dstOffset > mDesc.size || size > mDesc.size - dstOffset) {
        RUX_ERROR("copy size & offset exceeds destination buffer size");
        return false;
    }
    if (srcOffset > other.mDesc.size || size > other.mDesc.size - srcOffset) {
        RUX_ERROR("copy size & offset exceeds source buffer size");
        return false;
    }
    if (!mDelegate->onCopy(*other.mDelegate, dstOffset, srcOffset, size)) {
        RUX_ERROR("buffer copy failed");
        return false;
    }
    return true;
}

void* Buffer::map(uint8_t mode)
{
    if (mode >= 2) {
        RUX_ERROR("invalid BufferMapMode specified");
        return nullptr;
    }
    if (!valid(true))
        return nullptr;
    return mDelegate->onMap(mode);
}

bool Buffer::unmap() { return mDelegate->onUnmap(); }

bool Buffer::mapAsync(uint8_t mode)
{
    if (mode != BUFFER_MAP_READ) {
        RUX_ERROR("mapAsync only supports BUFFER_MAP_READ");
        return false;
    }
    if (!valid(true))
        return false;
    return mDelegate->onMapAsync(mode);
}

bool Buffer::mapAsyncReady() const { return mDelegate->onMapAsyncReady(); }
void* Buffer::mapAsyncTry() const { return mDelegate->onMapAsyncTry(); }

int32_t Buffer::getGlobalResourceIndex() const
{
    return mDelegate->globalIndex();
}

void Buffer::setDebugName(const char* name)
{
    mDelegate->onSetDebugName(name);
}

bool Buffer::setGlobalResourceIndex(int32_t index)
{
    if (!mDesc.global) {
        RUX_ERROR("global resource index can only be set for global buffers");
        return false;
    }
    // Only the global flag is checked here; the index itself goes to the backend as given.
    mDelegate->onSetGlobalResourceIndex(index);
    return true;
}

void* Buffer::getHandle() const
{
    // Called only for the messages it reports: the result is ignored and the handle is returned
    // either way.
    valid(true);
    return mDelegate->getBuffer();
}

void Buffer::destroy(bool releaseGlobalIndex)
{
    // Has to run before the reset at the end, since the size to subtract comes from mDesc.
    // Reporting is off because destroying an object that holds no buffer is normal: create does it
    // on every call.
    if (mDesc.valid(false)) {
        Context& context = Render::context();
        context.bufferCount -= 1;
        context.bufferBytes -= mDesc.size;
    }
    // Comes before onDestroy, so Render is told while the backend half still holds the buffer.
    Render::detach(this);
    mDelegate->onDestroy(releaseGlobalIndex);
    mDesc = BufferDesc();
}

} // namespace rux
