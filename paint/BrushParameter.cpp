#include "paint/BrushParameter.h"

#include "core/Hash.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

struct BrushParamLabel {
    const char* name;
    const char* tooltip;
};

constexpr BrushParamLabel kBrushParamLabels[] = {
    {"Hardness", "brusheditor_Hardness"}, {"Spacing", "brusheditor_Spacing"}, {"Size", "brusheditor_Size"},
    {"Scatter", "brusheditor_Scatter"},   {"Opacity", "brusheditor_Opacity"}, {"Flow", "brusheditor_Flow"},
    {"Angle", "brusheditor_Angle"},       {"Squish", "brusheditor_Squish"},   {"Warp", "brusheditor_Warp"},
    {"Tightness", "brusheditor_Tightness"},
};

bool brushParamTypeKnown(BrushParamType type)
{
    return type >= 0 && type < static_cast<int32_t>(std::size(kBrushParamLabels));
}

// The factor a link of this kind takes from the pen state; 1 for Off and unknown kinds.
float brushLinkFactor(uint8_t kind, const StrokeDynamicState& state)
{
    switch (kind) {
    case BrushLinkPressure: return state.pressure;
    case BrushLinkTilt: return state.tilt;
    case BrushLinkFade: return 1.0f - state.fade;
    default: return 1.0f;
    }
}

// Damaged data must not leave a NaN in a parameter: clamping cannot remove one.
float brushParamFinite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

const char* const PressureNames[4] = {"Off", "Pressure", "Tilt", "Fade"};

const char* nameForBrushParam(BrushParamType type)
{
    return brushParamTypeKnown(type) ? kBrushParamLabels[type].name : "Invalid Brush Param";
}

const char* tooltipForBrushParam(BrushParamType type)
{
    return brushParamTypeKnown(type) ? kBrushParamLabels[type].tooltip : "";
}

uint64_t StrokeDynamicState::getHash() const
{
    return Hash().mix(pressure).mix(tilt).mix(fade).value;
}

float BrushParameter::generateValue(const StrokeDynamicState& state, float random) const
{
    if (jitter == 0.0f && pressureMode == BrushLinkOff)
        return value;
    const float g = jitterLinkEnabled ? brushLinkFactor(jitterPressureMode, state) : 1.0f;
    float h = 1.0f;
    if (valueLinkEnabled) {
        h = brushLinkFactor(pressureMode, state);
        if (invertLink == 1 && pressureMode != BrushLinkOff)
            h = 1.0f - h;
    }
    const float linked = ((1.0f - customMin) * h + customMin) * value;
    const float d = additiveJitter ? jitter * g * random + linked : (jitter * g * random + 1.0f) * linked;
    const float e = std::min(std::max(d, minOutput), maxOutput);
    if (!additiveJitter && value * customMin > e)
        return value * customMin;
    return e;
}

float BrushParameter::generateValue(const StrokeDynamicState& state, RandGenerator& random) const
{
    float u = random.randomFloat();
    if (averagedJitter)
        u = (u + random.randomFloat() + random.randomFloat()) / 3.0f;
    return generateValue(state, 2.0f * u - 1.0f);
}

void BrushParameter::checkBounds()
{
    value = std::clamp(brushParamFinite(value, minValue), minValue, maxValue);
    jitter = std::clamp(brushParamFinite(jitter, minJitter), minJitter, maxJitter);
    customMin = std::clamp(brushParamFinite(customMin, 0.0f), 0.0f, 1.0f);
}

void BrushParameter::applyDelta(const BrushParameter& before, const BrushParameter& after)
{
    value += after.value - before.value;
    jitter += after.jitter - before.jitter;
    if (after.pressureMode != before.pressureMode)
        pressureMode = after.pressureMode;
    if (after.jitterPressureMode != before.jitterPressureMode)
        jitterPressureMode = after.jitterPressureMode;
    checkBounds();
}

uint64_t BrushParameter::hash(uint64_t seed) const
{
    Hash h(seed);
    h.mix(value).mix(jitter).mix(averagedJitter).mix(pressureMode).mix(jitterPressureMode).mix(customMin);
    h.mix(static_cast<int32_t>(type)).mix(reservedFlag1).mix(jitterLinkEnabled).mix(reservedFlag2);
    h.mix(valueLinkEnabled).mix(invertLink).mix(minValue).mix(maxValue).mix(additiveJitter);
    h.mix(minJitter).mix(maxJitter).mix(minOutput).mix(maxOutput);
    return h.value;
}

void BrushParameter::write(Serializer& serializer) const
{
    WriteBlock block("BRPM", serializer);
    block.write("val", value);
    block.write("jitter", jitter);
    block.write("presh", pressureMode);
    block.write("Jpresh", jitterPressureMode);
    block.write("min", customMin);
    block.commit();
}

bool BrushParameter::read(Serializer& serializer)
{
    // Only the very next block: a forward search would take another parameter's block.
    if (!serializer.nextBlockIs("BRPM"))
        return false;
    ReadBlock block("BRPM", serializer);
    float v = 0.0f;
    if (block.read("val", &v) && std::isfinite(v))
        value = v;
    if (block.read("jitter", &v) && std::isfinite(v))
        jitter = v;
    block.read("presh", &pressureMode);
    block.read("Jpresh", &jitterPressureMode);
    if (block.read("min", &v) && std::isfinite(v))
        customMin = v;
    return true;
}

JSONObject BrushParameter::toJSON(JSONObject into) const
{
    if (!into.isValid())
        into.initStorage();
    into.set("value", value);
    into.set("jitter", jitter);
    into.set("pressureMode", static_cast<int>(pressureMode));
    into.set("jitterPressureMode", static_cast<int>(jitterPressureMode));
    into.set("customMin", customMin);
    return into;
}

void BrushParameter::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return;
    float v = 0.0f;
    if (object.get("value", v) && std::isfinite(v))
        value = v;
    if (object.get("jitter", v) && std::isfinite(v))
        jitter = v;
    int mode = 0;
    if (object.get("pressureMode", mode))
        pressureMode = static_cast<uint8_t>(mode);
    if (object.get("jitterPressureMode", mode))
        jitterPressureMode = static_cast<uint8_t>(mode);
    if (object.get("customMin", v) && std::isfinite(v))
        customMin = v;
}

}  // namespace qorv
