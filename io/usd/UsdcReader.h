#pragma once
// The binary crate reader ("PXR-USDC", versions 0.4.0 to 0.8.x): tokens, strings,
// fields, field sets, the path tree and specs, with LZ4 sections and the crate's
// integer coding. It fills the same layer data as the text reader. Every offset,
// count and size is checked against the file before anything is allocated, every
// table index against its table, and the path tree is walked without recursion to
// a depth of kMaxNesting.

#include "io/usd/UsdLayer.h"

#include <string>

namespace qorv::usd {

// Whether the bytes start like a crate file ("PXR-USDC").
bool looksLikeUsdc(const char* data, size_t size);

// Parses the crate bytes into `out` (whose path the caller sets). False with a reason
// when the bytes are not a crate this reader knows or are damaged.
bool readUsdc(const std::string& bytes, Layer& out, std::string& error);

// Largest element count of one table or array a crate may announce.
constexpr uint64_t kMaxCrateElements = uint64_t(1) << 26;

}  // namespace qorv::usd
