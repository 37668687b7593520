#pragma once
// The recolor adjustment layer ("RECO", "Recolor"): recolours what lies below its layer,
// per channel in one of four modes: 0 "Multiple Colors" (the input's main colours are
// found on the device and each of the first colour-count slots can be retargeted), 1
// "Custom Colors" (up to ten picked source colours with targets), 2 "Simple" (one
// adjustment of the whole input relative to its mean colour; the default) and 3 "Primary
// Color" (one adjustment relative to the most common colour).
//
// Per channel one analysis pass covers every tile (HistogramRecolor), then one recolor
// pass per tile reads the pixel-shader records that analysis filled. A channel whose
// settings change nothing declares no recolor pass: its input passes through exactly.
// The analysis comes back to the panel by polled read-back (getHash polls).
//
// Stored as "EfBase", "EfRecol" ("chanmax", "openui", "mode", "colcount", "cuscount",
// "trigger"), then 24 "ColData" (global settings), 240 (main-colour settings), 240
// (custom colours), then per channel "HistRec" with ten "MainCol".
//
// Main thread only.

#include "effects/CommonRecolor.h"
#include "effects/Effect.h"
#include "effects/HistogramRecolor.h"
#include "gui/AutoWindow.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

struct EffectRecolorHistoPayload;
struct EffectRecolorPayload;

class ListBox;

// What an undo or redo step keeps of a recolor layer: the 24 analyses' panel records.
struct RecolorStasisPayload {
    std::array<CommonRecolor::UIData, 24> uiData;
};
static_assert(sizeof(RecolorStasisPayload) == 11040);

class EffectRecolor : public Effect {
public:
    enum Mode : uint32_t { kMultipleColors = 0, kCustomColors = 1, kSimple = 2, kPrimaryColor = 3 };
    static constexpr uint32_t kMaxColors = CommonRecolor::kMainColors;
    static constexpr uint32_t kStoredChannelLimit = 256;
    static constexpr uint32_t kTriggerCycle = 1000;

    struct Channel {
        uint32_t mode = kSimple;
        CommonRecolor::ColorData global;
        std::array<CommonRecolor::ColorData, kMaxColors> mainColors{};
        std::array<CommonRecolor::ColorData, kMaxColors> customColors{};
        uint32_t customCount = 0;
        uint32_t askedCount = 3;
        uint32_t previousCount = 3;
        uint32_t shownCount = 3;
        uint32_t trigger = 0;
        bool drawerOpen = true;
        // The next panel build opens the newest custom colour's picker.
        bool customColorAdded = false;
        // The panel's content window and mode list while shown.
        SmartReference<AutoWindow> content;
        ListBox* modeList = nullptr;
        // The controls of the last two content builds: a rebuild runs from a control's
        // own callback, which must outlive it.
        std::vector<std::vector<SmartReference<Control>>> retired;
        // The hash of the settings at the last getHash, and whether it moved then.
        uint64_t lastHash = 0;
        // The hash of what the last write or read held of the channel (mode, main
        // colours, colour count, trigger): an analysis that moves it raises its own step.
        uint64_t writtenHash = 0;
        bool dirty = false;
        bool readBackPending = false;

        // What the last analysis built from, to choose how much the next one runs: the
        // settings' hash (analysed: one ran at all), and per tile the version of the input
        // it scanned (0: not known to equal a later input).
        uint64_t analysedHash = 0;
        bool analysed = false;
        std::map<UDIMTile, uint64_t> analysedInputs;
        // The snapshot a finished (not live) analysis takes: the mode, the asked-for
        // count and the ten main-colour settings it was made for.
        uint32_t snapshotMode = 0;
        uint32_t snapshotCount = 3;
        std::array<CommonRecolor::ColorData, 10> snapshotColors{};
    };

    // How much one analysis build runs (HistogramRecolor update types), from the
    // channel's state: `live` a live composite; `multiple` mode "Multiple Colors";
    // `dirty` the settings moved since the last analysis; `inputsSame` every tile's input
    // is known to hold what the last analysis scanned; `immediate` and `noTarget` as
    // needImmediateUpdate and isNoTargetColor; `switched` the channel entered "Multiple
    // Colors" since the last finished analysis; `prev` the analyser's type. `skip`: no
    // build at all; `recreateBuffers`: the analyser's kept records are made anew first.
    struct UpdateChoice {
        uint32_t type = 0;
        bool skip = false;
        bool recreateBuffers = false;
    };
    static UpdateChoice chooseUpdateType(bool live, bool multiple, bool dirty, bool inputsSame, bool immediate,
                                         bool noTarget, bool switched, uint32_t prev);
    // Mode "Multiple Colors" only: the asked-for count differs from the snapshot's
    // (countChanged), or a slot's visible or has-target flag does, or, for a slot
    // without a target, its invert flag or whether its contrast is 1 (within 1e-4).
    bool needImmediateUpdate(uint32_t channel, bool& countChanged) const;

    EffectRecolor();
    ~EffectRecolor() override;

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Recolor"; }
    bool isAdjustment() const override { return true; }
    // The analysis follows the layers below while the layer is hidden, so the panel's
    // colours stay current.
    bool updateIfInvisible() const override { return true; }

    // Per channel: one analysis pass over every tile with an input, then a recolor pass
    // per tile unless the settings change nothing; channels outside the mask as the base.
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override;
    void renderHistogram(const GraphRender* context, const EffectRecolorHistoPayload* payload) const;
    void render(const GraphRender* context, const EffectRecolorPayload* payload) const;

    // The settings of the channel, the base hash and the active tiles; polls the
    // channel's pending read-back.
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    void write(Serializer& serializer) const override;
    // Without "EfRecol" nothing more is read. "chanmax" is capped at 256; the first 24
    // channels are kept and the surplus values and blocks are read and dropped, so later
    // lists never shift onto the wrong channel. Counts and modes are clamped to their
    // ranges.
    void read(Serializer& serializer) override;
    // The analyses' panel records survive an undo or redo step in the stasis store, so
    // the panel shows its colours again at once instead of after a new analysis.
    void stasisGather() const override;
    void readFinalize() override;
    static uint64_t stasisKey(uint64_t token);
    // After an analysis: when what the channel would store differs from what was last
    // written or read and no drag is running, the undo step "Modify Layer (Recolor
    // Layer)" is asked for, taken at the editor's next tick (never inside the render).
    void commitAnalysisSnapshot(uint32_t channel) const;
    uint64_t storedSnapshotHash(uint32_t channel) const;

    // True when the channel's settings in its mode would leave every texel as it is.
    bool isNoTargetColor(uint32_t channel) const;
    // The asked-for colour count, clamped to [1, detected] (to 0 only with auto-detect
    // and nothing detected), carrying each slot's settings along the group tables.
    void setUserMainColorCount(uint32_t channel, uint32_t count, bool fromAutoDetect);
    void updateUserColorsCount(uint32_t channel, uint32_t previous, uint32_t next);
    // Mode 0: the next analysis runs in full and the trigger advances (modulo 1000).
    void requestUpdateColors(uint32_t channel);
    // Collects a finished read-back; true when one was collected. In "Multiple Colors"
    // the edited main-colour settings then follow their colours to the new slot order
    // as the device's target link moved them (applyLinkedMainColors), asking for a
    // recomposite when one moved.
    bool updateUIDataFromGPU(uint32_t channel, bool takeMainColors) const;
    // Takes the link's settings when they are in; only over the settings it started
    // from (an edit made since was aimed at the slots the user saw, and stays). True
    // when a setting moved.
    bool applyLinkedMainColors(uint32_t channel) const;
    void resetChannel(uint32_t channel);
    void resetChannelColors(uint32_t channel, uint32_t mode);
    // The main-colour or custom-colour settings reset, then the channel's panel content
    // rebuilt.
    void resetChannelMainColors(uint32_t channel);
    void resetChannelCustomColors(uint32_t channel);
    // The analysis's histogram-up-to-date word (UI word 18) is set.
    bool isUpToDateHistogram(uint32_t channel) const
    {
        return analysis(channel).uiData.words[CommonRecolor::UIData::kHistogramFresh] != 0;
    }

    // ---- Settings panel ----
    // One drawer per channel of the mask in display order: the mode list and the
    // channel's content (swatches and count in mode 0, one row per setting).
    void placeGUI(AutoWindow* panel, uint32_t channels);
    void addUIChannel(AutoWindow* panel, uint32_t channel);
    // Rebuilds the channel's content window for its mode; nothing without one.
    void addUIChannelContent(uint32_t channel);
    // One setting's row: slot -1 the global setting, else the main colour or custom
    // colour of the slot (rows only below the shown or custom count).
    void addUIColor(AutoWindow* window, uint32_t channel, int32_t slot);
    // Custom colours: removes the slot, later ones moving down (the freed last slot is
    // reset); moves a slot up (towards the count) or down (towards 0) by swapping, nothing
    // at the ends.
    void deleteCustomColor(uint32_t channel, uint32_t slot);
    void moveCustomColor(uint32_t channel, uint32_t slot, bool up);
    // Raises the custom colour count by one, at most ten.
    void addCustomColor(uint32_t channel);
    // The count spinner's step: +1, or -1 while the shown count is above 0.
    void stepColorCount(uint32_t channel, bool up);

    // Set while the user picks a custom source colour (its recolor pass is held back)
    // and while a slider or colour drag runs.
    bool customPicking = false;
    bool editInProgress = false;

    Channel& channelSettings(uint32_t c) { return mChannels[c < kEffectChannels ? c : 0]; }
    const Channel& channelSettings(uint32_t c) const { return mChannels[c < kEffectChannels ? c : 0]; }
    HistogramRecolor& analysis(uint32_t c) const { return *mAnalysis[c < kEffectChannels ? c : 0]; }
    // How many analysis builds ran, and how many of them scanned the inputs (tests).
    uint32_t getAnalysisBuildCount() const { return mBuildCount; }
    uint32_t getHistogramBuildCount() const { return mHistogramBuildCount; }

private:
    // One analysis of the channel over the tiles' inputs; `versions` holds each tile
    // input's version (0 unknown).
    void updateHistogram(const HistogramRecolor::Tiles& textures, const std::map<UDIMTile, uint64_t>& versions,
                         uint32_t channel, bool live) const;
    // Builds the analyser once with the type; true when the build scanned the inputs.
    bool buildAnalysis(const HistogramRecolor::Tiles& textures, uint32_t channel, uint32_t type) const;
    // The UV-island masks of the histogram pass being run (renderHistogram).
    mutable HistogramRecolor::Tiles mPixelMasks;
    uint64_t settingsHash(uint32_t channel) const;

    mutable std::array<Channel, kEffectChannels> mChannels{};
    std::array<std::unique_ptr<HistogramRecolor>, kEffectChannels> mAnalysis;
    // Per channel: ten 64-byte colour records and one 32-byte global record.
    mutable std::array<rux::Buffer, kEffectChannels> mShaderColors;
    mutable std::array<rux::Buffer, kEffectChannels> mShaderGlobals;
    LayerShaderLibrary mLibrary;
    mutable uint32_t mBuildCount = 0;
    mutable uint32_t mHistogramBuildCount = 0;
    uint32_t mPanelMask = 0;
};

} // namespace qorv
