#pragma once

// The byte-stream interface through which files, memory buffers, history chunks and
// archive members are read and written. Streams are used by one thread at a time.
//
// Counts are signed 64-bit; a negative or zero count transfers nothing. Reads and
// writes report what they actually transferred, so a short count is how a stream
// says "end of data" or "refused".

#include <cstdint>

namespace qorv {

class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream();

    // True when the stream can be used.
    virtual bool valid() const = 0;
    // Copies up to n bytes into destination; returns the number copied.
    virtual int64_t read(void* destination, int64_t n) = 0;
    // Writes up to n bytes from source; returns the number accepted.
    virtual int64_t write(const void* source, int64_t n) = 0;
    // Pushes buffered bytes to their destination. The base does nothing.
    virtual void flush();
    // write + flush. A stream that stores written bytes as shareable chunks
    // overrides this and stores the chunk's id in *chunkId; the base stores 0.
    virtual int64_t writeAndFlush(const void* source, int64_t n, uint64_t* chunkId = nullptr);
    virtual int64_t length() const = 0;
    virtual int64_t getPosition() const = 0;
    virtual bool setPosition(int64_t position) = 0;
    // Relative move. The base: 0 succeeds without touching the stream,
    // otherwise setPosition(getPosition() + offset).
    virtual bool seek(int64_t offset);
    // The base: getPosition() >= length().
    virtual bool reachedEnd() const;
};

}  // namespace qorv
