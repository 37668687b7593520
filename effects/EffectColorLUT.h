#pragma once
// The base of the adjustment layers that remap the layers below them through one
// look-up table per channel (levels, curves). A subclass supplies evaluate(channel, x),
// the RGBA output for an input level x in 0..1; the base samples it into a 256 x 1
// four-float table (texel i holds evaluate(i / 255)), runs one full-tile pass per
// channel and tile that maps the input through the table (red, green and blue through
// their columns, alpha through the fourth, interpolated between texel centres so 8-bit
// inputs hit entries exactly), keeps per-tile histograms of a 256 x 256 copy of the
// tile for the panel, and places the common part of each channel's drawer.
//
// Stored: "EfBase", then "EfCLUT" ("maxchan", 24) and 24 "LUTPanel" blocks ("live",
// "color", "open", "chan"); a subclass's blocks follow.
//
// Main thread only.

#include "effects/Effect.h"
#include "effects/EffectHistogramView.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>
#include <map>

namespace qorv {

class Button;
class CheckBox;
class Control;
class ListBox;
class TextureResource;
struct EffectColorLUTPayload;

class EffectColorLUT : public Effect {
public:
    enum EditorID : int32_t { EditorRGB = 0, EditorRed = 1, EditorGreen = 2, EditorBlue = 3, EditorAlpha = 4 };
    static constexpr int32_t kEditorCount = 5;
    static constexpr uint32_t kTableSize = 256;
    static constexpr uint32_t kHistogramSide = 256;

    struct PanelData {
        bool open = true;
        Control* histogramDisplay = nullptr; // not owned, while the panel exists
        AutoWindow* frame = nullptr;         // holds the display and the subclass's editors
        Button* resetButton = nullptr;
        Button* resetAllButton = nullptr;
        CheckBox* colorHistogramCheckBox = nullptr;
        ListBox* channelListBox = nullptr;
        bool liveHistogram = false;
        bool colorHistogram = true;
        int32_t editor = EditorRGB;
        Histogram histogram;
        EffectTileHistograms tileHistograms;
        std::map<uint32_t, bool> tilePending; // by tile index
    };

    EffectColorLUT();
    ~EffectColorLUT() override;

    std::string getLayerBaseName() const override { return "Adjustment"; }
    bool isAdjustment() const override { return true; }

    // The output for input level x of the channel; values outside 0..1 are stored as
    // they are, a NaN as x.
    virtual vec4 evaluate(uint32_t channel, float x) const = 0;
    // The channel's drawer with the common settings; answers its inner window.
    virtual AutoWindow* placeChannelSettingsDrawer(AutoWindow* window, uint32_t channel);
    // The panel's editor and the histogram's component become `editor`.
    virtual void selectEditor(int32_t editor, uint32_t channel);
    virtual void resetEditor(int32_t editor, uint32_t channel);

    // The channel's table becomes the identity.
    void resetColorLUT(uint32_t channel);
    // Rebuilds the channel's table from evaluate (256 samples at i / 255).
    void updateColorLUT(uint32_t channel);
    // The channel's table texture, rebuilt first when the settings changed since.
    const SmartReference<TextureResource>& getColorLUT(uint32_t channel) const;
    // The table's texels as last built (kTableSize x 4 floats).
    const std::array<float, kTableSize * 4>& getColorLUTTexels(uint32_t channel) const;

    // A channel it writes: without input null, else one table pass into a new
    // attachment. A channel it does not write hands the input on (the histogram still
    // taken from the input while "Live Histogram" is on). Every pass also has a 256 x 256
    // histogram copy of the channel's format as output.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectColorLUTPayload* payload) const;
    // Copies the result (live) or the input into the histogram target and counts it
    // into the tile's histogram. Nothing in thumbnail or no-sparse renders.
    void updateGUIHistogram(const GraphRender* context, const EffectColorLUTPayload* payload) const;

    // For each channel of the mask in display order: rebuild its table, place its drawer.
    void placeGUI(AutoWindow* window, uint32_t channels);
    void placeChannelGUI(AutoWindow* window, uint32_t channel);
    void placeCommonSettings(AutoWindow* window, uint32_t channel);
    // Control handlers: each finds the channel whose panel holds the control; an unknown
    // control logs "bad UI state" and changes nothing. Answer the channel or -1.
    int32_t onSelectChannel(const Control* sender);
    int32_t onResetSingle(const Control* sender);
    int32_t onResetAll(const Control* sender);
    int32_t onColorHistogram(const Control* sender);

    // The base hash, then the two histogram flags of the channel's panel.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    // Rebuilds every table.
    void readFinalize() override;

    // Mutable: the passes keep the per-tile histograms up to date.
    mutable std::array<PanelData, kEffectChannels> panels;
    // How many histograms were counted (for tests).
    mutable uint32_t histogramBuildCount = 0;

protected:
    // A table entry made finite: NaN becomes the input level.
    static vec4 finiteTableEntry(vec4 value, float x);

private:
    // The channel's table from evaluate; false when it was already that. The texture is
    // made again on its next use.
    bool rebuildColorLUT(uint32_t channel) const;

    // Made when a pass first needs them, so effects without a device work.
    mutable std::array<SmartReference<TextureResource>, kEffectChannels> mLuts;
    mutable std::array<std::array<float, kTableSize * 4>, kEffectChannels> mLutTexels{};
    LayerShaderLibrary mShaders;
};

} // namespace qorv
