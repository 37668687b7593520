#pragma once
// The cellular effect ("CELL", "Cellular"): distances to jittered feature points, one
// per cell, optionally warped, mapped per channel through the gradient ramps. The field
// is the formula in the header of "effectcellular.frag"; brightness and invert act
// after the math cache, so they are not part of the cache's hash.
//
// Stored as the projected blocks, "EfCELL" (one field per setting), then the gradient
// map's blocks.

#include "effects/EffectMapped.h"

namespace qorv {

class EffectCellular : public EffectMapped {
public:
    EffectCellular();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Cellular"; }

    // Every setting at its default, the ramps reset for the channel mask, the
    // projector's values reset (its mode kept).
    void resetDefaults();

    // The settings panel: the projector drawer, the ramps' "Material Properties", then
    // the settings drawer with the effect's rows; every edit names an undo step and asks
    // for a recomposite, and with no channels the panel is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();
    // The cells across a tile: the scale (at least 1), halved in Tri-Planar and
    // quartered in the other placements by position.
    float cellScale() const;
    // seed x 100 in 64 bits, wrapped to 32.
    uint32_t shaderSeed() const { return uint32_t(int64_t(seed) * 100); }
    // The two seed parameters of a pass (primary, secondary): with a cache (0, seed);
    // without one (seed, 0) when placed by position, else (0, seed). The shader adds
    // them, so every route draws the same field.
    std::pair<uint32_t, uint32_t> routedSeeds(bool cached) const;

    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    uint64_t getMathHash(const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfCELL" nothing (not even the gradient map) is read; present fields
    // replace their settings; proportional warp always ends off.
    void read(Serializer& serializer) override;
    void bindFieldParams(bool tilePass, bool cached) const override;

    float brightness = 1.0f;
    bool invert = false;
    float intensity = 1.0f;
    int32_t scale = 75;
    float storedScale = 1.0f;
    float jitter = 1.0f;
    float smoothing = 0.0f;
    float phase = 0.0f;
    float warpAmount = 0.0f;
    float warpDetail = 0.5f;
    bool proportionalWarp = false;
    int32_t seed = 0;
};

} // namespace qorv
