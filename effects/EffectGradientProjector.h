#pragma once
// The gradient projector ("GRPJ", "Gradient"): each channel it writes is filled with a
// colour ramp and an alpha ramp looked up at a gradient coordinate of one of five
// shapes (linear, radial, reflected, diamond, knurled), placed in the tile's UV space
// or by the planar projector (the default). The coordinate is the formula in the
// header of "effectgradientprojector.frag". It writes neither Normal nor Anisotropic
// Dir.
//
// Stored as the projected blocks, "EfGRPJ", then for each channel of the mask the
// colour ramp's and the alpha ramp's "Gradient" blocks.

#include "effects/Effect3D.h"
#include "effects/GradientMap.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>

namespace qorv {

class Button;

class EffectGradientProjector : public Effect3D {
public:
    enum Mode : int32_t { Linear = 0, Radial = 1, Reflected = 2, Diamond = 3, Knurled = 4 };

    // Planar placement; black-to-white colour ramps and opaque (white-to-white, grey)
    // alpha ramps for the channels written.
    EffectGradientProjector();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Gradient"; }
    // The projector's gizmos outside UV placement.
    void placeTools(std::vector<SmartReference<VPTool>>& tools) override { placeToolsUnlessUV(tools); }
    bool canUseComputeShader() const override { return true; }
    // Converts the channel's colour ramp only; the alpha ramp is grey already.
    void convertChannelGradients(uint32_t channel, bool singleComponent) override
    {
        colorGradients.convertChannelGradients(channel, singleComponent);
    }
    void readFinalize() override;
    void stasisGather() const override;

    // Stores the mode; always true.
    bool setGradientMode(int32_t mode);
    // Stores the mode and, when asked, lights the panel's button of the shape drawn
    // (shapeMode) and unlights the other four; always true.
    bool setGradientMode(int32_t mode, bool updateButtons);
    // The shape buttons' handlers: setGradientMode(shape, true).
    bool onSelectModeLinear() { return setGradientMode(Linear, true); }
    bool onSelectModeRadial() { return setGradientMode(Radial, true); }
    bool onSelectModeReflected() { return setGradientMode(Reflected, true); }
    bool onSelectModeDiamond() { return setGradientMode(Diamond, true); }
    bool onSelectModeKnurled() { return setGradientMode(Knurled, true); }

    // The settings panel: the projector drawer (UV, Planar), the settings drawer with
    // intensity and invert, scale and the five shape buttons, then a ramp drawer per
    // channel of the mask. Every edit names an undo step and asks for a recomposite;
    // with no channels the panel is shown disabled.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Gradient Settings - <channel>": the colour ramp and the alpha ramp, each with the
    // well, position and delete button of its selected handle, then "Normalize Handles"
    // and "Reset Default Handles". The drawer's open state is kept for the next panel.
    void placeChannelGradientPanel(AutoWindow* window, uint32_t channel, const ControlCallback& changed);
    std::array<bool, GradientMap::kChannels> channelDrawerOpen = makeOpenDrawers();
    // The shape the pass draws: a stored mode outside 0..4 reads as the nearer end.
    int32_t shapeMode() const { return std::clamp(gradientMode, int32_t(Linear), int32_t(Knurled)); }
    // The key of the alpha ramps' textures in the stasis store, after the colour ramps'.
    uint64_t alphaStasisToken() const;

    // Effect3D's hash, invert, intensity, scale, the mode, then the channel's colour
    // ramp and alpha ramp.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfGRPJ" nothing more is read. The ramps are read for the channels below
    // min("chanmax", 24) whose bit is set in "selchan" (every channel when missing).
    void read(Serializer& serializer) override;

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const Effect3DPayload* payload) const;

    bool invert = false;
    float intensity = 1.0f;
    float scale = 1.0f;
    int32_t gradientMode = Linear;
    GradientMap colorGradients;
    GradientMap alphaGradients;

private:
    static std::array<bool, GradientMap::kChannels> makeOpenDrawers()
    {
        std::array<bool, GradientMap::kChannels> open;
        open.fill(true);
        return open;
    }
    LayerShaderLibrary mLibrary;
    // The panel's shape buttons by mode (owned by the panel, replaced by placeGUI).
    std::array<Button*, 5> mModeButtons{};
};

} // namespace qorv
