#pragma once

// What the vector layer's panel shares with a paint layer's tube brush: the "Profile"
// drawer on a stroke style, and the deformation rows' values back into the style.
//
// Main thread only.

#include "core/Function.h"

#include <cstdint>

namespace qorv {

class AutoWindow;
class Brush;
struct SplineDeformationParams;
struct VectorSettings;

// Warp, modulation, tapers, rounding and stretch of `deformation` into `vector`.
void applyDeformation(VectorSettings& vector, const SplineDeformationParams& deformation);

// The "Profile" drawer of a brush that paints tubes: the tube profile panel on the
// style's profile and deformation and the brush's size (value, minimum, pressure link),
// edited in place; both outlive the drawer. The drawer opens as the user last left it.
// Round ends are not offered in a tile strip projection.
void placeBrushTubeProfile(AutoWindow& into, VectorSettings& vector, Brush& brush, uint32_t projectorMode,
                           Function<void()> changed);

}  // namespace qorv
