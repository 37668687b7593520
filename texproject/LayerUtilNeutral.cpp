// The neutral textures effects and the compositor put in place of missing inputs: shared
// white, black, flat-normal and grey textures, and per-tile transparent and white tiles.
#include "texproject/LayerUtil.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/RenderDevice.h"
#include "texproject/PaintingTile.h"

#include <map>

namespace qorv {

namespace {

// The values index both kNeutralPaths and NeutralTextures::shared, so a new entry goes before
// kNeutralCount with its path at the same position.
enum NeutralTexture : uint32_t { kNeutralWhite, kNeutralBlack, kNeutralFlatNormal, kNeutralGray, kNeutralBlank,
                                 kNeutralCount };
const char* const kNeutralPaths[kNeutralCount] = {"data/texture/white.tga", "data/texture/black.tga",
                                                  "data/texture/flatnormal.dds", "data/texture/gray.tga",
                                                  "data/texture/blackTransparent.tga"};

// Per tile family: the tiles made so far, by tile.
enum NeutralFamily : uint32_t { kFamilyBlank, kFamilySparse, kFamilyWhite, kFamilyCount };

// These references keep the textures alive, which is what lets the functions below hand out raw
// pointers. Callers don't own them and must not keep them past the device.
struct NeutralTextures {
    SmartReference<TextureResource> shared[kNeutralCount];
    std::map<UDIMTile, SmartReference<TextureResource>> tiles[kFamilyCount];
};

// Kept until the device goes.
NeutralTextures& neutralTextures() { return DeviceResident<NeutralTextures>::instance(); }

// Loads on first use. A failed load, or a call before the device is booted, stores nothing, so a
// later call tries again.
TextureResource* neutralTexture(NeutralTexture which)
{
    NeutralTextures& n = neutralTextures();
    if (!n.shared[which] && RenderDevice::isBooted()) {
        SmartReference<Resource> loaded = TextureResource::create(kNeutralPaths[which], rux::TextureDesc(), 0, true);
        if (loaded && loaded->getType() == TextureResource::kType)
            n.shared[which] = static_cast<TextureResource*>(loaded.get());
    }
    return n.shared[which].get();
}

// The pointer leads into the cached resource; null means that the texture did not load or is not
// valid on the device.
rux::Texture* neutralDeviceTexture(NeutralTexture which)
{
    TextureResource* t = neutralTexture(which);
    return t && t->getTexture().valid(false) ? &t->getTexture() : nullptr;
}

// The family's texture of the tile: a copy of the family's source carrying the tile's
// UDIM number, made on first need.
TextureResource* neutralTileTexture(NeutralFamily family, const UDIMTile& tile)
{
    auto& tiles = neutralTextures().tiles[family];
    const auto found = tiles.find(tile);
    if (found != tiles.end())
        return found->second.get();
    // Blank and sparse tiles both copy the transparent texture, but they live in separate maps, so
    // the two families never share a texture.
    TextureResource* source = neutralTexture(family == kFamilyWhite ? kNeutralWhite : kNeutralBlank);
    if (!source || !source->getTexture().valid(false))
        return nullptr;
    // The tile number is given at creation: {1, 0} becomes 1002.
    SmartReference<TextureResource> copy =
        TextureResource::create(source->getTexture().getDesc(), SmartReference<Image>(), 0, tile.toUDIMIndex());
    if (!copy || !copy->getTexture().copyFrom(source->getTexture()))
        return nullptr;
    // Stored only once the copy has succeeded, so a tile without content is never found by a later
    // call.
    tiles[tile] = copy;
    return copy.get();
}

// All or nothing: one tile that cannot be made gives a null set, not a set with a gap. Where own
// has a texture for the tile, that one is used as it is; the cached family tile only fills in.
SmartReference<TextureResourceSet> neutralTileSet(NeutralFamily family, const std::vector<PaintingTile>& tiles,
                                                  const TextureResourceSet* own)
{
    if (!RenderDevice::isBooted())
        return nullptr;
    TextureResourceSet::TextureList list;
    for (const PaintingTile& tile : tiles) {
        TextureResource* t = own ? own->at(tile.tile) : nullptr;
        if (!t)
            t = neutralTileTexture(family, tile.tile);
        if (!t)
            return nullptr;
        list.emplace_back(t);
    }
    return TextureResourceSet::create(list);
}

}  // namespace

rux::Texture* LayerUtil::getWhiteTexture() { return neutralDeviceTexture(kNeutralWhite); }

// Null until someone installs a hook.
rux::Texture* (*LayerUtil::StencilTextureHook)(int32_t tool) = nullptr;

rux::Texture* LayerUtil::getStencilTexture(int32_t tool)
{
    // A hook may also return null for a tool, and the white texture then stands in, just as it
    // does with no hook.
    rux::Texture* stencil = StencilTextureHook ? StencilTextureHook(tool) : nullptr;
    return stencil ? stencil : getWhiteTexture();
}
rux::Texture* LayerUtil::getBlackTexture() { return neutralDeviceTexture(kNeutralBlack); }
rux::Texture* LayerUtil::getFlatNormalTexture() { return neutralDeviceTexture(kNeutralFlatNormal); }
rux::Texture* LayerUtil::getFlatGrayTexture() { return neutralDeviceTexture(kNeutralGray); }
rux::Texture* LayerUtil::getBlackTransparentTexture() { return neutralDeviceTexture(kNeutralBlank); }

SmartReference<TextureResourceSet> LayerUtil::getBlankTextureSet(const std::vector<PaintingTile>& tiles)
{
    return neutralTileSet(kFamilyBlank, tiles, nullptr);
}

SmartReference<TextureResourceSet> LayerUtil::getWhiteTextureSet(const std::vector<PaintingTile>& tiles)
{
    return neutralTileSet(kFamilyWhite, tiles, nullptr);
}

// With a null set, every tile gets a transparent texture.
SmartReference<TextureResourceSet> LayerUtil::getSparseTextureSet(const std::vector<PaintingTile>& tiles,
                                                                   const TextureResourceSet* set)
{
    return neutralTileSet(kFamilySparse, tiles, set);
}

}  // namespace qorv
