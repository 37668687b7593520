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

// The bytes of the member named `member` ("geo/part.usda", as the package lists it)
// into `out`; the same refusals as the root layer's, and a reason when no member has
// that name.
bool readUsdzMember(const std::string& bytes, const std::string& member, size_t maxBytes, std::string& out,
                    std::string& error);

// Splits a path into a package ("dir/a.usdz[geo/part.usda]" → "dir/a.usdz" and
// "geo/part.usda"); false for a path that names no package member.
bool splitPackagePath(const std::string& path, std::string& package, std::string& member);

}  // namespace qorv::usd
