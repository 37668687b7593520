// Stochastic transparency on rasterised passes: each pixel keeps the surface with a
// probability equal to its coverage, against an 8x8 ordered (Bayer) threshold shifted
// by the frame's uTransparencyDitherOffset, so the pattern moves between frames and
// accumulates to the coverage.
#include "data/shader/mat/matCommon.h"

float uTransparencyDitherOffset;

float TransparencyBayer8(uint2 p)
{
    uint x = p.x & 7u;
    uint y = p.y & 7u;
    uint v = x ^ y;
    // Interleave the bits of (x ^ y) and y, highest first: the 8x8 Bayer index.
    uint i = ((v & 1u) << 5) | ((y & 1u) << 4) | ((v & 2u) << 2) | ((y & 2u) << 1) | ((v & 4u) >> 1) |
             ((y & 4u) >> 2);
    return (float(i) + 0.5) / 64.0;
}

void matTransparencyDitherRaster(inout MaterialState m, uint rec)
{
    float a = TransparencyCoverage(m, rec);
    float threshold = frac(TransparencyBayer8(uint2(m.screenPosition)) + uTransparencyDitherOffset);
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
#define matTransparency matTransparencyDitherRaster
