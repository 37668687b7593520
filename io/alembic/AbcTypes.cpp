/*
 * Maps value types to byte sizes and printable names, splits metadata text into an ordered list of
 * keys and values, and widens half floats by rearranging their bits. The free functions depend
 * only on their arguments. A MetaData object is filled by parse and afterwards only read, and its
 * lookups scan the list from the front.
 */
#include "io/alembic/AbcTypes.h"

#include <cstring>

namespace qorv::abc {

size_t podSize(Pod pod) {
    switch (pod) {
    case Pod::Bool: case Pod::U8: case Pod::I8: return 1;
    case Pod::U16: case Pod::I16: case Pod::F16: return 2;
    case Pod::U32: case Pod::I32: case Pod::F32: return 4;
    case Pod::U64: case Pod::I64: case Pod::F64: return 8;
    case Pod::String: case Pod::WString: case Pod::Unknown: return 0;
    }
    return 0;
}

const char* podName(Pod pod) {
    static const char* const kNames[] = {"bool", "uint8", "int8", "uint16", "int16", "uint32", "int32",
                                         "uint64", "int64", "float16", "float32", "float64", "string",
                                         "wstring", "unknown"};
    // The table follows the order of the Pod enumerators, so the two must change together; a value
    // beyond the table reads as unknown.
    const size_t i = size_t(pod);
    return i < sizeof(kNames) / sizeof(kNames[0]) ? kNames[i] : "unknown";
}

// Only the first "=" splits an entry, empty entries are skipped, and a repeated key is overwritten
// in its first position: "a=1;;b;a=x=y" gives a with "x=y", then b with an empty value.
MetaData MetaData::parse(std::string_view text) {
    MetaData result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view entry = text.substr(start, end - start);
        if (!entry.empty()) {
            const size_t eq = entry.find('=');
            std::string key(entry.substr(0, eq));
            std::string value(eq == std::string_view::npos ? std::string_view() : entry.substr(eq + 1));
            bool replaced = false;
            for (auto& [k, v] : result.mEntries)
                if (k == key) {
                    v = std::move(value);
                    replaced = true;
                    break;
                }
            if (!replaced)
                result.mEntries.emplace_back(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return result;
}

std::string MetaData::get(std::string_view key) const {
    for (const auto& [k, v] : mEntries)
        if (k == key)
            return v;
    return {};
}

// Tells a key with an empty value from an absent one; get returns the same for both.
bool MetaData::has(std::string_view key) const {
    for (const auto& entry : mEntries)
        if (entry.first == key)
            return true;
    return false;
}

float halfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // 112 is the difference between the exponent biases 127 and 15: 0x3C00 has exponent 15,
        // which becomes 127 and gives 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal half: shift until the leading one becomes the implicit bit.
        int e = 113;
        // The smallest subnormal, mantissa 1, shifts ten times, so e falls from 113 to 103 and the
        // result is 2^-24.
        while ((mantissa & 0x400) == 0) {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (uint32_t(e) << 23) | ((mantissa & 0x3FF) << 13);
    }
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace qorv::abc
