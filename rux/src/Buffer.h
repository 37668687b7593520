#pragma once

// A GPU buffer: vertex and index data, shader-readable and shader-writable buffers
// (structured, raw or typed), with an optional slot in the global resource table. Data
// arrives at creation, through bufferData, GPU copies or a write mapping; it comes back
// through a read mapping (waits) or an asynchronous read mapping (polled). Main thread.

#include <cstdint>

#include "rux/src/Backend.h"

namespace rux {

class VulkanBuffer;

enum BufferType : uint8_t {
    BUFFER_VERTEX = 1,
    BUFFER_INDEX = 2,
    BUFFER_SHADER = 4,
    BUFFER_SHADER_RAW = 8,
    BUFFER_LOAD_STORE = 16,
    BUFFER_LOAD_STORE_RAW = 32,
    BUFFER_ACCELERATION_STRUCTURE_GEOMETRY = 128,
};

enum BufferFormat : uint8_t {
    BUFFER_FORMAT_AUTOMATIC = 0,
    BUFFER_FORMAT_R8_SINT,
    BUFFER_FORMAT_R16_SINT,
    BUFFER_FORMAT_R32_SINT,
    BUFFER_FORMAT_R8_UINT,
    BUFFER_FORMAT_R16_UINT,
    BUFFER_FORMAT_R32_UINT,
    BUFFER_FORMAT_COUNT,
};

enum BufferMapMode : uint8_t { BUFFER_MAP_READ = 0, BUFFER_MAP_WRITE = 1 };

struct BufferDesc {
    const void* data = nullptr; // initial contents, read only during create
    uint64_t size = 0; // 1 to 4 GiB
    uint16_t shaderStride = 4; // element stride of a structured buffer
    uint8_t type = BUFFER_VERTEX;
    uint8_t format = BUFFER_FORMAT_AUTOMATIC;
    bool global = false;

    bool valid(bool report) const;
    static uint32_t getFormatSize(uint8_t format);
};

class Buffer {
public:
    Buffer() = default;
    ~Buffer() { destroy(true); }
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // A run of `count` consecutive slots in the global resource table, for an owner
    // that places several buffers side by side (a mesh's streams); the first slot, or -1
    // when the table has no such run. Buffers created into the run do not own their
    // slots; the owner hands the run back with releaseGlobalRange.
    static int32_t allocateGlobalRange(uint32_t count);
    // Frees a run from allocateGlobalRange. A negative first does nothing.
    static void releaseGlobalRange(int32_t first, uint32_t count);

    // globalIndex -1 lets a global buffer take a new slot.
    bool create(const BufferDesc& desc, int32_t globalIndex = -1);
    bool valid(bool report = true) const;
    bool bufferData(const void* data, uint64_t size, uint64_t offset = 0);
    bool copyFrom(const Buffer& other);
    bool copyFrom(const Buffer& other, uint64_t dstOffset, uint64_t srcOffset, uint64_t size);
    void* map(uint8_t mode);
    bool unmap();
    bool mapAsync(uint8_t mode);
    bool mapAsyncReady() const;
    void* mapAsyncTry() const;
    int32_t getGlobalResourceIndex() const;
    bool setGlobalResourceIndex(int32_t index);
    void* getHandle() const;
    void setDebugName(const char* name);
    // The flag keeps a slot the caller gave at creation reserved when false.
    void destroy(bool releaseGlobalIndex = true);

    const BufferDesc& getDesc() const { return mDesc; }
    const VulkanBuffer& getDelegate() const { return *mDelegate; }
    VulkanBuffer& getDelegate() { return *mDelegate; }

private:
    BufferDesc mDesc;
    Backend<VulkanBuffer> mDelegate;
};

} // namespace rux
