#pragma once
// One of the ten numeric parameters of a brush (hardness, spacing, size, ...): a base
// value, a per-dab random jitter, two dynamics links (pressure, tilt or the stroke's
// fade scale the value and the jitter) and the ranges that keep the result sane. The
// preset gives every parameter its kind, defaults and ranges; readers never change the
// ranges, only the stored fields (value, jitter, the two link kinds, customMin).
//
// A plain value, copied with its brush. Main thread.

#include "core/JSONObject.h"
#include "core/Random.h"

#include <cstdint>

namespace qorv {

class Serializer;

enum BrushParamType : int32_t {
    BrushParamHardness = 0,
    BrushParamSpacing = 1,
    BrushParamSize = 2,
    BrushParamScatter = 3,
    BrushParamOpacity = 4,
    BrushParamFlow = 5,
    BrushParamAngle = 6,
    BrushParamSquish = 7,
    BrushParamWarp = 8,
    BrushParamTightness = 9,
};

// Display name ("Hardness"...; "Invalid Brush Param" outside the enumeration) and
// tooltip id ("brusheditor_Hardness"...; empty outside it).
const char* nameForBrushParam(BrushParamType type);
const char* tooltipForBrushParam(BrushParamType type);

// Dynamics link kinds, one byte each.
enum BrushLinkKind : uint8_t { BrushLinkOff = 0, BrushLinkPressure = 1, BrushLinkTilt = 2, BrushLinkFade = 3 };
// Display names of the four link kinds, in kind order.
extern const char* const PressureNames[4];

// The pen input of one sample or dab, each in 0..1 in normal use. A Fade link uses
// 1 - fade, so a stroke's start (fade 0) gives the full value.
struct StrokeDynamicState {
    float pressure = 1.0f;
    float tilt = 0.0f;
    float fade = 0.0f;

    // FNV-1 from the basis over pressure, tilt, fade.
    uint64_t getHash() const;
};

struct BrushParameter {
    float value = 0.5f;
    float jitter = 0.0f;
    bool averagedJitter = false;   // mean of three draws (bell-shaped spread)
    uint8_t pressureMode = BrushLinkOff;        // link scaling the value
    uint8_t jitterPressureMode = BrushLinkOff;  // link scaling the jitter
    float customMin = 0.0f;        // value at link input 0 is customMin * value; 0..1
    BrushParamType type = BrushParamHardness;
    bool reservedFlag1 = true;     // hashed only
    bool jitterLinkEnabled = true;
    bool reservedFlag2 = true;     // hashed only
    bool valueLinkEnabled = true;
    int32_t invertLink = 0;        // 1: the value link input is 1 - input
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool additiveJitter = false;
    float minJitter = 0.0f;
    float maxJitter = 1.0f;
    float minOutput = 0.0f;
    float maxOutput = 1.0f;

    // The value for one dab, from the pen state and a random number in -1..1.
    float generateValue(const StrokeDynamicState& state, float random) const;
    // The same, drawing the random number from the generator (three draws averaged when
    // averagedJitter is set); the generator's state advances.
    float generateValue(const StrokeDynamicState& state, RandGenerator& random) const;

    // value into minValue..maxValue, jitter into minJitter..maxJitter, customMin into
    // 0..1. A NaN or infinite stored value first takes its field's default (damaged data).
    void checkBounds();
    // Applies one edit (before -> after) on top of this parameter: adds the value and
    // jitter differences, takes changed link kinds, then checkBounds.
    void applyDelta(const BrushParameter& before, const BrushParameter& after);

    // FNV-1 continued from seed over every field in declaration order.
    uint64_t hash(uint64_t seed) const;

    // Block "BRPM". Reading takes only the very next block when it is a "BRPM" (a
    // missing one changes nothing, it never consumes a later block); a missing field
    // keeps its value. Returns whether the block was there.
    void write(Serializer& serializer) const;
    bool read(Serializer& serializer);

    // Writes into `into` (or a new object when it is not valid) and returns it.
    JSONObject toJSON(JSONObject into = JSONObject()) const;
    // Nothing when the object is not valid; an absent key keeps its field.
    void fromJSON(const JSONObject& object);
};

}  // namespace qorv
