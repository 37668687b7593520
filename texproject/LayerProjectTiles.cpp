/*
 * Derives a project's painting tiles from its options and keeps the channel list in step with the
 * materials and layers that use it. Adding or removing a channel changes the bitmask first, then
 * links or unlinks the channel in the linked materials through a MaterialLinker made from the new
 * state, and lastly informs the root layer. Clearing and finalizing treat the list as a whole: one
 * drops the channel sets, the other rebuilds buffers and thumbnails for the channels present.
 */
#include "texproject/LayerProject.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MaterialLinker.h"
#include "scene/Editor.h"
#include "scene/SceneObject.h"

#include <algorithm>
#include <utility>

namespace qorv {

// An exact match wins, otherwise the first descriptor stands in, so null means there are no
// descriptors at all. With tiles (1,0) and (2,0), a request for (5,5) yields (1,0). The pointer
// leads into `tiles` and does not survive a change of that vector.
const PaintingTileDesc* LayerProject::ProjectOptions::getTileDesc(const UDIMTile& tile) const
{
    for (const PaintingTileDesc& d : tiles)
        if (d.tile == tile)
            return &d;
    return tiles.empty() ? nullptr : &tiles.front();
}

std::optional<PaintingTileDesc> LayerProject::ProjectOptions::getTileDescOptional(const UDIMTile& tile) const
{
    // Checked first, so that a descriptor which itself carries npos is not returned as a match.
    if (tile == UDIMTile::npos)
        return std::nullopt;
    for (const PaintingTileDesc& d : tiles)
        if (d.tile == tile)
            return d;
    return std::nullopt;
}

void LayerProject::buildPaintingTiles()
{
    paintingTiles.clear();
    const uint32_t lod = options.getViewportLOD();
    const int32_t mode = options.tmode;
    if (mode == kTileModeUDIM || mode == kTileModeMultipleSets) {
        // Options set in code may hold what a file could not: the same limit applies.
        ProjectOptions::dropUnaddressableTiles(options.tiles, name.c_str());
        for (const PaintingTileDesc& d : options.tiles) {
            // Shifts a copy, so the options keep the full size: 2048 at LOD 1 becomes 1024 here,
            // and a later rebuild at LOD 0 gets 2048 again.
            PaintingTileDesc shifted = d;
            shifted.width = d.width >> lod;
            shifted.height = d.height >> lod;
            paintingTiles.emplace_back(shifted, mode == kTileModeUDIM, this);
        }
    }
    // Reached in single mode, which ignores the descriptors, and in the other two modes when no
    // descriptor is left. The range check leaves a project with an unknown mode without tiles.
    if (paintingTiles.empty() && mode >= kTileModeSingle && mode <= kTileModeUDIM) {
        PaintingTileDesc d;
        d.active = d.link = true;
        d.width = options.width >> lod;
        d.height = options.height >> lod;
        paintingTiles.emplace_back(d, mode == kTileModeUDIM, this);
    }
    // These are the highest index plus one, not the number of tiles: (1,0) and (0,2) give 3 rows
    // and 2 columns.
    mTileRows = mTileColumns = 0;
    for (const PaintingTile& t : paintingTiles) {
        mTileRows = std::max(mTileRows, uint32_t(t.tile.v + 1));
        mTileColumns = std::max(mTileColumns, uint32_t(t.tile.u + 1));
    }
}

MaterialLinker LayerProject::makeMaterialLinker() const
{
    MaterialLinker::ProjectOptions linkOptions;
    linkOptions.channels = channels.word();
    linkOptions.workflow = options.wflow;
    linkOptions.leftHandedTangents = options.thands == 1;
    linkOptions.heightAsParallax = options.useh2p;
    linkOptions.tileMode = uint32_t(options.tmode);
    MaterialLinker::ProjectTextures textures;
    // The callbacks capture `this` and look the textures up when called, so the linker must not
    // outlive the project.
    textures.channelSet = [this](uint32_t channel) {
        return SmartReference<TextureResourceSet>(getChannelSet(int32_t(channel)));
    };
    textures.channelTexture = [this](uint32_t channel, const UDIMTile& tile) {
        const TextureResourceSet* set = getChannelSet(int32_t(channel));
        return SmartReference<TextureResource>(set ? set->at(tile) : nullptr);
    };
    textures.tileOf = [this](const Material* material) { return getTileForMaterial(material); };
    return MaterialLinker(this, linkOptions, std::move(textures));
}

bool LayerProject::inEditorScene() const
{
    return owner && Editor::Main && owner->scene == Editor::Main->getScene();
}

bool LayerProject::isLocked() const { return owner && (owner->flags & SceneObject::FlagLocked) != 0; }

void LayerProject::addChannel(int32_t channel)
{
    if (!inRange(channel) || channels.has(channel))
        return;
    channels.set(channel);
    // Made after the bit is set, because the linker takes over the channel word at this point.
    MaterialLinker linker = makeMaterialLinker();
    for (const Material* material : linkedMaterials)
        linker.linkChannel(material, channel, inEditorScene());
    setUIDirty();
    mRoot->projectChannelsChanged(channels);
}

void LayerProject::removeChannel(int32_t channel)
{
    if (!inRange(channel) || !channels.has(channel))
        return;
    channels.set(channel, false);
    // The bit is already cleared, so firstOrdered() cannot return the removed channel. When no
    // channel is left, the active channel keeps its value.
    if (activeChannel == channel && channels.count() > 0)
        activeChannel = channels.firstOrdered();
    MaterialLinker linker = makeMaterialLinker();
    for (const Material* material : linkedMaterials)
        linker.unlinkChannel(material, channel, inEditorScene());
    setUIDirty();
    // The set is released after the materials are unlinked, so the linker's callbacks can still
    // find it until then.
    setChannelSet(channel, SmartReference<TextureResourceSet>());
    requestComposite(CompositeRequest{RequestFull, {}}, "Channel removed");
    mRoot->projectChannelsChanged(channels);
}

// Unlike removeChannel(), this does not itself unlink materials or request a composite.
void LayerProject::clearChannelList()
{
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (mChannelSets[c])
            setChannelSet(c, SmartReference<TextureResourceSet>());
    setUIDirty();
    channels = ChannelBitmask();
    mRoot->projectChannelsChanged(channels);
}

void LayerProject::finalizeChannelList()
{
    mRoot->projectChannelsChanged(channels);
    // The buffers come before the thumbnails, which are drawn from the channel sets.
    rebuildProjectBuffers(kUseFinal, 0);
    rebuildChannelThumbnails();
}

}  // namespace qorv
