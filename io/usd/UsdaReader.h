#pragma once
// The USDA text reader (version 1.0): layer and prim metadata, def/over/class prims,
// typed and custom attributes with arrays, connections and time samples (parsed, not
// kept), relationships, variant sets, list operations and asset paths.

#include "io/usd/UsdLayer.h"

#include <string>

namespace qorv::usd {

// Whether the bytes start like a USDA layer ("#usda ").
bool looksLikeUsda(const char* data, size_t size);

// Parses the text into `out` (whose path the caller sets). False with a reason naming
// the line when the text is not a USDA 1.0 layer or is malformed; nesting deeper than
// kMaxNesting is refused, not recursed into.
bool readUsda(const std::string& text, Layer& out, std::string& error);

}  // namespace qorv::usd
