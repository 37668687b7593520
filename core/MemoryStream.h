#pragma once

// Streams over memory: a read stream over bytes someone else owns, and a write
// stream over a growing C-heap buffer that it owns.

#include "core/Stream.h"

namespace qorv {

// Reads bytes it does not own; the owner keeps them alive while the stream is used.
class MemoryReadStream : public Stream {
public:
    MemoryReadStream(const void* data, int64_t size);
    ~MemoryReadStream() override;

    // True when there are bytes to read from, or there are none to read.
    bool valid() const override;
    // Copies min(n, bytes remaining).
    int64_t read(void* destination, int64_t n) override;
    // Writes nothing; returns 0.
    int64_t write(const void* source, int64_t n) override;
    int64_t length() const override;
    int64_t getPosition() const override;
    // Clamps to [0, length] and always succeeds.
    bool setPosition(int64_t position) override;

private:
    const uint8_t* mCursor;
    const uint8_t* mBegin;
    int64_t mSize;
};

// Writes into a C-heap buffer that grows by at least growStep bytes at a time.
// `length` is the highest position ever written. The buffer is freed by the destructor.
class MemoryWriteStream : public Stream {
public:
    // Takes ownership of a buffer from the C heap (malloc/realloc; may be null when
    // capacity is 0) holding capacity bytes.
    MemoryWriteStream(void* buffer, int64_t capacity, int64_t growStep);
    // Allocates the first buffer of the given capacity itself.
    MemoryWriteStream(int64_t capacity, int64_t growStep);
    ~MemoryWriteStream() override;

    bool valid() const override;
    // Returns 0 (nothing to read).
    int64_t read(void* destination, int64_t n) override;
    // Grows the buffer when needed by max(growStep, shortfall). When the buffer cannot
    // grow the error is logged and nothing is written (returns 0).
    int64_t write(const void* source, int64_t n) override;
    int64_t length() const override;
    int64_t getPosition() const override;
    // False for a position below 0 or beyond length. Writing after moving back
    // overwrites and extends as needed.
    bool setPosition(int64_t position) override;

    uint8_t* data = nullptr;
    int64_t position = 0;
    int64_t capacity = 0;
    int64_t growStep = 0;

private:
    int64_t mLength = 0;  // the highest position ever written
};

}  // namespace qorv
