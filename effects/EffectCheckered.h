#pragma once
// The checkered effect ("CXRD", "Checkered"): a checker of two colours per channel,
// optionally warped, placed by the projector (UV by default). No math cache: each tile
// and channel is one composite pass over the layers below. It writes neither Normal
// nor Anisotropic Dir.
//
// Stored as "EfBase", "Ef3D", then "EfCXRD" ("chanmax", "contrast", "tilecnt",
// "invert", "colorA", "colorB", "warpamp", "warpfreq", "propwarp").

#include "effects/Effect3D.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>

namespace qorv {

class EffectCheckered : public Effect3D {
public:
    static constexpr int32_t kMinTileCount = 1;
    static constexpr int32_t kMaxTileCount = 1024;

    // UV projection, defaults of resetDefaults, invert off.
    EffectCheckered();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Checkered"; }
    // The projector's gizmos outside UV placement.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override { placeToolsUnlessUV(tools); }
    bool canUseComputeShader() const override { return true; }

    // Intensity 1, 128 checks, no warp (detail 0.5), proportional warp off, the
    // projector's values reset (its mode kept), every A black and every B white;
    // invert is left as it is.
    void resetDefaults();

    // The checks a tile edge holds as the shader sees them: the tile count clamped to
    // 1..1024 (a stored 0 would make one endless check), halved in Tri-Planar and
    // quartered in the other placements by position.
    float tileScale() const;
    // The two colours the pass binds for the channel: A then B, swapped when inverted.
    std::pair<vec4, vec4> boundColors(uint32_t channel) const;

    // Effect3D's hash, then intensity, tile count, invert, warp amount and detail,
    // proportional warp, and the red, green and blue of A then B of all 24 channels
    // (alpha is not part of the pattern's identity).
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Missing fields keep their values; the colours are taken only with "chanmax" and
    // as many entries as it says (at most 24 used); proportional warp always ends off.
    void read(Serializer& serializer) override;

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const Effect3DPayload* payload) const;

    // The settings panel: the projector drawer (UV, Tri-Planar, 3D), "Material
    // Properties" with an A and a B colour well for each channel of `channels` but
    // Normal, and the settings drawer. Every edit names an undo step and asks for a
    // recomposite; with no channels everything is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();

    float intensity = 1.0f;
    int32_t tileCount = 128;
    bool invert = false;
    float warpAmount = 0.0f;
    float warpDetail = 0.5f;
    bool proportionalWarp = false;
    std::array<vec4, kEffectChannels> colorA{};
    std::array<vec4, kEffectChannels> colorB{};

private:
    LayerShaderLibrary mLibrary;
};

} // namespace qorv
