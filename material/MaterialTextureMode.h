#pragma once

#include <cstdint>

namespace qorv {

// How a material maps its textures: UV coordinates, UDIM tiles or triplanar projection.
enum class MaterialTextureMode : int32_t { UV = 0, UDIM = 1, Triplanar = 2 };

}  // namespace qorv
