/*
 * Resolves which tile a material paints and where that tile is drawn, builds and tears down a
 * project, and keeps its channel textures with their change counters. A material leads to a tile
 * through the descriptors in the options, and that tile leads to a canvas cell through the
 * painting tiles, so a cell is found only once both lists hold the tile. Two separate hashes
 * exist: a per-channel counter moved by storing textures, and one computed from the layer tree and
 * options.
 */
#include "texproject/LayerProject.h"

#include "app/Profiler.h"

#include "app/Preferences.h"
#include "core/Hash.h"

#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"

#include <cmath>

namespace qorv {

LayerProject* LayerProject::selected = nullptr;
Profiler LayerProject::sProfiler;

// Unique only while u stays within 0 to 9: (3, 2) gives 1024, but (10, 0) and (0, 1) both give
// 1011.
uint32_t udimNumber(const UDIMTile& tile) { return uint32_t(1001 + tile.u + 10 * tile.v); }

bool UDIMTileToRenderUDIMTile(int32_t tileIndex, const UDIMTile& tile, int32_t materialCount, int32_t tileMode,
                              UDIMTile& out)
{
    if (tileIndex < 0)
        return false;
    if (tileMode != LayerProject::kTileModeMultipleSets) {
        out = tile;
        return true;
    }
    if (materialCount <= 0)
        return false;
    // Rounding up leaves room for every index below the count: 5 materials give side 3, so index 4
    // lands on (1, 1).
    const auto side = int32_t(std::ceil(std::sqrt(double(materialCount))));
    out.u = tileIndex % side;
    out.v = tileIndex / side;
    return true;
}

UDIMTile LayerProject::getTileForMaterial(const Material* material) const
{
    if (!material)
        return UDIMTile::npos;
    // The previews' stand-in material paints the first tile whatever the layout.
    if (material->name == "Preview Link Mat" || options.tmode == kTileModeSingle)
        return UDIMTile{0, 0};
    // In UDIM mode tiles come from the UVs, never from a material; a material no
    // descriptor names has no tile, so its meshes are painted nowhere rather than over
    // the first material's.
    if (options.tmode == kTileModeMultipleSets)
        for (const PaintingTileDesc& d : options.tiles)
            if (d.matname == material->name)
                return d.tile;
    return UDIMTile::npos;
}

bool LayerProject::getSetCellForMaterial(const Material* material, UDIMTile& cell) const
{
    if (options.tmode != kTileModeMultipleSets)
        return false;
    const UDIMTile tile = getTileForMaterial(material);
    if (tile == UDIMTile::npos)
        return false;
    // A descriptor alone is not enough: without a painting tile at the same position, cell stays
    // untouched.
    for (const PaintingTile& set : paintingTiles)
        if (set.tile == tile) {
            cell = set.getUITile();
            return true;
        }
    return false;
}

LayerProject::LayerProject() : mRoot(new Layer())
{
    mRoot->project = this;
    mRoot->name = "Root";
    mRoot->channels = channels;
    setLiveCompositor(Compositor::kGraph);
    setFinalCompositor(Compositor::kGraph);
    exportSettings.setPath(Preferences::Global.outputDirectory);
    for (uint32_t id = 0; id < kInputMapCount; ++id) {
        inputMaps[id].id = syncMaps[id].id = id;
        inputMaps[id].project = syncMaps[id].project = this;
        inputMaps[id].enabled = true;
        inputMaps[id].shown = id == INPUT_AO || id == INPUT_CURVATURE || id == INPUT_NORMAL ||
                              id == INPUT_NORMAL_OBJECT || id == INPUT_MATERIAL_ID;
    }
    joinMaterialLinkRegistry();
}

LayerProject::~LayerProject()
{
    // The hook may be unset, and calling an empty std::function throws. It runs first, while the
    // layers and textures still exist.
    if (projectDeleting)
        projectDeleting(*this);
    // A project that goes while selected must not be reached through the selection.
    if (selected == this)
        selected = nullptr;
    mSelection.clear();
    // The root is reference counted and may outlive the project, so its back pointer is cleared.
    mRoot->project = nullptr;
    removeFromRecompositePile(this);
    releaseMaterialLinks();
}

TextureResourceSet* LayerProject::getChannelSet(int32_t channel) const
{
    return inRange(channel) ? mChannelSets[channel].get() : nullptr;
}

void LayerProject::setChannelSet(int32_t channel, const SmartReference<TextureResourceSet>& set)
{
    if (!inRange(channel))
        return;
    mChannelSets[channel] = set;
    // Counts every store, even of the same set or null, so equal values mean nothing was stored in
    // between.
    ++mRootHash[channel];
}

uint64_t LayerProject::getRootHash(int32_t channel) const { return inRange(channel) ? mRootHash[channel] : 0; }

uint64_t LayerProject::getRootHash(const Layer::HashOptions& hashOptions) const
{
    // Channel 0 is the Mask channel, which takes the mask hierarchy's hash instead of the whole
    // tree's.
    const uint64_t tree =
        hashOptions.channel != 0 ? mRoot->getHash(hashOptions) : mRoot->getHierarchyMaskHash(hashOptions);
    return Hash(tree).mix(options.getHash(hashOptions.channel)).get();
}

}  // namespace qorv
