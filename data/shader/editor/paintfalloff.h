// The brush's weight at a distance r from its centre (1 at the rim): full inside the
// sharp core, falling off linearly to nothing at the rim, times the flow. uShape: flow
// squared in x, sharpness (0 .. 1) in y.
#ifndef PAINTFALLOFF_H
#define PAINTFALLOFF_H

float brushFalloff(float r, vec2 shape)
{
    float soft = max(1.0 - shape.y, 0.001);
    return saturate((1.0 - r) / soft) * shape.x;
}

// Up to half a step of a target with `levels` steps either way, hashed from the pixel
// and the stroke's seed (uNoiseSeed, which moves on every dab): overlapping dabs then sum
// to smooth ramps instead of bands.
float brushNoise(float2 pixel, float seed, float levels)
{
    uint2 p = uint2(pixel);
    uint h = p.x * 0x8da6b343u ^ p.y * 0xd8163841u ^ asuint(seed) * 0xcb1ab31fu;
    h = (h ^ (h >> 15)) * 0x2c1b3c6du;
    h ^= h >> 12;
    return ((float)(h & 0xFFFFu) / 65535.0 - 0.5) / levels;
}

#endif
