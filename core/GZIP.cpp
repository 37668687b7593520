/*
 * Drives zlib to compress a series of streams into one gzip member, and to inflate gzip members or
 * zlib blocks held in memory. The constructor sets up mState, write() feeds it, and finalize()
 * drains it and adds the trailer. A non-null mState marks a usable compressor: a failure or a
 * successful finish leaves it null, and only success sets finalized. The two inflating functions
 * are static and keep their z_stream on the stack, so they share nothing with a compressor.
 */
#include "core/GZIP.h"

#include "core/Log.h"
#include "core/Stream.h"

#include <algorithm>

#include <zlib.h>

namespace qorv {

namespace {

constexpr int64_t kChunk = 16384;
// Window bits 15 plus 16 selects the gzip wrapper.
constexpr int kGzipWindowBits = 31;
constexpr int kMemLevel = 8;

const char* const kStreamError = "gzip Error: stream error";
const char* const kGzipInflateFailed = "gzip inflate could not complete (file may be corrupt or truncated)";

}  // namespace

GZIP::GZIP(Stream& output, int level) : mOutput(&output) {
    // The braces zero the struct; zlib reads null zalloc and zfree as a request for its default
    // allocator.
    mState = new z_stream{};
    int ret = deflateInit2(mState, level, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
    if (!handleError(ret)) {
        // After a failed init there is nothing for deflateEnd to release. With mState null,
        // write() and finalize() refuse and the destructor writes nothing.
        delete mState;
        mState = nullptr;
    }
}

GZIP::~GZIP() {
    // A failed write has already cleared mState, so a broken member gets no trailer here.
    if (!finalized && mState)
        finalize();
    endState();
}

void GZIP::endState() {
    if (!mState)
        return;
    deflateEnd(mState);
    delete mState;
    mState = nullptr;
}

bool GZIP::write(Stream& input) {
    if (finalized) {
        Log::error("GZip Error: GZip is already finalized");
        return false;
    }
    if (!mState) {
        Log::error("%s", kStreamError);
        return false;
    }
    input.setPosition(0);
    if (input.reachedEnd())
        return true;

    unsigned char in[kChunk];
    unsigned char out[kChunk];
    while (!input.reachedEnd()) {
        int64_t got = input.read(in, kChunk);
        // A stream that is not at its end but yields nothing would loop forever.
        if (!input.valid() || got <= 0) {
            endState();
            Log::error("%s", kStreamError);
            return false;
        }
        mState->next_in = in;
        mState->avail_in = (uInt)got;
        // A full output piece (avail_out 0) means deflate may hold more, so it is called again. If
        // the piece was filled exactly and nothing is left, the extra call returns Z_BUF_ERROR
        // with have 0, which is why only Z_STREAM_ERROR counts as a failure.
        do {
            mState->next_out = out;
            mState->avail_out = (uInt)kChunk;
            int ret = deflate(mState, Z_NO_FLUSH);
            int64_t have = kChunk - mState->avail_out;
            if (ret == Z_STREAM_ERROR || mOutput->write(out, have) != have || !input.valid()) {
                endState();
                Log::error("%s", kStreamError);
                return false;
            }
        } while (mState->avail_out == 0);
    }
    return true;
}

bool GZIP::finalize() {
    if (finalized) {
        Log::error("GZip Error: GZip is already finalized");
        return false;
    }
    if (!mState) {
        Log::error("%s", kStreamError);
        return false;
    }
    unsigned char out[kChunk];
    // Z_FINISH makes zlib emit what it still holds and then the CRC-32 and length; the call is
    // repeated until a piece stays partly empty.
    do {
        mState->next_in = nullptr;
        mState->avail_in = 0;
        mState->next_out = out;
        mState->avail_out = (uInt)kChunk;
        int ret = deflate(mState, Z_FINISH);
        int64_t have = kChunk - mState->avail_out;
        if (ret == Z_STREAM_ERROR || mOutput->write(out, have) != have) {
            endState();
            Log::error("%s", kStreamError);
            return false;
        }
    } while (mState->avail_out == 0);
    endState();
    finalized = true;
    return true;
}

bool GZIP::unzip(Stream& output, Stream& input, uint64_t outputLimit) {
    z_stream strm{};
    if (!handleError(inflateInit2(&strm, kGzipWindowBits)))
        return false;

    unsigned char in[kChunk];
    unsigned char out[kChunk];
    uint64_t produced = 0;
    int ret = Z_OK;
    // Z_BUF_ERROR only says that the last call made no progress, as when the piece before it was
    // filled exactly and the input is used up, so reading goes on.
    while (!input.reachedEnd() && (ret == Z_OK || ret == Z_BUF_ERROR)) {
        int64_t got = input.read(in, kChunk);
        if (got <= 0)
            break;
        strm.next_in = in;
        strm.avail_in = (uInt)got;
        do {
            strm.next_out = out;
            strm.avail_out = (uInt)kChunk;
            ret = inflate(&strm, Z_SYNC_FLUSH);
            if (ret != Z_OK && ret != Z_BUF_ERROR && ret != Z_STREAM_END)
                break;
            int64_t have = kChunk - strm.avail_out;
            // produced never exceeds outputLimit, so this subtraction cannot wrap. With a limit of
            // 20000 and 16384 bytes written, 3616 remain, and a piece of 4000 is refused before
            // any of it reaches the output.
            if ((uint64_t)have > outputLimit - produced) {
                Log::error("GZIP::unzip - output exceeds the limit of %llu bytes", (unsigned long long)outputLimit);
                inflateEnd(&strm);
                return false;
            }
            produced += (uint64_t)have;
            if (output.write(out, have) != have) {
                Log::error("GZIP::unzip - output stream refused %lld bytes", (long long)have);
                inflateEnd(&strm);
                return false;
            }
        } while (strm.avail_out == 0 && ret != Z_STREAM_END);
    }
    // Empty or truncated input leaves ret at Z_OK or Z_BUF_ERROR and fails here; whatever was
    // already written stays in output.
    bool ok = ret == Z_STREAM_END;
    if (inflateEnd(&strm) != Z_OK)
        ok = false;
    if (!ok)
        Log::error("%s", kGzipInflateFailed);
    return ok;
}

bool GZIP::handleError(int zlibResult) {
    switch (zlibResult) {
        case Z_OK:
            return true;
        case Z_VERSION_ERROR:
            Log::error("gzip Error: zlib version mismatch");
            return false;
        case Z_MEM_ERROR:
            Log::error("gzip Error: out of memory");
            return false;
        case Z_DATA_ERROR:
            Log::error("gzip Error: invalid or incomplete deflate data");
            return false;
        case Z_STREAM_ERROR:
            Log::error("gzip Error: invalid compression level");
            return false;
        case Z_ERRNO:
            Log::error("%s", kStreamError);
            return false;
        default:
            return false;
    }
}

bool GZIP::inflateBlock(const void* input, uint64_t inputSize, void* output, uint64_t outputSize) {
    z_stream strm{};
    if (inflateInit(&strm) != Z_OK)
        return false;
    // zlib counts in 32 bits: feed and drain in pieces so blocks above 4 GiB work too.
    const uint8_t* in = static_cast<const uint8_t*>(input);
    uint8_t* out = static_cast<uint8_t*>(output);
    uint64_t inLeft = inputSize, outLeft = outputSize;
    int ret = Z_OK;
    while (ret == Z_OK) {
        if (strm.avail_in == 0 && inLeft > 0) {
            // Pieces of at most 1 GiB fit uInt: 2.5 GiB of input is fed as 1, 1 and 0.5 GiB.
            uInt n = (uInt)std::min<uint64_t>(inLeft, 1u << 30);
            strm.next_in = const_cast<Bytef*>(in);
            strm.avail_in = n;
            in += n;
            inLeft -= n;
        }
        if (strm.avail_out == 0 && outLeft > 0) {
            uInt n = (uInt)std::min<uint64_t>(outLeft, 1u << 30);
            strm.next_out = out;
            strm.avail_out = n;
            out += n;
            outLeft -= n;
        }
        // After the refill above, avail_out is 0 only when all outputSize bytes are used up, or
        // outputSize is 0. The probe byte gives inflate room to reach the end of the stream and
        // its checksum; if it gets filled, the data is longer than expected.
        if (strm.avail_out == 0) {
            // Output full: only a stream that ends right here is good.
            uint8_t probe;
            strm.next_out = &probe;
            strm.avail_out = 1;
            ret = inflate(&strm, Z_FINISH);
            bool good = ret == Z_STREAM_END && strm.avail_out == 1;
            inflateEnd(&strm);
            return good;
        }
        ret = inflate(&strm, Z_NO_FLUSH);
        if (ret == Z_BUF_ERROR && strm.avail_in == 0 && inLeft == 0)
            break;  // input ran out before the stream ended
        if (ret == Z_BUF_ERROR)
            ret = Z_OK;
    }
    // The stream may end in the very call that fills the output, so both are checked; an end with
    // room left means too few bytes.
    bool good = ret == Z_STREAM_END && strm.avail_out == 0 && outLeft == 0;
    inflateEnd(&strm);
    return good;
}

}  // namespace qorv
