#ifndef EFFECTMAPPED_H
#define EFFECTMAPPED_H
// The mapped effects' shared half: the field read back from the tile's math cache
// (CACHE_READ; BCJOR_CACHE for a BC5 cache packed as value and encoding loss) and the
// channel's gradient ramp, a 512-entry table of ramp(i / 511) read with linear
// interpolation, so an identity ramp gives the field back.

#ifdef CACHE_READ
USE_TEXTURE2D_NOSAMPLER(tMathCache);

float mappedCacheValue(int2 p)
{
    vec4 c = tMathCache.Load(int3(p, 0));
#ifdef BCJOR_CACHE
    // The packer's residual: (loss / 32 + 0.5), the loss in 8-bit levels
    // (TextureCompressor::kJorPackScale and kJorPackBias).
    return saturate(c.x + (c.y - 0.5) * 32.0 / 255.0);
#else
    return c.x;
#endif
}
#endif

USE_TEXTURE2D_NOSAMPLER(uGradientMap);
int uGradientInvert;

vec4 mappedGradient(float v)
{
    if (uGradientInvert != 0)
        v = 1.0 - v;
    uint w, h;
    uGradientMap.GetDimensions(w, h);
    int n = (int)max(w, h);
    float x = saturate(v) * (float)(n - 1);
    int i0 = min((int)floor(x), n - 1);
    int i1 = min(i0 + 1, n - 1);
    float f = x - (float)i0;
    int2 a = w >= h ? int2(i0, 0) : int2(0, i0);
    int2 b = w >= h ? int2(i1, 0) : int2(0, i1);
    return lerp(uGradientMap.Load(int3(a, 0)), uGradientMap.Load(int3(b, 0)), f);
}

#endif
