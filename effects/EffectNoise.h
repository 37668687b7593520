#pragma once
// The noise effect ("PRLN", "Perlin"): octaves of gradient noise (smooth or hard-edged
// sampling) whose contrast and warp move from a macro set (first octave) to a micro set
// (last), summed around mid grey and mapped per channel through the gradient ramps.
// The field is the formula in the header of "effectnoise.frag".
//
// Stored as the projected blocks, "EfPRLN" (one field per setting), then the gradient
// map's blocks.

#include "effects/EffectMapped.h"

#include <array>

namespace qorv {

class Control;

// The noise passes' payload: the octave chain's (EffectMapped).
using EffectNoisePayload = EffectOctavePayload;

class EffectNoise : public EffectMapped {
public:
    static constexpr uint32_t kMinPasses = 1;
    static constexpr uint32_t kMaxPasses = 100;

    EffectNoise();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Perlin"; }

    void resetDefaults();

    // The settings panel: the projector drawer, the ramps' "Material Properties", then
    // the settings drawer with the effect's rows; every edit names an undo step and asks
    // for a recomposite, and with no channels the panel is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();
    // The "Noise Passes" controls' handler: a count typed as 0 becomes 1, one above 100
    // becomes 100. (Counts from files and scripts stay as read; see passCount.)
    static void onUpdateNumPasses(Control* sender, EffectNoise* effect);
    // The pass count rendering uses: 1..100 whatever was stored.
    uint32_t passCount() const { return std::clamp(passes, kMinPasses, kMaxPasses); }
    // The gain of a stored pass count: 0 for 0, the table's last entry from 30 on.
    static float passGain(uint32_t passes);
    // 0 smooth, 1 hard; other stored values render as the nearer one.
    int32_t samplingMode() const { return std::clamp(sampling, 0, 1); }
    float noiseScale() const { return placedScale(unitCount); }
    uint32_t shaderSeed() const { return uint32_t(int64_t(seed) * 100); }

    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    uint64_t getMathHash(const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfPRLN" nothing (not even the gradient map) is read; present fields
    // replace their settings; proportional warp always ends on.
    void read(Serializer& serializer) override;
    void bindFieldParams(bool tilePass, bool cached) const override;
    // The pass count, less the octaves finer than 65536 cells a tile (they add
    // nothing); at least 1.
    uint32_t octaveCount() const override;
    // Octave k at t = k / (N - 1) of the pass count N: warp amount 10 lerp(macro,
    // micro, t), warp detail and contrast likewise, scale s 2^k, weight 2^-k.
    void bindOctaveParams(uint32_t octave, uint32_t count) const override;
    struct OctaveValues {
        float warpAmount, warpDetail, contrast, scale, weight;
    };
    OctaveValues octaveValues(uint32_t octave) const;

    bool invert = false;
    float intensity = 1.0f;
    int32_t unitCount = 75;
    float scale = 1.0f;
    int32_t sampling = 0;
    float macroContrast = 0.8f;
    float microContrast = 0.2f;
    float macroWarpAmount = 0.0f;
    float macroWarpDetail = 0.5f;
    float microWarpAmount = 0.0f;
    float microWarpDetail = 0.5f;
    bool proportionalWarp = true;
    int32_t seed = 0;
    uint32_t passes = 1;

protected:
    bool forbidsCacheCompression() const override { return ownerWritesDirections(); }

private:
    uint64_t hashSettings(uint64_t from) const;
};

} // namespace qorv
