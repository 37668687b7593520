#pragma once
// USDZ packages: zip archives whose members are stored, not compressed, the first
// member being the package's layer.

#include <string>

namespace qorv::usd {

// Whether the bytes start like a zip archive ("PK\3\4").
bool looksLikeUsdz(const char* data, size_t size);

// The bytes of the package's first member into `layer` (its name into `member`). False
// with a reason when the bytes are not a readable zip archive, the archive is empty,
// the member is compressed or larger than `maxBytes`, or its data is damaged.
bool readUsdzRootLayer(const std::string& bytes, size_t maxBytes, std::string& layer, std::string& member,
                       std::string& error);

}  // namespace qorv::usd
