#include "paint/Brush.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void BrushProjectionSettings::sanitize()
{
    if (projectionMode > 5)
        projectionMode = 1;
    if (sizeMode > 1)
        sizeMode = 0;
    falloffAmount = std::isnan(falloffAmount) ? 0.7f : std::clamp(falloffAmount, 0.0f, 1.0f);
    maxAngle = std::isnan(maxAngle) ? 90.0f : std::clamp(maxAngle, 0.01f, 180.0f);
}

uint64_t Brush::getHash(uint64_t seed) const
{
    Hash h(BrushPreset::getHash(seed));
    h.bytes(&projection, sizeof(projection));
    return h.get();
}

}  // namespace qorv
