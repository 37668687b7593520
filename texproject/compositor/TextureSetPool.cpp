/*
 * Files the textures of finished sets under their descriptions and builds new sets from them
 * before creating more. Recycling adds references and leaves the old set as it is, so a texture
 * taken by a new set is shared with an old set that still lives, and its tile number changes for
 * both. Callers recycle first, then pass the pool to createTextureSet.
 */
#include "texproject/compositor/TextureSetPool.h"

#include "image/Image.h"

namespace qorv {

size_t TextureSetPoolDescHash::operator()(const rux::TextureDesc& desc) const
{
    // The fields that make two textures interchangeable; equality decides the rest.
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint64_t v : {uint64_t(desc.width), uint64_t(desc.height), uint64_t(desc.depth), uint64_t(desc.mipLevels),
                       uint64_t(desc.type), uint64_t(desc.format), uint64_t(desc.sRGB), uint64_t(desc.renderTarget),
                       uint64_t(desc.loadStore)})
        h = (h * 0x100000001b3ull) ^ v;
    return size_t(h);
}

void recycleTextureSet(TextureSetPool& pool, const TextureResourceSet& set)
{
    for (const SmartReference<TextureResource>& texture : set.getEntries())
        if (texture)
            pool.emplace(texture->getTexture().getDesc(), texture);
}

TextureSetPool recycleTextureSet(const TextureResourceSet& set)
{
    TextureSetPool pool;
    pool.max_load_factor(1.0f);
    recycleTextureSet(pool, set);
    return pool;
}

SmartReference<TextureResourceSet> createTextureSet(const std::vector<PaintingTile>& tiles, const ChannelFormat& format,
                                                    bool mips, TextureSetPool& pool)
{
    TextureResourceSet::TextureList textures(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        rux::TextureDesc desc = format.getTextureDesc(tiles[i].width, tiles[i].height, mips, true);
        // Set before the lookup because it takes part in the match: pooled output textures carry
        // the flag.
        desc.renderTarget = true;
        const uint32_t udim = tiles[i].tile.toUDIMIndex();
        const auto pooled = pool.find(desc);
        if (pooled != pool.end()) {
            textures[i] = pooled->second;
            textures[i]->setTile(udim);
            // Removes this one entry, so a duplicate stays for the next tile: with two pooled, a
            // third equal tile gets a new texture.
            pool.erase(pooled);
        } else {
            textures[i] = TextureResource::create(desc, nullptr, 0, udim);
        }
    }
    return TextureResourceSet::create(textures);
}

SmartReference<TextureResourceSet> createTextureSet(const std::vector<PaintingTile>& tiles, const ChannelFormat& format,
                                                    bool mips)
{
    // An empty pool makes each texture new.
    TextureSetPool pool;
    return createTextureSet(tiles, format, mips, pool);
}

} // namespace qorv
