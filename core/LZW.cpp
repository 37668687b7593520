// The 12-bit LZW codec of Compression (encodeLZW / decodeLZW) and its Result block.

#include "core/Compression.h"

#include "core/Log.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qorv {

namespace {

constexpr uint32_t kCodeCount = 4096;  // 12-bit codes
constexpr uint32_t kFirstStringCode = 256;
constexpr uint32_t kLastCode = kCodeCount - 1;

// FNV-1 over the string's bytes: hash(w + c) = hash(w) * prime ^ c.
constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// 32,768 buckets of four slots keep the table at 256 KiB while a full dictionary
// (3,840 strings) leaves almost every bucket with a free slot; the rare overflow is
// found by a scan of the codes.
constexpr uint32_t kBucketCount = 32768;
constexpr uint32_t kBucketMask = kBucketCount - 1;
constexpr uint32_t kSlotsPerBucket = 4;

// A dictionary string w + c. Every string is a run of the input and every string w
// is itself in the dictionary, so w + c is fully identified by w's code and c: equal
// codes and last bytes mean equal bytes, without comparing the runs themselves.
struct DictString {
    uint64_t hash;
    uint32_t length;
    uint16_t prefix;  // code of w
    uint8_t last;     // c
};

// All-zero bytes are an empty dictionary, so it is taken from calloc: the 256 KiB
// table then costs only the pages a short input touches.
class EncoderDictionary {
public:
    static EncoderDictionary* create() { return (EncoderDictionary*)std::calloc(1, sizeof(EncoderDictionary)); }
    struct Free {
        void operator()(EncoderDictionary* d) const { std::free(d); }
    };

    // Code of the string w + c, or -1 when it has none.
    int32_t find(uint64_t hash, uint32_t length, uint16_t prefix, uint8_t last) const {
        const uint16_t* bucket = mSlots[hash & kBucketMask];
        for (uint32_t s = 0; s < kSlotsPerBucket; ++s) {
            const uint16_t code = bucket[s];
            if (code == 0)
                return -1;  // slots fill in order, so the string was never added here
            if (matches(code, hash, length, prefix, last))
                return code;
        }
        // A full bucket: the string may have been added without a slot.
        for (uint32_t code = kFirstStringCode; code < nextCode(); ++code) {
            if (matches(code, hash, length, prefix, last))
                return (int32_t)code;
        }
        return -1;
    }

    // Gives w + c the next free code. Starts over after code 4095.
    void add(uint64_t hash, uint32_t length, uint16_t prefix, uint8_t last) {
        const uint32_t code = nextCode();
        mStrings[code] = DictString{hash, length, prefix, last};
        const uint32_t bucketIndex = (uint32_t)(hash & kBucketMask);
        uint16_t* bucket = mSlots[bucketIndex];
        for (uint32_t s = 0; s < kSlotsPerBucket; ++s) {
            if (bucket[s] == 0) {
                if (s == 0)
                    mUsedBuckets[mUsedBucketCount++] = (uint16_t)bucketIndex;
                bucket[s] = (uint16_t)code;
                break;
            }
        }
        if (code == kLastCode)
            reset();
        else
            ++mStringCount;
    }

private:
    uint32_t nextCode() const { return kFirstStringCode + mStringCount; }

    bool matches(uint32_t code, uint64_t hash, uint32_t length, uint16_t prefix, uint8_t last) const {
        const DictString& s = mStrings[code];
        return s.hash == hash && s.length == length && s.prefix == prefix && s.last == last;
    }

    // Clears only the buckets this round used: a full clear of the table after every
    // 3,840 codes would cost more than the encoding itself on incompressible data.
    void reset() {
        for (uint32_t i = 0; i < mUsedBucketCount; ++i)
            std::memset(mSlots[mUsedBuckets[i]], 0, sizeof(mSlots[0]));
        mUsedBucketCount = 0;
        mStringCount = 0;
    }

    DictString mStrings[kCodeCount];
    uint16_t mSlots[kBucketCount][kSlotsPerBucket];  // 0 marks an empty slot
    uint16_t mUsedBuckets[kCodeCount];
    uint32_t mUsedBucketCount;
    uint32_t mStringCount;  // strings given since the last reset
};

// Writes codes two per three bytes; a last odd code takes two bytes.
class CodePacker {
public:
    explicit CodePacker(uint8_t* out) : mOut(out) {}

    void put(uint32_t code) {
        if (!mHasPending) {
            mPending = code;
            mHasPending = true;
            return;
        }
        mOut[mSize] = (uint8_t)(mPending & 0xFF);
        mOut[mSize + 1] = (uint8_t)((mPending >> 8) | ((code & 0xF) << 4));
        mOut[mSize + 2] = (uint8_t)(code >> 4);
        mSize += 3;
        mHasPending = false;
    }

    uint64_t finish() {
        if (mHasPending) {
            mOut[mSize] = (uint8_t)(mPending & 0xFF);
            mOut[mSize + 1] = (uint8_t)(mPending >> 8);
            mSize += 2;
            mHasPending = false;
        }
        return mSize;
    }

private:
    uint8_t* mOut;
    uint64_t mSize = 0;
    uint32_t mPending = 0;
    bool mHasPending = false;
};

// Code k (k >= 1) of a packed stream starts at byte k + k / 2.
inline uint32_t readCode(const uint8_t* encoded, uint64_t k, uint64_t at) {
    if (k & 1)
        return (uint32_t)(encoded[at] >> 4) | ((uint32_t)encoded[at + 1] << 4);
    return (uint32_t)encoded[at] | ((uint32_t)(encoded[at + 1] & 0xF) << 8);
}

}  // namespace

Compression::Result::Result(uint64_t size_) : size(size_) {
    data = (uint8_t*)std::malloc(size_ > 0 ? (size_t)size_ : 1);
}

Compression::Result::~Result() {
    std::free(data);
}

SmartReference<Compression::Result> Compression::encodeLZW(const void* data, uint64_t count) {
    // At most one code per byte, 1.5 bytes per code, rounded up for a last odd code.
    SmartReference<Result> result(new Result(count + count / 2 + 1));
    result->size = 0;
    if (count == 0)
        return result;
    if (!data || !result->data) {
        Log::error("Compression::encodeLZW - %s", data ? "out of memory" : "null input");
        return result;
    }

    const uint8_t* in = (const uint8_t*)data;
    std::unique_ptr<EncoderDictionary, EncoderDictionary::Free> dictionary(EncoderDictionary::create());
    if (!dictionary) {
        Log::error("Compression::encodeLZW - out of memory");
        return result;
    }
    CodePacker packer(result->data);

    // The current string w, by its code, hash and length.
    uint16_t wCode = in[0];
    uint64_t wHash = (kFnvOffsetBasis * kFnvPrime) ^ in[0];
    uint32_t wLength = 1;

    for (uint64_t i = 1; i < count; ++i) {
        const uint8_t c = in[i];
        const uint64_t hash = (wHash * kFnvPrime) ^ c;
        const int32_t code = dictionary->find(hash, wLength + 1, wCode, c);
        if (code >= 0) {
            wCode = (uint16_t)code;
            wHash = hash;
            ++wLength;
            continue;
        }
        packer.put(wCode);
        dictionary->add(hash, wLength + 1, wCode, c);
        wCode = c;
        wHash = (kFnvOffsetBasis * kFnvPrime) ^ c;
        wLength = 1;
    }
    packer.put(wCode);
    result->size = packer.finish();
    return result;
}

bool Compression::decodeLZW(const uint8_t* encoded, uint8_t* output, uint64_t encodedSize,
                            uint64_t expectedSize) {
    if (encodedSize == 0) {
        if (expectedSize == 0)
            return true;
        Log::error("Compression::decodeLZW - empty input, expected %llu bytes",
                   (unsigned long long)expectedSize);
        return false;
    }
    if (!encoded || (!output && expectedSize > 0)) {
        Log::error("Compression::decodeLZW - null buffer");
        return false;
    }
    if (expectedSize == 0) {
        Log::error("Compression::decodeLZW - data decodes to more than the expected 0 bytes");
        return false;
    }

    // Each dictionary string is a run of the output already written: the previous
    // string followed by the first byte of the next one, which comes right after it.
    struct Run {
        uint64_t start;
        uint64_t length;
    };
    std::unique_ptr<Run[]> runs(new Run[kCodeCount]);
    uint32_t nextCode = kFirstStringCode;

    output[0] = encoded[0];
    uint64_t written = 1;
    Run previous{0, 1};

    for (uint64_t k = 1;; ++k) {
        const uint64_t at = k + k / 2;
        if (at >= encodedSize || encodedSize - at < 2)
            break;
        const uint32_t code = readCode(encoded, k, at);

        uint64_t length;
        if (code < kFirstStringCode)
            length = 1;
        else if (code < nextCode)
            length = runs[code].length;
        else if (code == nextCode)
            length = previous.length + 1;  // w + first byte of w, not yet in the table
        else
            break;  // a code the encoder cannot have given

        if (length > expectedSize - written) {
            Log::error("Compression::decodeLZW - data decodes to more than the expected %llu bytes",
                       (unsigned long long)expectedSize);
            return false;
        }
        uint8_t* out = output + written;
        if (code < kFirstStringCode) {
            out[0] = (uint8_t)code;
        } else if (code < nextCode) {
            // The run lies wholly before `written`, so the ranges never overlap.
            std::memcpy(out, output + runs[code].start, (size_t)length);
        } else {
            std::memcpy(out, output + previous.start, (size_t)previous.length);
            out[previous.length] = output[previous.start];
        }

        runs[nextCode] = Run{previous.start, previous.length + 1};
        nextCode = nextCode == kLastCode ? kFirstStringCode : nextCode + 1;

        previous = Run{written, length};
        written += length;
    }

    if (written != expectedSize) {
        Log::error("Compression::decodeLZW - decoded %llu bytes, expected %llu (corrupt or truncated data)",
                   (unsigned long long)written, (unsigned long long)expectedSize);
        return false;
    }
    return true;
}

}  // namespace qorv
