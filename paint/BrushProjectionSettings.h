#pragma once
// How a dab is laid onto the surface (the alignment), in which space the brush size is
// measured, and how the paint engine culls dabs by angle, occlusion and normals. A
// member of every brush. A plain value. Main thread.

#include "core/JSONObject.h"

#include <cstdint>

namespace qorv {

enum class BrushProjectionMode : uint8_t { UV = 0, Tangent = 1, TangentWrap = 2, Sticker = 3, Screen = 4, Tube = 5 };
// The normal a dab is oriented by ("refnorm"): the face's or the interpolated surface's,
// the normal input map's as it stands or in the surface's tangent frame, the viewer's.
enum class BrushNormalMode : uint8_t { Face = 0, Surface = 1, NormalMap = 2, TangentNormalMap = 3, Viewer = 4 };

// 16 bytes; checkBounds keeps every field inside its range.
struct BrushProjectionSettings {
    uint8_t projectionMode = 1;  // BrushProjectionMode; values above 5 reset to 1
    uint8_t sizeMode = 0;        // 0 object, 1 screen; above 1 resets to 0
    bool singleMesh = false;     // paint only the sub-mesh under the stroke
    uint8_t refNormal = 3;       // reference normal of a dab, a BrushNormalMode
    float falloffAmount = 0.7f;  // 0..1
    float maxAngle = 90.0f;      // degrees, 0.01..180
    uint8_t normalMode = 3;      // normal tested for culling, a BrushNormalMode
    bool distortionCompensation = false;
    bool occlusion = false;
    uint8_t reserved = 0;

    // The ranges above; a NaN or infinite falloff or angle takes its default.
    void checkBounds();
    BrushProjectionMode mode() const { return static_cast<BrushProjectionMode>(projectionMode); }
    BrushNormalMode referenceNormalMode() const { return static_cast<BrushNormalMode>(refNormal); }
    // FNV-1 from the basis over the fields in order (not the padding byte).
    uint64_t getHash() const;
    // Applies one edit (before -> after): changed codes are taken, the falloff and angle
    // differences added; the two culling flags are not carried. Then checkBounds.
    void applyDelta(const BrushProjectionSettings& before, const BrushProjectionSettings& after);

    // refNormal has no key; an absent key keeps its field.
    JSONObject toJSON() const;
    void fromJSON(const JSONObject& object);
};
static_assert(sizeof(BrushProjectionSettings) == 16);

}  // namespace qorv
