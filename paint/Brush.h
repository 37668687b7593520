#pragma once

// The brush every paint tool, stroke and palette entry holds: the tip preset plus how a
// dab is laid onto the surface (projection).
//
// A plain value type: copy it into a stroke to freeze the brush for that stroke.

#include "paint/BrushPreset.h"
#include "paint/BrushProjectionSettings.h"

#include <cstdint>

namespace qorv {

class Brush : public BrushPreset {
public:
    BrushProjectionSettings projection;

    // The preset's hash continued over the projection bytes, from `seed`.
    uint64_t getHash(uint64_t seed) const;
};

}  // namespace qorv
