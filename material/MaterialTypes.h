#pragma once

// Small shared vocabulary of the material model: slots, modes, hashing.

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

// 64-bit FNV-1: multiply by the prime, then XOR each byte.
constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

inline uint64_t fnv1Bytes(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash *= kFnvPrime;
        hash ^= bytes[i];
    }
    return hash;
}

// Feeds a 64-bit (or 32-bit) value least significant byte first.
inline uint64_t fnv1Value(uint64_t hash, uint64_t value, unsigned bytes = 8)
{
    for (unsigned i = 0; i < bytes; ++i) {
        hash *= kFnvPrime;
        hash ^= (value >> (8 * i)) & 0xff;
    }
    return hash;
}

constexpr uint32_t fieldTypeCode(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

}  // namespace qorv
