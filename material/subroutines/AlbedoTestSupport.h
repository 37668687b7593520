#pragma once

// Helpers of the albedo, diffusion and transmission tests (materials, records and builds
// are SubroutineTestSupport.h's): the half references they compare records with.

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/ShaderResource.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::testing {

inline uint16_t referenceHalf(float v) { return truncatedHalfReference(v); }
inline uint32_t referencePair(float a, float b) { return halfPairReference(a, b); }

}  // namespace qorv::testing
