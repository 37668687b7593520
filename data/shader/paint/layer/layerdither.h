#ifndef LAYERDITHER_H
#define LAYERDITHER_H
// Dithering before a store rounds to fewer bits: a per-pixel offset in [-0.5, 0.5) of
// the target's least significant bit, stable for one seed ("uLayerDitherSeed", the
// configuration's dither offset), so a layer dithers alike in every recomposite.

vec2 uLayerDitherSeed;

// A hash of the pixel and the seed in [0, 1).
float layerDitherNoise(int2 p)
{
    uint2 s = uint2(int2(floor(uLayerDitherSeed)) + p);
    uint h = s.x * 0x8da6b343u ^ s.y * 0xd8163841u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return (float)(h >> 8) * (1.0 / 16777216.0);
}

// v plus the pixel's offset, `lsb` being one step of the target.
vec4 layerDither(vec4 v, int2 p, float lsb)
{
    return v + (layerDitherNoise(p) - 0.5) * lsb;
}

#endif
