#include "paint/Brush.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

struct BrushSlotRange {
    float value, lo, hi;
};

// Preset defaults and value ranges, in slot order.
constexpr BrushSlotRange kBrushSlotDefaults[] = {
    {0.5f, 0.0f, 1.0f},       // Hardness
    {0.5f, 0.0f, 1.0f},       // Tightness
    {0.2f, 0.01f, 2.0f},      // Spacing
    {25.0f, 0.125f, 1000.0f}, // Size
    {0.0f, 0.0f, 1.0f},       // Scatter
    {1.0f, 0.0f, 1.0f},       // Opacity
    {1.0f, 0.0f, 1.0f},       // Flow
    {0.0f, 0.0f, 360.0f},     // Angle
    {1.0f, 0.02f, 1.0f},      // Squish
    {0.0f, 0.0f, 1.0f},       // Warp
};
static_assert(std::size(kBrushSlotDefaults) == static_cast<size_t>(BrushSlot::Count));

}  // namespace

void BrushProjectionSettings::sanitize()
{
    if (projectionMode > 5)
        projectionMode = 1;
    if (sizeMode > 1)
        sizeMode = 0;
    falloffAmount = std::isnan(falloffAmount) ? 0.7f : std::clamp(falloffAmount, 0.0f, 1.0f);
    maxAngle = std::isnan(maxAngle) ? 90.0f : std::clamp(maxAngle, 0.01f, 180.0f);
}

Brush::Brush()
{
    for (int i = 0; i < static_cast<int>(BrushSlot::Count); ++i)
        mValues[i] = kBrushSlotDefaults[i].value;
}

void Brush::setValue(BrushSlot slot, float v)
{
    if (std::isnan(v))
        return;
    const BrushSlotRange& r = kBrushSlotDefaults[static_cast<int>(slot)];
    mValues[static_cast<int>(slot)] = std::clamp(v, r.lo, r.hi);
}

uint64_t Brush::getHash(uint64_t seed) const
{
    Hash h(seed);
    for (float v : mValues)
        h.mix(v);
    h.mix(directional).mix(adaptiveFlow);
    h.bytes(&projection, sizeof(projection));
    return h.get();
}

}  // namespace qorv
