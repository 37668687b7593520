#ifndef TRANSFERKEEPISLAND_H
#define TRANSFERKEEPISLAND_H
// A smudge dab laid with "UV Island" writes only the UV island its centre lies on, even
// where its sticker runs over other islands of the tile: uKeepIsland is that island (-1:
// every island), a triangle's island value is its island + 0.1 (SmudgeStickerBuffer).
int uKeepIsland;

bool onKeptIsland(float islandValue)
{
    return uKeepIsland < 0 || (int)floor(islandValue) == uKeepIsland;
}
#endif
