// The palette of an identification map's tile: its distinct 8-bit colours counted on
// the device, near-identical ones clustered, split into region and minor colours.
#include "effects/EffectColorMask.h"

#include "core/Log.h"
#include "effects/ColorMaskBorderTexels.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>

namespace qorv {

namespace {

// Analyses an input map into a palette of region colours and minor colours. refreshPalette
// compares a hash of the map with the last one analysed and, when it differs, has processInputMap
// do the work. That runs compute passes which clear a histogram, count the map's colours into it
// and gather the used bins, then reads the list back. clusterColors merges near-identical colours,
// splitPalette sorts them by coverage, and buildGradientTexels finds the borders last, since it
// needs the finished palette. The passes share three buffers and depend on their order and on the
// barriers between them.
constexpr const char* kPaletteSource = "data/shader/paint/layer/histogramcolormask.comp";
// One counter per 24-bit colour.
constexpr uint64_t kPaletteBins = 1ull << 24;
// The clearing and gathering passes: 32^3 groups of 64 threads, eight bins each.
constexpr uint32_t kPaletteBinGrid = 32;
// 32^3 = 32768 groups, times 64 threads, times 8 bins, is 16777216 = 2^24. A different grid would
// miss bins or run past them, so it fails to compile.
static_assert(uint64_t(kPaletteBinGrid) * kPaletteBinGrid * kPaletteBinGrid * 64 * 8 == kPaletteBins);

// No initial data is given, so the INIT pass has to run before the others use these buffers.
bool paletteCreateWords(rux::Buffer& buffer, uint64_t bytes)
{
    rux::BufferDesc desc;
    desc.size = bytes;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_LOAD_STORE_RAW;
    return buffer.create(desc);
}

// Only creates the variant. paletteDispatch finalizes it, so a program that fails there shows up
// as a failed dispatch.
SmartReference<ShaderResource> paletteProgram(const char* pass)
{
    ShaderResourceDesc desc;
    desc.defines = {{pass, ""}};
    return ShaderResource::create(kPaletteSource, desc);
}

// Runs one pass and puts the former shader and output back. It returns false, with nothing bound,
// when the program is null or cannot be finalized. It places no barrier, so callers must put one
// between passes that use the same buffers.
bool paletteDispatch(ShaderResource* program, rux::Output& output, const uint32_t grid[3],
                     const std::function<void()>& params)
{
    if (!program || !program->finalize())
        return false;
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::setShader(&program->getShader());
    // Called after the shader is bound, because the parameters are set for the current shader.
    params();
    rux::Render::dispatch(grid[0], grid[1], grid[2]);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    return true;
}

}  // namespace

// Reduces the list to one record per group of close colours: each record starts a set of its
// neighbours, sets that share a member are merged, and each remaining set gives its most frequent
// colour. Comparing all pairs is affordable because processInputMap passes at most
// kMaxPaletteColors records.
std::vector<EffectColorMask::InputMapColor> EffectColorMask::clusterColors(std::vector<InputMapColor> records)
{
    // The device appends in thread order; sorted, every run gives the same palette.
    std::sort(records.begin(), records.end(), [](const InputMapColor& a, const InputMapColor& b) {
        return std::tie(a.red, a.green, a.blue, a.count) < std::tie(b.red, b.green, b.blue, b.count);
    });
    const size_t n = records.size();
    const auto near = [&records](size_t i, size_t j) {
        // The channels are unsigned, so the smaller is taken from the larger to avoid wrapping
        // round.
        const auto step = [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; };
        // The largest channel difference decides: (10, 10, 10) is near (13, 10, 7) but not (14,
        // 10, 10).
        return std::max({step(records[i].red, records[j].red), step(records[i].green, records[j].green),
                         step(records[i].blue, records[j].blue)}) <= 3u;
    };
    std::vector<std::set<size_t>> sets(n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i == j || near(i, j))
                sets[i].insert(j);
    // At most one merge per member: the first two sets holding it become one.
    for (size_t m = 0; m < n; ++m) {
        // Merging can chain. Reds 10, 13 and 16 start as sets {0,1}, {0,1,2} and {1,2}; member 0
        // joins the first two, member 1 then adds the third, and one cluster is left although 10
        // and 16 differ by 6.
        size_t a = n, b = n;
        for (size_t s = 0; s < n && b == n; ++s)
            if (sets[s].count(m))
                (a == n ? a : b) = s;
        if (a == n || b == n)
            continue;
        sets[a].insert(sets[b].begin(), sets[b].end());
        // Emptied and not erased, so the set indexes stay the same during the loop. The loop below
        // skips empty sets.
        sets[b].clear();
    }
    std::vector<InputMapColor> clusters;
    for (const std::set<size_t>& set : sets) {
        if (set.empty())
            continue;
        // Counts are not added up: the cluster keeps the colour and count of its largest member,
        // and that count is what splitPalette tests. On equal counts the first in sorted order
        // stays.
        InputMapColor best;
        for (size_t member : set)
            if (records[member].count > best.count)
                best = records[member];
        clusters.push_back(best);
    }
    return clusters;
}

// The texel count a colour must exceed to be a region, truncated to a whole number: 1024 x 1024
// gives 31 and 4096 x 4096 gives 503. A 128 x 128 map gives 0, so there any colour found is a
// region.
uint32_t EffectColorMask::coverageThreshold(uint32_t width, uint32_t height)
{
    return uint32_t(float(width) * float(height) * 0.00003f);
}

void EffectColorMask::splitPalette(const std::vector<InputMapColor>& clusters, uint32_t width, uint32_t height,
                                   InputMap::InputMapColors& palette)
{
    const uint32_t threshold = coverageThreshold(width, height);
    for (const InputMapColor& c : clusters) {
        // w carries the texel count, not an alpha. The comparison below is strict: on a 1024 x
        // 1024 map a count of 31 is minor and 32 is a region.
        const vec4 color(float(c.red) / 255.0f, float(c.green) / 255.0f, float(c.blue) / 255.0f, float(c.count));
        (c.count > threshold ? palette.colors : palette.minor).push_back(color);
    }
}

TextureResource* EffectColorMask::getSourceTexture(LayerProject& project, InputMapID id, const UDIMTile& tile)
{
    if (!project.getEnabledInputMapPtrPlease(id))
        return nullptr;
    const InputMap* map = project.getInputMap(id, false);
    if (!map || !map->textureSet)
        return nullptr;
    TextureResource* texture = map->textureSet->at(tile);
    // A tile without a texture of its own falls back to the first one in the set.
    if (!texture && !map->textureSet->getEntries().empty())
        texture = map->textureSet->getEntries().front().get();
    return texture && texture->getTexture().valid(false) ? texture : nullptr;
}

// Returns true at once when the hash has not changed, which says that this map was already tried,
// not that its palette has colours. A hash of 0 never counts as known, so such a map is analysed
// on every call.
bool EffectColorMask::refreshPalette(LayerProject& project, InputMapID id, const UDIMTile& tile)
{
    if (uint32_t(id) >= LayerProject::kInputMapCount)
        return false;
    const uint64_t hash = computeInputMapHash(&project, id, tile);
    InputMap::InputMapColors& palette = project.inputMapColors[id][tile];
    if (palette.analysedHash == hash && hash != 0)
        return true;
    // Tried once per hash: a map that cannot be analysed is not retried every render.
    palette.analysedHash = hash;
    return processInputMap(project, id, tile, getSourceTexture(project, id, tile));
}

bool EffectColorMask::processInputMap(LayerProject& project, InputMapID id, const UDIMTile& tile,
                                      const TextureResource* texture)
{
    if (uint32_t(id) >= LayerProject::kInputMapCount)
        return false;
    InputMap::InputMapColors& palette = project.inputMapColors[id][tile];
    // The former result is reset before any check, so no failure below leaves the colours of an
    // earlier map standing.
    palette.reset(true);
    if (palette.borderTexels)
        palette.borderTexels->reset(true);
    if (!texture || !texture->getTexture().valid(false))
        return false;
    const rux::Texture& map = texture->getTexture();
    const uint32_t width = map.getDesc().width, height = map.getDesc().height;
    if (width == 0 || height == 0 || width > kMaxMapSide || height > kMaxMapSide) {
        Log::error("EffectColorMask : input map of %u x %u texels cannot be analysed", width, height);
        return false;
    }
    const SmartReference<ShaderResource> clear = paletteProgram("INIT");
    const SmartReference<ShaderResource> count = paletteProgram("HISTO");
    const SmartReference<ShaderResource> gather = paletteProgram("INPUTMAPS_COLORS");
    rux::Buffer histogram, colors, counters;
    // The histogram takes 2^24 x 4 bytes = 64 MiB for the length of this call. The colour list has
    // four words per colour (red, green, blue, count), and the counters are two words.
    if (!clear || !count || !gather || !paletteCreateWords(histogram, kPaletteBins * 4) ||
        !paletteCreateWords(colors, kMaxPaletteColors * 16) || !paletteCreateWords(counters, 8)) {
        Log::error("EffectColorMask : the palette analysis cannot run on this device");
        return false;
    }
    rux::OutputDesc outputDesc;
    // All the passes are dispatched with this one output, so the slot order has to suit each of
    // them.
    outputDesc.loadStoreAttachments[0].buffer = &histogram;
    outputDesc.loadStoreAttachments[1].buffer = &colors;
    outputDesc.loadStoreAttachments[2].buffer = &counters;
    rux::Output output;
    if (!output.create(outputDesc))
        return false;
    using namespace rux::literals;
    const uint32_t binGrid[3] = {kPaletteBinGrid, kPaletteBinGrid, kPaletteBinGrid};
    const uint32_t texelGrid[3] = {(width + 15) / 16, (height + 15) / 16, 1};
    const int32_t size[2] = {int32_t(width), int32_t(height)};
    rux::Render::pushProfileGroup("ColorMask palette");
    bool ran = paletteDispatch(clear.get(), output, binGrid, [] {});
    rux::Render::barrier();
    ran = ran && paletteDispatch(count.get(), output, texelGrid, [&] {
        rux::Render::setParamTex("tInputMap"_sp, &map);
        rux::Render::setParam2i("uTextureSize"_sp, size, 1);
    });
    rux::Render::barrier();
    // Region colours first: when more colours than the list holds are found, the ones
    // dropped are rare blends, never a region.
    const uint32_t threshold = coverageThreshold(width, height);
    // The two ranges do not overlap: for a 1024 x 1024 map the first starts at 32 and the second
    // runs from 1 to 31. Capping the threshold at 0x7FFFFFFE keeps the + 1 from overflowing. With
    // a threshold of 0 the second range is {1, 0}, which holds no count.
    const int32_t ranges[2][2] = {{int32_t(std::min<uint32_t>(threshold, 0x7FFFFFFEu)) + 1, -1},
                                  {1, int32_t(std::min<uint32_t>(threshold, 0x7FFFFFFFu))}};
    for (const int32_t* range : ranges) {
        // Both gathering passes add to the same list and counters, so the second must see what the
        // first wrote.
        rux::Render::barrier();
        ran = ran && paletteDispatch(gather.get(), output, binGrid, [range] {
            rux::Render::setParam1i("uMaxColors"_sp, int32_t(kMaxPaletteColors));
            rux::Render::setParam2i("uCountRange"_sp, range, 1);
        });
    }
    rux::Render::popProfileGroup();
    if (!ran)
        return false;
    // The read mappings wait for the passes.
    rux::Render::finish();
    uint32_t words[kMaxPaletteColors * 4] = {};
    uint32_t found[2] = {};
    const void* mappedColors = colors.map(rux::BUFFER_MAP_READ);
    // `words` has exactly the size of the device buffer: kMaxPaletteColors x 16 bytes.
    if (mappedColors)
        std::memcpy(words, mappedColors, sizeof words);
    colors.unmap();
    const void* mappedCounters = counters.map(rux::BUFFER_MAP_READ);
    if (mappedCounters)
        std::memcpy(found, mappedCounters, sizeof found);
    counters.unmap();
    if (!mappedColors || !mappedCounters)
        return false;
    // Too many colours is logged but is no failure: the analysis goes on with those that were
    // stored.
    if (found[1] > kMaxPaletteColors)
        Log::error("EffectColorMask : too many input texture colors %i / %i", int(found[1]), int(kMaxPaletteColors));
    // The device's count sizes nothing before it is bounded.
    const uint32_t stored = std::min(found[0], kMaxPaletteColors);
    std::vector<InputMapColor> records(stored);
    for (uint32_t i = 0; i < stored; ++i)
        records[i] = {std::min(words[4 * i], 255u), std::min(words[4 * i + 1], 255u), std::min(words[4 * i + 2], 255u),
                      words[4 * i + 3]};
    // The palette has to be split first, because the border search works on its region colours.
    // Trouble in the border step is only logged there, so this call still returns true with a
    // usable palette.
    splitPalette(clusterColors(std::move(records)), width, height, palette);
    buildGradientTexels(project, tile, *texture, palette);
    return true;
}

}  // namespace qorv
