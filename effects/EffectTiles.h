#pragma once
// The tiles effect ("TILE", "Tiles"): rows of bricks with grout, bevels, rounded
// corners, a grout shadow and per-tile random depth and tilt, placed by the projector
// (UV by default). Colour channels take a tile, grout and shadow colour each; the
// height-like channels (Displacement, Bump) map the pattern's height through their
// gradient ramp. The pattern is the formula in the header of "effecttiles.frag". It
// writes neither Normal nor Anisotropic Dir.
//
// Stored as the projected blocks, "EfTILE", then the gradient map's blocks.

#include "effects/Effect3D.h"
#include "effects/GradientMap.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>

namespace qorv {

// A tiles pass: the projected payload (the tiles pass finds its shader itself).
struct EffectTilesPayload : Effect3DPayload {
    using Effect3DPayload::Effect3DPayload;
};

class EffectTiles : public Effect3D {
public:
    static constexpr uint32_t kMaxStoredColors = 256;
    static constexpr float kMinTileSide = 0.001f;

    EffectTiles();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Tiles"; }
    // The projector's gizmos outside UV placement.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override { placeToolsUnlessUV(tools); }
    bool canUseComputeShader() const override { return true; }
    void convertChannelGradients(uint32_t channel, bool singleComponent) override
    {
        gradients.convertChannelGradients(channel, singleComponent);
    }
    void readFinalize() override;
    void stasisGather() const override;

    // Every setting at its default, two-stop black-to-white ramps with invert off for
    // the channels written, the default colours, the projector's values reset (its
    // mode kept).
    void resetDefaults();

    // The settings panel: the projector drawer (UV, Tri-Planar), "Material Properties"
    // with tile, grout and shadow colour wells for each colour channel of `channels`,
    // the "Tiles" and "Grout" drawers (their open states are kept for the program run)
    // and "Reset Defaults". Every edit names an undo step and asks for a recomposite;
    // with no channels the panel is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Reset Defaults": resetDefaults, then the same change as any edit.
    void onResetDefaults();
    // One colour channel's drawer in `panel`, titled with the channel's name: its tile,
    // grout and shadow colour wells. Returns the drawer's window.
    AutoWindow* placeTileColorsDrawer(AutoWindow* panel, uint32_t channel, const ControlCallback& changed);
    // The open states of the "Tiles" and "Grout" drawers for the next panel.
    static bool tilesDrawerOpen;
    static bool groutDrawerOpen;

    // The values the pass derives from the settings, clamped at use to the panel minima
    // (tile count 1, tile sides 0.001: as stored they may divide by zero).
    struct Derived {
        float tileCount = 0.0f; // halved in Tri-Planar, quartered in other placements by position
        float tileWidth = 0.0f;
        float tileHeight = 0.0f;
        float groutX = 0.0f; // gx
        float groutY = 0.0f; // gy
        float bevel = 0.0f;
        float corner = 0.0f;
        float shadowWidth = 0.0f;
    };
    Derived derive() const;
    uint32_t shaderSeed() const { return uint32_t(int64_t(seed) * 100); }
    // The slope (across a brick, along u and v) every tile leans by so that its up axis
    // is the block rotation vector: the vector's angle from straight up in degrees over
    // 45, as the random tilt counts; (0, 0) for a zero or non-finite vector.
    vec2 blockTilt() const;

    // Effect3D's hash, every setting, then for all 24 channels the ramp's hash, its
    // invert switch and the red, green and blue of the tile, bevel, grout and shadow
    // colours (alpha is not part of the pattern's identity).
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfTILE" nothing (not even the gradient map) is read. "chanmax" (0 when
    // missing, at most 256) counts the entries of each colour field; the colours pass
    // through one scratch table, so a missing colour field repeats the one read before
    // it, and only the first min(chanmax, 24) entries are taken.
    void read(Serializer& serializer) override;

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectTilesPayload* payload) const;

    float intensity = 1.0f;
    int32_t tileCount = 8;
    float tileOffset = 0.5f;
    float tileWidth = 2.0f;
    float tileHeight = 1.0f;
    float tileDepth = 0.5f;
    bool invert = false;
    float groutWidth = 0.1f;
    float groutX = 1.0f;
    float groutY = 1.0f;
    float groutDepth = 0.3f;
    float shadowDepth = 0.1f;
    float shadowWidth = 0.1f;
    float bevelWidth = 0.1f;
    float bevelDepth = 1.0f;
    float bevelRoundness = 0.0f;
    float cornerRoundness = 0.1f;
    float randomRotation = 0.0f;
    float randomScale = 0.0f;
    float randomDepth = 0.0f;
    vec3 blockRotation{0.0f, 1.0f, 0.0f};
    vec3 maxRotation{5.0f, 5.0f, 5.0f};
    int32_t seed = 0;
    std::array<vec4, kEffectChannels> tileColors{};
    std::array<vec4, kEffectChannels> bevelColors{};
    std::array<vec4, kEffectChannels> groutColors{};
    std::array<vec4, kEffectChannels> shadowColors{};
    GradientMap gradients;

private:
    LayerShaderLibrary mLibrary;
};

} // namespace qorv
