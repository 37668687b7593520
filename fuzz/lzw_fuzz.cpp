// Fuzzes the 12-bit LZW codec: any input must round-trip through encodeLZW and
// decodeLZW, and decoding arbitrary bytes must stay inside the output buffer.

#include "core/Compression.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qorv::Compression;

    // Round trip.
    qorv::SmartReference<Compression::Result> encoded = Compression::encodeLZW(data, size);
    if (encoded->size > size + size / 2 + 1)
        abort();
    std::unique_ptr<uint8_t[]> decoded(new uint8_t[size + 1]);
    if (!Compression::decodeLZW(encoded->data, decoded.get(), encoded->size, size))
        abort();
    if (size > 0 && std::memcmp(decoded.get(), data, size) != 0)
        abort();

    // Arbitrary input: the first two bytes choose the expected size, the rest is the
    // encoded stream. The buffer is exactly that size, so the sanitizer sees overruns.
    if (size >= 2) {
        const size_t expected = (size_t)data[0] | ((size_t)data[1] << 8);
        std::unique_ptr<uint8_t[]> out(new uint8_t[expected > 0 ? expected : 1]);
        Compression::decodeLZW(data + 2, out.get(), size - 2, expected);
    }
    return 0;
}
