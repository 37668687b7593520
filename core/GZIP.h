#pragma once

// gzip compression between streams. One GZIP object writes one gzip member to its
// output: any number of write() calls, then finalize() (or the destructor). unzip()
// inflates one member from an input stream into an output stream.
//
// Work happens in 16 KiB pieces on the stack; nothing is buffered beyond zlib's state.

#include <cstdint>

struct z_stream_s;

namespace qorv {

class Stream;

class GZIP {
public:
    // Default cap on what unzip() produces. Compressed input is untrusted: a few KiB
    // can inflate to gigabytes, so callers that expect more pass their own limit.
    static constexpr uint64_t kDefaultUnzipLimit = 1ull << 30;

    // Starts a gzip member at the given zlib level (0..9, or -1 for zlib's default).
    // The output is not owned and must outlive this object.
    GZIP(Stream& output, int level);
    // Finalizes when that has not happened yet.
    ~GZIP();
    GZIP(const GZIP&) = delete;
    GZIP& operator=(const GZIP&) = delete;

    // Compresses the whole input (from position 0) into the output. False (logged)
    // when already finalized or on a stream error; a failed write leaves the
    // compressor unusable.
    bool write(Stream& input);
    // Finishes the member. False (logged) on a short write to the output.
    bool finalize();

    // Inflates one gzip member from the input's current position into output.
    // True only when the member ended properly. Fails (logged) when more than
    // outputLimit bytes would be produced.
    static bool unzip(Stream& output, Stream& input, uint64_t outputLimit = kDefaultUnzipLimit);

    // Inflates one zlib-wrapped (RFC 1950) block held in memory into exactly outputSize
    // bytes. False, without logging (callers report with their own context), when the
    // data is damaged, ends early or would produce more or fewer bytes.
    static bool inflateBlock(const void* input, uint64_t inputSize, void* output, uint64_t outputSize);

    // Logs the message for a zlib result code; true only for 0 (Z_OK).
    static bool handleError(int zlibResult);

    bool isFinalized() const { return finalized; }

private:
    void endState();

    Stream* mOutput;
    z_stream_s* mState = nullptr;  // null once ended (finalized or failed)
    bool finalized = false;
};

}  // namespace qorv
