// The average colour of each channel on each painting tile.
#include "texproject/LayerProject.h"

#include "core/Hash.h"

namespace qorv {

namespace {

// Channels whose average is their default whatever is painted: Normal, Displacement,
// Bump and Anisotropic Direction.
bool averageIsAlwaysDefault(int32_t channel) { return channel == 1 || channel == 10 || channel == 12 || channel == 16; }

}  // namespace

// Fills mAverages from paintingTiles, so the tiles must be built first; getAverageBuffer finds no
// tile that was not there at this call.
void LayerProject::initializeAverageBuffers()
{
    // Tile coordinates alone are mixed in, in list order: a change of tile size keeps the
    // averages.
    Hash layout;
    for (const PaintingTile& t : paintingTiles)
        layout.mix(t.tile.u).mix(t.tile.v);
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (layout.get() == mAverageLayoutHash && !mAverages[c].empty())
            continue;
        mAverages[c].clear();
        const vec4 color = getDefaultChannelColor(c, true);
        for (const PaintingTile& t : paintingTiles)
            Averager::setAverageColor(mAverages[c][t.tile], color);
    }
    // Stored after the loop because each channel compares against the previous hash; stored
    // earlier, channels would keep entries of the old layout.
    mAverageLayoutHash = layout.get();
}

// The pointer leads into the map and goes stale once initializeAverageBuffers clears that channel.
Averager::AverageBuffer* LayerProject::getAverageBuffer(int32_t channel, const UDIMTile& tile)
{
    if (!inRange(channel))
        return nullptr;
    const auto found = mAverages[channel].find(tile);
    return found != mAverages[channel].end() ? &found->second : nullptr;
}

void LayerProject::computeAverageColor(int32_t channel, const UDIMTile& tile, TextureResource* texture,
                                       const vec4& constant, TextureResource* coverage)
{
    Averager::AverageBuffer* target = getAverageBuffer(channel, tile);
    if (!target)
        return;
    // Tested before the texture, so these channels ignore both the picture and the constant.
    if (averageIsAlwaysDefault(channel))
        Averager::setAverageColor(*target, getDefaultChannelColor(channel, true));
    else if (texture)
        Averager::computeAverageColor(*target, texture, coverage);
    else
        Averager::setAverageColor(*target, constant);
}

}  // namespace qorv
