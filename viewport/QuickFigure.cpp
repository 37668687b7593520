/*
 * Uploads a figure's vertices into one vertex buffer shared by all figures and draws them as
 * triangles. Each draw grows the buffer if needed, overwrites it from the start and builds a
 * layout for that call, so nothing in it has to survive between figures. clearBuffer frees the
 * device memory, and the next draw creates it again.
 */
#include "viewport/QuickFigure.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/Render.h"
#include "rux/src/VertexLayout.h"

namespace qorv {

namespace {

rux::Buffer& sharedBuffer()
{
    // Never destroyed with the process: figures release it through clearBuffer, and the
    // device's release hook (QuickDraw) calls that before the device goes.
    static rux::Buffer* buffer = new rux::Buffer;
    return *buffer;
}

}  // namespace

QuickFigure::QuickFigure() = default;
QuickFigure::~QuickFigure() = default;
QuickFigure::QuickFigure(const QuickFigure&) = default;
QuickFigure::QuickFigure(QuickFigure&&) noexcept = default;
QuickFigure& QuickFigure::operator=(const QuickFigure&) = default;
QuickFigure& QuickFigure::operator=(QuickFigure&&) noexcept = default;

// Ensures room for size bytes, at least doubling so that slowly growing figures do not reallocate
// each time: from 1000 bytes, a request for 1200 gives 2000 and one for 5000 gives 5000. Old
// contents need no copying, since draw uploads everything afterwards.
bool QuickFigure::growBuffer(uint64_t size)
{
    rux::Buffer& buffer = sharedBuffer();
    const bool valid = buffer.valid(false);
    const uint64_t current = valid ? buffer.getDesc().size : 0;
    if (valid && current >= size)
        return true;
    rux::BufferDesc desc;
    desc.size = std::max(size, current * 2);
    desc.type = rux::BUFFER_VERTEX;
    if (!buffer.create(desc)) {
        Log::error("Bad descriptor, no grow.\n");
        return false;
    }
    buffer.setDebugName("QuickDraw vertices");
    return true;
}

void QuickFigure::clearBuffer() { sharedBuffer().destroy(); }

const rux::Buffer* QuickFigure::getBuffer() { return &sharedBuffer(); }

bool QuickFigure::draw(const rux::Shader*) const
{
    if (vertices.empty())
        return false;
    const uint64_t bytes = uint64_t(vertices.size()) * sizeof(Vertex);
    growBuffer(bytes);
    rux::Buffer& buffer = sharedBuffer();
    const bool bufferOk = buffer.valid(false) && buffer.bufferData(vertices.data(), bytes, 0);

    rux::VertexLayoutDesc desc;
    // Slot order and formats must follow the memory order of Vertex: 22 floats, 88 bytes in all.
    const uint8_t formats[7] = {rux::VERTEX_FORMAT_FLOAT3, rux::VERTEX_FORMAT_FLOAT2, rux::VERTEX_FORMAT_FLOAT4,
                                rux::VERTEX_FORMAT_FLOAT4, rux::VERTEX_FORMAT_FLOAT3, rux::VERTEX_FORMAT_FLOAT3,
                                rux::VERTEX_FORMAT_FLOAT3};
    for (uint8_t slot = 0; slot < 7; ++slot)
        desc.add(slot, formats[slot], 0);
    rux::VertexLayout layout;
    const bool layoutOk = bufferOk && layout.create(desc, &buffer);
    if (bufferOk && !layoutOk)
        Log::error("QuickDraw vertex layout creation failed\n");
    if (!bufferOk || !layoutOk) {
        Log::error("Bad fig, no draw.\n");
        return false;
    }
    rux::VertexLayout* previous = rux::Render::getVertexLayout();
    rux::Render::setVertexLayout(&layout);
    // The primitive type is device state another drawer may have left at lines.
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(uint32_t(bytes / sizeof(Vertex)), 0);
    // layout is a local object, so the previous one must be set again before returning or the
    // renderer would keep a pointer to a destroyed layout.
    rux::Render::setVertexLayout(previous);
    return true;
}

}  // namespace qorv
