/*
 * Sets up the ten tip parameters with the defaults of their kind and keeps their values in range.
 * One table of member pointers drives slot access, bounds checking, the search for Fade links and
 * the hash, so these work through the same fields in the same order. A new parameter needs a table
 * entry and a BrushSlot at the same position.
 */
#include "paint/BrushPreset.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Entry i must be the member for BrushSlot i. Reordering entries also changes the hashes, as each
// parameter's hash feeds the next.
constexpr BrushParameter BrushPreset::*kBrushPresetSlots[] = {
    &BrushPreset::hardness, &BrushPreset::tightness, &BrushPreset::spacing, &BrushPreset::size,
    &BrushPreset::positionJitter, &BrushPreset::opacity, &BrushPreset::flow, &BrushPreset::angle,
    &BrushPreset::squish, &BrushPreset::warp,
};
// Catches a missing entry, but not two that are swapped.
static_assert(std::size(kBrushPresetSlots) == static_cast<size_t>(BrushSlot::Count));

BrushParameter presetParameter(BrushParamType type, float value, float lo = 0.0f, float hi = 1.0f)
{
    BrushParameter p;
    p.type = type;
    p.value = value;
    p.minValue = lo;
    p.maxValue = hi;
    return p;
}

}  // namespace

BrushPreset::BrushPreset()
{
    hardness = presetParameter(BrushParamHardness, 0.5f);
    tightness = presetParameter(BrushParamTightness, 0.5f);
    spacing = presetParameter(BrushParamSpacing, 0.2f, 0.01f, 2.0f);
    // Overrides must follow the presetParameter call, which replaces the whole parameter.
    spacing.minOutput = 0.01f;
    spacing.maxOutput = 99.0f;
    spacing.invertLink = 1;
    size = presetParameter(BrushParamSize, 25.0f, 0.125f, 1000.0f);
    size.minOutput = 0.125f;
    size.maxOutput = 1000.0f;
    size.averagedJitter = true;
    positionJitter = presetParameter(BrushParamScatter, 0.0f);
    positionJitter.minOutput = -1.0f;
    positionJitter.additiveJitter = true;
    opacity = presetParameter(BrushParamOpacity, 1.0f);
    flow = presetParameter(BrushParamFlow, 1.0f);
    angle = presetParameter(BrushParamAngle, 0.0f, 0.0f, 360.0f);
    angle.maxJitter = 180.0f;
    // Room for the whole jitter at both ends: 0 - 180 and 360 + 180.
    angle.minOutput = -180.0f;
    angle.maxOutput = 540.0f;
    angle.additiveJitter = true;
    squish = presetParameter(BrushParamSquish, 1.0f, 0.02f, 1.0f);
    warp = presetParameter(BrushParamWarp, 0.0f);
}

BrushParameter& BrushPreset::parameter(BrushSlot slot)
{
    // No range check: `slot` must be below Count.
    return this->*kBrushPresetSlots[static_cast<int>(slot)];
}

const BrushParameter& BrushPreset::parameter(BrushSlot slot) const
{
    return this->*kBrushPresetSlots[static_cast<int>(slot)];
}

void BrushPreset::setValue(BrushSlot slot, float v)
{
    // std::clamp would let a NaN through, as its comparisons are false.
    if (std::isnan(v))
        return;
    BrushParameter& p = parameter(slot);
    p.value = std::clamp(v, p.minValue, p.maxValue);
}

void BrushPreset::checkBounds()
{
    for (BrushParameter BrushPreset::*slot : kBrushPresetSlots) {
        BrushParameter& p = this->*slot;
        // Wrapped before p.checkBounds(), which would otherwise clamp 725 to 360. Infinity is left
        // to that call, since fmod would turn it into NaN.
        if (slot == &BrushPreset::angle && std::isfinite(p.value)) {
            // 725 -> 5, -30 -> 330; 360 itself stays (the slider's top end).
            if (p.value > 360.0f)
                p.value = std::fmod(p.value, 360.0f);
            // fmod keeps the sign, hence the added turn: -400 gives -40, then 320.
            if (p.value < 360.0f)
                p.value = std::fmod(std::fmod(p.value, 360.0f) + 360.0f, 360.0f);
        }
        p.checkBounds();
        if (slot == &BrushPreset::size && p.value > 1.0f)
            p.value = std::floor(p.value);
    }
    texFrames = std::clamp(texFrames, 1, kMaxTexFrames);
    shape = std::clamp(shape, 0, 2);
    texContrast = std::isfinite(texContrast) ? std::clamp(texContrast, -10.0f, 10.0f) : 1.0f;
}

bool BrushPreset::hasDynamicParameters() const
{
    for (BrushParameter BrushPreset::*slot : kBrushPresetSlots) {
        const BrushParameter& p = this->*slot;
        if (p.pressureMode == BrushLinkFade || p.jitterPressureMode == BrushLinkFade)
            return true;
    }
    return false;
}

float BrushPreset::getTextureAspectRatio() const
{
    if (!texture.get())
        return 1.0f;
    const rux::TextureDesc& desc = texture->getDesc();
    return frameAspectRatio(desc.width, desc.height, texFrames);
}

float BrushPreset::frameAspectRatio(int w, int h, int32_t frames)
{
    if (w < 2 || h < 2)
        return 1.0f;
    // A frame count of 0 or less counts as one. 1024 x 256 with 4 frames gives 4 / 4 = 1.
    const float ratio = float(w) / float(std::max(1, h)) / float(std::max(1, frames));
    return std::clamp(ratio, 0.001f, 1000.0f);
}

uint64_t BrushPreset::getHash(uint64_t seed) const
{
    uint64_t pathHash = 0;
    if (texture.get())
        pathHash = Hash().mix(texture->getName()).value;
    // Without a texture the path adds 0.
    uint64_t h = seed + Hash::Basis + pathHash;
    for (BrushParameter BrushPreset::*slot : kBrushPresetSlots)
        h = (this->*slot).hash(h);
    Hash rest(h);
    rest.mix(shape).mix(directional).mix(adaptiveFlow).mix(texFrames).mix(texContrast);
    rest.mix(texSequential).mix(unscatteredStart);
    return rest.value;
}

}  // namespace qorv
