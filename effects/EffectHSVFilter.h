#pragma once
// The hue and saturation adjustment layer ("HSVF", "Hue / Saturation"): each channel it
// writes is the layers below it with the hue turned, saturation and value scaled and
// the contrast changed about 0.5, one set of four values per channel, then blended over
// the backing by the layer's blend stage. It never writes Normal (1) or Anisotropic
// Dir. (16), whose values are directions.
//
// Stored as "EfBase" then "EfHSVF": "chanmax" and that many entries of "huecycle",
// "saturate", "value", "contrast" (floats) and "openui" (bytes).

#include "effects/Effect.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>

namespace qorv {

class Control;
class Drawer;
struct EffectHSVFilterPayload;

class EffectHSVFilter : public Effect {
public:
    static constexpr uint32_t kChannelNormal = 1;
    static constexpr uint32_t kChannelAnisotropicDir = 16;
    // A stored "chanmax" above this is taken as this (the fields must still hold it).
    static constexpr uint32_t kStoredChannelLimit = 256;

    EffectHSVFilter();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Hue / Saturation"; }
    bool isAdjustment() const override { return true; }

    // Not relevant: as the base (an input passes through). No input: null. Without a
    // project: the input. Otherwise one full-tile pass of the filter shader from the
    // input into a new attachment of the channel's format.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    // The pass body: the channel's four values and the contrast pivot 0.5 bound, the
    // input filtered and blended into the output.
    void render(const GraphRender* context, const EffectHSVFilterPayload* payload) const;

    // The base hash continued over hue, saturation, value and contrast of all 24
    // channels (channel by channel), so any channel's change changes every channel's.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // "EfHSVF" when present: the first min(chanmax, 24) entries of each field replace
    // the members; a field that does not hold chanmax entries is skipped.
    void read(Serializer& serializer) override;

    // One drawer per channel of `channels` in display order, then "Reset All".
    void placeGUI(AutoWindow* panel, uint32_t channels);
    void placeChannelHSVPanel(AutoWindow* panel, uint32_t channel);
    // Hue 0, saturation, value and contrast 1; channels of 24 and above are ignored.
    void resetChannel(uint32_t channel);
    // The channel whose remembered "Reset Defaults" button is `sender` returns to its
    // defaults; an unknown sender is logged and changes nothing. Answers the channel or
    // -1.
    int32_t onResetChannel(const Control* sender);
    void onResetAll();

    std::array<float, kEffectChannels> hue{};
    std::array<float, kEffectChannels> saturation{};
    std::array<float, kEffectChannels> value{};
    std::array<float, kEffectChannels> contrast{};
    std::array<uint8_t, kEffectChannels> openUI{};

private:
    LayerShaderLibrary mLibrary;
    std::array<const Control*, kEffectChannels> mResetButtons{}; // not owned
};

} // namespace qorv
