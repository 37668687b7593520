/*
 * Runs the colour analysis of a channel as a chain of compute passes, all compiled from one shader
 * source under different defines. A build scans the handed tiles into per-tile means and
 * histograms, adds those of the active tiles into one histogram, searches that for main colours
 * and leaves the results in four permanent buffers. It ends by starting asynchronous read-backs,
 * which updateUIData later copies into the CPU records; the target link has a buffer and read-back
 * of its own, collected by takeLinked. The CPU records in turn seed the permanent buffers whenever
 * these are created, so both sides must agree on the layout.
 */
#include "effects/HistogramRecolor.h"

#include "core/Log.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <cstring>
#include <functional>
#include <initializer_list>

namespace qorv {

// Indexed by updateType, each entry a sum of kStep bits. 0x6E = 0x02 + 0x04 + 0x08 + 0x20 + 0x40
// is everything but the expansion, 0x5E everything but the link, 0x7E all six steps. Types 2 and 3
// (0x40, 0x48) lack 0x02 and so scan nothing. buildInternal tests the histogram and link bits.
const uint32_t HistogramRecolor::sUpdateTypeMask[7] = {0x00, 0x6E, 0x40, 0x48, 0x5E, 0x7E, 0x7E};

namespace {

constexpr const char* kRecolorAnalysisSource = "data/shader/paint/histogramRecolor.comp";
constexpr uint32_t kRecolorHistoWords = HistogramRecolor::kBinsPerAxis * HistogramRecolor::kBinsPerAxis *
                                        HistogramRecolor::kBinsPerAxis;
// The clear and add passes: 8 x 4 x 4 groups of 64 threads, four histogram words each.
constexpr uint32_t kRecolorWordGrid[3] = {8, 4, 4};
// 8 * 4 * 4 groups * 64 threads * 4 words = 32768 = 32^3. A change to the bins without a matching
// grid stops the compile here instead of leaving words that are never cleared or added.
static_assert(kRecolorWordGrid[0] * kRecolorWordGrid[1] * kRecolorWordGrid[2] * 64 * 4 == kRecolorHistoWords);

SmartReference<ShaderResource> recolorProgram(const char* pass, bool grayscale, bool pixelMask = false)
{
    ShaderResourceDesc desc;
    // The pass define selects the code to compile. The count of 10 has to match the ten rounds in
    // analyseHistogram and the ten-entry records that are uploaded.
    desc.defines = {{pass, ""}, {"MAIN_COLORS_COUNT", "10"}};
    if (grayscale)
        desc.defines.push_back({"IS_GRAYSCALE", ""});
    if (pixelMask)
        desc.defines.push_back({"USE_PIXEL_MASK", ""});
    return ShaderResource::create(kRecolorAnalysisSource, desc);
}

// shaderRead: pixel shaders read it too.
bool recolorCreateWords(rux::Buffer& buffer, const void* data, uint64_t bytes, bool shaderRead = false)
{
    // The old buffer goes first, so its contents are lost even when the creation fails. With null
    // data the new one gets no starting values, and a pass has to write it before another reads
    // it.
    buffer.destroy(true);
    rux::BufferDesc desc;
    desc.data = data;
    desc.size = bytes;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_LOAD_STORE_RAW | (shaderRead ? rux::BUFFER_SHADER_RAW : 0);
    return buffer.create(desc);
}

// One dispatch of a compiled pass with its buffers as load/store attachments 0, 1, ...
// params sets the pass's own parameters once its program is bound.
bool recolorDispatch(ShaderResource* program, std::initializer_list<rux::Buffer*> buffers,
                     const std::array<uint32_t, 3>& grid, const rux::Texture* input = nullptr,
                     const std::function<void()>& params = {}, const rux::Texture* pixelMask = nullptr)
{
    // Null programs are refused here, so a slot of Programs that was never filled makes the
    // dispatch fail without touching the render state.
    if (!program || !program->finalize())
        return false;
    rux::OutputDesc outputDesc;
    int slot = 0;
    for (rux::Buffer* b : buffers) {
        if (!b || !b->valid(false))
            return false;
        // The position in the list is the attachment number, so callers must list the buffers in
        // the order the pass declares them.
        outputDesc.loadStoreAttachments[slot++].buffer = b;
    }
    rux::Output output;
    if (!output.create(outputDesc))
        return false;
    using namespace rux::literals;
    // The caller's shader and output are put back after the dispatch. The output bound here is a
    // local, so it must not stay bound past the end of this function.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(&program->getShader());
    if (input)
        rux::Render::setParamTex("tInput"_sp, input);
    if (pixelMask)
        rux::Render::setParamTex("tPixelMask"_sp, pixelMask);
    if (params)
        params();
    // No barrier is issued here. The callers place one after their dispatches, because the next
    // pass reads what this one wrote.
    rux::Render::dispatch(grid[0], grid[1], grid[2]);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    return true;
}

} // namespace

// Indexed by ShaderType, so the order must follow the enum: entry 2, for example, is the define
// from which both the colour and the grey peak pass are compiled.
const char* const HistogramRecolor::kShaderTypeDefines[kShaderTypes] = {
    "COMPUTE_INIT_ANALYSE_HISTO",         "COMPUTE_ANALYSE_HISTO",        "COMPUTE_ANALYSE_HISTO_END",
    "SORT_MAIN_COLORS",                   "COMPUTE_ANALYSE_HISTO_EXPAND_START", "COMPUTE_ANALYSE_HISTO_EXPAND",
    "COMPUTE_ANALYSE_HISTO_EXPAND_END",   "TARGET_COLORS_LINK"};

// Filled in two stages: makePrograms creates the common passes together, while the masked scans
// and the grey peak pass stay null until a build needs them. The two expansion types that
// makePrograms skips stay null for good.
struct HistogramRecolor::Programs {
    SmartReference<ShaderResource> clear, scan, scanGrey, scanMasked, scanGreyMasked, add, shaderData;
    // The main-colour search's typed passes, by HistogramRecolor::ShaderType.
    std::array<SmartReference<ShaderResource>, HistogramRecolor::kShaderTypes> typed;
    // A grey channel's peak pass (its 256 bins), compiled when a grey channel is analysed.
    SmartReference<ShaderResource> analyseEndGrey;
};

// Defined here and not in the header because the unique_ptr member needs the complete Programs
// type, which only this file has.
HistogramRecolor::HistogramRecolor() = default;

// Does its work once and returns at once afterwards. Each public path that dispatches (a build,
// the link, the pixel shader data) calls it before touching mPrograms.
void HistogramRecolor::makePrograms()
{
    if (mPrograms)
        return;
    mPrograms = std::make_unique<Programs>();
    mPrograms->clear = recolorProgram("INIT_HISTO", false);
    mPrograms->scan = recolorProgram("COMPUTE_INIT_HISTO", false);
    mPrograms->scanGrey = recolorProgram("COMPUTE_INIT_HISTO", true);
    // The masked scans compile when a build first has a mask.
    mPrograms->add = recolorProgram("ADD_HISTO_TILES", false);
    for (uint32_t type = 0; type < kShaderTypes; ++type)
        if (type != ComputeAnalyseHistoExpand && type != ComputeAnalyseHistoExpandEnd)
            mPrograms->typed[type] = recolorProgram(kShaderTypeDefines[type], false);
    mPrograms->shaderData = recolorProgram("INIT_PS_DATA", false);
}

bool HistogramRecolor::initializeEffectPixelShaderData(uint32_t mode,
                                                       const std::array<CommonRecolor::ColorData, 10>& colors,
                                                       uint32_t slots, rux::Buffer& shaderColors,
                                                       rux::Buffer& shaderGlobal)
{
    using namespace rux::literals;
    // This can run before any build: the permanent buffers are then created from the CPU records,
    // so the pass works from default or loaded values.
    makePrograms();
    if (!mUI0.valid(false) && !initializePermanentBuffers())
        return false;
    // Created on first use and kept by the caller for later calls: ten records of 64 bytes make
    // 640 bytes, the global one takes 32.
    if (!shaderColors.valid(false) && !recolorCreateWords(shaderColors, nullptr, 10 * 64, true))
        return false;
    if (!shaderGlobal.valid(false) && !recolorCreateWords(shaderGlobal, nullptr, 32, true))
        return false;
    // The settings are uploaded anew on each call into a buffer that lives only as long as this
    // function.
    rux::Buffer settings;
    if (!recolorCreateWords(settings, colors.data(), sizeof(colors)))
        return false;
    rux::Render::pushProfileGroup("initializeEffectPixelShaderData");
    const bool ok = recolorDispatch(mPrograms->shaderData.get(),
                                    {&settings, &mSorted0, &mMean0, &mUI0, &shaderColors, &shaderGlobal}, {1, 1, 1},
                                    nullptr, [&] {
                                        rux::Render::setParam1i("uMode"_sp, int32_t(mode));
                                        rux::Render::setParam1i("uSlots"_sp, int32_t(slots));
                                    });
    rux::Render::popProfileGroup();
    rux::Render::barrier();
    return ok;
}

HistogramRecolor::~HistogramRecolor()
{
    // The link goes first, since a finished mapping of its buffer has to be unmapped before the
    // buffer is destroyed.
    dropLink();
    destroyTempBuffers();
    destroyPermanentBuffers();
    destroyTilesBuffers();
}

bool HistogramRecolor::binScaleFor(uint32_t width, uint32_t height, int32_t& scale)
{
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit. On
    // refusal scale is left as it was.
    const uint64_t n = uint64_t(width) * height;
    if (n > kMaxTexels)
        return false;
    // Chosen so that a sum over all texels fits 32 bits: 4096 * 4096 * 255 = 4278190080 and 8192 *
    // 8192 * 63 = 4227858432, both below 4294967296. Exactly 4096 x 4096 texels still get 255.
    scale = n > kFineTexels ? 63 : 255;
    return true;
}

std::array<uint32_t, 3> HistogramRecolor::scanGrid(uint32_t width, uint32_t height)
{
    // Rounds up so that a partial block at the edge gets its group: 100 x 64 texels give 131 / 32
    // = 4 by 95 / 32 = 2 groups. The pass is told the real width and height separately.
    return {(width + 31) / 32, (height + 31) / 32, 1};
}

bool HistogramRecolor::initializePermanentBuffers()
{
    // A read-back still pending belongs to the buffers being replaced.
    mReadBacksStarted = false;
    // The chain stops at the first failure and mUI0 comes last. When the buffers are created from
    // nothing, a failure therefore leaves mUI0 invalid, and the callers that test mUI0 alone will
    // try again.
    return recolorCreateWords(mMean0, &meanColor, sizeof(meanColor)) &&
           recolorCreateWords(mSorted0, mainColors.data(), sizeof(mainColors)) &&
           recolorCreateWords(mGroups0, groups.data(), sizeof(groups)) &&
           recolorCreateWords(mUI0, uiData.words.data(), sizeof(uiData.words));
}

void HistogramRecolor::destroyTempBuffers() { mHisto.destroy(true); }

// Only the device side goes. The CPU records stay, and the next build, link or pixel shader data
// call recreates the buffers from them.
void HistogramRecolor::destroyPermanentBuffers()
{
    for (rux::Buffer* b : mPermanent)
        b->destroy(true);
    mReadBacksStarted = false;
}

// Without these buffers a tile counts again only after it has been handed to a build: the next
// histogram sums just the tiles it is given.
void HistogramRecolor::destroyTilesBuffers()
{
    mTileMeans.clear();
    mTileHistos.clear();
}

bool HistogramRecolor::build(const Tiles& tiles, const std::vector<UDIMTile>& activeTiles, uint32_t mode,
                             bool grayscale, const Tiles* masks)
{
    if (updateType == 0)
        return true;
    const bool ok = buildInternal(tiles, activeTiles, mode, grayscale, masks);
    // The channel histogram serves a single build, so its 32768 words are released on success and
    // failure alike. The per-tile histograms stay for later builds.
    destroyTempBuffers();
    return ok;
}

// The order is fixed: device records, tile buffers, histogram, search, expansion, link, read-back.
// Each early return leaves mReadBacksStarted false, so updateUIData keeps returning false until a
// later build succeeds.
bool HistogramRecolor::buildInternal(const Tiles& tiles, const std::vector<UDIMTile>& activeTiles, uint32_t mode,
                                     bool grayscale, const Tiles* masks)
{
    reset();
    // Types past the table count as 6, so 9 also runs every step.
    const uint32_t steps = sUpdateTypeMask[updateType < 7 ? updateType : 6];
    const bool histogram = (steps & kStepHistogram) != 0;
    makePrograms();
    // The kept records live on the device from the first build on, so a loaded analysis
    // is there before any histogram.
    if (!mUI0.valid(false) && !initializePermanentBuffers())
        return false;
    if (mReadBacksStarted) {
        // A read-back still pending is dropped: the build rewrites its buffers.
        for (rux::Buffer* b : {&mGroups0, &mUI0})
            if (b->mapAsyncTry())
                b->unmap();
        mReadBacksStarted = false;
    }

    if (histogram) {
        // When no active tile has buffers, no add pass runs and the search sees these zeros.
        std::vector<uint32_t> zeros(kRecolorHistoWords, 0u);
        if (!recolorCreateWords(mHisto, zeros.data(), zeros.size() * 4))
            return false;
    }
    // Runs even for update types that scan nothing, so that tiles no longer active are dropped in
    // any case.
    if (!updateTilesBuffers(tiles, activeTiles, histogram))
        return false;
    if (histogram && !buildHistogram(tiles, activeTiles, grayscale, masks)) {
        // No read-back follows a failed histogram, so the detected state is cleared directly in
        // the CPU record.
        uiData.words[3] = 0;
        uiData.words[CommonRecolor::UIData::kDetected] = 0;
        return false;
    }
    // Modes other than 0 and 3 skip the search and go straight to the read-backs; mode 3 searches
    // but neither expands nor links.
    if (histogram && analysesMode(mode)) {
        rux::Render::pushProfileGroup("analyseHistogram");
        bool analysed = analyseHistogram(grayscale);
        // Every build that finds the colours anew expands them: the expansion belongs to
        // the colours found, which the sort just rewrote.
        if (analysed && mode == 0)
            analysed = expandMainColors();
        rux::Render::popProfileGroup();
        if (!analysed)
            return false;
        // uiData still holds the analysis the user saw, because this build's read-back has not
        // been collected, while mUI0 already holds the new one. The link needs exactly this pair,
        // so it must run before updateUIData.
        if (mode == 0 && (steps & kStepLink) != 0 && !targetColorsLink(linkSettings, uiData))
            return false;
    }
    rux::Render::pushProfileGroup("mapAsync");
    // Only the group tables and the panel record are fetched here. The mean and the main colours
    // stay on the device until updateUIData is asked for them.
    mReadBacksStarted = mGroups0.mapAsync(rux::BUFFER_MAP_READ) && mUI0.mapAsync(rux::BUFFER_MAP_READ);
    rux::Render::popProfileGroup();
    return mReadBacksStarted;
}

bool HistogramRecolor::updateTilesBuffers(const Tiles& tiles, const std::vector<UDIMTile>& activeTiles,
                                          bool histogram)
{
    const auto isActive = [&](const UDIMTile& t) {
        for (const UDIMTile& a : activeTiles)
            if (a.u == t.u && a.v == t.v)
                return true;
        return false;
    };
    // Drops the buffers of inactive tiles from both maps; erase returns the next iterator, so the
    // loop advances only where it keeps an entry.
    for (auto* kept : {&mTileMeans, &mTileHistos})
        for (auto it = kept->begin(); it != kept->end();)
            it = isActive(it->first) ? std::next(it) : kept->erase(it);
    // A handed tile gets buffers even if it is not active: it is scanned but not summed, and the
    // next call removes it if it is still inactive. One invalid texture fails the whole build.
    for (const auto& [tile, texture] : tiles) {
        if (!texture || !texture->valid(false))
            return false;
        if (!mTileMeans[tile].valid(false) && !recolorCreateWords(mTileMeans[tile], nullptr, 16))
            return false;
        // Made only when a histogram is due, so a tile can have a mean buffer and no histogram
        // yet. buildHistogram therefore checks for both.
        if (histogram && !mTileHistos[tile].valid(false) &&
            !recolorCreateWords(mTileHistos[tile], nullptr, kRecolorHistoWords * 4))
            return false;
    }
    return true;
}

bool HistogramRecolor::buildHistogram(const Tiles& tiles, const std::vector<UDIMTile>& activeTiles, bool grayscale,
                                      const Tiles* masks)
{
    using namespace rux::literals;
    // The one wait of a build: the tiles' inputs must be complete before they are read.
    ++sDeviceWaits;
    rux::Render::finish();
    // Starts at the finest scale and is lowered to the smallest any handed tile needs, so all
    // tiles scanned in this build share one: an 8192 x 8192 tile beside a 1024 x 1024 one puts
    // both at 63.
    mBinScale = 255;
    for (const auto& [tile, texture] : tiles) {
        if (!texture || !texture->valid(false))
            return false;
        int32_t scale = 0;
        if (!binScaleFor(texture->getDesc().width, texture->getDesc().height, scale)) {
            Log::error("HistogramRecolor - textures higher than 8K are note supported");
            return false;
        }
        if (scale < mBinScale)
            mBinScale = scale;
    }
    const std::array<uint32_t, 3> wordGrid = {kRecolorWordGrid[0], kRecolorWordGrid[1], kRecolorWordGrid[2]};
    rux::Render::pushProfileGroup("buildHistogram");
    // Once this turns false the remaining dispatches are skipped, but the loops run on so that
    // each pushed profile group is popped.
    bool ok = true;
    for (const auto& [tile, texture] : tiles) {
        rux::Buffer* mean = &mTileMeans[tile];
        rux::Buffer* histo = &mTileHistos[tile];
        rux::Render::pushProfileGroup("init histo");
        // The clear comes before the scan because a new buffer has no starting values and a
        // rescanned tile still holds its old counts.
        ok = ok && recolorDispatch(mPrograms->clear.get(), {mean, histo}, wordGrid);
        rux::Render::popProfileGroup();
        rux::Render::barrier();
        const uint32_t width = texture->getDesc().width, height = texture->getDesc().height;
        rux::Render::pushProfileGroup("dispatch histo");
        // A mask of another size than the input is not the input's: all texels count.
        const rux::Texture* mask = nullptr;
        if (masks) {
            const auto found = masks->find(tile);
            if (found != masks->end() && found->second && found->second->valid(false) &&
                found->second->getDesc().width == width && found->second->getDesc().height == height)
                mask = found->second;
        }
        // A reference into Programs, so that a masked scan compiled below is kept for later tiles
        // and builds.
        SmartReference<ShaderResource>& masked = grayscale ? mPrograms->scanGreyMasked : mPrograms->scanMasked;
        if (mask && !masked)
            masked = recolorProgram("COMPUTE_INIT_HISTO", grayscale, true);
        ShaderResource* scan = mask ? masked.get() : grayscale ? mPrograms->scanGrey.get() : mPrograms->scan.get();
        ok = ok && recolorDispatch(
                       scan, {mean, histo}, scanGrid(width, height), texture,
                       [&] {
                           rux::Render::setParam1i("uWidth"_sp, int32_t(width));
                           rux::Render::setParam1i("uHeight"_sp, int32_t(height));
                           rux::Render::setParam1i("uBinScale"_sp, mBinScale);
                       },
                       mask);
        rux::Render::popProfileGroup();
        rux::Render::barrier();
    }
    // The add pass must be told which tile is last, so the tiles that will take part are counted
    // first. With three active tiles of which one has no buffers, withMean is 2: the first is
    // flagged at seen 1, the last at seen 2. A single tile gets both flags. A tile listed twice in
    // activeTiles would be added twice.
    size_t withMean = 0;
    for (const UDIMTile& t : activeTiles)
        withMean += mTileMeans.count(t) && mTileHistos.count(t);
    size_t seen = 0;
    for (const UDIMTile& t : activeTiles) {
        auto mean = mTileMeans.find(t);
        auto histo = mTileHistos.find(t);
        if (!ok || mean == mTileMeans.end() || histo == mTileHistos.end())
            continue;
        ++seen;
        rux::Render::pushProfileGroup("Add Histo Tiles");
        ok = ok && recolorDispatch(mPrograms->add.get(), {&mean->second, &histo->second, &mHisto, &mMean0}, wordGrid,
                                   nullptr, [&] {
                                       rux::Render::setParam1i("uFirstTile"_sp, seen == 1 ? 1 : 0);
                                       rux::Render::setParam1i("uLastTile"_sp, seen == withMean ? 1 : 0);
                                       rux::Render::setParam1i("uBinScale"_sp, mBinScale);
                                   });
        rux::Render::popProfileGroup();
        rux::Render::barrier();
    }
    rux::Render::popProfileGroup();
    return ok;
}

bool HistogramRecolor::analyseHistogram(bool grayscale)
{
    using namespace rux::literals;
    // The search's own records: the colours found so far, and each slice's peak.
    rux::Buffer search, peaks;
    // 4 * (4 + 40) = 176 bytes for the search record, and two words for each of the 256 slices,
    // 2048 bytes. Both are needed only during this search.
    if (!recolorCreateWords(search, nullptr, 4 * (4 + 4 * 10)) ||
        !recolorCreateWords(peaks, nullptr, 4 * 2 * kAnalysisSlices))
        return false;
    if (grayscale && !mPrograms->analyseEndGrey)
        mPrograms->analyseEndGrey = recolorProgram(kShaderTypeDefines[ComputeAnalyseHistoEnd], true);
    // Every pass of the search binds the same seven buffers, so the attachment numbers stay the
    // same throughout. The barrier belongs to each pass, since each builds on the results of the
    // one before.
    const auto pass = [&](ShaderType type, const std::array<uint32_t, 3>& grid, int32_t iteration) {
        ShaderResource* program = grayscale && type == ComputeAnalyseHistoEnd ? mPrograms->analyseEndGrey.get()
                                                                              : mPrograms->typed[type].get();
        const bool ok = recolorDispatch(program,
                                        {&mHisto, &mMean0, &mSorted0, &mGroups0, &mUI0, &search, &peaks}, grid,
                                        nullptr, [&] { rux::Render::setParam1i("uIteration"_sp, iteration); });
        rux::Render::barrier();
        return ok;
    };
    rux::Render::pushProfileGroup("findMainColors");
    bool ok = pass(ComputeInitAnalyseHisto, {1, 1, 1}, 0);
    // The CPU does not read back how many colours were found, so all ten rounds run unless a
    // dispatch fails: 20 dispatches, 22 with the first pass and the sort. Within a round the slice
    // peaks must be complete before the end pass compares them.
    for (int32_t k = 0; ok && k < 10; ++k)
        ok = pass(ComputeAnalyseHisto, {kAnalysisSlices, 1, 1}, k) && pass(ComputeAnalyseHistoEnd, {1, 1, 1}, k);
    ok = ok && pass(SortMainColors, {1, 1, 1}, 0);
    rux::Render::popProfileGroup();
    return ok;
}

// Works on the slot tables and panel record that SortMainColors has just written, so it must
// follow analyseHistogram. Only the user's colour count comes from the CPU.
bool HistogramRecolor::expandMainColors()
{
    using namespace rux::literals;
    rux::Render::pushProfileGroup("expandMainColors");
    const bool ok = recolorDispatch(mPrograms->typed[ComputeAnalyseHistoExpandStart].get(), {&mSorted0, &mUI0},
                                    {1, 1, 1}, nullptr,
                                    [&] { rux::Render::setParam1i("uColorCount"_sp, int32_t(userColorCount)); });
    rux::Render::popProfileGroup();
    rux::Render::barrier();
    return ok;
}

bool HistogramRecolor::targetColorsLink(
    const std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors>& settings, const CommonRecolor::UIData& seen)
{
    makePrograms();
    // A link not collected yet is replaced: this one starts from the settings and the
    // panel record as they are now (the user has seen no later analysis). A build that
    // does not link leaves it to be collected.
    dropLink();
    if (!mUI0.valid(false) && !initializePermanentBuffers())
        return false;
    // One word more than the settings, zeroed, for the moved flag: with 170 words of settings the
    // flag is word 170, where takeLinked looks for it.
    std::vector<uint32_t> words(sizeof(settings) / 4 + 1, 0u);
    std::memcpy(words.data(), settings.data(), sizeof(settings));
    rux::Buffer seenWords;
    if (!recolorCreateWords(mLink, words.data(), words.size() * 4) ||
        !recolorCreateWords(seenWords, seen.words.data(), sizeof(seen.words)))
        return false;
    rux::Render::pushProfileGroup("targetColorsLink");
    const bool ok = recolorDispatch(mPrograms->typed[TargetColorsLink].get(), {&mLink, &seenWords, &mUI0}, {1, 1, 1});
    rux::Render::popProfileGroup();
    rux::Render::barrier();
    if (!ok)
        return false;
    // Kept so that takeLinked can return the settings this result was computed from, even if the
    // caller's own have changed in the meantime.
    mLinkFrom = settings;
    mLinkStarted = mLink.mapAsync(rux::BUFFER_MAP_READ);
    return mLinkStarted;
}

void HistogramRecolor::dropLink()
{
    // The mapping is released only if it has completed; in either case the buffer is destroyed and
    // linkPending turns false.
    if (mLinkStarted && mLink.mapAsyncTry())
        mLink.unmap();
    mLinkStarted = false;
    mLink.destroy(true);
}

bool HistogramRecolor::takeLinked(std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors>& linked,
                                  std::array<CommonRecolor::ColorData, CommonRecolor::kMainColors>& from, bool& moved)
{
    // When this returns false here or below, the three outputs are untouched.
    if (!linkReady())
        return false;
    const auto* words = static_cast<const uint32_t*>(mLink.mapAsyncTry());
    // The read-back reported ready but gave no data. Dropping the link ends the pending state, so
    // a caller that polls does not wait forever.
    if (!words) {
        dropLink();
        return false;
    }
    std::memcpy(static_cast<void*>(linked.data()), words, sizeof(linked));
    moved = words[sizeof(linked) / 4] != 0;
    mLink.unmap();
    // A result is handed out once; the next call returns false until another link has been
    // started.
    mLinkStarted = false;
    mLink.destroy(true);
    from = mLinkFrom;
    return true;
}

bool HistogramRecolor::buffersAllReady() const
{
    // Both must be in, because updateUIData replaces the groups and the panel record together.
    return mReadBacksStarted && mGroups0.mapAsyncReady() && mUI0.mapAsyncReady();
}

bool HistogramRecolor::updateUIData(uint32_t mode, bool& changed, bool takeMainColors)
{
    // This blocking copy comes before the readiness test, so meanColor and mainColors can be
    // refreshed by a call that still returns false.
    if (mode == 0 && takeMainColors) {
        sDeviceWaits += 2;
        const void* mean = mMean0.map(rux::BUFFER_MAP_READ);
        if (!mean)
            return false;
        std::memcpy(&meanColor, mean, sizeof(meanColor));
        mMean0.unmap();
        const void* sorted = mSorted0.map(rux::BUFFER_MAP_READ);
        if (!sorted)
            return false;
        std::memcpy(mainColors.data(), sorted, sizeof(mainColors));
        mSorted0.unmap();
    }
    if (!buffersAllReady())
        return false;
    const void* groupWords = mGroups0.mapAsyncTry();
    const void* uiWords = mUI0.mapAsyncTry();
    // If just one mapping succeeded it is released again and the read-back given up, so the old
    // records stay whole and the next build starts a new one.
    if (!groupWords || !uiWords) {
        if (groupWords)
            mGroups0.unmap();
        if (uiWords)
            mUI0.unmap();
        mReadBacksStarted = false;
        return false;
    }
    const CommonRecolor::UIData previous = uiData;
    std::memcpy(groups.data(), groupWords, sizeof(groups));
    std::memcpy(uiData.words.data(), uiWords, sizeof(uiData.words));
    mGroups0.unmap();
    mUI0.unmap();
    mReadBacksStarted = false;
    // Compares the range of fresh words with the previous record, leaving out word 17: a
    // difference there alone does not count. changed is only ever set, not cleared, so the caller
    // must start it at false.
    for (uint32_t w = CommonRecolor::UIData::kSlotFresh; w <= CommonRecolor::UIData::kHistogramFresh; ++w)
        if (w != 17 && previous.words[w] != uiData.words[w])
            changed = true;
    return true;
}

void HistogramRecolor::write(Serializer& serializer) const
{
    // Stores the CPU copies, not the device's. A search's results reach mainColors only through
    // updateUIData in mode 0 with takeMainColors, so that call has to come first if the newest
    // colours are to be saved.
    CommonRecolor::writeAnalysis(serializer, meanColor, mainColors);
}

bool HistogramRecolor::read(Serializer& serializer)
{
    if (!CommonRecolor::readAnalysis(serializer, meanColor, mainColors))
        return false;
    // Records already on the device would otherwise keep the analysis from before.
    if (mUI0.valid(false))
        return initializePermanentBuffers();
    // With no device records yet there is nothing to replace: the first use creates them from the
    // values just read.
    return true;
}

} // namespace qorv
