#pragma once
// The levels adjustment layer ("LEVL", "Levels"): per channel and editor (0 the whole
// value, 1 to 3 red, green and blue, 4 the fourth component) an input black point,
// gamma and white point and output black and white levels, applied as a colour
// look-up table. It never writes Normal (1) or Anisotropic Dir. (16).
//
// Stored after the look-up base's blocks: "EfLevels" ("channels", the set of channels
// whose records follow, written as all 24), then five "EfLevEd" blocks per channel of
// the set ("iblack", "igamma", "igammaT", "iwhite", "oblack", "owhite").

#include "effects/EffectColorLUT.h"

#include <array>

namespace qorv {

class MultiSlider;
class TextBox;

class EffectLevels : public EffectColorLUT {
public:
    struct LevelData {
        float inputBlack = 0.0f;
        float gamma = 1.0f;
        float gammaHandle = 0.5f; // position of the gamma handle on the input slider
        float inputWhite = 1.0f;
        float outputBlack = 0.0f;
        float outputWhite = 1.0f;
    };
    using ChannelLevels = std::array<LevelData, kEditorCount>;

    EffectLevels();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Levels"; }

    // The whole-value stage (editor 0) on red, green and blue, then each component
    // through its own editor (1 to 4).
    vec4 evaluate(uint32_t channel, float x) const override;
    // One stage: input range (at least 0.001 wide, the points taken in either order),
    // exponent 1 / gamma (100 for a gamma of 0.01 or less), then the output levels.
    static float evaluateStage(const LevelData& levels, float x);

    // The panel's two views of gamma: from the handle position p (0 gives 10, 0.5
    // gives 1, 1 gives 0.01) and the handle position for a gamma (clamped to 0.01..10).
    static float gammaFromHandle(float p);
    static float handleFromGamma(float gamma);

    AutoWindow* placeChannelSettingsDrawer(AutoWindow* window, uint32_t channel) override;
    void selectEditor(int32_t editor, uint32_t channel) override;
    void resetEditor(int32_t editor, uint32_t channel) override;
    // Binds the channel's controls to the editor's record.
    void setupEditorChannelUI(int32_t editor, uint32_t channel);

    // The look-up base's hash, then the six values of the channel's five records.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // The look-up base's blocks, then the records of the channels "channels" lists
    // (low 24 bits); a missing block or field keeps its values.
    void read(Serializer& serializer) override;

    std::array<ChannelLevels, kEffectChannels> levels{};

    // Panel controls of each channel, not owned, null until its panel is placed.
    struct LevelControls {
        MultiSlider* inputRange = nullptr;
        MultiSlider* outputRange = nullptr;
        std::array<TextBox*, 5> boxes{}; // input black, gamma, input white, output black, output white
    };
    std::array<LevelControls, kEffectChannels> controls{};

private:
    // Limits and rebuilds after a control changed a value of the channel's record.
    void onLevelsChanged(uint32_t channel, int32_t editor, int32_t field);
};

} // namespace qorv
