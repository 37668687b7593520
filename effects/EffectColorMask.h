#pragma once
// The colour selection layer ("gCLS", "Color Selection"): a mask selecting the texels
// whose colour in an identification map (Material ID, Group ID, Object ID or UV Island)
// is one of up to 16 chosen colours, each with a threshold for the blended borders.
//
// Stored as "EfBase", "gCLS" ("selindx", "numclrs"), then one "gCLR" block per entry
// ("color": red, green, blue, threshold; "srgb"). Reading keeps the first 16 entries and
// logs the others; a source index beyond 3 reads as 3.
//
// This build keeps and edits the entries and hashes them; the mask itself is not drawn
// (the palette analysis it matches against is not built): the layer below is handed on
// and the log says so once.
//
// Main thread only.

#include "core/Function.h"
#include "effects/Effect.h"
#include "texproject/InputMap.h"

#include <array>
#include <map>
#include <set>
#include <vector>

namespace qorv {

class LayerProject;
class TextureResourceSet;

class EffectColorMask : public Effect {
public:
    static constexpr uint32_t kMaxEntries = 16;
    static constexpr uint32_t kSources = 4;
    // An entry with no colour chosen yet, threshold 0.5.
    static const vec4 sDefaultColor;
    // Material ID, Group ID, Object ID, UV Island.
    static constexpr std::array<InputMapID, kSources> kSourceMaps = {INPUT_MATERIAL_ID, INPUT_GROUP_ID,
                                                                     INPUT_OBJECT_ID, INPUT_UV_ISLAND};

    struct ColorEntry {
        vec4 color = sDefaultColor;  // red, green, blue, threshold
        bool sRGB = false;
        std::set<UDIMTile> tiles;  // tiles whose palette holds the colour
    };

    // A palette match: the index into the primary (or, `fromMinor`, the minor) list of
    // the colour whose 8-bit channels all lie within 3 steps of the colour's, the
    // nearest by summed steps (a later equal one wins), also trying the colour in the
    // map's encoding when the two differ (`converted`). A match replaces the colour's
    // red, green and blue; -1 leaves it.
    static int32_t matchPaletteColor(const std::vector<vec4>& primary, const std::vector<vec4>& minor, vec4& color,
                                     bool colorSRGB, bool mapSRGB, bool& converted, bool& fromMinor);
    // Snaps every chosen entry to the tile's palette of the source map (the project's
    // colour list of that map and tile) and records in its tile set whether it matched;
    // skipped while the tile's hash is the one of the last refresh.
    void updatePrimaryColors(const UDIMTile& tile);

    // No entries, Material ID; every channel but Normal and Anisotropic Dir.
    EffectColorMask();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Color Selection"; }

    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;

    // Effect::getHash, the source index, the source map's hash for the tile, each
    // entry's colour and threshold, the entry count (not the sRGB flags).
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    // The input map's tile hash with the project's tiling mode, undersampling and the
    // tile's size; 0 without a project.
    static uint64_t computeInputMapHash(const LayerProject* project, uint32_t id, const UDIMTile& tile);
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    // The first entry whose colour is the same in 8 bits per channel, else -1.
    int32_t alreadyColorEntry(const vec4& color) const;
    // Appends the colour (threshold 0.5) unless an entry has it already, and picks it.
    // False (logged) when 16 entries exist.
    bool addColor(const vec4& color);
    // False (logged) for an index past the entries.
    bool deleteColor(uint32_t index);
    // Adds an entry of the colour the source map has where the user next clicks a mesh in
    // the viewport. The picking tool sits above the effects, so the program installs
    // OpenPickerHook. False (logged) without a project, a source map to read or the hook.
    bool openVPColorPicker();
    static Function<bool(EffectColorMask& effect, LayerProject& project, const SmartReference<TextureResourceSet>& map)>
        OpenPickerHook;
    InputMapID getSourceMap() const { return kSourceMaps[std::min(sourceIndex, kSources - 1)]; }

    std::vector<ColorEntry> entries;
    uint32_t sourceIndex = 0;
    uint32_t pickedEntry = 0;

private:
    mutable bool mReportedUndrawable = false;
    std::map<UDIMTile, uint64_t> mTileColorHashes;
};

}  // namespace qorv
