#pragma once
// The USDZ package writer: a zip archive of stored (uncompressed) members, the
// layer first, every member's data starting on a 64-byte boundary so that readers
// can map it in place.

#include <string>
#include <vector>

namespace qorv::usd {

struct UsdzMember {
    std::string name;  // the path inside the package ("Resources/Wood.png")
    std::string data;
};

// The package bytes; false with a reason when a name is empty, absolute, climbs
// with "..", repeats, or the package would outgrow the 32-bit zip format.
bool buildUsdz(const std::vector<UsdzMember>& members, std::string& out, std::string& error);

// The package through a temporary file renamed over path: false (logged, with the
// path) when it cannot be built or written; an older file is then kept.
bool writeUsdzFile(const std::vector<UsdzMember>& members, const std::string& path);

}  // namespace qorv::usd
