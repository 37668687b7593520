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
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>
#include <memory>

namespace qorv {

struct EffectRecolorHistoPayload;
struct EffectRecolorPayload;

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
        // The hash of the settings at the last getHash, and whether it moved then.
        uint64_t lastHash = 0;
        bool dirty = false;
        bool readBackPending = false;
    };

    EffectRecolor();
    ~EffectRecolor() override;

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Recolor"; }
    bool isAdjustment() const override { return true; }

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

    // True when the channel's settings in its mode would leave every texel as it is.
    bool isNoTargetColor(uint32_t channel) const;
    // The asked-for colour count, clamped to [1, detected] (to 0 only with auto-detect
    // and nothing detected), carrying each slot's settings along the group tables.
    void setUserMainColorCount(uint32_t channel, uint32_t count, bool fromAutoDetect);
    void updateUserColorsCount(uint32_t channel, uint32_t previous, uint32_t next);
    // Mode 0: the next analysis runs in full and the trigger advances (modulo 1000).
    void requestUpdateColors(uint32_t channel);
    // Collects a finished read-back; true when one was collected.
    bool updateUIDataFromGPU(uint32_t channel, bool takeMainColors) const;
    void resetChannel(uint32_t channel);
    void resetChannelColors(uint32_t channel, uint32_t mode);

    Channel& channelSettings(uint32_t c) { return mChannels[c < kEffectChannels ? c : 0]; }
    const Channel& channelSettings(uint32_t c) const { return mChannels[c < kEffectChannels ? c : 0]; }
    HistogramRecolor& analysis(uint32_t c) const { return *mAnalysis[c < kEffectChannels ? c : 0]; }
    // How many analysis builds ran (tests).
    uint32_t getAnalysisBuildCount() const { return mBuildCount; }

private:
    void updateHistogram(const HistogramRecolor::Tiles& textures, uint32_t channel) const;
    uint64_t settingsHash(uint32_t channel) const;

    mutable std::array<Channel, kEffectChannels> mChannels{};
    std::array<std::unique_ptr<HistogramRecolor>, kEffectChannels> mAnalysis;
    // Per channel: ten 64-byte colour records and one 32-byte global record.
    mutable std::array<rux::Buffer, kEffectChannels> mShaderColors;
    mutable std::array<rux::Buffer, kEffectChannels> mShaderGlobals;
    LayerShaderLibrary mLibrary;
    mutable uint32_t mBuildCount = 0;
};

} // namespace qorv
