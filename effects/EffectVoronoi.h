#pragma once
// The Voronoi effect ("VRNI", "Voronoi"): cells around jittered feature points, each
// with its own random value, blended toward the cell walls by the smoothing, mapped
// per channel through the gradient ramps. The field is the formula in the header of
// "EffectVoronoi.frag"; invert acts after the math cache, so it is not part of the
// cache's hash.
//
// Stored as the projected blocks, "EfVRNI" (one field per setting), then the gradient
// map's blocks.

#include "effects/EffectMapped.h"

namespace qorv {

class EffectVoronoi : public EffectMapped {
public:
    EffectVoronoi();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Voronoi"; }

    void resetDefaults();

    // The settings panel: the projector drawer, the ramps' "Material Properties", then
    // the settings drawer with the effect's rows; every edit names an undo step and asks
    // for a recomposite, and with no channels the panel is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();
    float cellScale() const { return placedScale(cellCount); }
    uint32_t shaderSeed() const { return uint32_t(int64_t(seed) * 100); }
    // (uSeed, uSeed2D) of a pass: (seed, 0) when placed by position without a cache,
    // else (0, seed). The shader adds them, so every route draws the same cells.
    std::pair<uint32_t, uint32_t> routedSeeds(bool cached) const;

    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    uint64_t getMathHash(const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfVRNI" nothing (not even the gradient map) is read; present fields
    // replace their settings; proportional warp always ends on.
    void read(Serializer& serializer) override;
    void bindFieldParams(bool tilePass, bool cached) const override;

    bool invert = false;
    float brightness = 1.0f;
    float intensity = 1.0f;
    int32_t cellCount = 75;
    float scale = 1.0f;
    float jitter = 1.0f;
    float smoothing = 1.0f;
    float phase = 0.0f;
    float warpAmount = 0.0f;
    float warpDetail = 0.5f;
    bool proportionalWarp = true;
    int32_t seed = 0;
    float startValue = 2.0f;
    float endValue = 1.0f;
};

} // namespace qorv
