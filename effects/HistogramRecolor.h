#pragma once
// The recolor analysis of one channel on the GPU: over every tile on which the layer is
// active (and on a tile with a UV-island mask, over its islands alone) it counts a
// colour histogram (32 bins per axis; a grey channel 256 bins of its level) and the mean
// colour, finds up to ten main colours, groups them for each colour count 1 to 10, in
// "Multiple Colors" grows the shown slots over the colours past them and links the
// user's edited settings to the colours' new slots, and fills the panel's record. Only
// the tiles handed to a build are rescanned; the others count through the per-tile
// buffers kept from earlier builds. The panel's record, the group tables and the link
// come back by asynchronous read-back, collected by polling (updateUIData, takeLinked);
// apart from one GPU wait before a histogram, a build never waits on the device.
//
// Main thread only. Owned by the recolor effect, one per channel.

#include "effects/CommonRecolor.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Buffer.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class Serializer;

class HistogramRecolor {
public:
    // Steps of a build, chosen by the update type through sUpdateTypeMask.
    static constexpr uint32_t kStepHistogram = 0x02;
    static constexpr uint32_t kStepFind = 0x04;
    static constexpr uint32_t kStepGroup = 0x08;
    static constexpr uint32_t kStepExpand = 0x10;
    static constexpr uint32_t kStepLink = 0x20;
    static constexpr uint32_t kStepPixelShaderData = 0x40;
    static const uint32_t sUpdateTypeMask[7];
    // Histogram bins per colour axis.
    static constexpr uint32_t kBinsPerAxis = 32;
    // Tiles above this many texels are refused; above kFineTexels the sums use a coarser
    // scale so that a tile's channel sum stays within 32 bits.
    static constexpr uint64_t kMaxTexels = 8192ull * 8192ull;
    static constexpr uint64_t kFineTexels = 4096ull * 4096ull;

    using Tiles = std::map<UDIMTile, const rux::Texture*>;

    // The analysis's typed passes (histogramRecolor.comp, by their defines): the search
    // record cleared; then per colour, each slice of the histogram's bins finds its peak
    // (one group a slice) and one thread takes the highest as the next main colour; then
    // the found colours sorted into the slot tables and the panel; in "Multiple Colors"
    // the expansion (the colours past the user's count join the nearest shown slot) and
    // the target link (the user's edited settings follow their colours to the new slots;
    // its result comes back by polled read-back, takeLinked). The expansion is one pass:
    // types 5 and 6 have nothing left to do and are not compiled.
    enum ShaderType : uint32_t {
        ComputeInitAnalyseHisto = 0,
        ComputeAnalyseHisto = 1,
        ComputeAnalyseHistoEnd = 2,
        SortMainColors = 3,
        ComputeAnalyseHistoExpandStart = 4,
        ComputeAnalyseHistoExpand = 5,
        ComputeAnalyseHistoExpandEnd = 6,
        TargetColorsLink = 7,
    };
    static constexpr uint32_t kShaderTypes = 8;
    static const char* const kShaderTypeDefines[kShaderTypes];
    // Slices of the 32^3 bins the peak search runs over, 128 bins each.
    static constexpr uint32_t kAnalysisSlices = 256;

    HistogramRecolor();
    ~HistogramRecolor();
    HistogramRecolor(const HistogramRecolor&) = delete;
    HistogramRecolor& operator=(const HistogramRecolor&) = delete;

    // One analysis: rescans `tiles` (each texture must be valid), drops the per-tile
    // buffers of tiles missing from `activeTiles` and sums every active tile. Modes 0
    // (several colours) and 3 (primary colour) search main colours; the others only
    // measure the mean. Update type 0 does nothing and succeeds. A failed histogram sets
    // the detected count (UI words 3 and 4) to 0. Ends by starting the read-backs.
    // `masks` may give a tile its UV islands (red 1 on them, the texture's size): only
    // those texels count.
    bool build(const Tiles& tiles, const std::vector<UDIMTile>& activeTiles, uint32_t mode, bool grayscale,
               const Tiles* masks = nullptr);
    // The read-back poll. takeMainColors (mode 0 only) first copies the mean and main
    // colours back at once (waits). False while a read-back is pending (nothing
    // changes); changed is set when the histogram-fresh word or a slot's fresh word
    // moved.
    bool updateUIData(uint32_t mode, bool& changed, bool takeMainColors);
    bool buffersAllReady() const;
    // The target link's result once its read-back is in: the ten settings as linked and
    // whether one moved, with the settings the link started from. False while none is
    // pending or it is not in yet (linkPending tells them apart).
    bool takeLinked(std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors>& linked,
                    std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors>& from, bool& moved);
    bool linkPending() const { return mLinkStarted; }
    bool linkReady() const { return mLinkStarted && mLink.mapAsyncReady(); }
    // The link step alone (a build runs it after its analysis): the settings against the
    // panel record `seen` (the analysis the user saw) and the device's new one; starts
    // its read-back.
    bool targetColorsLink(const std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors>& settings,
                          const CommonRecolor::UIData& seen);
    // The colour count "Auto-Detect" proposes (UI word 5).
    uint32_t autoDetect() const { return uiData.words[CommonRecolor::UIData::kProposed]; }

    // Fills the recolor pixel shader's records on the device from the colour settings
    // (ten; modes 2 and 3 read the first), the number of slots the user asked for (mode
    // 0) or of custom colours (mode 1), and the last analysis. shaderColors holds ten
    // 64-byte records, shaderGlobal one of 32 bytes; both are created when missing.
    bool initializeEffectPixelShaderData(uint32_t mode, const std::array<CommonRecolor::ColorData, 10>& colors,
                                         uint32_t slots, rux::Buffer& shaderColors, rux::Buffer& shaderGlobal);

    // Recreates the four kept records on the device from the CPU copies.
    bool initializePermanentBuffers();
    void destroyTempBuffers();
    void destroyPermanentBuffers();
    void destroyTilesBuffers();
    // Forgets the bin scale of the last build.
    void reset() { mBinScale = 0; }

    // "HistRec" with its ten "MainCol" blocks. A read analysis replaces the records on
    // the device too, once they exist. False without "HistRec" or when the upload fails.
    void write(Serializer& serializer) const;
    bool read(Serializer& serializer);

    // The sum scale for a tile: 255, 63 above kFineTexels; false above kMaxTexels.
    static bool binScaleFor(uint32_t width, uint32_t height, int32_t& scale);
    // One group per 32 x 32 texels: ceil(width / 32) x ceil(height / 32) x 1.
    static std::array<uint32_t, 3> scanGrid(uint32_t width, uint32_t height);
    static bool analysesMode(uint32_t mode) { return mode == 0 || mode == 3; }

    int32_t getBinScale() const { return mBinScale; }
    // The times an analyser waited for the device, process-wide: the one full wait
    // before each histogram and the blocking maps of an explicit read-back
    // (updateUIData with takeMainColors). Nothing else waits.
    static uint64_t deviceWaits() { return sDeviceWaits; }
    size_t getTileBufferCount() const { return mTileMeans.size(); }
    const rux::Buffer& getPermanentBuffer(uint32_t which) const { return *mPermanent[which]; }
    // Indices of getPermanentBuffer.
    static constexpr uint32_t kMeanBuffer = 0, kSortedBuffer = 1, kGroupsBuffer = 2, kUIBuffer = 3;

    CommonRecolor::UIData uiData;
    std::array<CommonRecolor::GroupData, CommonRecolor::kMainColors> groups{};
    std::array<CommonRecolor::MainColor, CommonRecolor::kMainColors> mainColors{};
    CommonRecolor::MeanColor meanColor;
    // 6 (everything) after construction; the effect sets it before each build.
    uint32_t updateType = 6;
    // What the expansion and the target link of a "Multiple Colors" build start from;
    // the effect sets them before each build: the colour count the user asked for and
    // the ten main-colour settings.
    uint32_t userColorCount = 3;
    std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors> linkSettings{};

private:
    struct Programs;
    void makePrograms();
    bool buildInternal(const Tiles& tiles, const std::vector<UDIMTile>& activeTiles, uint32_t mode, bool grayscale,
                       const Tiles* masks);
    bool updateTilesBuffers(const Tiles& tiles, const std::vector<UDIMTile>& activeTiles, bool histogram);
    bool buildHistogram(const Tiles& tiles, const std::vector<UDIMTile>& activeTiles, bool grayscale,
                        const Tiles* masks);
    bool analyseHistogram(bool grayscale);
    bool expandMainColors();
    void dropLink();

    static inline uint64_t sDeviceWaits = 0;
    std::unique_ptr<Programs> mPrograms;
    rux::Buffer mMean0, mSorted0, mGroups0, mUI0;
    std::array<rux::Buffer*, 4> mPermanent{&mMean0, &mSorted0, &mGroups0, &mUI0};
    rux::Buffer mHisto;
    std::map<UDIMTile, rux::Buffer> mTileMeans;
    std::map<UDIMTile, rux::Buffer> mTileHistos;
    int32_t mBinScale = 0;
    bool mReadBacksStarted = false;
    // The target link's settings (170 words, then its moved word) and what it started from.
    rux::Buffer mLink;
    std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors> mLinkFrom{};
    bool mLinkStarted = false;
};

} // namespace qorv
