#pragma once

// Which back end wrote an archive, by its signature: "Ogawa" at offset 0, or the HDF5
// superblock signature at offset 0, 512, 1024, 2048, … (as HDF5 allows a user block
// before it). Anything else is not an archive, whatever its name says.

#include <cstdint>

namespace qorv {
class Stream;
}

namespace qorv::abc {

enum class ArchiveKind : uint8_t { Ogawa, HDF5, Unknown };

// Reads from the stream's start; leaves the position where it ends up.
ArchiveKind detectArchive(Stream& stream);

}  // namespace qorv::abc
