#include "core/MemoryStream.h"

#include "core/Log.h"

#include <cstdlib>
#include <cstring>

namespace qorv {

MemoryReadStream::MemoryReadStream(const void* data, int64_t size)
    : mCursor(static_cast<const uint8_t*>(data)),
      mBegin(static_cast<const uint8_t*>(data)),
      mSize(size < 0 ? 0 : size) {}

MemoryReadStream::~MemoryReadStream() = default;

bool MemoryReadStream::valid() const {
    return mBegin != nullptr || mSize == 0;
}

int64_t MemoryReadStream::read(void* destination, int64_t n) {
    if (!mBegin || n <= 0)
        return 0;
    int64_t remaining = mSize - (mCursor - mBegin);
    if (n > remaining)
        n = remaining;
    if (n <= 0)
        return 0;
    std::memcpy(destination, mCursor, (size_t)n);
    mCursor += n;
    return n;
}

int64_t MemoryReadStream::write(const void*, int64_t) {
    return 0;
}

int64_t MemoryReadStream::length() const {
    return mSize;
}

int64_t MemoryReadStream::getPosition() const {
    return mCursor - mBegin;
}

bool MemoryReadStream::setPosition(int64_t position) {
    if (position < 0)
        position = 0;
    if (position > mSize)
        position = mSize;
    mCursor = mBegin + position;
    return true;
}

MemoryWriteStream::MemoryWriteStream(void* buffer, int64_t capacity_, int64_t growStep_)
    : data(static_cast<uint8_t*>(buffer)),
      capacity(buffer && capacity_ > 0 ? capacity_ : 0),
      growStep(growStep_ < 0 ? 0 : growStep_) {}

MemoryWriteStream::MemoryWriteStream(int64_t capacity_, int64_t growStep_)
    : MemoryWriteStream(capacity_ > 0 ? std::malloc((size_t)capacity_) : nullptr, capacity_, growStep_) {}

MemoryWriteStream::~MemoryWriteStream() {
    std::free(data);
}

bool MemoryWriteStream::valid() const {
    return true;
}

int64_t MemoryWriteStream::read(void*, int64_t) {
    return 0;
}

int64_t MemoryWriteStream::write(const void* source, int64_t n) {
    if (n <= 0)
        return 0;
    int64_t end;
    if (__builtin_add_overflow(position, n, &end)) {
        Log::error("MemoryWriteStream::write - size overflow");
        return 0;
    }
    if (end > capacity) {
        int64_t shortfall = end - capacity;
        int64_t grow = shortfall > growStep ? shortfall : growStep;
        int64_t newCapacity;
        if (__builtin_add_overflow(capacity, grow, &newCapacity)) {
            Log::error("MemoryWriteStream::write - size overflow");
            return 0;
        }
        void* grown = std::realloc(data, (size_t)newCapacity);
        if (!grown) {
            Log::error("MemoryWriteStream::write - out of memory growing to %lld bytes", (long long)newCapacity);
            return 0;
        }
        data = static_cast<uint8_t*>(grown);
        capacity = newCapacity;
    }
    std::memcpy(data + position, source, (size_t)n);
    position = end;
    if (end > mLength)
        mLength = end;
    return n;
}

int64_t MemoryWriteStream::length() const {
    return mLength;
}

int64_t MemoryWriteStream::getPosition() const {
    return position;
}

bool MemoryWriteStream::setPosition(int64_t p) {
    if (p < 0 || p > mLength)
        return false;
    position = p;
    return true;
}

}  // namespace qorv
