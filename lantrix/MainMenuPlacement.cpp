/*
 * Turns scene measurements into starting values for new objects. The functions keep no state and
 * use a fixed or given value when the extents are of no use.
 */
#include "lantrix/MainMenuPlacement.h"

#include "core/AxisBounds.h"

#include <algorithm>

namespace qorv::MainMenuPlacement {
namespace {

constexpr uint32_t kPlacementDirectionalLight = 0;

}  // namespace

float fogDensity(const AxisBounds& bounds, float fallback)
{
    if (!bounds.isValid())
        return fallback;
    const float mean = ((bounds.max.x - bounds.min.x) + (bounds.max.y - bounds.min.y) + (bounds.max.z - bounds.min.z)) / 3.0f;
    // The test also keeps a flat point from dividing by zero.
    return mean > 0.0f ? 2.0f / (250.0f * mean) : fallback;
}

float shadowCatcherScale(const AxisBounds& bounds)
{
    const float side = bounds.isValid() ? std::max(bounds.max.x - bounds.min.x, bounds.max.z - bounds.min.z) : 0.0f;
    // Both branches give 1.5 at a side of 1, so the scale does not jump there.
    return side > 1.0f ? 1.5f * side : 1.5f;
}

float lightBrightness(uint32_t type, bool hasCamera, float distance, float extent, float metres, float fallback)
{
    if (hasCamera) {
        if (type == kPlacementDirectionalLight)
            return 2.0f;
        // With metres 0.5, distance 4 and extent 2, the width is 4 and the brightness 3.2.
        const float width = metres * (1.5f * distance + extent);
        return 0.2f * width * width;
    }
    if (3.0f * extent <= 0.0f)
        return fallback;
    const float width = 3.0f * extent * metres;
    return 0.2f * width * width;
}

}  // namespace qorv::MainMenuPlacement
