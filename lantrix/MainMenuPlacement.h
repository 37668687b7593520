#pragma once

// The sizes and strengths the Add Object commands give new objects from the scene's
// extent, kept apart from the handlers so that the rules can be checked alone.

#include <cstdint>

namespace qorv {

struct AxisBounds;

namespace MainMenuPlacement {

// Fog density 2 / (250 m) for the mean extent m of a valid box with m above 0, else
// `fallback` (the fog's own default).
float fogDensity(const AxisBounds& bounds, float fallback);
// The shadow catcher's horizontal scale: 1.5 times the larger of the x and z extents
// when that is above 1, else 1.5.
float shadowCatcherScale(const AxisBounds& bounds);
// A new light's brightness. With a camera `distance` from the scene centre: 2.0 for a
// directional light, 0.2 w² with w = metres (1.5 distance + extent) for spot and omni.
// Without one: 0.2 w² with w = 3 extent metres when that is above 0, else `fallback`.
// `extent` is the scene's largest extent, `metres` the scene unit's length in metres.
float lightBrightness(uint32_t type, bool hasCamera, float distance, float extent, float metres, float fallback);

}  // namespace MainMenuPlacement
}  // namespace qorv
