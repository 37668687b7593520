// The smudge's small composites: one texture per channel, tile and UV island of the
// destination sticker, ordered by tile and, within one, by its islands.
#include "paint/transfer/SmudgeTool.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Output.h"

namespace qorv {

// Keeps a flat list of textures per channel whose positions are worked out from the current
// destination sticker's tile and island map rather than stored. The update call sizes the list
// from that map, and the lookups walk the same map to turn a tile and the current island into a
// position. The update must therefore run again when the map changes, before lookups are made.
// With no current stroke the map is empty, so lookups give null.
const TransferPaintTool::TileIslands& SmudgeTool::destinationIslands() const
{
    static const TileIslands none;
    return mCurrentStroke < mStrokes.size() ? mStrokes[mCurrentStroke].mStickerStrokes[mStrokes[mCurrentStroke].mCurrent]
                                                  .mTileIslands
                                            : none;
}

// Counts the islands of the tiles before the wanted one, then those before the island in it: after
// a tile of two islands, the next tile's second island gets 2 + 1 = 3. An unlisted tile or island
// gives -1.
int32_t SmudgeTool::smallCompositeIndex(const TileIslands& islands, const UDIMTile& tile, int32_t island)
{
    int32_t s = 0;
    for (const auto& [at, data] : islands) {
        if (!(at == tile)) {
            s += int32_t(data.ranges.size());
            continue;
        }
        for (const auto& [id, range] : data.ranges) {
            if (id == island)
                return s;
            ++s;
        }
        return -1;
    }
    return -1;
}

void SmudgeTool::updateChannelCompositeTextures(uint32_t channel, const rux::TextureDesc& desc)
{
    if (channel >= kChannelCount)
        return;
    size_t n = 0;
    for (const auto& [tile, data] : destinationIslands())
        n += data.ranges.size();
    std::vector<SmartReference<TextureResource>>& list = mChannelComposites[channel];
    // Checking the first texture is enough, since all of a list are created from one description.
    // Textures that are kept also keep their contents.
    if (list.size() == n && (n == 0 || LayerPaintSupport::checkTDMatch(list.front().get(), desc)))
        return;
    destroyChannelCompositeTextures(channel);
    list.assign(n, SmartReference<TextureResource>());
    for (SmartReference<TextureResource>& texture : list)
        texture = TextureResource::create(desc, SmartReference<Image>(), 0, 0);
}

void SmudgeTool::destroyChannelCompositeTextures(uint32_t channel)
{
    if (channel >= kChannelCount)
        return;
    // Drops the references but leaves the list's length as it was.
    for (SmartReference<TextureResource>& texture : mChannelComposites[channel])
        texture = SmartReference<TextureResource>();
}

TextureResource* SmudgeTool::getSmallStackCompositeTexture(const UDIMTile& tile, uint32_t channel) const
{
    if (channel >= kChannelCount)
        return nullptr;
    const int32_t s = smallCompositeIndex(destinationIslands(), tile, mCurrentIsland);
    const std::vector<SmartReference<TextureResource>>& list = mChannelComposites[channel];
    // The list can be shorter than the map until the next update, hence the upper bound.
    return s >= 0 && size_t(s) < list.size() ? list[size_t(s)].get() : nullptr;
}

rux::Texture* SmudgeTool::getSmallCompositeTexture(const UDIMTile& tile, uint32_t channel)
{
    TextureResource* texture = getSmallStackCompositeTexture(tile, channel);
    return texture ? &texture->getTexture() : nullptr;
}

void SmudgeTool::updateDrawCompositeOutput(rux::OutputDesc& output, const UDIMTile& tile, uint32_t channel)
{
    output.attachments[0].texture = getSmallCompositeTexture(tile, channel);
}

}  // namespace qorv
