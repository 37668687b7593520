#pragma once

// A read buffer over any stream, for readers that take a byte at a time. Reads
// larger than what is left in the buffer go straight to the source. Short reads of
// the source come back as short counts.

#include <cstdint>

namespace qorv {

class Stream;

class BufferedReader {
public:
    // Allocates the buffer and fills it from the source's current position.
    // The source is not owned and must outlive the reader.
    BufferedReader(Stream& source, uint32_t capacity);
    ~BufferedReader();
    BufferedReader(const BufferedReader&) = delete;
    BufferedReader& operator=(const BufferedReader&) = delete;

    // Refills the buffer from the source's current position.
    void fillBuffer();
    int64_t read(void* destination, int64_t n);

    // The next byte, or 0 when the source has no more.
    uint8_t readByte() {
        if (mCursor == mBuffer + mValid) {
            fillBuffer();
            if (mValid == 0)
                return 0;
        }
        return *mCursor++;
    }

    // Inside the buffered range only the cursor moves; otherwise the source is
    // positioned (false when that fails) and the buffer emptied.
    bool setPosition(int64_t position);
    // Position in the source of the next byte to be read.
    int64_t getPosition() const { return mBufferStart + (mCursor - mBuffer); }

private:
    Stream* mSource;
    uint32_t mCapacity;
    uint32_t mValid = 0;
    uint8_t* mBuffer;
    uint8_t* mCursor;
    int64_t mBufferStart = 0;
};

}  // namespace qorv
