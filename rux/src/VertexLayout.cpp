/*
 * Packs vertex attributes into a descriptor and turns it, together with its buffers, into a
 * backend vertex layout. add works out the offsets; create then checks the descriptor against the
 * supplied buffers, fills the missing strides in a copy and hands that copy to the Vulkan
 * delegate. mDesc and mCreated are set only after the delegate accepts, so getDesc shows the
 * computed strides of a live layout. destroy detaches the layout from the renderer before it tears
 * the delegate down.
 */
#include "rux/src/VertexLayout.h"

#include <algorithm>
#include <utility>

#include "rux/src/BackendImpl.h"
#include "rux/src/Buffer.h"
#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanVertexLayout.h"

namespace rux {

// Instantiated here because this file includes the full VulkanVertexLayout, which the header only
// forward-declares.
template class Backend<VulkanVertexLayout>;

// Indexed by VertexFormat, so the order must follow the enum: entry 3, VERTEX_FORMAT_FLOAT3, is 12
// bytes. A format added to the enum without a size here would get 0 and take no room in the
// vertex.
const uint8_t VertexAttribSizes[VERTEX_FORMAT_COUNT] = {0, 4, 8, 12, 16, 4, 8, 4, 8, 4, 8, 4, 4, 4};

uint32_t VertexLayoutDesc::getVertexFormatSize(uint8_t format)
{
    return format < VERTEX_FORMAT_COUNT ? VertexAttribSizes[format] : 0;
}

uint32_t VertexLayoutDesc::getIndexFormatSize(uint8_t format)
{
    return format == INDEX_FORMAT_16 ? 2 : format == INDEX_FORMAT_32 ? 4 : 0;
}

bool VertexLayoutDesc::add(uint8_t attribute, uint8_t format, uint8_t buffer)
{
    if (attribute >= 16) {
        RUX_ERRORF("invalid vertex attrib, max is %i", 16);
        return false;
    }
    if (format >= VERTEX_FORMAT_COUNT) {
        RUX_ERROR("invalid vertex attrib format");
        return false;
    }
    if (buffer >= kMaxBuffers) {
        RUX_ERROR("invalid buffer index");
        return false;
    }
    if (attribCount >= kMaxAttribs) {
        RUX_ERROR("descriptor is full");
        return false;
    }
    uint32_t offset = 0;
    // The new attribute starts at the furthest end reached in its own buffer: after FLOAT3 at 0 in
    // buffer 0, a FLOAT2 goes to 12, whatever other buffers hold.
    for (uint32_t i = 0; i < attribCount; ++i)
        if (attribs[i].buffer == buffer)
            offset = std::max(offset, (uint32_t)attribs[i].offset + getVertexFormatSize(attribs[i].format));
    // add alone cannot get here, since fifteen earlier FLOAT4 attributes end at 240. The fields
    // are public, though, so offsets written directly can push the sum past a byte.
    if (offset > 255) {
        // Offsets are stored in a byte; a vertex that large cannot be described.
        RUX_ERROR("vertex attribute offset exceeds 255 bytes");
        return false;
    }
    attribs[attribCount++] = {attribute, format, (uint8_t)offset, buffer};
    return true;
}

void VertexLayoutDesc::computeStrides()
{
    uint32_t candidate[kMaxBuffers] = {};
    // Walks the whole array, not just attribCount entries. Unused slots hold format 0, whose size
    // is 0, at offset 0, so they leave the strides alone.
    for (const VertexAttrib& a : attribs) {
        if (a.buffer < kMaxBuffers)
            candidate[a.buffer] = std::max(candidate[a.buffer], (uint32_t)a.offset + getVertexFormatSize(a.format));
    }
    for (int i = 0; i < kMaxBuffers; ++i)
        if (!strides[i])
            strides[i] = (uint8_t)std::min(candidate[i], 255u);
}

bool VertexLayoutDesc::valid(bool report) const
{
    if (attribCount >= kMaxAttribs) {
        if (report)
            RUX_ERRORF("invalid value: attribCount must be less than %i. current value is %i", kMaxAttribs, (int)attribCount);
        return false;
    }
    if (indexFormat > INDEX_FORMAT_32) {
        if (report)
            RUX_ERROR("invalid index format");
        return false;
    }
    for (int i = 0; i < attribCount; ++i) {
        const VertexAttrib& a = attribs[i];
        if (a.attribute >= 16) {
            if (report)
                RUX_ERRORF("attribute designator is invalid for attrib %i", i);
            return false;
        }
        // The bounds are literals: 1 skips VERTEX_FORMAT_NONE and 13 is VERTEX_FORMAT_UCHAR4, the
        // last format. A format appended to the enum is refused until the upper bound is raised
        // too.
        if (a.format < 1 || a.format > 13) {
            if (report)
                RUX_ERRORF("format is invalid for attrib %i", i);
            return false;
        }
        if (a.buffer >= kMaxBuffers) {
            if (report)
                RUX_ERRORF("buffer index is invalid for attrib %i", i);
            return false;
        }
    }
    return true;
}

VertexLayout::VertexLayout(VertexLayout&& other) noexcept
    : mDesc(other.mDesc), mDelegate(std::move(other.mDelegate)), mCreated(other.mCreated)
{
    Render::detach(&other);
    other.mDesc = VertexLayoutDesc();
    *other.mDelegate = VulkanVertexLayout();
    other.mCreated = false;
}

VertexLayout& VertexLayout::operator=(VertexLayout&& other) noexcept
{
    // A self-move must do nothing, because destroy would wipe the very state about to be taken
    // over.
    if (this != &other) {
        destroy();
        Render::detach(&other);
        mDesc = other.mDesc;
        *mDelegate = *other.mDelegate;
        mCreated = other.mCreated;
        other.mDesc = VertexLayoutDesc();
        *other.mDelegate = VulkanVertexLayout();
        // With the flag cleared, the destructor of other returns early and does not call onDestroy
        // for the state that moved here.
        other.mCreated = false;
    }
    return *this;
}

bool VertexLayout::create(const VertexLayoutDesc& desc, const Buffer* indexBuffer, const Buffer* const* vertexBuffers,
                          uint32_t vertexBufferCount)
{
    // The old layout goes first, so a create that fails at any later check leaves this object not
    // created, with a default descriptor.
    destroy();
    if (!desc.valid(true)) {
        RUX_ERROR("invalid VertexLayoutDesc");
        return false;
    }
    // A null array counts as no buffers. Any attribute then fails the range check below, which
    // leaves only a descriptor without attributes, drawn from an index buffer.
    if (!vertexBuffers)
        vertexBufferCount = 0;
    for (int i = 0; i < desc.attribCount; ++i) {
        if (desc.attribs[i].buffer >= vertexBufferCount) {
            RUX_ERRORF("buffer index for attrib %i is out of range for the number of supplied vertex buffers: (%i >= %i)",
                       i, (int)desc.attribs[i].buffer, (int)vertexBufferCount);
            return false;
        }
    }
    // Must come before the loop below, which writes one entry per buffer into an array of 16.
    if (vertexBufferCount > 16) {
        RUX_ERRORF("too many vertex buffers specified (%i), max count is %i", (int)vertexBufferCount, 16);
        return false;
    }
    if (!indexBuffer && !vertexBufferCount) {
        RUX_ERROR("no index or vertex buffers specified: nothing to create");
        return false;
    }
    const VulkanBuffer* delegates[16] = {};
    for (uint32_t i = 0; i < vertexBufferCount; ++i) {
        const Buffer* b = vertexBuffers[i];
        if (!b) {
            RUX_ERRORF("null vertex buffer (%i)", (int)i);
            return false;
        }
        if (!b->valid(true)) {
            RUX_ERRORF("invalid vertex buffer (%i)", (int)i);
            return false;
        }
        if (!(b->getDesc().type & BUFFER_VERTEX)) {
            RUX_ERRORF("buffer %i must be of type BUFFER_VERTEX", (int)i);
            return false;
        }
        delegates[i] = &b->getDelegate();
    }
    if (indexBuffer) {
        if (!indexBuffer->valid(true)) {
            RUX_ERROR("invalid index buffer");
            return false;
        }
        if (!(indexBuffer->getDesc().type & BUFFER_INDEX)) {
            RUX_ERROR("index buffer is of incorrect type, must be BUFFER_INDEX");
            return false;
        }
        if (desc.indexFormat == INDEX_FORMAT_NONE) {
            RUX_ERROR("index format is set to INDEX_FORMAT_NONE, but an index buffer is present");
            return false;
        }
    } else if (desc.indexFormat != INDEX_FORMAT_NONE) {
        RUX_ERROR("index buffer not present, but index format is not INDEX_FORMAT_NONE");
        return false;
    }
    // The caller's descriptor is const, so strides left at 0 are filled in a copy.
    VertexLayoutDesc copy = desc;
    copy.computeStrides();
    if (!mDelegate->onCreate(copy, indexBuffer ? &indexBuffer->getDelegate() : nullptr, delegates, vertexBufferCount))
        return false;
    mDesc = copy;
    mCreated = true;
    return true;
}

bool VertexLayout::create(const VertexLayoutDesc& desc, const Buffer* vertexBuffer)
{
    // Passes the address of the parameter as an array of one. That address is not null even when
    // the buffer is, so a null buffer is reported as vertex buffer 0.
    return create(desc, nullptr, &vertexBuffer, 1);
}

bool VertexLayout::create(const VertexLayoutDesc& desc, const Buffer* indexBuffer, const Buffer* vertexBuffer)
{
    return create(desc, indexBuffer, &vertexBuffer, 1);
}

bool VertexLayout::valid(bool report) const
{
    if (!mCreated && report)
        RUX_ERROR("vertex layout has not been successfully created");
    return mCreated;
}

void VertexLayout::destroy()
{
    // Makes repeated calls harmless and lets the destructor run on a layout that was never created
    // or was moved from.
    if (!mCreated)
        return;
    Render::detach(this);
    mDelegate->onDestroy();
    mCreated = false;
    mDesc = VertexLayoutDesc();
}

} // namespace rux
