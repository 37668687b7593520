#pragma once

// Small shared vocabulary of the material model: slots, modes, field type codes.

#include "material/MaterialTextureMode.h"

#include <cstddef>
#include <cstdint>

namespace qorv {

// Slot of a shading subroutine in a material (index into its 16 slots).
enum MaterialSubroutineSlot : uint32_t {
    SlotDisplacement = 0,
    SlotSurface,
    SlotAlbedo,
    SlotDiffusion,
    SlotTransmission,
    SlotReflection,
    SlotMicrosurface,
    SlotReflectivity,
    SlotClearcoatReflection,
    SlotClearcoatMicrosurface,
    SlotClearcoatReflectivity,
    SlotEmission,
    SlotOcclusion,
    SlotTransparency,
    SlotTexture,
    SlotMerge,
    SlotCount
};

// The texture addressing mode is the texture box's type; short names for the model.
constexpr MaterialTextureMode TextureModeUV = MaterialTextureMode::UV;
constexpr MaterialTextureMode TextureModeUDIM = MaterialTextureMode::UDIM;
constexpr MaterialTextureMode TextureModeTriplanar = MaterialTextureMode::Triplanar;

enum MaterialLayeringMode : uint32_t {
    LayeringNone = 0,
    LayeringMask = 1,
    LayeringVertexColor = 2,
    LayeringHeight = 3
};

// How one slot of one layer blends over the layers below; 0..9 ("Disabled" .. "Linear burn").
using MaterialLayerBlendingMode = uint32_t;
constexpr uint32_t kBlendModeCount = 10;

// Compiler passes of a material (the shader build comes later; only the count matters here).
using MaterialPass = uint32_t;

constexpr uint32_t fieldTypeCode(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

}  // namespace qorv
