// The recolor filter over the colour below the layer ("tTexture"), in the values the
// texture reads. Each colour record s has a source colour, a result colour (the target,
// or the source when none is set), a tolerance, a contrast and an invert flag; a texel x
// maps through it to r_s(x) = result + (x - source) * contrast (the contrast negated when
// inverted). With IS_GLOBAL the one record applies to every texel. Otherwise every
// record in use pulls the texel by its weight w_s = exp(-|x - source|^2 / (2 (0.1 +
// tolerance)^2)) and records that change nothing pull it to itself, so texels near an
// untouched colour stay as they are; out = (sum w_s r_s + w0 x) / (sum w_s + w0) with a
// small w0 that keeps texels far from every colour unchanged. A grey channel recolours
// its one component. Alpha is kept; then blended over the backing.
#include "layerblend.h"
#include "layerfetch.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_RAWBUFFER(bRecolorColors);
USE_RAWBUFFER(bRecolorGlobal);

int uRecolorActive;

float3 effectRecolorWord3(uint word)
{
    return asfloat(uint3(rawLoad(bRecolorColors, word), rawLoad(bRecolorColors, word + 1u),
                         rawLoad(bRecolorColors, word + 2u)));
}

float3 effectRecolorMap(uint s, float3 x)
{
    uint base = s * 16u;
    float3 source = effectRecolorWord3(base);
    float3 result = effectRecolorWord3(base + 3u);
    float contrast = asfloat(rawLoad(bRecolorColors, base + 7u));
    if (rawLoad(bRecolorColors, base + 9u) != 0u)
        contrast = -contrast;
    return result + (x - source) * contrast;
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 below = layerStoredToColor(layerFetch(tTexture, vTexCoord));
#ifdef IS_GRAYSCALE
    float3 x = below.rrr;
#else
    float3 x = below.rgb;
#endif
    float3 y = x;
    uint used = min(rawLoad(bRecolorGlobal, 0u), (uint)MAIN_COLORS_COUNT);
    if (uRecolorActive != 0) {
#ifdef IS_GLOBAL
        if (used > 0u && rawLoad(bRecolorColors, 8u) != 0u)
            y = effectRecolorMap(0u, x);
#else
        float w0 = 1e-4;
        float3 sum = x * w0;
        float weights = w0;
        [loop] for (uint s = 0u; s < used; ++s) {
            uint base = s * 16u;
            if (rawLoad(bRecolorColors, base + 8u) == 0u)
                continue;
            float3 d = x - effectRecolorWord3(base);
            float spread = 0.1 + max(asfloat(rawLoad(bRecolorColors, base + 6u)), 0.0);
            float w = exp(-dot(d, d) / (2.0 * spread * spread));
            float3 r = rawLoad(bRecolorColors, base + 10u) != 0u ? effectRecolorMap(s, x) : x;
            sum += w * r;
            weights += w;
        }
        y = sum / weights;
#endif
    }
    y = saturate(y);
#ifdef IS_GRAYSCALE
    vec4 result = vec4(y.r, below.g, below.b, below.a);
#else
    vec4 result = vec4(y, below.a);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), result, layerWeight(p)));
}
