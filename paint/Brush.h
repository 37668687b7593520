#pragma once

// The brush every paint tool, stroke and palette entry holds: the tip preset plus how a
// dab is laid onto the surface (projection).
//
// A plain value type: copy it into a stroke to freeze the brush for that stroke.

#include "paint/BrushPreset.h"

#include <cstdint>

namespace qorv {

enum class BrushProjectionMode : uint8_t { UV = 0, Tangent = 1, TangentWrap = 2, Sticker = 3, Screen = 4, Tube = 5 };

// 16 bytes as stored; sanitize() keeps every field inside its range.
struct BrushProjectionSettings {
    uint8_t projectionMode = 1;  // BrushProjectionMode; values above 5 reset to 1
    uint8_t sizeMode = 0;        // 0 object, 1 screen
    bool singleMesh = false;
    uint8_t referenceNormalMode = 3;
    float falloffAmount = 0.7f;  // 0..1
    float maxAngle = 90.0f;      // degrees, 0.01..180
    uint8_t normalMode = 3;
    bool distortionCompensation = false;
    bool occlusion = false;
    uint8_t reserved = 0;

    void sanitize();
    BrushProjectionMode mode() const { return static_cast<BrushProjectionMode>(projectionMode); }
};
static_assert(sizeof(BrushProjectionSettings) == 16);

class Brush : public BrushPreset {
public:
    BrushProjectionSettings projection;

    // The preset's hash continued over the projection bytes, from `seed`.
    uint64_t getHash(uint64_t seed) const;
};

}  // namespace qorv
