#include "paint/Brush.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace qorv {

uint64_t Brush::getHash(uint64_t seed) const
{
    Hash h(BrushPreset::getHash(seed));
    h.bytes(&projection, sizeof(projection));
    return h.get();
}

}  // namespace qorv
