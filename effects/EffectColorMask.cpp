/*
 * Keeps the list of chosen colours and ties it to the palettes found in the project's
 * identification maps. Colours come in through addColor, read or takePickedColor;
 * updatePrimaryColors then snaps them, tile by tile, to the palette and notes in the entry's tile
 * set where they occur. Both snapping paths use matchPaletteColor, and duplicates are judged by
 * the same 8-bit quantised values. getHash covers the entries and the source map, so it also
 * serves as the key that tells whether a tile needs snapping again. pickedEntry names the entry
 * that the next viewport read fills.
 */
#include "effects/EffectColorMask.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "image/ColorSpace.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <cmath>

namespace qorv {

namespace {

// Rounds to the nearest 8-bit level without clamping: 0.5 gives 128, and the -1 of a colourless
// entry gives -255, far from any level of a colour in 0..1.
int32_t colorMaskQuantise(float v) { return int32_t(std::floor(v * 255.0f + 0.5f)); }

// Largest and summed 8-bit step between two colours.
std::pair<int32_t, uint32_t> colorMaskSteps(const vec4& a, const vec4& b)
{
    const int32_t d[3] = {std::abs(colorMaskQuantise(a.x) - colorMaskQuantise(b.x)),
                          std::abs(colorMaskQuantise(a.y) - colorMaskQuantise(b.y)),
                          std::abs(colorMaskQuantise(a.z) - colorMaskQuantise(b.z))};
    return {std::max({d[0], d[1], d[2]}), uint32_t(d[0] + d[1] + d[2])};
}

}  // namespace

const vec4 EffectColorMask::sDefaultColor(-1.0f, -1.0f, -1.0f, 0.5f);

EffectColorMask::EffectColorMask()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectcolormask.frag")
{
    // Bits 1 and 16 are cleared from the 24 channel bits, leaving 0xFEFFFD.
    channelMask = ChannelBitmask(0xFFFFFFu & ~((1u << 1) | (1u << 16)));
    pyVars.trackValue("source", &sourceIndex);
}

uint32_t EffectColorMask::getType() const { return effectTypeCode("gCLS"); }

uint64_t EffectColorMask::computeInputMapHash(const LayerProject* project, uint32_t id, const UDIMTile& tile)
{
    if (!project || id >= LayerProject::kInputMapCount)
        return 0;
    const LayerProject::ProjectOptions& options = project->options;
    Hash h(project->inputMaps[id].getTileHash(tile));
    h.mix(uint32_t(options.tmode)).mix(options.usampP).mix(options.usampL);
    // Modes 1 and 2 take the size from the painting tile, mode 0 from the project. A tile that is
    // not among the painting tiles adds no size to the hash.
    if (options.tmode == 1 || options.tmode == 2) {
        for (const PaintingTile& painting : project->paintingTiles)
            if (painting.tile == tile) {
                h.mix(painting.width).mix(painting.height);
                break;
            }
    } else if (options.tmode == 0) {
        h.mix(options.width).mix(options.height);
    }
    return h.value;
}

uint64_t EffectColorMask::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect::getHash(channel, tile));
    h.mix(sourceIndex);
    if (const LayerProject* project = getProject())
        h.mix(computeInputMapHash(project, getSourceMap(), tile));
    // The threshold in w is mixed too, so moving a slider changes the hash even though the palette
    // match does not depend on it.
    for (const ColorEntry& entry : entries)
        h.mix(entry.color.x).mix(entry.color.y).mix(entry.color.z).mix(entry.color.w);
    return h.mix(uint32_t(entries.size())).value;
}

void EffectColorMask::write(Serializer& serializer) const
{
    Effect::write(serializer);
    WriteBlock block("gCLS", serializer);
    block.write("selindx", sourceIndex);
    block.write("numclrs", uint32_t(entries.size()));
    block.commit();
    for (const ColorEntry& entry : entries) {
        WriteBlock color("gCLR", serializer);
        color.write("color", &entry.color.x, 4);
        color.write("srgb", entry.sRGB);
        color.commit();
    }
}

void EffectColorMask::read(Serializer& serializer)
{
    Effect::read(serializer);
    // Cleared before the block is looked for, so data without a "gCLS" block leaves an empty list
    // while sourceIndex keeps its value.
    entries.clear();
    if (!serializer.nextBlockIs("gCLS"))
        return;
    uint32_t count = 0;
    {
        ReadBlock block("gCLS", serializer);
        if (!block.found())
            return;
        uint32_t source = sourceIndex;
        if (block.read("selindx", &source))
            sourceIndex = std::min(source, kSources - 1);
        block.read("numclrs", &count);
    }
    uint32_t dropped = 0;
    // Blocks are read while they follow, whatever the count claims.
    for (uint32_t i = 0; i < count && serializer.nextBlockIs("gCLR"); ++i) {
        ReadBlock block("gCLR", serializer);
        ColorEntry entry;
        block.read("color", &entry.color.x, 4);
        block.read("srgb", &entry.sRGB);
        // Surplus blocks are still read, only not stored, so that the serializer moves past them.
        // With 20 blocks, 16 are kept and 4 counted as dropped.
        if (entries.size() < kMaxEntries)
            entries.push_back(entry);
        else
            ++dropped;
    }
    if (dropped)
        Log::warning("Color Selection: %u colours beyond the first %u were left out", dropped, kMaxEntries);
    pickedEntry = 0;
}

int32_t EffectColorMask::matchPaletteColor(const std::vector<vec4>& primary, const std::vector<vec4>& minor,
                                           vec4& color, bool colorSRGB, bool mapSRGB, bool& converted,
                                           bool& fromMinor)
{
    vec4 other = color;
    const bool tryOther = colorSRGB != mapSRGB;
    // The second encoding is tried only when the flags differ; otherwise one pass per palette
    // colour is enough.
    if (tryOther) {
        if (mapSRGB)
            ColorSpace::linearTosRGB(&other.x, &color.x);
        else
            ColorSpace::sRGBToLinear(&other.x, &color.x);
    }
    int32_t index = -1;
    uint32_t best = 0xFFFFFFFFu;
    converted = fromMinor = false;
    const std::vector<vec4>* lists[2] = {&primary, &minor};
    for (int list = 0; list < 2; ++list)
        for (size_t i = 0; i < lists[list]->size(); ++i)
            for (int pass = 0; pass < (tryOther ? 2 : 1); ++pass) {
                const auto [largest, sum] = colorMaskSteps(pass ? other : color, (*lists[list])[i]);
                // Every channel must be within 3 steps, then the smallest sum wins. For a colour
                // of 10, 10, 10 the candidate 13, 10, 10 passes with sum 3, while 14, 10, 10 fails
                // despite its sum of only 4. Because equal sums replace the earlier find, a minor
                // colour beats an equally near primary one, and the converted pass beats the
                // direct one: black, the same in both encodings, reports converted as true.
                if (largest <= 3 && sum <= best) {
                    best = sum;
                    index = int32_t(i);
                    converted = pass == 1;
                    fromMinor = list == 1;
                }
            }
    if (index >= 0) {
        // The index counts within one list, so fromMinor must choose it. The colour's own w is
        // kept because it holds the caller's threshold or alpha, whereas a palette colour's w
        // holds a texel count.
        const vec4& match = (fromMinor ? minor : primary)[size_t(index)];
        color = vec4(match.x, match.y, match.z, color.w);
    }
    return index;
}

// The palette of the tile must already be in the project's record when this is called: the hash is
// stored even when none was found, and an unchanged hash skips the work next time.
void EffectColorMask::updatePrimaryColors(const UDIMTile& tile)
{
    const uint64_t before = getHash(0xFFFFFFFFu, tile);
    const auto kept = mTileColorHashes.find(tile);
    if (kept != mTileColorHashes.end() && kept->second == before)
        return;
    const LayerProject* project = getProject();
    const std::vector<vec4>* primary = nullptr;
    if (project) {
        const auto& palettes = project->inputMapColors[getSourceMap()];
        const auto found = palettes.find(tile);
        if (found != palettes.end())
            primary = &found->second.colors;
    }
    static const std::vector<vec4> kNoColors;
    for (ColorEntry& entry : entries) {
        // Removed first, so a tile stays in the set only if this refresh matches the entry again.
        entry.tiles.erase(tile);
        const vec4& c = entry.color;
        // An entry whose colour is unset but whose threshold was moved gets past this test; its
        // -255 levels then keep it from matching the palette.
        if (c.x == sDefaultColor.x && c.y == sDefaultColor.y && c.z == sDefaultColor.z && c.w == sDefaultColor.w)
            continue;
        if (!primary)
            continue;
        bool converted = false, fromMinor = false;
        // Identification maps are stored linear.
        if (matchPaletteColor(*primary, kNoColors, entry.color, entry.sRGB, false, converted, fromMinor) >= 0) {
            entry.tiles.insert(tile);
            // The match has replaced the colour with the map's linear value, so the flag has to
            // follow or the next refresh would convert it again.
            if (converted)
                entry.sRGB = false;
        }
    }
    // Hashed again because snapping may have changed entry colours; storing the earlier value
    // would make the next call repeat the work. Such a change also alters the hash of the other
    // tiles, which are therefore refreshed on their next call.
    mTileColorHashes[tile] = getHash(0xFFFFFFFFu, tile);
}

int32_t EffectColorMask::alreadyColorEntry(const vec4& color) const
{
    // Thresholds are ignored, and 0.500 and 0.501 count as the same level, since both round to
    // 128.
    for (size_t i = 0; i < entries.size(); ++i) {
        const vec4& c = entries[i].color;
        if (colorMaskQuantise(c.x) == colorMaskQuantise(color.x) && colorMaskQuantise(c.y) == colorMaskQuantise(color.y) &&
            colorMaskQuantise(c.z) == colorMaskQuantise(color.z))
            return int32_t(i);
    }
    return -1;
}

bool EffectColorMask::addColor(const vec4& color)
{
    // Tested before the duplicate search, so a full list refuses even a colour it already holds.
    if (entries.size() >= kMaxEntries) {
        Log::error("EffectColorMask::addColor exceeds max %i entries", int(kMaxEntries));
        return false;
    }
    // A duplicate still answers true but leaves the list and pickedEntry as they are.
    if (alreadyColorEntry(color) < 0) {
        ColorEntry entry;
        entry.color = vec4(color.x, color.y, color.z, 0.5f);
        // Identification maps are read as stored (linear): the colour is taken as such.
        entry.sRGB = false;
        entries.push_back(entry);
        pickedEntry = uint32_t(entries.size() - 1);
    }
    return true;
}

Function<bool(EffectColorMask& effect, LayerProject& project, const SmartReference<TextureResourceSet>& map)>
    EffectColorMask::OpenPickerHook;
Function<void(LayerProject& project, const SmartReference<TextureResourceSet>& map)>
    EffectColorMask::RetargetPickerHook;

bool EffectColorMask::takePickedColor(vec4 color, bool onProjectMesh, const UDIMTile& tile)
{
    if (pickedEntry >= entries.size())
        return false;
    bool valid = onProjectMesh;
    if (valid)
        if (const LayerProject* project = getProject()) {
            const auto& palettes = project->inputMapColors[getSourceMap()];
            const auto found = palettes.find(tile);
            if (found != palettes.end() && !found->second.colors.empty()) {
                static const std::vector<vec4> kNoColors;
                bool converted = false, fromMinor = false;
                // Identification maps are stored linear, and so is the read.
                valid = matchPaletteColor(found->second.colors, kNoColors, color, false, false, converted, fromMinor) >= 0;
            }
        }
    // Looked up after the snap, so that a read slightly off a region's colour is still recognised
    // as the one an entry holds.
    const int32_t holder = alreadyColorEntry(color);
    vec4 rgb = sDefaultColor;
    // Three outcomes: a valid colour nobody holds fills the entry, the entry's own colour ends
    // here without a change, and everything else falls through with rgb still unset, which empties
    // the entry.
    if (valid && holder < 0) {
        if (color.w == 0.0f)
            return false;
        rgb = color;
    } else if (holder == int32_t(pickedEntry)) {
        return false;
    }
    ColorEntry& entry = entries[pickedEntry];
    // Leaves before the undo label is set when the entry already has this colour, for instance
    // when an empty entry would be emptied again.
    if (entry.color.x == rgb.x && entry.color.y == rgb.y && entry.color.z == rgb.z)
        return false;
    History::setUndoHint("Mask Color");
    entry.color = vec4(rgb.x, rgb.y, rgb.z, entry.color.w);
    // Identification maps are read as stored (linear).
    entry.sRGB = false;
    return true;
}

bool EffectColorMask::openVPColorPicker()
{
    LayerProject* project = getProject();
    if (!project) {
        Log::warning("Color Selection: there is no texture project to pick a colour from");
        return false;
    }
    // The read comes back through takePickedColor into pickedEntry, so the caller chooses the
    // entry before starting the picker.
    const uint32_t id = uint32_t(getSourceMap());
    // Loads the map's textures when they were not read yet.
    InputMap* map = project->getEnabledInputMapPtrPlease(id) ? project->getInputMap(id, false) : nullptr;
    if (!map || !map->textureSet || map->textureSet->getEntries().empty()) {
        Log::warning("Color Selection: the project has no enabled map %u to pick a colour from", id);
        return false;
    }
    if (!OpenPickerHook) {
        Log::warning("Color Selection: picking a colour in the viewport is not available");
        return false;
    }
    return OpenPickerHook(*this, *project, map->textureSet);
}

bool EffectColorMask::deleteColor(uint32_t index)
{
    if (index >= entries.size()) {
        Log::error("EffectColorMask::deleteColor %i exceeds %i entries", int(index), int(entries.size()));
        return false;
    }
    entries.erase(entries.begin() + index);
    // Keeps the index within the list: with three entries and the last one picked, a deletion
    // moves it from 2 to 1. An emptied list gives 0, which takePickedColor rejects because it is
    // not below the size.
    if (pickedEntry >= entries.size())
        pickedEntry = entries.empty() ? 0 : uint32_t(entries.size() - 1);
    return true;
}

}  // namespace qorv
