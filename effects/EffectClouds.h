#pragma once
// The clouds effect ("CLDS", "Clouds"): four octaves of gradient noise, each at half
// the scale and twice the weight of the one before, plus a fine grain, mapped per
// channel through the gradient ramps. The field is the formula in the header of
// "effectclouds.frag", drawn one octave a pass (the mapped base's chain).
//
// Stored as the projected blocks, "EfCLDS" (one field per setting), then the gradient
// map's blocks.

#include "effects/EffectMapped.h"

#include <array>

namespace qorv {

// The clouds passes' payload: the octave chain's (EffectMapped).
using EffectCloudsPayload = EffectOctavePayload;

class EffectClouds : public EffectMapped {
public:
    static constexpr uint32_t kOctaves = 4;

    EffectClouds();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Clouds"; }

    void resetDefaults();

    // The settings panel: the projector drawer, the ramps' "Material Properties", then
    // the settings drawer with the effect's rows; every edit names an undo step and asks
    // for a recomposite, and with no channels the panel is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();
    // s0: 8 x the unit count (at least 1), halved in Tri-Planar, quartered in the other
    // placements by position.
    float baseScale() const { return 8.0f * placedScale(unitCount); }
    // Octave k's scale and weight: s0 / 2^k and 0.125 x 2^k.
    float octaveScale(uint32_t k) const { return baseScale() / float(1u << k); }
    static float octaveWeight(uint32_t k) { return 0.125f * float(1u << k); }
    uint32_t shaderSeed() const { return uint32_t(int64_t(seed) * 100); }

    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    uint64_t getMathHash(const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfCLDS" nothing (not even the gradient map) is read; present fields
    // replace their settings; proportional warp always ends on.
    void read(Serializer& serializer) override;
    void bindFieldParams(bool tilePass, bool cached) const override;
    // Always the four octaves, one pass each; octave k binds octaveScale and
    // octaveWeight of k.
    uint32_t octaveCount() const override { return kOctaves; }
    void bindOctaveParams(uint32_t octave, uint32_t count) const override;

    float intensity = 1.0f;
    int32_t unitCount = 32;
    float scale = 1.0f;
    bool invert = false;
    float granularity = 0.0f;
    float warpAmount = 0.0f;
    float warpDetail = 0.5f;
    bool proportionalWarp = true;
    int32_t seed = 0;

protected:
    bool forbidsCacheCompression() const override { return ownerWritesDirections(); }

private:
    uint64_t hashSettings(uint64_t from) const;
};

} // namespace qorv
