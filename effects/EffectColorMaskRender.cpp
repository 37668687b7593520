// The colour selection mask's pass: per tile, the entries found on the source map's
// palette are matched against the map's texels.
#include "effects/EffectColorMask.h"

#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

// Carries what a recorded pass needs from setupTile to render. The colour lists are copies made at
// recording time, so a later change to the entries or to the project's palette does not alter
// them.
struct EffectColorMaskPayload : RenderPassPayload {
    EffectColorMaskPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o,
                           std::vector<std::array<int32_t, 3>> colors, std::vector<vec4> palette, TextureResource* map)
        : config(c), input(std::move(i)), output(std::move(o)), colors(std::move(colors)), palette(std::move(palette)),
          map(map)
    {
    }
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
    // Fixed when the pass is recorded.
    std::vector<std::array<int32_t, 3>> colors;
    // The tile's region colours for the border texels: packed colour, threshold of the
    // entry selecting it (-1: none); sorted by the packed colour.
    std::vector<vec4> palette;
    // Null when the tile has no enabled source map. The reference keeps the texture alive until
    // the payload is released.
    SmartReference<TextureResource> map;
};

// Keeps entry order and drops those not found on the tile. The cap at kMaxEntries also keeps
// render's fixed array of selected colours within bounds.
std::vector<std::array<int32_t, 3>> EffectColorMask::getTileColors(const UDIMTile& tile) const
{
    // Rounds to the nearest 8-bit step: 0.5 gives 127.5 + 0.5, so 128.
    const auto q = [](float v) { return int32_t(std::floor(v * 255.0f + 0.5f)); };
    std::vector<std::array<int32_t, 3>> colors;
    for (const ColorEntry& entry : entries)
        if (entry.tiles.count(tile) && colors.size() < kMaxEntries)
            colors.push_back({q(entry.color.x), q(entry.color.y), q(entry.color.z)});
    return colors;
}

// Lists the tile's palette colours whether or not an entry selects them, so unselected regions are
// known too. Without a project or an analysed palette for the tile the list is empty.
std::vector<vec4> EffectColorMask::getTilePalette(const UDIMTile& tile) const
{
    std::vector<vec4> palette;
    const LayerProject* project = getProject();
    if (!project)
        return palette;
    const auto& palettes = project->inputMapColors[getSourceMap()];
    const auto found = palettes.find(tile);
    if (found == palettes.end())
        return palette;
    const auto q = [](float v) { return int32_t(std::floor(v * 255.0f + 0.5f)); };
    for (const vec4& c : found->second.colors) {
        // The cut comes before the sort, so the colours kept are the first in the palette's own
        // order, not the lowest packed ones.
        if (palette.size() >= kMaxPaletteColors)
            break;
        // Red takes the low byte, then green, then blue: yellow (255, 255, 0) packs to 255 + 65280
        // = 65535. For components within 0 to 1 the result stays below 2^24, so the float it is
        // stored in holds it exactly.
        const int32_t packed = q(c.x) | (q(c.y) << 8) | (q(c.z) << 16);
        float threshold = -1.0f;
        // Colours are compared as 8-bit steps, because the floats of an entry and of the palette
        // may differ slightly. If several entries share a colour, the first one decides the
        // threshold.
        for (const ColorEntry& entry : entries)
            if (entry.tiles.count(tile) && q(entry.color.x) == q(c.x) && q(entry.color.y) == q(c.y) &&
                q(entry.color.z) == q(c.z)) {
                // An entry's w is its threshold. Clamping it to 0 to 1 keeps it distinct from the
                // -1 that marks an unselected colour.
                threshold = std::clamp(entry.color.w, 0.0f, 1.0f);
                break;
            }
        palette.emplace_back(float(packed), threshold, 0.0f, 0.0f);
    }
    // From here on, positions differ from those in the project's colour list, so an index into one
    // must not be used on the other.
    std::sort(palette.begin(), palette.end(), [](const vec4& a, const vec4& b) { return a.x < b.x; });
    // Clustering keeps one colour per region; equal packed colours cannot occur twice.
    return palette;
}

// Folds in the active tiles' hashes one byte at a time, lowest byte first, with unsigned
// wraparound. The result depends on the order of the tiles, and is 0 when none is active.
uint64_t EffectColorMask::tileLayoutHash(const LayerProject& project)
{
    uint64_t hash = 0;
    for (const PaintingTile& tile : project.getPaintingTiles()) {
        if (!tile.active)
            continue;
        const uint64_t tileHash = tile.getHash();
        for (int b = 0; b < 8; ++b)
            hash = (hash * 1099511628211ull) ^ ((tileHash >> (8 * b)) & 0xFFu);
    }
    return hash;
}

// Brings the caches up to date for all of the project's active tiles, not only those in the tiles
// argument, before the base class goes on. Thumbnails and channels that are not relevant skip
// this.
void EffectColorMask::setupTiles(GraphRender& context, uint32_t channel,
                                 const std::vector<GraphEffectWork*>& tiles) const
{
    LayerProject* project = getProject();
    if (project && relevant(channel) && !(context.mConfig.flags & GraphRender::kFlagThumbnail)) {
        // The compositor hands effects over const while it records; the tile sets are
        // caches of the project's maps.
        EffectColorMask& self = const_cast<EffectColorMask&>(*this);
        project->wantInputMapColors(getSourceMap());
        const uint64_t layout = tileLayoutHash(*project);
        // Must run before the loop below, which fills the tile sets again. The colour hashes go
        // with the sets, so no hash remains for a set that was just emptied.
        if (layout != mTileLayoutHash) {
            self.mTileLayoutHash = layout;
            for (ColorEntry& entry : self.entries)
                entry.tiles.clear();
            self.mTileColorHashes.clear();
        }
        for (const PaintingTile& tile : project->getPaintingTiles()) {
            if (!tile.active)
                continue;
            // The palette is refreshed before the entries are looked up. The lookup also runs for
            // a tile without a source texture.
            if (getSourceTexture(*project, getSourceMap(), tile.tile))
                refreshPalette(*project, getSourceMap(), tile.tile);
            self.updatePrimaryColors(tile.tile);
        }
    }
    Effect::setupTiles(context, channel, tiles);
}

// Records the mask's pass for one tile and returns its result. The base class takes over if the
// channel is not relevant, the project or render graph is absent, or no pass could be declared.
GraphRender::Handle EffectColorMask::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                               const PaintingTile& tile, uint32_t channel,
                                               const LayerBlendStage& stage) const
{
    LayerProject* project = getProject();
    if (!relevant(channel) || !project || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    TextureResource* map = getSourceTexture(*project, getSourceMap(), tile.tile);
    if (!(context.mConfig.flags & GraphRender::kFlagThumbnail)) {
        // The compositor hands effects over const while it records; the palette and the
        // entries' tile sets are caches of the project's maps, brought up to date here,
        // before any pass reads them. Thumbnails use them as they are.
        if (map)
            refreshPalette(*project, getSourceMap(), tile.tile);
        // Has to follow the palette refresh and precede getTileColors and getTilePalette, which
        // both read the entries' tile sets.
        const_cast<EffectColorMask*>(this)->updatePrimaryColors(tile.tile);
    }
    // A disabled source map selects nothing.
    std::vector<std::array<int32_t, 3>> colors;
    std::vector<vec4> palette;
    if (map) {
        colors = getTileColors(tile.tile);
        palette = getTilePalette(tile.tile);
    }

    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
    if (!out)
        return Effect::setupTile(context, input, tile, channel, stage);
    // Both lists are moved into the payload and must not be read here afterwards.
    setPassRender(*out.pass, this, &EffectColorMask::render,
                  SmartReference<EffectColorMaskPayload>(new EffectColorMaskPayload(
                      config, input, out.result, std::move(colors), std::move(palette), map)));
    return out.result;
}

// Settles the shader permutation first, since its defines depend on the entry count, the output
// format and the border mask, and only then binds parameters and draws.
void EffectColorMask::render(const GraphRender* context, const EffectColorMaskPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    const int32_t count = int32_t(payload->colors.size());
    LayerShaderLibrary::Permutation permutation(config);
    // At least 1, so the shader's colour array never has length zero; uNoColors tells it when that
    // one slot is only filler. The named string keeps the c_str pointer valid through the library
    // lookup.
    const std::string colorsCount = std::to_string(count < 1 ? 1 : count);
    permutation.extraDefines.emplace_back("COLORS_COUNT", colorsCount.c_str());
    if (config.formatStage.outputFormat.components == 2)
        permutation.extraDefines.emplace_back("COLOR_MASK_TWO_COMPONENTS");
    const rux::Texture* map = payload->map ? &payload->map->getTexture() : nullptr;
    // The tile's size is only the fallback; the output texture's real size replaces it when there
    // is one.
    float outputSize[2] = {float(config.tile.width), float(config.tile.height)};
    if (payload->output && payload->output->getTexture()) {
        outputSize[0] = float(payload->output->getTexture()->getDesc().width);
        outputSize[1] = float(payload->output->getTexture()->getDesc().height);
    }
    // The palette's border texels decide the borders where they were reduced for this
    // size; elsewhere the fragment pass searches them itself.
    const bool borders = map && map->valid(false) && count > 0 &&
                         renderGradients(context, config.tile.tile, *map, uint32_t(outputSize[0]), uint32_t(outputSize[1]));
    // The define, and later the tBorderMask binding, follow this pointer rather than the flag, so
    // the shader variant and its texture always agree. It must be settled before the shader is
    // fetched.
    const rux::Texture* borderTexture = borders ? borderMask(config.tile.tile) : nullptr;
    if (borderTexture)
        permutation.extraDefines.emplace_back("BORDER_TEXELS", "");
    const SmartReference<ShaderResource> shader = mLibrary.get(permutation, true);
    if (!map || !map->valid(false))
        map = LayerUtil::getBlackTexture();
    if (!shader || !shader->finalize() || !map) {
        // Nothing to match against: nothing selected.
        const bool two = config.formatStage.outputFormat.components == 2;
        // Opaque black in both layouts: the 1 sits in the second component of a two-component
        // output and in the fourth otherwise.
        context->renderColor(payload->output, two ? vec4(0.0f, 1.0f, 0.0f, 1.0f) : vec4(0.0f, 0.0f, 0.0f, 1.0f));
        return;
    }
    context->setOutput(payload->output, config);
    context->setCompositeShader(&shader->getShader(), config);
    const float texelSize[4] = {1.0f / float(map->getDesc().width), 1.0f / float(map->getDesc().height),
                                float(map->getDesc().width), float(map->getDesc().height)};
    // Flattened triples: entry i fills slots 3i to 3i + 2. With no entries the first triple stays
    // (0, 0, 0), which is a real colour, hence the separate uNoColors.
    int32_t selected[kMaxEntries * 3] = {};
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            selected[3 * i + c] = payload->colors[size_t(i)][size_t(c)];
    rux::Render::setParamTex(RUX_PARAM("tInputMap"), map);
    if (borderTexture)
        rux::Render::setParamTex(RUX_PARAM("tBorderMask"), borderTexture);
    rux::Render::setParam4f(RUX_PARAM("uInputMapTexelSize"), texelSize, 1);
    rux::Render::setParam2f(RUX_PARAM("uOutputSize"), outputSize, 1);
    rux::Render::setParam3i(RUX_PARAM("uSelectedColors"), selected, uint32_t(count < 1 ? 1 : count));
    rux::Render::setParam1i(RUX_PARAM("uNoColors"), count == 0 ? 1 : 0);
    // The palette array is always bound whole; entries past the count are never read.
    std::vector<vec4> palette = payload->palette;
    // Pads a copy, as the payload is const. The palette never exceeds this size, so nothing is
    // cut, and -1 lies below every packed colour.
    palette.resize(kMaxPaletteColors, vec4(-1.0f, -1.0f, 0.0f, 0.0f));
    rux::Render::setParam4f(RUX_PARAM("uPalette"), &palette[0].x, kMaxPaletteColors);
    // Takes the payload's size, not that of the padded copy, which is always kMaxPaletteColors.
    rux::Render::setParam1i(RUX_PARAM("uPaletteCount"), int32_t(payload->palette.size()));
    // Border searches step in tile texels, however finely the map is drawn.
    const int32_t radius = std::max(1, int32_t(std::lround(texelSize[2] / std::max(outputSize[0], 1.0f))));
    // The radius is map texels per output texel, rounded: a 512 wide map on a 64 wide output gives
    // 8. A 64 wide map drawn at 4096 rounds to 0 and is raised to 1.
    rux::Render::setParam1i(RUX_PARAM("uSearchRadius"), radius);
    context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

}  // namespace qorv
