#pragma once
// The crate writer: a layer as a binary "PXR-USDC" file of version 0.8.0, the sections
// TOKENS, STRINGS, FIELDS, FIELDSETS, PATHS and SPECS (LZ4 and the crate's integer
// coding, as the reader takes them) after the value data. Values are stored plainly:
// small scalars inlined, everything else at its own offset, arrays uncompressed.
// Prim specs carry their specifier, type, apiSchemas, active, instanceable and child
// and property order; properties their type, custom, variability, default, connections
// or targets, time samples, interpolation and elementSize. A non-finite number is
// written as 0.

#include "io/usd/UsdLayer.h"

#include <string>

namespace qorv::usd {

std::string writeUsdcBytes(const Layer& layer);

// The crate through a temporary file renamed over path: false (logged, with the path)
// when it cannot be written; an older file is then kept and no partial file is left.
bool writeUsdcFile(const Layer& layer, const std::string& path);

}  // namespace qorv::usd
