#pragma once

// Helpers shared by the codecs.

#include "core/Stream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv::codec {

// Whole files are read into memory by the library-backed codecs; this bounds the copy.
inline constexpr int64_t kMaxFileBytes = int64_t(2) << 30;

// The rest of the stream from its position; false when it is longer than the cap or a
// read comes back short.
bool readRest(Stream& stream, std::vector<uint8_t>& out);

// Bytes from the stream's position to its end (0 when past it).
inline uint64_t bytesLeft(Stream& stream)
{
    const int64_t left = stream.length() - stream.getPosition();
    return left > 0 ? (uint64_t)left : 0;
}

// Checked before an image is allocated from a header's sizes: false, logging
// "<message>: its header needs at least N bytes of pixel data, M are left", when the
// least data that can give those pixels is longer than the `available` bytes. `least` is the data's stored size
// for raw pixels; for compressed data, the decoded size divided by the best ratio the
// format's compression reaches.
bool pixelDataFits(uint64_t least, uint64_t available, const char* message);

inline bool readExact(Stream& stream, void* destination, int64_t n) { return stream.read(destination, n) == n; }

inline uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint16_t be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
inline uint64_t be64(const uint8_t* p) { return (uint64_t)be32(p) << 32 | be32(p + 4); }

// Little-endian writers into a byte vector.
inline void put8(std::vector<uint8_t>& v, uint8_t x) { v.push_back(x); }
inline void put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(x & 0xff); v.push_back(x >> 8); }
inline void put32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xff); }
inline void put64(std::vector<uint8_t>& v, uint64_t x) { for (int i = 0; i < 8; ++i) v.push_back((x >> (8 * i)) & 0xff); }
inline void putBytes(std::vector<uint8_t>& v, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
}
inline void putBE16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(x >> 8); v.push_back(x & 0xff); }
inline void putBE32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 3; i >= 0; --i) v.push_back((x >> (8 * i)) & 0xff); }
inline void putBE64(std::vector<uint8_t>& v, uint64_t x) { for (int i = 7; i >= 0; --i) v.push_back((x >> (8 * i)) & 0xff); }

}  // namespace qorv::codec
