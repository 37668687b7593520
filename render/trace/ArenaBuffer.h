#pragma once

// One GPU buffer of fixed capacity handed out front to back: each allocation takes the
// next free bytes and may upload into them at once. Nothing is freed alone; reset or
// resize empties the whole arena. Large uploads go in chunks, and the device's queued
// work is flushed after each chunk's worth so staging memory is recycled while
// hundreds of megabytes arrive in one frame. Main thread only (it records uploads).

#include "rux/src/Buffer.h"

#include <cstdint>
#include <string>

namespace qorv {

struct ArenaBufferDesc {
    uint8_t flags = rux::BUFFER_SHADER;  // rux::BufferType bits
    uint16_t stride = 4;                 // element stride; raised to 4 when smaller
    uint8_t global = 0;                  // the buffer takes a global (bindless) slot
    // The largest piece uploaded in one call, and the bytes after which the device is
    // flushed; 0: one call, no flushing.
    uint64_t uploadChunk = 0;
    std::string name;  // debug name; none when empty
};

class ArenaBuffer {
public:
    // Returned by allocate and bufferData on failure.
    static constexpr uint64_t kFailed = ~uint64_t(0);

    ArenaBuffer() = default;
    ~ArenaBuffer() { destroy(); }
    ArenaBuffer(const ArenaBuffer&) = delete;
    ArenaBuffer& operator=(const ArenaBuffer&) = delete;

    // Destroys what was created, takes the description and sizes the buffer; false
    // (and destroyed) when the buffer cannot be made.
    bool create(const ArenaBufferDesc& desc, uint64_t bytes);
    void destroy();
    // Empties the arena. A new capacity makes a new buffer (0: one zeroed element, so a
    // valid buffer can always be bound); the same capacity keeps buffer and contents.
    // A capacity past what one shader binding reaches (the device's storage-buffer
    // range) is refused with an error, keeping the previous buffer.
    bool resize(uint64_t bytes);
    // The offset of bytes taken from the free tail, with data uploaded there when
    // given; kFailed, changing nothing, when they do not fit or the upload fails. No
    // alignment: an allocation starts where the previous one ended.
    uint64_t allocate(uint64_t bytes, const void* data = nullptr);
    // Uploads bytes at offset, in chunks; the offset just past them, or kFailed when an
    // upload call fails (earlier chunks stay uploaded).
    uint64_t bufferData(uint64_t offset, uint64_t bytes, const void* data);
    // Flushes the device when bytes were uploaded since the last flush.
    void flush();
    // Empties the arena; buffer and contents stay.
    void reset()
    {
        mUsed = 0;
        mUploaded = 0;
    }

    uint64_t getCapacity() const { return mCapacity; }
    uint64_t getUsed() const { return mUsed; }
    const ArenaBufferDesc& getDesc() const { return mDesc; }
    bool isCreated() const { return mCreated; }
    rux::Buffer& getBuffer() { return mBuffer; }
    const rux::Buffer& getBuffer() const { return mBuffer; }

private:
    uint64_t mCapacity = 0;
    uint64_t mUsed = 0;
    uint64_t mUploaded = 0;  // since the last flush
    rux::Buffer mBuffer;
    ArenaBufferDesc mDesc;
    bool mCreated = false;
};

}  // namespace qorv
