#pragma once

// The world-space radiance cache's maintenance of the hybrid renderer: how many entries
// the table holds and how the propagation (every traced pixel) and decay (every entry)
// passes are sized, and when they run. The table itself lives in the frame backing.

#include <cstdint>

namespace qorv {

class FrameBackingHybrid;
struct SceneRenderOptions;

class RadianceCache {
public:
    // Bytes of one entry in the checksum table.
    static constexpr uint64_t kChecksumEntryBytes = 16;
    static constexpr uint32_t kGroupSize = 64;

    // The table's entries, from its checksum buffer (0 before the backing is made).
    static uint32_t entryCount(const FrameBackingHybrid& backing);
    // One-dimensional groups of 64 over `count` items.
    static uint32_t dispatchGroups(uint64_t count) { return uint32_t((count + kGroupSize - 1) / kGroupSize); }
    // The cache feature: a positive cache weight outside final renders. Without it the
    // propagation still runs (twice a frame), the decay does not.
    static bool enabled(const SceneRenderOptions& o);
    static constexpr uint32_t kFillsPerFrame = 2;
};

}  // namespace qorv
