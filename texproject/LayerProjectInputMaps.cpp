// The project's input-map and sync-map slots: setting, clearing and choosing the slot
// a reader gets, loading and reloading their files.
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "rux/src/Render.h"
#include "texproject/InputMapLoader.h"

#include <algorithm>

namespace qorv {

namespace {

// Guards the slot arrays, whose ids run from 0 to kInputMapCount - 1. It logs an error on failure,
// so the getters further down that return null quietly compare the id themselves.
bool inputMapIdInRange(uint32_t id)
{
    if (id < LayerProject::kInputMapCount)
        return true;
    Log::error("Input map id %u names no input map", id);
    return false;
}

}  // namespace

// False means a bad id or a null path. True says that both were accepted, not that the file could
// be read.
bool LayerProject::setInputMap(uint32_t id, const char* path)
{
    if (!inputMapIdInRange(id) || !path)
        return false;
    SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(path, rux::TextureDesc(), 5);
    inputMaps[id].replaceResourceSet(set, this, false);
    inputMaps[id].shown = inputMaps[id].enabled = true;
    return true;
}

void LayerProject::setInputMap(uint32_t id, const SmartReference<TextureResourceSet>& set)
{
    if (!inputMapIdInRange(id))
        return;
    inputMaps[id].replaceResourceSet(set, this, false);
    inputMaps[id].shown = inputMaps[id].enabled = true;
}

// Changes one tile of the slot and keeps the others. With a set in the slot the tile's entry is
// set, or erased for a null texture; without a set a null texture clears the slot and a real one
// starts a new set.
void LayerProject::setInputMap(uint32_t id, const SmartReference<TextureResource>& texture, const UDIMTile& tile)
{
    if (!inputMapIdInRange(id))
        return;
    InputMap& slot = inputMaps[id];
    // What the slot still has to load must come first: the branch below goes by textureSet, and a
    // map not loaded yet would be replaced whole instead of in one tile.
    slot.loadJustInTime();
    slot.shown = slot.enabled = true;
    if (slot.textureSet) {
        // This reference keeps the set alive while the slot is handed the very set it holds.
        SmartReference<TextureResourceSet> set = slot.textureSet;
        if (texture)
            set->setEntry(texture, tile.toUDIMIndex());
        else
            set->eraseEntry(tile.toUDIMIndex());
        slot.replaceResourceSet(set, this, false);
        return;
    }
    if (!texture) {
        slot.clearMap();
        return;
    }
    // The new set is built from the texture alone, so the texture has to carry its tile number:
    // tile (1, 0) is 1002.
    texture->setTile(tile.toUDIMIndex());
    slot.replaceResourceSet(TextureResourceSet::create(texture), this, false);
}

// The map is not const because its pending load is finished first. If it still has no textures
// then, the slot keeps what it had.
void LayerProject::setInputMap(uint32_t id, InputMap& map)
{
    if (!inputMapIdInRange(id))
        return;
    map.loadJustInTime();
    if (!map.textureSet)
        return;
    inputMaps[id].copyAll(map);
}

// The slot ends up disabled and hidden, as a default InputMap is; the setters that take a path, a
// set or a texture switch both on again.
void LayerProject::clearInputMap(uint32_t id)
{
    if (!inputMapIdInRange(id))
        return;
    // A default map would take the end-marker id and no project; readers of the slot
    // ask it both, so they stay.
    inputMaps[id] = InputMap();
    inputMaps[id].id = id;
    inputMaps[id].project = this;
}

void LayerProject::setInputMapEnabled(uint32_t id, bool enabled)
{
    if (inputMapIdInRange(id))
        inputMaps[id].enabled = enabled;
}

// Null comes back for a bad id only; an empty or disabled slot is returned as it is. Handedness is
// worked out again on each call, so a change of the option needs no pass over the slots, and a
// value written into a slot by hand does not last.
InputMap* LayerProject::getInputMap(uint32_t id, bool preferSync)
{
    if (!inputMapIdInRange(id))
        return nullptr;
    InputMap& slot = inputMaps[id];
    slot.leftHanded = id == INPUT_NORMAL && options.thands == 1;
    InputMap& sync = syncMaps[id];
    if (preferSync && sync.textureSet) {
        // The sync map takes visibility and handedness from the slot it stands in for, but it
        // counts as enabled even where that slot is switched off.
        sync.shown = slot.shown;
        sync.leftHanded = slot.leftHanded;
        sync.enabled = true;
        return &sync;
    }
    return &slot;
}

vec4 LayerProject::getInputMapParams(uint32_t id)
{
    // Other ids, out-of-range ones included, leave here before an array is indexed.
    if (id != INPUT_CURVATURE)
        return vec4(0.0f, 0.0f, 0.0f, 0.0f);
    inputMaps[id].leftHanded = false;
    // The answer follows a bound sync map before the project's own one, and tile (0, 0) decides
    // for the whole map. The factor 255/251 is the inverse of 1 - 4/255, the range left above the
    // offset; without a map the result is offset 0 and factor 1.
    InputMap* map = getInputMap(id, true);
    // A loaded curvature map is stored with 4/255 below its middle grey.
    if (map && map->getValidDesc(UDIMTile{0, 0}))
        return vec4(4.0f / 255.0f, 255.0f / 251.0f, 0.0f, 0.0f);
    return vec4(0.0f, 1.0f, 0.0f, 0.0f);
}

// Goes through all slots without stopping at the first reload, or later ones would keep old
// contents. A slot's present description and flags are passed along; one without a valid
// description passes an empty one.
bool LayerProject::autoReloadInputMaps()
{
    bool any = false;
    for (InputMap& slot : inputMaps) {
        const rux::TextureDesc* desc = slot.getValidDesc();
        if (InputMapLoader::reloadIfModified(slot, desc ? *desc : rux::TextureDesc(), slot.getValidFlags()))
            any = true;
    }
    return any;
}

// The first pass starts the loads of all slots, so that they can overlap; the second finishes them
// one by one and runs only when now is true.
void LayerProject::loadInputMaps(bool now)
{
    for (InputMap& slot : inputMaps)
        slot.loadResource(false);
    if (!now)
        return;
    bool loaded = false;
    for (InputMap& slot : inputMaps) {
        if (slot.isGenerated())
            continue;
        // Must be read before loadNow fills the slot: only a step from no set to a set counts as
        // newly loaded.
        const bool had = bool(slot.textureSet);
        SmartReference<TextureResourceSet> none;
        slot.loadNow(none);
        loaded = loaded || (!had && slot.textureSet);
    }
    // Only new maps call for a composite: the composite itself loads a project's data,
    // and a request each time would composite again on every tick.
    if (loaded && inEditorScene())
        requestComposite(CompositeRequest{RequestInputMaps, "load input maps"}, "load input maps");
}

// Shared by all projects. Unless both hooks are set, computeColorsFromInputMap does nothing.
LayerProject::InputMapPaletteHooks LayerProject::inputMapPalettes;

namespace {

bool isIdentificationMap(uint32_t id)
{
    return id == INPUT_MATERIAL_ID || id == INPUT_OBJECT_ID || id == INPUT_UV_ISLAND || id == INPUT_GROUP_ID;
}

}  // namespace

void LayerProject::wantInputMapColors(uint32_t id)
{
    // The check also keeps the shift valid: it lets through four small ids, while an id of 64 or
    // more would shift past the word, which is undefined.
    if (isIdentificationMap(id))
        mInputMapColorsWanted |= uint64_t(1) << id;
}

bool LayerProject::inputMapColorsWanted(uint32_t id) const
{
    return isIdentificationMap(id) && (mInputMapColorsWanted >> id & 1u);
}

// Goes over the wanted ID maps and the painting tiles, and analyses a tile when its hash differs
// from the remembered one and the slot has a load result for it.
void LayerProject::computeColorsFromInputMap(bool)
{
    if (!inputMapPalettes.hash || !inputMapPalettes.analyse || !mInputMapColorsWanted)
        return;
    for (uint32_t id : {uint32_t(INPUT_MATERIAL_ID), uint32_t(INPUT_OBJECT_ID), uint32_t(INPUT_UV_ISLAND),
                        uint32_t(INPUT_GROUP_ID)}) {
        // Generating and analysing an ID map costs tens of milliseconds a tile: only
        // for the maps something reads.
        if (!inputMapColorsWanted(id))
            continue;
        uint32_t analysed = 0;
        for (const PaintingTile& paintingTile : paintingTiles) {
            const UDIMTile tile = paintingTile.tile;
            const uint64_t hash = inputMapPalettes.hash(*this, id, tile);
            const auto known = inputMapHashes[id].find(tile);
            if (known != inputMapHashes[id].end() && known->second == hash)
                continue;
            // Remembered before the load result is looked for, so a tile without one is passed
            // over until its hash changes.
            inputMapHashes[id][tile] = hash;
            // Indexing makes an empty list where there is none and leaves an existing one alone,
            // so a hashed tile has an entry even if it is not analysed.
            inputMapColors[id][tile];
            InputMap& slot = inputMaps[id];
            slot.loadJustInTime();
            const uint32_t udim = tile.toUDIMIndex();
            const bool loaded = std::any_of(slot.loadResults.begin(), slot.loadResults.end(),
                                            [udim](const InputMapLoadJobResult& r) {
                                                // A result with udim 0 names no tile and counts for
                                                // the first one, 1001.
                                                return (r.udim == 0 ? 1001u : r.udim) == udim;
                                            });
            if (!loaded)
                continue;
            rux::Render::pushProfileGroup("processInputMap");
            inputMapPalettes.analyse(*this, id, tile);
            rux::Render::popProfileGroup();
            ++analysed;
        }
        if (analysed)
            Log::info("LayerProject computeColorsFromInputMap id %i %i tiles", int(id), int(analysed));
    }
}

// Padding needs switch 11, a real tile, a G-buffer for that tile and seam data at its level 0; if
// one of them is missing the answer is false.
bool LayerProject::needsPadding(const UDIMTile& tile) const
{
    if (!perf[11] || tile == UDIMTile::npos)
        return false;
    const GBuffer* gbuffer = linkedMeshes.getGBuffer(tile);
    return gbuffer && gbuffer->seamlessAvailable(0);
}

// The project's own slot is not touched: the bound map stands in front of it for readers that call
// getInputMap with preferSync, and unbinding brings the slot back.
void LayerProject::bindSyncMap(uint32_t id, const SmartReference<TextureResourceSet>& set)
{
    if (inputMapIdInRange(id))
        syncMaps[id].setMap(set);
}

void LayerProject::unbindSyncMap(uint32_t id)
{
    if (inputMapIdInRange(id))
        syncMaps[id].clearMap();
}

void LayerProject::bindSyncMapsForLayer(const Layer* layer)
{
    // A layer without a sync point leaves the present bindings as they are; nothing is unbound
    // here.
    if (LayerEffect* sync = getSyncPointForLayer(layer))
        sync->bindSyncMaps(*this);
}

void LayerProject::unbindAllSyncMaps()
{
    for (InputMap& sync : syncMaps)
        sync.clearMap();
}

// Replaces the id's tiles as a whole, without merging. The argument is moved into the array, so a
// caller that moves its map in copies no references. rebuildProjectBuffers empties these maps
// again.
void LayerProject::setIntermediateGeneratedInputMap(uint32_t id,
                                                    std::map<UDIMTile, SmartReference<TextureResource>> maps)
{
    if (inputMapIdInRange(id))
        intermediateGeneratedInputMaps[id] = std::move(maps);
}

const std::map<UDIMTile, SmartReference<TextureResource>>* LayerProject::getIntermediateGeneratedInputMap(
    uint32_t id) const
{
    return id < kInputMapCount ? &intermediateGeneratedInputMaps[id] : nullptr;
}

// Reads the project's own slot, not a sync map. The enabled test comes before the load, so a
// disabled map is not loaded for this call.
TextureResource* LayerProject::getEnabledInputMapPtrPlease(uint32_t id)
{
    if (id >= kInputMapCount || !inputMaps[id].enabled)
        return nullptr;
    inputMaps[id].loadJustInTime();
    return inputMaps[id].getValidTexture();
}

}  // namespace qorv
