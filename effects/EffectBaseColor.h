#pragma once
// The base colour effect ("BASE", "Base Color"): one constant colour per channel. The
// content of Base Color layers and of every layer's mask (the Mask channel's grey lives
// in the red component). Its result for a channel and tile is a 1 x 1 attachment
// cleared to the channel's colour; the layers below and the blend stage are not read.
//
// Stored as "EfBase" then "EfBsClr" ("ccount" floats of "colors", red, green, blue per
// channel).

#include "effects/Effect.h"

#include <array>

namespace qorv {

struct EffectBaseColorPayload;

class EffectBaseColor : public Effect {
public:
    static constexpr uint32_t kColorFloats = kEffectChannels * 3;

    // Every channel at its default colour (resetColors).
    EffectBaseColor();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Base Color"; }

    // Stores (red, green, blue) for the channel; channels of 24 and above are ignored.
    void setChannelColor(uint32_t channel, float red, float green, float blue);
    // The channel's entry; (0, 0, 0) for channels of 24 and above.
    vec3 getChannelColor(uint32_t channel) const;
    // Every entry at the first three components of the project default colour of its
    // channel (a grey channel's value in red, 1 in the others).
    void resetColors() override;
    // The Mask channel: red exactly 0. Other channels: red, green and blue exactly 0.
    bool isSolidBlack(uint32_t channel) const;
    // Red, green and blue exactly 1.
    bool isSolidWhite(uint32_t channel) const;
    // As a mask base: the Mask channel is black.
    bool isSolidBlack() const override { return isSolidBlack(0); }
    // As a mask base: the Mask channel's grey, everywhere.
    bool getSolidMaskValue(float& value) const override
    {
        value = mColors[0];
        return true;
    }
    // LayerEffect's colour setter: the colour's first three components.
    void setColor(uint32_t index, const vec4& color) override { setChannelColor(index, color.x, color.y, color.z); }

    // Effect::getHash continued over the whole colour table (all 24 channels).
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // A missing block or field keeps the colours; the first min(ccount, 72) stored values
    // replace the table from its start, and only when "colors" holds ccount values.
    void read(Serializer& serializer) override;

    // A 1 x 1 attachment under the effect's key, cleared to the channel's colour by
    // the pass.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectBaseColorPayload* payload) const;

    // The settings panel: the Mask channel's colour, whatever channels are shown (a
    // colour well when the project's Mask has more than two components, else a slider
    // and a box on its grey).
    void placeGUI(AutoWindow* panel, uint32_t channels);

    // The clear colour of a colour in a format of that many components: (r, 1, 1, 1),
    // (r, a, 1, 1), (r, g, b, 1) or (r, g, b, a).
    static vec4 clearColorForComponents(const vec4& color, int32_t components);

protected:
    std::array<float, kColorFloats> mColors{};
};

} // namespace qorv
