#pragma once
// The gradient map adjustment layer ("GRMP", "Gradient Map"): each channel it writes is
// the layers below remapped through two gradients of the channel: the input level (a
// grey channel's value, else the Rec. 709 luma of the stored colour) picks the colour
// from the colour gradient, and the greyscale alpha gradient's value at that level
// scales the input's alpha. It never writes Normal (1) or Anisotropic Dir. (16).
//
// Stored as "EfBase", "EfGRMP" ("chanmax", "selchan"), then for each channel of the
// mask the colour gradient's and the alpha gradient's blocks.

#include "effects/Effect.h"
#include "gui/GradientData.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>

namespace qorv {

class Button;
class ColorPicker;
class Control;
class GradientSlider;
class TextBox;
class TextureResource;
struct EffectGradientMapPayload;

class EffectGradientMap : public Effect {
public:
    EffectGradientMap();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Gradient Map"; }
    bool isAdjustment() const override { return true; }

    // Not relevant: as the base. No input: null. No project: the input. Otherwise one
    // full-tile pass into a new attachment.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectGradientMapPayload* payload) const;
    // The channel's colour gradient to grey (each stop its luminance) or back to colour
    // (red copied into green and blue); its grey flag follows.
    void convertChannelGradients(uint32_t channel, bool singleComponent) override;

    // The base hash chained through the channel's colour, then alpha gradient.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfGRMP" nothing more is read; otherwise the gradients of the channels
    // below min(chanmax, 24) set in "selchan" (the mask itself is not changed).
    void read(Serializer& serializer) override;

    // The default handles for both gradients of the channel, the alpha one starting at
    // white.
    void resetChannelGradients(uint32_t channel);
    // The 512 x 1 look-up texture of a gradient of the channel (sRGB-blended or linear),
    // rebuilt only when the gradient changed.
    const SmartReference<TextureResource>& getLookUpTexture(uint32_t channel, bool alpha, bool srgb) const;

    // One drawer per channel of the mask in display order.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    void placeChannelGradientPanel(AutoWindow* panel, uint32_t channel);
    // Panel handlers: each finds the channel whose control called; an unknown control
    // logs "bad UI state" and changes nothing. Answer the channel or -1.
    int32_t onSelectColorHandle(const Control* sender);
    int32_t onSelectAlphaHandle(const Control* sender);
    // A weight handle chosen: the position box edits the weight between the selected
    // stop and the next one (nothing to bind past the last stop).
    int32_t onSelectColorWeightHandle(const Control* sender);
    int32_t onSelectAlphaWeightHandle(const Control* sender);
    // The picker or position box of a gradient changed: the slider keeps its selected
    // handle valid, the look-up tables are rebuilt and the preview redrawn.
    int32_t onUpdateColorPreview(const Control* sender);
    int32_t onUpdateAlphaPreview(const Control* sender);
    int32_t onDeleteColorHandle(const Control* sender);
    int32_t onDeleteAlphaHandle(const Control* sender);
    int32_t onNormalizeHandles(const Control* sender);
    int32_t onMakeDefaultHandles(const Control* sender);

    std::array<GradientData, kEffectChannels> colorGradients;
    std::array<GradientData, kEffectChannels> alphaGradients;
    std::array<bool, kEffectChannels> drawerOpen{};

    // A channel's panel controls while shown; not owned.
    struct GradientControls {
        ColorPicker* colorPicker = nullptr;
        ColorPicker* alphaPicker = nullptr;
        TextBox* colorPosition = nullptr;
        TextBox* alphaPosition = nullptr;
        GradientSlider* colorSlider = nullptr;
        GradientSlider* alphaSlider = nullptr;
        Button* deleteColor = nullptr;
        Button* deleteAlpha = nullptr;
        Button* normalize = nullptr;
        Button* makeDefault = nullptr;
        // The position box edits the weight after the selected stop, not the stop.
        bool colorWeightBound = false;
        bool alphaWeightBound = false;
    };
    std::array<GradientControls, kEffectChannels> controls{};

private:
    struct LookUp {
        uint64_t hash = 0;
        SmartReference<TextureResource> texture;
    };
    // [channel][alpha][srgb]
    mutable std::array<std::array<std::array<LookUp, 2>, 2>, kEffectChannels> mLookUps;
    LayerShaderLibrary mLibrary;
};

} // namespace qorv
