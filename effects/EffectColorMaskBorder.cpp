// The border texels of an identification map's palette, found on the device after its
// colours, repaired and reduced on the CPU, and the mask's border pass over them.
#include "effects/ColorMaskBorderTexels.h"
#include "effects/EffectColorMask.h"

#include "core/Log.h"
#include "image/ImagePixels.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qorv {

namespace {

// Finds, repairs and reduces the border texels of an input map, then draws them into a mask per
// tile. buildGradientTexels runs once a palette exists: findGradientTexels searches the map with
// two compute passes, processMissingColorGradientTexels mends incomplete records on the CPU, and
// downscaleGradientTexels reduces and uploads them into the palette's borderTexels. Later
// renderGradients checks that this record still fits the map and the output size, clears a cached
// texture and draws into it, and borderMask hands that texture out. The compute passes share one
// shader source and are told apart by their defines. Code that binds a shader or output puts the
// former ones back afterwards.
constexpr const char* kBorderSource = "data/shader/paint/layer/histogramcolormask.comp";

// Builds one variant of the shared source: the pass name becomes an empty define, and `more` adds
// defines with values. A variant that cannot be created or finalized comes back as null, so
// callers have a single test to make before they bind anything.
SmartReference<ShaderResource> borderProgram(const char* pass, const std::vector<std::pair<std::string, std::string>>& more)
{
    ShaderResourceDesc desc;
    desc.defines = {{pass, ""}};
    for (const auto& define : more)
        desc.defines.emplace_back(define.first.c_str(), define.second.c_str());
    SmartReference<ShaderResource> program = ShaderResource::create(kBorderSource, desc);
    return program && program->finalize() ? program : SmartReference<ShaderResource>();
}

// Makes a raw buffer of 4-byte words that shaders can read and write. `bytes` is a byte size, not
// a word count, and `data` may be null when the device is to fill the buffer itself.
bool borderWords(rux::Buffer& buffer, uint64_t bytes, const void* data)
{
    rux::BufferDesc desc;
    desc.data = data;
    desc.size = bytes;
    desc.shaderStride = 4;
    desc.type = rux::BUFFER_LOAD_STORE_RAW;
    return buffer.create(desc);
}

// Copies `count` words of a buffer back (the mapping waits for the device).
bool borderRead(rux::Buffer& buffer, uint32_t* into, size_t count)
{
    // A failed mapping leaves `into` untouched and is reported through the return value, so
    // callers must not use the words after a false.
    const void* mapped = buffer.map(rux::BUFFER_MAP_READ);
    if (mapped)
        std::memcpy(into, mapped, count * sizeof(uint32_t));
    buffer.unmap();
    return mapped != nullptr;
}

// Rounds a 0..1 channel to the nearest 8-bit step: 0.5 gives floor(127.5 + 0.5) = 128. Clamping
// first keeps the result within 0..255 for out-of-range colours.
int32_t borderQuantised(float v) { return int32_t(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

// Null means that the project has no painting tile for this UDIM tile, which
// downscaleGradientTexels has to allow for.
const PaintingTile* borderPaintingTile(const LayerProject& project, const UDIMTile& tile)
{
    for (const PaintingTile& t : project.getPaintingTiles())
        if (t.tile == tile)
            return &t;
    return nullptr;
}

}  // namespace

uint32_t EffectColorMask::borderSearchRadius(const LayerProject& project, uint32_t width, uint32_t height)
{
    // Map texels a painted texel spans, so that the 7 x 7 steps reach past blends drawn
    // finer than the layers are painted; a live-undersampled project looks twice as far.
    const uint32_t usampP = std::max(1u, project.options.usampP);
    // Whole-number sizes, never below 1, so the divisions in the return line cannot divide by
    // zero. A 4096 map on a 2048 project with usampP 2 is painted at 1024 and gives radius 4. A
    // map smaller than the painted size divides to 0, and the last operand lifts that to 1. Live
    // undersampling works as a floor of 2: it raises a radius of 1 but leaves a 4 as it is.
    const uint32_t paintedW = std::max(1u, project.options.width / usampP);
    const uint32_t paintedH = std::max(1u, project.options.height / usampP);
    return std::max({width / paintedW, height / paintedH, project.options.usampL >= 2 ? 2u : 1u});
}

// Runs the search twice, first to learn how many records there are and then to write them into a
// buffer of that size. Results are appended to `words` as pairs, position then colours. On failure
// nothing is appended.
bool EffectColorMask::findGradientTexels(const LayerProject& project, const rux::Texture& map,
                                         const std::vector<vec4>& primary, std::vector<uint32_t>& words)
{
    using namespace rux::literals;
    // Without region colours there is nothing to search between, which counts as success with no
    // records.
    if (primary.empty())
        return true;
    const uint32_t width = map.getDesc().width, height = map.getDesc().height;
    // The count is compiled into both programs as a define, so it has to match the number of
    // colours uploaded in `run`.
    const uint32_t colorCount = uint32_t(std::min<size_t>(primary.size(), kMaxPaletteColors));
    const std::vector<std::pair<std::string, std::string>> count = {{"INPUTMAP_COLORS_COUNT", std::to_string(colorCount)}};
    const SmartReference<ShaderResource> counting = borderProgram("GRADIENT_TEXELS_COUNT", count);
    const SmartReference<ShaderResource> writing = borderProgram("GRADIENT_TEXELS", count);
    if (!counting || !writing)
        return false;
    // Three 8-bit integers per colour, in palette order. renderGradients uploads its colours in
    // that same order.
    std::vector<int32_t> colors(size_t(colorCount) * 3);
    for (uint32_t i = 0; i < colorCount; ++i) {
        colors[3 * i] = borderQuantised(primary[i].x);
        colors[3 * i + 1] = borderQuantised(primary[i].y);
        colors[3 * i + 2] = borderQuantised(primary[i].z);
    }
    const int32_t radius = int32_t(borderSearchRadius(project, width, height));
    const int32_t size[2] = {int32_t(width), int32_t(height)};
    // The counters start at zero and are not reset between the passes. The first word is read
    // after the counting pass and the second after the writing pass.
    const uint32_t zeros[3] = {};
    rux::Buffer counters;
    if (!borderWords(counters, sizeof zeros, zeros))
        return false;

    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    // One dispatch over the whole map, used for both passes. The counting pass has no texel
    // buffer, so its second attachment stays null and no capacity is set.
    const auto run = [&](ShaderResource& program, rux::Buffer* texels, int32_t capacity) {
        rux::OutputDesc desc;
        desc.loadStoreAttachments[0].buffer = &counters;
        desc.loadStoreAttachments[1].buffer = texels;
        rux::Output output;
        if (!output.create(desc))
            return false;
        rux::Render::setOutput(&output);
        rux::Render::setShader(&program.getShader());
        rux::Render::setParamTex("tInputMap"_sp, &map);
        rux::Render::setParam3i("uInputMapColors"_sp, colors.data(), colorCount);
        rux::Render::setParam1i("uSearchRadius"_sp, radius);
        rux::Render::setParam1i("uRowOffset"_sp, 0);
        rux::Render::setParam2i("uTextureSize"_sp, size, 1);
        if (texels)
            rux::Render::setParam1i("uGradientTexelCapacity"_sp, capacity);
        // One group per 16 x 16 block, rounded up so the right and bottom edges are covered: a
        // width of 1000 gives 1015 / 16 = 63 groups, spanning 1008 texels.
        rux::Render::dispatch((width + 15) / 16, (height + 15) / 16, 1);
        // The counters written here are read back, and bound again by the second pass, so the
        // writes have to be finished first.
        rux::Render::barrier();
        return true;
    };
    rux::Render::pushProfileGroup("ColorMask border texels");
    // From here failures only clear `ran` instead of returning, so that the profile group is
    // closed and the render state restored at the end in every case.
    bool ran = run(*counting, nullptr, 0);
    uint32_t found[3] = {};
    ran = ran && borderRead(counters, found, 3);
    // Every texel of the map at most: the device's count sizes nothing unbounded.
    const uint64_t n = std::min<uint64_t>(found[0], uint64_t(width) * height);
    rux::Buffer texels;
    if (ran && n > 0) {
        // Two 4-byte words per record, hence n * 8 bytes. The counters are read a second time
        // because the writing pass reports its own total.
        ran = borderWords(texels, n * 8, nullptr) && run(*writing, &texels, int32_t(n)) && borderRead(counters, found, 3);
        // Bounded by the capacity just allocated, so the readback below cannot run past the end of
        // the buffer.
        const uint64_t written = std::min<uint64_t>(found[1], n);
        std::vector<uint32_t> records(size_t(written) * 2);
        ran = ran && (written == 0 || borderRead(texels, records.data(), records.size()));
        if (ran) {
            // Slots go in thread order: sorted by position, every run repairs and
            // reduces the same list.
            std::vector<GradientTexel> sorted(static_cast<size_t>(written));
            for (size_t i = 0; i < sorted.size(); ++i)
                sorted[i] = {records[2 * i], records[2 * i + 1]};
            // Row first, then column.
            std::sort(sorted.begin(), sorted.end(), [](const GradientTexel& a, const GradientTexel& b) {
                return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
            });
            for (const GradientTexel& t : sorted) {
                words.push_back(t.position);
                words.push_back(t.colors);
            }
        }
    }
    rux::Render::popProfileGroup();
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    return ran;
}

void EffectColorMask::buildGradientTexels(LayerProject& project, const UDIMTile& tile, const TextureResource& texture,
                                          InputMap::InputMapColors& palette)
{
    // The record is created on the first analysis and reused afterwards. It is shared through the
    // palette, which is where renderGradients finds it.
    if (!palette.borderTexels)
        palette.borderTexels = std::make_shared<GradientTexels>();
    GradientTexels& record = *palette.borderTexels;
    record.reset(true);
    const rux::Texture& map = texture.getTexture();
    // The size analysed is kept so that renderGradients can tell when the map has since been
    // replaced by one of another size.
    record.mapWidth = map.getDesc().width;
    record.mapHeight = map.getDesc().height;
    // A map without colours has no borders.
    if (palette.colors.empty() && palette.minor.empty())
        return;
    std::vector<uint32_t> words;
    // A failed search is logged and not passed on: `words` is then empty, and the steps below run
    // on an empty list.
    if (!findGradientTexels(project, map, palette.colors, words))
        Log::error("EffectColorMask : the border texels of the input map cannot be found on this device");
    // Repair has to come before reduction, because it may change the colours in `words` and move
    // minor colours into the regions.
    processMissingColorGradientTexels(texture, palette, words);
    downscaleGradientTexels(project, tile, palette, words);
}

// Answers for the whole texture set from its first entry. A missing project, an id out of range,
// and a map that is absent, disabled or without textures all give false.
bool EffectColorMask::isCurrentInputMapsRGB(const LayerProject* project, InputMapID id)
{
    if (!project || uint32_t(id) >= LayerProject::kInputMapCount)
        return false;
    const InputMap* map = const_cast<LayerProject*>(project)->getInputMap(id, false);
    if (!map || !map->enabled || !map->textureSet || map->textureSet->getEntries().empty())
        return false;
    const TextureResource* first = map->textureSet->getEntries().front().get();
    return first && first->getTexture().getDesc().sRGB;
}

void EffectColorMask::processMissingColorGradientTexels(const TextureResource& texture,
                                                        InputMap::InputMapColors& palette, std::vector<uint32_t>& words)
{
    if (!palette.borderTexels)
        return;
    const GradientTexels& record = *palette.borderTexels;
    bool lacking = false;
    // Walks the pairs by their second word and stops at the first incomplete one. A record is
    // incomplete when it has no second colour, or when both of its colours are the same.
    for (size_t i = 1; i < words.size() && !lacking; i += 2) {
        const GradientTexel t{words[i - 1], words[i]};
        lacking = t.second() == GradientTexel::kNoColor || t.first() == t.second();
    }
    // Only texels that found one region read the map back.
    if (!lacking)
        return;
    const rux::Texture& map = texture.getTexture();
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(const_cast<rux::Texture&>(map), false);
    // If the map cannot be read back, or its size differs from the recorded one, the records stay
    // unrepaired and the palette is left alone.
    if (!image || image->getDesc().width != record.mapWidth || image->getDesc().height != record.mapHeight)
        return;
    const ImageSampler sampler(image, false, 0, 0);
    // The flag beside each colour notes which list it came from: false for a region colour, true
    // for a minor one. Both lists are filled in palette order.
    std::vector<BorderPaletteColor> primary, minor;
    for (const vec4& c : palette.colors)
        primary.push_back({c, false});
    for (const vec4& c : palette.minor)
        minor.push_back({c, true});
    repairGradientTexelColors(
        words, record.mapWidth, record.mapHeight,
        [&sampler](uint32_t x, uint32_t y) {
            float rgba[4] = {};
            sampler.read(x, y, rgba);
            return vec4(rgba[0], rgba[1], rgba[2], rgba[3]);
        },
        map.getDesc().sRGB, primary, minor);
    // A minor colour that explained a border joins the regions.
    palette.colors.clear();
    // Both lists are emptied and refilled from the working copies, so a colour that changed lists
    // during the repair appears just once.
    palette.minor.clear();
    for (const BorderPaletteColor& c : primary)
        palette.colors.push_back(c.color);
    for (const BorderPaletteColor& c : minor)
        palette.minor.push_back(c.color);
}

void EffectColorMask::downscaleGradientTexels(const LayerProject& project, const UDIMTile& tile,
                                              InputMap::InputMapColors& palette, const std::vector<uint32_t>& words)
{
    if (!palette.borderTexels)
        return;
    GradientTexels& record = *palette.borderTexels;
    const PaintingTile* painting = borderPaintingTile(project, tile);
    const uint32_t usampP = std::max(1u, project.options.usampP);
    // The target is the size the tile is painted at, which renderGradients later compares for
    // equality with its output. In single-tile mode it comes from the project: 4096 with usampP 2
    // gives 2048. Otherwise the painting tile supplies it, and with no painting tile neither size
    // is set here.
    if (project.options.tmode == LayerProject::kTileModeSingle) {
        record.targetWidth = project.options.width / usampP;
        record.targetHeight = project.options.height / usampP;
    } else if (painting) {
        record.targetWidth = painting->width;
        record.targetHeight = painting->height;
    }
    record.reduce(words, record.mapWidth, record.mapHeight);
    // A failed upload is only logged. renderGradients tests the buffer for itself before using it.
    if (!record.upload())
        Log::error("EffectColorMask : the border texels of the input map cannot be kept on this device");
}

// Draws the tile's border texels into its cached mask and returns true only if both the clearing
// and the drawing pass were dispatched. An early false does not drop a mask left by an earlier
// call, so callers must go by the return value and not by borderMask alone.
bool EffectColorMask::renderGradients(const GraphRender* context, const UDIMTile& tile, const rux::Texture& map,
                                      uint32_t outputWidth, uint32_t outputHeight) const
{
    using namespace rux::literals;
    const LayerProject* project = getProject();
    if (!project || !context || (context->mConfig.flags & GraphRender::kFlagThumbnail) || outputWidth == 0 ||
        outputHeight == 0)
        return false;
    // Looked up with find, so that rendering does not add an empty palette for a tile that was not
    // analysed.
    const auto& palettes = project->inputMapColors[getSourceMap()];
    const auto found = palettes.find(tile);
    if (found == palettes.end() || !found->second.borderTexels)
        return false;
    const InputMap::InputMapColors& palette = found->second;
    const GradientTexels& record = *palette.borderTexels;
    // Border texels are drawn at the size the layers are painted at; other composites
    // (undersampled live ones, previews) and a map changed since its analysis leave the
    // borders to the fragment pass's own search.
    if (record.downscaled.empty() || !record.buffer.valid(false) || record.targetWidth != outputWidth ||
        record.targetHeight != outputHeight || record.mapWidth != map.getDesc().width ||
        record.mapHeight != map.getDesc().height || palette.colors.empty() ||
        palette.colors.size() > kMaxPaletteColors || entries.empty())
        return false;

    const uint32_t colorCount = uint32_t(palette.colors.size());
    const uint32_t entryCount = uint32_t(std::min<size_t>(entries.size(), kMaxEntries));
    // Both programs are obtained before the mask is touched, so a shader that fails to build
    // leaves an existing mask as it was.
    const SmartReference<ShaderResource> clear = borderProgram("MASK_GRADIENT_TEXELS_CLEAR", {});
    const SmartReference<ShaderResource> pass =
        borderProgram("MASK_GRADIENT_TEXELS", {{"INPUTMAP_COLORS_COUNT", std::to_string(colorCount)},
                                               {"USER_COLORS_COUNT", std::to_string(entryCount)}});
    if (!clear || !pass)
        return false;
    // One mask per tile, kept between renders and made again only when it is invalid or the output
    // size changes. If creation fails the slot goes back to null, which borderMask reports as no
    // mask.
    std::unique_ptr<rux::Texture>& mask = mBorderMasks[tile];
    if (!mask || !mask->valid(false) || mask->getDesc().width != outputWidth || mask->getDesc().height != outputHeight) {
        rux::TextureDesc desc;
        desc.width = uint16_t(outputWidth);
        desc.height = uint16_t(outputHeight);
        desc.format = rux::PIXEL_FORMAT_R_FLOAT16;
        desc.loadStore = true;
        mask = std::make_unique<rux::Texture>();
        if (!mask->create(desc)) {
            mask.reset();
            return false;
        }
    }

    // Entry weights e^(4 t^2) and, per palette colour, the first entry of its colour.
    const auto q = [](float v) { return borderQuantised(v); };
    std::vector<vec4> entryColors(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        // The threshold sits in the colour's w. At 0 the weight is 1, at 0.5 it is e^1, about
        // 2.72, and at 1 it is e^4, about 54.6.
        const float t = std::clamp(entries[i].color.w, 0.0f, 1.0f);
        entryColors[i] = vec4(entries[i].color.x, entries[i].color.y, entries[i].color.z, std::exp(4.0f * t * t));
    }
    // -1 stays for a palette colour that no entry of this tile has selected.
    std::vector<int32_t> colorToEntry(colorCount, -1);
    std::vector<float> colors(size_t(colorCount) * 3);
    for (uint32_t c = 0; c < colorCount; ++c) {
        const vec4& p = palette.colors[c];
        colors[3 * c] = p.x, colors[3 * c + 1] = p.y, colors[3 * c + 2] = p.z;
        // Stops at the first match, so a lower entry index wins. An entry counts only if it lists
        // this tile. Colours are compared as 8-bit steps, so that 200 / 255 stored as a float
        // still matches 200.
        for (uint32_t e = 0; e < entryCount && colorToEntry[c] < 0; ++e)
            if (entries[e].tiles.count(tile) && q(entries[e].color.x) == q(p.x) &&
                q(entries[e].color.y) == q(p.y) && q(entries[e].color.z) == q(p.z))
                colorToEntry[c] = int32_t(e);
    }
    const int32_t outputSize[2] = {int32_t(outputWidth), int32_t(outputHeight)};
    const int32_t mapSize[2] = {int32_t(record.mapWidth), int32_t(record.mapHeight)};
    const int32_t downscaled[2] = {int32_t(record.downscaledWidth), int32_t(record.downscaledHeight)};
    // Output texels covered by one reduced texel along each axis: 2048 over 512 gives 4. The inner
    // max prevents a division by zero, and the outer one keeps the factor at 1 or more when the
    // output is the smaller.
    const int32_t outputPer[2] = {std::max(1, outputSize[0] / std::max(1, downscaled[0])),
                                  std::max(1, outputSize[1] / std::max(1, downscaled[1]))};

    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("ColorMask borders");
    bool ran = false;
    {
        // The clearing pass comes first because the cached texture may still hold the borders of
        // an earlier render.
        rux::OutputDesc desc;
        desc.loadStoreAttachments[0].texture = mask.get();
        rux::Output output;
        if (output.create(desc)) {
            rux::Render::setOutput(&output);
            rux::Render::setShader(&clear->getShader());
            rux::Render::setParam2i("uOutputSize"_sp, outputSize, 1);
            rux::Render::dispatch((outputWidth + 15) / 16, (outputHeight + 15) / 16, 1);
            rux::Render::barrier();
            ran = true;
        }
    }
    if (ran) {
        rux::OutputDesc desc;
        // The record is const here but the attachment takes a mutable pointer, hence the cast.
        desc.loadStoreAttachments[0].buffer = const_cast<rux::Buffer*>(&record.buffer);
        desc.loadStoreAttachments[1].texture = mask.get();
        rux::Output output;
        ran = output.create(desc);
        if (ran) {
            rux::Render::setOutput(&output);
            rux::Render::setShader(&pass->getShader());
            rux::Render::setParam1i("uGradientTexelCount"_sp, int32_t(record.downscaled.size()));
            rux::Render::setParam1i("uColorToEntry"_sp, colorToEntry.data(), colorCount);
            rux::Render::setParam3f("uInputMapColors"_sp, colors.data(), colorCount);
            // Passes the vec4 list as plain floats. Taking element 0 relies on the check above
            // that `entries` is not empty.
            rux::Render::setParam4f("uEntryColors"_sp, &entryColors[0].x, entryCount);
            rux::Render::setParam2i("uOutputTexelsPerGradientTexel"_sp, outputPer, 1);
            rux::Render::setParam2i("uDownscaledSize"_sp, downscaled, 1);
            rux::Render::setParam2i("uOutputSize"_sp, outputSize, 1);
            rux::Render::setParam2i("uInputMapSize"_sp, mapSize, 1);
            rux::Render::setParamTex("tInputMap"_sp, &map);
            // One group per 256 records, rounded up: 1000 records need 1255 / 256 = 4 groups.
            rux::Render::dispatch(uint32_t((record.downscaled.size() + 255) / 256), 1, 1);
            rux::Render::barrier();
        }
    }
    // Reached whether or not the passes ran, so the group and the saved state are settled on
    // failure too.
    rux::Render::popProfileGroup();
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    return ran;
}

// The texture remains owned by this effect, and the pointer lasts only until renderGradients
// replaces the tile's mask. Null means that there is no valid mask.
const rux::Texture* EffectColorMask::borderMask(const UDIMTile& tile) const
{
    const auto found = mBorderMasks.find(tile);
    return found != mBorderMasks.end() && found->second && found->second->valid(false) ? found->second.get() : nullptr;
}

}  // namespace qorv
