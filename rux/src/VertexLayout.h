#pragma once

// Up to 16 vertex buffers and an optional index buffer bound to a description of the
// vertex attributes. The shader's input ATTRIBn reads the attribute with number n.
// Main thread only. The buffers must outlive the layout.

#include <cstdint>

#include "rux/src/Backend.h"

namespace rux {

class Buffer;
class VulkanVertexLayout;

enum VertexFormat : uint8_t {
    VERTEX_FORMAT_NONE = 0,
    VERTEX_FORMAT_FLOAT,
    VERTEX_FORMAT_FLOAT2,
    VERTEX_FORMAT_FLOAT3,
    VERTEX_FORMAT_FLOAT4,
    VERTEX_FORMAT_HALF2,
    VERTEX_FORMAT_HALF4,
    VERTEX_FORMAT_USHORT2_NORMALIZED,
    VERTEX_FORMAT_USHORT4_NORMALIZED,
    VERTEX_FORMAT_SHORT2,
    VERTEX_FORMAT_SHORT4,
    VERTEX_FORMAT_UINT1010102_NORMALIZED,
    VERTEX_FORMAT_UCHAR4_NORMALIZED,
    VERTEX_FORMAT_UCHAR4,
    VERTEX_FORMAT_COUNT,
};

enum IndexFormat : uint8_t { INDEX_FORMAT_NONE = 0, INDEX_FORMAT_16 = 1, INDEX_FORMAT_32 = 2 };

extern const uint8_t VertexAttribSizes[VERTEX_FORMAT_COUNT];

struct VertexAttrib {
    uint8_t attribute = 0; // the shader's ATTRIBn
    uint8_t format = 0;
    uint8_t offset = 0; // bytes within a vertex
    uint8_t buffer = 0; // vertex buffer index
};

struct VertexLayoutDesc {
    static constexpr int kMaxAttribs = 16;
    static constexpr int kMaxBuffers = 16;

    VertexAttrib attribs[kMaxAttribs];
    uint8_t strides[kMaxBuffers] = {}; // 0: computed from the attributes
    uint16_t attribCount = 0;
    uint8_t indexFormat = INDEX_FORMAT_NONE;

    // Appends an attribute packed after the earlier ones of the same buffer.
    bool add(uint8_t attribute, uint8_t format, uint8_t buffer);
    void computeStrides();
    bool valid(bool report) const;
    static uint32_t getVertexFormatSize(uint8_t format);
    static uint32_t getIndexFormatSize(uint8_t format);
};

class VertexLayout {
public:
    VertexLayout() = default;
    ~VertexLayout() { destroy(); }
    VertexLayout(VertexLayout&& other) noexcept;
    VertexLayout& operator=(VertexLayout&& other) noexcept;
    VertexLayout(const VertexLayout&) = delete;
    VertexLayout& operator=(const VertexLayout&) = delete;

    bool create(const VertexLayoutDesc& desc, const Buffer* indexBuffer, const Buffer* const* vertexBuffers,
                uint32_t vertexBufferCount);
    bool create(const VertexLayoutDesc& desc, const Buffer* vertexBuffer);
    bool create(const VertexLayoutDesc& desc, const Buffer* indexBuffer, const Buffer* vertexBuffer);
    bool valid(bool report = true) const;
    void destroy();

    const VertexLayoutDesc& getDesc() const { return mDesc; }
    const VulkanVertexLayout& getDelegate() const { return *mDelegate; }

private:
    VertexLayoutDesc mDesc;
    Backend<VulkanVertexLayout> mDelegate;
    bool mCreated = false;
};

} // namespace rux
