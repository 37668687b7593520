#pragma once

// Plain types shared by the archive layer: the plain-old-data kinds a property stores,
// property kinds, and the "key=value;key=value" metadata of objects and properties.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorv::abc {

enum class Pod : uint8_t {
    Bool, U8, I8, U16, I16, U32, I32, U64, I64, F16, F32, F64, String, WString, Unknown
};
// Bytes of one value; 0 for the string kinds (zero-terminated, variable) and Unknown.
size_t podSize(Pod pod);
const char* podName(Pod pod);

enum class PropertyType : uint8_t { Compound, Scalar, Array };

class MetaData {
public:
    // Splits "a=1;b=2"; entries without "=" are kept with an empty value. The last
    // entry of a repeated key wins, as in a dictionary.
    static MetaData parse(std::string_view text);
    // The value of a key, empty when absent.
    std::string get(std::string_view key) const;
    bool has(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return mEntries; }

private:
    std::vector<std::pair<std::string, std::string>> mEntries;
};

// IEEE half to float, for the F16 kind.
float halfToFloat(uint16_t half);

}  // namespace qorv::abc
