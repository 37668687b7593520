// Texture sets kept as values for a project's tiles, and the description hash copies
// are keyed by.
#include "image/texture/LayerPaintSupport.h"

#include "core/Hash.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"

#include <algorithm>

namespace qorv {

namespace {

// Textures counted at half size (flag 256) hold half the tile's texels a side.
constexpr uint32_t kHalfSizeFlag = 256;

bool textureFitsTile(const TextureResource* texture, const LayerPaintSupport::TileSize& tile, uint8_t format)
{
    // A tile without a texture does not fit, which makes syncWithTiles create one.
    if (!texture)
        return false;
    const rux::TextureDesc& d = texture->getTexture().getDesc();
    const uint32_t shift = (texture->getFlags() & kHalfSizeFlag) ? 1 : 0;
    return uint32_t(d.width) >> shift == tile.width && uint32_t(d.height) >> shift == tile.height &&
           d.format == format;
}

// UDIM index 0 stands for the tile (0, 0).
bool udimIndexNamesATile(uint32_t index, const std::vector<LayerPaintSupport::TileSize>& tiles)
{
    const uint32_t udim = index == 0 ? 1001u : index;
    return std::any_of(tiles.begin(), tiles.end(),
                       [udim](const LayerPaintSupport::TileSize& t) { return t.tile.toUDIMIndex() == udim; });
}

}  // namespace

// Depth, mip count and type stay out, so equal hashes do not mean that checkTDMatch would agree.
// The order of the mixes and the width of each argument are part of the result; changing either
// changes the hashes.
uint64_t LayerPaintSupport::getTDHash(const rux::TextureDesc& desc)
{
    return Hash().mix(uint32_t(desc.sRGB ? 1 : 0)).mix(uint32_t(desc.format)).mix(desc.width).mix(desc.height).get();
}

SmartReference<TextureResourceSet> LayerPaintSupport::syncWithTiles(SmartReference<TextureResourceSet> set,
                                                                    const std::vector<TileSize>& tiles,
                                                                    rux::TextureDesc desc, const char* debugName)
{
    if (!set)
        set = TextureResourceSet::create();
    for (const TileSize& tile : tiles) {
        if (textureFitsTile(set->at(tile.tile), tile, desc.format))
            continue;
        // Sizes past the device's 16-bit description cannot be made.
        if (tile.width == 0 || tile.height == 0 || tile.width > 0xFFFF || tile.height > 0xFFFF)
            continue;
        // The limits above keep these casts exact, where 65536 would wrap to 0. `desc` is this
        // function's own copy, so the caller's is not altered, and its remaining fields are the
        // same for each texture made.
        desc.width = uint16_t(tile.width);
        desc.height = uint16_t(tile.height);
        SmartReference<TextureResource> made = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        // A texture that cannot be made leaves its tile as it was, and the other tiles are still
        // handled.
        if (!made)
            continue;
        if (debugName)
            made->setDebugName(debugName);
        // Has to come before the texture joins the set, because addOrReplaceTexture finds the
        // entry to replace by tile number.
        made->setTile(tile.tile.toUDIMIndex());
        set = addOrReplaceTexture(set, made);
    }
    // Textures of tiles the project no longer paints go, one at a time.
    bool removed = true;
    while (removed && !tiles.empty() && set->getEntries().size() != tiles.size()) {
        // Ends the loop when a pass finds nothing to drop, as happens when a texture could not be
        // made and the set stays smaller than the tile list.
        removed = false;
        for (const SmartReference<TextureResource>& texture : set->getEntries()) {
            if (!texture || udimIndexNamesATile(texture->getTile(), tiles))
                continue;
            const uint32_t index = texture->getTile() == 0 ? 1001u : texture->getTile();
            // Turns the index back into column and row: 1012 is 11 past 1001, so column 1 and row
            // 1. The assignment replaces the set whose entries are being walked, so the walk stops
            // right after it and starts over on the new set.
            set = removeTexture(set, UDIMTile{int32_t((index - 1001) % 10), int32_t((index - 1001) / 10)});
            removed = true;
            break;
        }
    }
    return set;
}

SmartReference<TextureResourceSet> LayerPaintSupport::addOrReplaceTexture(SmartReference<TextureResourceSet> set,
                                                                          const SmartReference<TextureResource>& texture)
{
    if (!texture)
        return set;
    // The entries are gathered into a new list and the given set is left alone, so other holders
    // of it see no change.
    TextureResourceSet::TextureList kept;
    if (set) {
        for (const SmartReference<TextureResource>& entry : set->getEntries()) {
            // The very same texture is already in the set, so the set comes back as it is and no
            // new one is built.
            if (entry.get() == texture.get())
                return set;
            // Drops the entry on the same tile along with null entries; the new texture then goes
            // to the end of the list, not into the old one's position.
            if (entry && entry->getTile() != texture->getTile())
                kept.push_back(entry);
        }
    }
    kept.push_back(texture);
    return TextureResourceSet::create(kept);
}

SmartReference<TextureResourceSet> LayerPaintSupport::removeTexture(SmartReference<TextureResourceSet> set,
                                                                    const UDIMTile& tile)
{
    // With no texture on the tile the caller gets the same set back, not an equal copy.
    if (!set || !set->at(tile))
        return set;
    TextureResourceSet::TextureList kept;
    for (const SmartReference<TextureResource>& entry : set->getEntries())
        if (entry && entry->getTile() != tile.toUDIMIndex())
            kept.push_back(entry);
    return TextureResourceSet::create(kept);
}

}  // namespace qorv
