#pragma once

#include <string>

namespace qorv {

// A name (of a material, a sky, ...) as one file name inside a folder: control bytes,
// "/", "\" and ":" become "_", every ".." becomes "_", leading and trailing dots and
// spaces go, and at most 200 bytes stay (room for an extension within the usual
// 255-byte limit); `fallback` when nothing is left.
std::string safeFileName(const std::string& name, const char* fallback);

}  // namespace qorv
