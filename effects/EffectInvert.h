#pragma once
// The invert adjustment layer ("INVT", "Invert"): each channel it writes is the layers
// below it inverted, blended over the backing by the layer's blend stage. It never
// writes channel 16 (Anisotropic Dir.), whose values are directions, not intensities.
// No settings of its own: its stored form is "EfBase" alone.

#include "effects/Effect.h"
#include "texproject/compositor/LayerShaderLibrary.h"

namespace qorv {

struct EffectInvertPayload;

class EffectInvert : public Effect {
public:
    static constexpr uint32_t kChannelAnisotropicDir = 16;

    EffectInvert();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Invert"; }
    bool isAdjustment() const override { return true; }

    // Not relevant: as the base (an input passes through). No input: null (nothing to
    // invert). Without a project: the input. Otherwise one full-tile pass of the invert
    // shader from the input into a new attachment of the channel's format.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;

    // The pass body: the input inverted and blended into the output.
    void render(const GraphRender* context, const EffectInvertPayload* payload) const;

private:
    LayerShaderLibrary mLibrary;
};

} // namespace qorv
