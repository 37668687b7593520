#pragma once

// Which UDIM tiles UV coordinates fall in.

#include "image/texture/TextureResourceSet.h"

#include <cstddef>
#include <set>

namespace qorv {

class UDIMLayout {
public:
    // {floor(u), floor(v)}; negative coordinates give negative tiles.
    static UDIMTile convertUVToUDIM(float u, float v);
    // Adds every tile one of the `pairCount` interleaved (u, v) pairs falls in, each
    // coordinate first raised to at least 0 (NaN reads as 0). Coordinates far outside
    // the unit squares are kept as they are: each costs one tile of the set, which
    // whoever turns tiles into textures must bound. Null `uv` adds nothing.
    static void analyzeUV(const float* uv, size_t pairCount, std::set<UDIMTile>& tiles);
};

}  // namespace qorv
