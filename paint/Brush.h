#pragma once

// The brush as the layer paint engine reads it until the brush subsystem lands: the ten
// brush parameters in slot order as plain values (no dynamics), the tip switches the
// engine looks at and the projection settings. Values keep the preset defaults.
//
// A plain value type: copy it into a stroke to freeze the brush for that stroke.

#include <cstdint>

namespace qorv {

// The ten parameters, in the slot order used everywhere (hash, value generation).
enum class BrushSlot : uint8_t {
    Hardness,
    Tightness,
    Spacing,
    Size,
    Scatter,
    Opacity,
    Flow,
    Angle,
    Squish,
    Warp,
    Count
};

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

class Brush {
public:
    Brush();

    float value(BrushSlot slot) const { return mValues[static_cast<int>(slot)]; }
    // Sets a parameter value, clamped to the slot's value range (a NaN keeps the old one).
    void setValue(BrushSlot slot, float v);

    bool directional = false;
    bool adaptiveFlow = true;
    bool pixel = false;
    BrushProjectionSettings projection;

    // The parameters have no dynamics in this stand-in.
    bool hasDynamicParameters() const { return false; }
    // FNV-1 over the parameter values in slot order and the hashed switches, from `seed`;
    // `pixel` is not part of it.
    uint64_t getHash(uint64_t seed) const;

private:
    float mValues[static_cast<int>(BrushSlot::Count)];
};

}  // namespace qorv
