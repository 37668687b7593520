// Stochastic transparency on the traced prepasses: a hash of the pixel and the frame's
// uTransparencyDitherSeed gives each pixel a fresh uniform threshold per frame; the
// hybrid prepass also shifts it by the frame's uTransparencyDitherOffset (0 elsewhere).
#include "data/shader/mat/matCommon.h"

uint uTransparencyDitherSeed;
float uTransparencyDitherOffset;

float TransparencyHash(uint2 p, uint seed)
{
    // PCG-style integer hash of the pixel and the seed, as a unit float.
    uint h = p.x * 1973u + p.y * 9277u + seed * 26699u;
    h = h * 747796405u + 2891336453u;
    h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
    h = (h >> 22u) ^ h;
    return float(h >> 8) * (1.0 / 16777216.0);
}

void matTransparencyDither(inout MaterialState m, uint rec)
{
    float a = TransparencyCoverage(m, rec);
    float threshold = TransparencyHash(uint2(m.screenPosition), uTransparencyDitherSeed);
    threshold = frac(threshold + uTransparencyDitherOffset);
    if (a <= threshold) {
#ifdef SHADER_PIXEL
        discard;
#endif
        a = 0.0;
    } else {
        a = 1.0;
    }
    m.alpha = a;
}
#define matTransparency matTransparencyDither
