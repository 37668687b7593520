#pragma once
// The turbulence effect ("TURB", "Turbulence"): octaves of warped absolute gradient
// noise whose contrast and warp move from a macro set (first octave) to a micro set
// (last), mapped per channel through the gradient ramps. The field is the formula in
// the header of "effectturbulence.frag", drawn one octave a pass (the mapped base's
// chain); it is computed once per tile into the math cache when one is used, and every
// channel's pass maps it.
//
// Stored as the projected blocks, "EfTURB" (one field per setting), then the gradient
// map's blocks.

#include "effects/EffectMapped.h"

#include <array>

namespace qorv {

class Control;

// The turbulence passes' payload: the octave chain's (EffectMapped).
using EffectTurbulencePayload = EffectOctavePayload;

class EffectTurbulence : public EffectMapped {
public:
    static constexpr uint32_t kMinPasses = 1;
    static constexpr uint32_t kMaxPasses = 100;

    EffectTurbulence();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Turbulence"; }

    // Every setting at its default, the gradient ramps reset for the channel mask, the
    // projector's values reset (its mode kept).
    void resetDefaults();

    // The settings panel: the projector drawer, the ramps' "Material Properties", then
    // the settings drawer with the effect's rows; every edit names an undo step and asks
    // for a recomposite, and with no channels the panel is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();
    // The "Noise Passes" controls' handler: a count typed as 0 becomes 1, one above 100
    // becomes 100. (Counts from files and scripts stay as read; see passCount.)
    static void onUpdateNumPasses(Control* sender, EffectTurbulence* effect);

    // The pass count rendering uses: the stored value clamped to 1..100 (a stored 0
    // drew nothing, 4e9 drew for hours); the setting itself keeps what was read.
    uint32_t passCount() const;
    // w(N) of the pass count: weights the sum of more octaves back into range.
    static float passWeight(uint32_t passes);
    // The noise cells across a tile: the scale (at least 1), halved in Tri-Planar and
    // quartered in the other placements by position.
    float noiseScale() const;
    // seed x 100 in 64 bits, wrapped to 32.
    uint32_t shaderSeed() const { return uint32_t(int64_t(seed) * 100); }

    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    uint64_t getMathHash(const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfTURB" nothing (not even the gradient map) is read; present fields
    // replace their settings; proportional warp always ends on.
    void read(Serializer& serializer) override;

    void bindFieldParams(bool tilePass, bool cached) const override;
    // The pass count, less the octaves finer than 65536 cells a tile (they add nothing,
    // and each would cost a full pass over the tile); at least 1.
    uint32_t octaveCount() const override;
    // Octave k at t = k / (N - 1) of the pass count N (whatever the chain's length):
    // the macro values moving to the micro ones, the scale s 2^k, the warp scale (1, or
    // 1 / that scale without proportional warp) and the weight 2^(-k frequency).
    void bindOctaveParams(uint32_t octave, uint32_t count) const override;
    struct OctaveValues {
        float warpAmount, warpDetail, contrast, scale, warpScale, weight;
    };
    OctaveValues octaveValues(uint32_t octave) const;

    bool invert = false;
    float intensity = 1.0f;
    float storedScale = 1.0f;
    int32_t scale = 75;
    uint32_t passes = 3;
    float frequency = 1.0f;
    float amplitude = 10.0f;
    float macroContrast = 0.8f;
    float microContrast = 0.2f;
    float macroWarpAmount = 0.0f;
    float macroWarpDetail = 0.5f;
    float microWarpAmount = 0.0f;
    float microWarpDetail = 0.5f;
    bool proportionalWarp = true;
    int32_t seed = 0;

private:
    // The settings' hash from the seed (no gradient, no channel).
    uint64_t hashSettings(uint64_t seed) const;

protected:
    // A layer that writes Anisotropic Dir. keeps an uncompressed cache.
    bool forbidsCacheCompression() const override;
};

} // namespace qorv
