#pragma once

// Binds a UDIM texture set for look-up by tile in a shader: two tables of 256 slots, one
// slot per tile (slot (t mod 10) + (t div 10) x the set's columns, t = u + 10 v), give
// each tile's bindless texture index with its channel count in the top two bits
// ("uMaps") and its size in texels ("uMapSizes"); "uShape" is the set's (rows, columns)
// and "sUDIMSampler" the sampler. The painting tools read selection masks and painted
// channels through it.
//
// Main thread only; the two samplers are made on first use and kept until exit.

#include "rux/src/AccelerationStructure.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qorv {

class TextureResourceSet;

namespace shader {

struct UDIMSampleTables {
    static constexpr int kSlots = 256;
    std::array<uint32_t, kSlots> maps{};
    std::array<float, 2 * kSlots> sizes{};
    int32_t rows = 0;
    int32_t columns = 0;
    int refused = 0;  // textures whose tile lies beyond the tables
};

// One texture of a set as the tables see it.
struct UDIMSampleEntry {
    uint32_t tileIndex = 0;  // u + 10 v
    uint32_t globalIndex = 0;
    uint32_t channels = 4;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The slot of a tile in a set of `columns` columns (at least one); may be beyond the tables.
uint64_t udimSampleSlot(uint32_t tileIndex, int32_t columns);
// The tables of these textures; a texture on a slot of 256 or more is left out and counted.
UDIMSampleTables makeUDIMSampleTables(const std::vector<UDIMSampleEntry>& entries, int32_t rows, int32_t columns);

// Binds the set as above (nearest magnification when `nearest`) and returns the binding
// set of its textures, which the caller keeps until its draws are recorded. Textures on
// tiles beyond the tables are left out with one warning. Nothing is bound for a null set.
rux::GlobalBindingSet bindUDIMSampleParams(const TextureResourceSet* set, bool nearest);

}  // namespace shader
}  // namespace qorv
