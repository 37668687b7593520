#pragma once
// The colour selection layer ("gCLS", "Color Selection"): a mask selecting the texels
// whose colour in an identification map (Material ID, Group ID, Object ID or UV Island)
// is one of up to 16 chosen colours, each with a threshold for the blended borders.
//
// Stored as "EfBase", "gCLS" ("selindx", "numclrs"), then one "gCLR" block per entry
// ("color": red, green, blue, threshold; "srgb"). Reading keeps the first 16 entries and
// logs the others; a source index beyond 3 reads as 3.
//
// Drawing: per tile, the source map's palette (its distinct flat colours, found on the
// device by processInputMap when the map's tile hash changed) tells which entries occur
// on the tile; the mask is 1 where the map's colour is one of them, 0 on the other
// regions, and on the blended texels between regions their share of the selected
// region taken by its entry's threshold (see effectcolormask.frag). A tile where no
// entry occurs, or whose source map is disabled, is opaque black.
//
// Main thread only.

#include "core/Function.h"
#include "effects/Effect.h"
#include "texproject/InputMap.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qorv {

class AutoWindow;
class LayerProject;
class TextureResource;
class TextureResourceSet;
struct EffectColorMaskPayload;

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

    // One colour the histogram found: 8-bit red, green, blue and its texel count.
    struct InputMapColor {
        uint32_t red = 0, green = 0, blue = 0, count = 0;
        bool operator==(const InputMapColor&) const = default;
    };
    // The histogram keeps at most this many colours; more are logged.
    static constexpr uint32_t kMaxPaletteColors = 256;
    // Maps above this many texels a side are refused.
    static constexpr uint32_t kMaxMapSide = 65535;

    // Near-identical colours (at most 3 steps apart in every channel) as one: the records
    // are sorted by colour first, so the device's order does not matter; each set takes
    // the colour and count of its member with the highest count.
    static std::vector<InputMapColor> clusterColors(std::vector<InputMapColor> records);
    // The most texels a minor colour covers: 0.003 % of the map's.
    static uint32_t coverageThreshold(uint32_t width, uint32_t height);
    // Clusters covering more than coverageThreshold texels become region colours, the
    // others minor colours (channels over 255, count in w).
    static void splitPalette(const std::vector<InputMapColor>& clusters, uint32_t width, uint32_t height,
                             InputMap::InputMapColors& palette);
    // Finds the palette of one tile of an identification map on the device (waits for the
    // read-back) into the project's record of that map and tile. False, leaving the
    // record empty, for a missing texture, a map of side 0 or above kMaxMapSide, or a
    // device failure (logged).
    static bool processInputMap(LayerProject& project, InputMapID id, const UDIMTile& tile,
                                const TextureResource* texture);
    // The map texels a 7 x 7 border search steps: the map's texels per painted texel
    // (project size / usampP), at least 2 when live composites undersample, else 1.
    static uint32_t borderSearchRadius(const LayerProject& project, uint32_t width, uint32_t height);
    // Appends the map's border texels (two words each, see ColorMaskBorderTexels.h),
    // found on the device against the region colours `primary` and sorted by position;
    // false when the device cannot search.
    static bool findGradientTexels(const LayerProject& project, const rux::Texture& map, const std::vector<vec4>& primary,
                                   std::vector<uint32_t>& words);
    // The palette's border texel record from the map: found, their missing second
    // colours repaired from the map's texels (which may move minor colours into the
    // region colours), reduced to the size the tile's layers are painted at and kept on
    // the device. A map without colours gets an empty record.
    static void buildGradientTexels(LayerProject& project, const UDIMTile& tile, const TextureResource& texture,
                                    InputMap::InputMapColors& palette);
    // Its steps after the search: the second colours repaired from the map's texels
    // (read back only when a texel lacks one; see repairGradientTexelColors), and the
    // reduction to the painted size (the project's size / usampP in single-set mode, the
    // tile's size in the others) with the upload of the reduced list.
    static void processMissingColorGradientTexels(const TextureResource& texture, InputMap::InputMapColors& palette,
                                                  std::vector<uint32_t>& words);
    static void downscaleGradientTexels(const LayerProject& project, const UDIMTile& tile,
                                        InputMap::InputMapColors& palette, const std::vector<uint32_t>& words);
    // Whether the project's map of the id (enabled, with a texture) stores sRGB: its
    // first texture's format.
    static bool isCurrentInputMapsRGB(const LayerProject* project, InputMapID id);
    // processInputMap when the map's tile hash differs from the one the record was found
    // for; true when the record is current.
    static bool refreshPalette(LayerProject& project, InputMapID id, const UDIMTile& tile);
    // The source map's texture for a tile: the tile's own of a UDIM set, else the set's
    // first; null when the map is disabled or holds none.
    static TextureResource* getSourceTexture(LayerProject& project, InputMapID id, const UDIMTile& tile);

    // No entries, Material ID; every channel but Normal and Anisotropic Dir.
    EffectColorMask();

    uint32_t getType() const override;
    std::string getLayerBaseName() const override { return "Color Selection"; }

    // Unless thumbnail-rendering: when the layout of the project's active painting tiles
    // changed (their hashes), forgets which tiles every entry was found on; then brings
    // the palettes and the entries' tile sets of every active tile up to date, before
    // any tile's pass is recorded.
    void setupTiles(GraphRender& context, uint32_t channel, const std::vector<GraphEffectWork*>& tiles) const override;
    // FNV-1 over the hashes of the project's active painting tiles, in order.
    static uint64_t tileLayoutHash(const LayerProject& project);
    // Refreshes the tile's palette and the entries found on it, then records the mask pass.
    GraphRender::Handle setupTile(GraphRender& context, const GraphRender::Handle& input, const PaintingTile& tile,
                                  uint32_t channel, const LayerBlendStage& stage) const override;
    void render(const GraphRender* context, const EffectColorMaskPayload* payload) const;
    // The border pass: writes the mask of the tile's border texels into the tile's
    // border mask (borderMask), -1 elsewhere, for the fragment pass to read. False,
    // leaving the borders to the fragment pass's own search, in thumbnails, at output
    // sizes other than the painted size, for a map changed since its analysis, without
    // border texels or entries, or when the device refuses.
    bool renderGradients(const GraphRender* context, const UDIMTile& tile, const rux::Texture& map,
                         uint32_t outputWidth, uint32_t outputHeight) const;
    const rux::Texture* borderMask(const UDIMTile& tile) const;
    // The border masks, in the project's GPU memory report.
    void collectVRAMDetails(ProjectVRAMDetails* details) const override;
    // The 8-bit colours of the entries found on the tile, at most 16, in entry order.
    std::vector<std::array<int32_t, 3>> getTileColors(const UDIMTile& tile) const;
    // The tile's region colours as the mask shader takes them: the packed colour
    // r | g << 8 | b << 16, then the threshold of the entry found on the tile that has
    // the colour (-1: none); sorted by the packed colour.
    std::vector<vec4> getTilePalette(const UDIMTile& tile) const;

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

    // ---- Settings panel ----
    // The source list, a row per entry (colour well, viewport pick, threshold, delete)
    // and "Add New"; a change of the entries rebuilds it through the project's UI flag.
    void placeGUI(AutoWindow* panel, uint32_t channels);
    // "Add New": an entry still without a colour is picked again instead of adding a
    // second; else a colourless entry is appended (up to 16) and picked. Either way the
    // viewport picker starts for it. True when an entry was added.
    bool onAddColor();
    // The source list's choice (one of the four; the same or another index changes
    // nothing): a running picker is handed the new map.
    void onSelectInputMap(uint32_t index);
    // An entry's delete button: deleteColor, then the panel rebuilt. False for an index
    // past the entries.
    bool onDeleteColor(uint32_t index);
    // One entry's row: colour well, viewport pick, threshold slider and number, delete.
    void addColorEntry(AutoWindow* window, uint32_t index);
    // The picker window's colour for an entry (its threshold kept): another entry's
    // colour empties this one instead, its own changes nothing.
    void setEntryColor(uint32_t index, const vec4& rgb);
    // An entry's pick button: starts viewport picking into the entry; false (logged)
    // while the source map is disabled.
    bool onVPColorPicker(uint32_t index);
    bool sourceEnabled() const;
    // Fills the picked entry with the colour the source map has where the user next
    // clicks a mesh in the viewport (takePickedColor); a running picker is reused. The
    // picking tool sits above the effects, so the program installs OpenPickerHook.
    // False (logged) without a project, a source map to read or the hook.
    bool openVPColorPicker();
    static Function<bool(EffectColorMask& effect, LayerProject& project, const SmartReference<TextureResourceSet>& map)>
        OpenPickerHook;
    // Hands a running picker the new source map when the source changes while picking;
    // installed with OpenPickerHook, it does nothing while no picker runs.
    static Function<void(LayerProject& project, const SmartReference<TextureResourceSet>& map)> RetargetPickerHook;
    // The picker's read for the picked entry (its threshold kept): a colour read on one of
    // the project's meshes that no entry holds yet fills it, snapped to the tile's palette
    // when one within 3 steps a channel exists (a tile without a palette yet takes the
    // colour as read); a colour another entry holds, one the palette lacks or a read off
    // the project's meshes empties it (sDefaultColor) unless it is the entry's own; a
    // transparent read changes nothing. The undo label is "Mask Color". False when
    // nothing changed or no entry is picked.
    bool takePickedColor(vec4 color, bool onProjectMesh, const UDIMTile& tile);
    InputMapID getSourceMap() const { return kSourceMaps[std::min(sourceIndex, kSources - 1)]; }

    std::vector<ColorEntry> entries;
    uint32_t sourceIndex = 0;
    uint32_t pickedEntry = 0;

private:
    // Records an undo step and recomposites; `rebuild` also rebuilds the panel.
    void panelChanged(bool rebuild);
    std::map<UDIMTile, uint64_t> mTileColorHashes;
    mutable std::map<UDIMTile, std::unique_ptr<rux::Texture>> mBorderMasks;
    uint64_t mTileLayoutHash = 0;
    LayerShaderLibrary mLibrary;
};

}  // namespace qorv
