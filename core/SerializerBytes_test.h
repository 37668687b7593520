#pragma once

// Builds byte fixtures of the block format by hand, independently of the writer.

#include <cstdint>
#include <cstring>
#include <string>

namespace qorv::testing {

class Bytes {
public:
    Bytes& u8(uint8_t v) {
        text.push_back((char)v);
        return *this;
    }
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            text.push_back((char)((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& u64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            text.push_back((char)((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // A label: its characters padded with zero bytes to 8.
    Bytes& label(const char* name) {
        size_t n = std::strlen(name);
        text.append(name, n);
        text.append(8 - n, '\0');
        return *this;
    }
    Bytes& raw(const std::string& bytes) {
        text += bytes;
        return *this;
    }
    Bytes& block(const char* name, uint32_t fieldCount, uint32_t dataSize) {
        return label(name).u32(fieldCount).u32(dataSize);
    }
    Bytes& field(const char* name, uint32_t offset, uint32_t size) { return label(name).u32(offset).u32(size); }
    // A stored string: u32 length then the characters.
    Bytes& str(const std::string& s) {
        u32((uint32_t)s.size());
        text += s;
        return *this;
    }

    std::string text;
};

}  // namespace qorv::testing
