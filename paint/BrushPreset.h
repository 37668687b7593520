#pragma once
// The tip half of a brush: the ten parameters with their per-kind defaults and ranges,
// the optional tip texture with its frames and contrast, and the tip switches. The
// brush adds projection, symmetry and stencil and owns the stored forms of all of it.
//
// A plain value; copies share the tip texture. Main thread.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "paint/BrushParameter.h"

#include <cstdint>
#include <string>

namespace qorv {

// The ten parameters in slot order, the order of the hash, deltas and value generation.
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

class BrushPreset {
public:
    static constexpr int kSlotCount = static_cast<int>(BrushSlot::Count);
    static constexpr int32_t kMaxTexFrames = 9999;

    BrushPreset();

    BrushParameter hardness;
    BrushParameter tightness;
    BrushParameter spacing;
    BrushParameter size;
    BrushParameter positionJitter;
    BrushParameter opacity;
    BrushParameter flow;
    BrushParameter angle;
    BrushParameter squish;
    BrushParameter warp;
    int32_t shape = 0;            // 0..2, stored and hashed only
    bool directional = false;     // the tip turns with the stroke
    bool adaptiveFlow = true;
    bool pixel = false;           // size in texture pixels of the target; not hashed
    SmartReference<TextureResource> texture;  // null: the procedural tip
    int32_t texFrames = 1;        // frames side by side in the tip texture, 1..9999
    bool texSequential = false;
    float texContrast = 1.0f;     // -10..10
    bool unscatteredStart = true; // hashed, not stored
    std::string name;             // not hashed

    BrushParameter& parameter(BrushSlot slot);
    const BrushParameter& parameter(BrushSlot slot) const;
    // The base value of a slot, and setting it clamped into the slot's value range (a
    // NaN keeps the old value).
    float value(BrushSlot slot) const { return parameter(slot).value; }
    void setValue(BrushSlot slot, float v);

    // Every parameter in slot order (size above 1 rounded down to whole numbers, angle
    // brought into 0..360 first), then texFrames, shape, texContrast; a NaN or infinite
    // value takes its field's default.
    void checkBounds();
    // Whether any link is Fade: the dabs then depend on the distance travelled.
    bool hasDynamicParameters() const;
    // The aspect of one tip frame (1 without a texture or for one under 2 pixels),
    // clamped to 0.001..1000.
    float getTextureAspectRatio() const;
    // The same for a texture of w x h pixels holding `frames` frames.
    static float frameAspectRatio(int w, int h, int32_t frames);
    // Continues from seed; name and pixel are not part of it.
    uint64_t getHash(uint64_t seed) const;
};

}  // namespace qorv
