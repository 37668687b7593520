#include "core/BufferedReader.h"

#include "core/Stream.h"

#include <cstring>

namespace qorv {

BufferedReader::BufferedReader(Stream& source, uint32_t capacity)
    : mSource(&source), mCapacity(capacity), mBuffer(new uint8_t[capacity ? capacity : 1]) {
    mCursor = mBuffer;
    mBufferStart = mSource->getPosition();
    fillBuffer();
}

BufferedReader::~BufferedReader() {
    delete[] mBuffer;
}

void BufferedReader::fillBuffer() {
    mBufferStart = mSource->getPosition();
    int64_t got = mSource->read(mBuffer, mCapacity);
    mValid = got > 0 ? (uint32_t)got : 0;
    mCursor = mBuffer;
}

int64_t BufferedReader::read(void* destination, int64_t n) {
    if (n <= 0)
        return 0;
    int64_t left = (mBuffer + mValid) - mCursor;
    if (n < left) {
        std::memcpy(destination, mCursor, (size_t)n);
        mCursor += n;
        return n;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (left > 0)
        std::memcpy(out, mCursor, (size_t)left);
    mCursor += left;
    int64_t direct = 0;
    if (n > left) {
        direct = mSource->read(out + left, n - left);
        if (direct < 0)
            direct = 0;
    }
    fillBuffer();
    return left + direct;
}

bool BufferedReader::setPosition(int64_t position) {
    if (position >= mBufferStart && position < mBufferStart + (int64_t)mValid) {
        mCursor = mBuffer + (position - mBufferStart);
        return true;
    }
    if (!mSource->setPosition(position))
        return false;
    mValid = 0;
    mCursor = mBuffer;
    mBufferStart = mSource->getPosition();
    return true;
}

}  // namespace qorv
