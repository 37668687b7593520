/*
 * Compares a few leading bytes at fixed offsets, and a failed seek or short read ends the search
 * as no match.
 */
#include "io/alembic/AbcFormat.h"

#include "core/Stream.h"

#include <cstring>

namespace qorv::abc {

ArchiveKind detectArchive(Stream& stream) {
    if (!stream.valid())
        return ArchiveKind::Unknown;
    const int64_t length = stream.length();
    uint8_t head[8];
    if (length >= 5 && stream.setPosition(0) && stream.read(head, 5) == 5 && std::memcmp(head, "Ogawa", 5) == 0)
        return ArchiveKind::Ogawa;
    static const uint8_t kHDF5[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
    // Doubling 0 would stay at 0, so 512 is set by hand; the bound keeps a whole signature inside
    // the stream.
    for (int64_t at = 0; at + 8 <= length; at = at == 0 ? 512 : at * 2) {
        if (!stream.setPosition(at) || stream.read(head, 8) != 8)
            break;
        if (std::memcmp(head, kHDF5, 8) == 0)
            return ArchiveKind::HDF5;
    }
    return ArchiveKind::Unknown;
}

}  // namespace qorv::abc
