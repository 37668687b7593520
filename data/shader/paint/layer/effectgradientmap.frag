// The gradient map adjustment: the input level x of the layers below ("tTexture") is a
// grey channel's value, else the Rec. 709 luma of the stored (encoded) colour; the
// colour comes from the 512-texel colour table at x and alpha is the grey alpha table
// at x times the input's alpha, both interpolated between texel centres. The tables
// hold linear values (uGradientSRGB picks which variant was bound, blended over sRGB
// or over linear values). Then blended over the backing.
#include "layerblend.h"
#include "layerfetch.h"
#include "layerperceptual.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(uColorGradient);
USE_TEXTURE2D_NOSAMPLER(uAlphaGradient);

int uGradientSRGB;
int uGradientGrey;

vec4 effectGradMapLookUp(Texture2D table, float x)
{
    float f = saturate(x) * 511.0;
    int i0 = min((int)floor(f), 511);
    int i1 = min(i0 + 1, 511);
    return lerp(table.Load(int3(i0, 0, 0)), table.Load(int3(i1, 0, 0)), f - (float)i0);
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
    vec3 stored = saturate(below.rgb);
#ifdef LAYER_PERCEPTUAL_MATHS
    stored = layerToSRGB3(stored);
#endif
    float x = uGradientGrey != 0 ? stored.r : dot(stored, vec3(0.2126, 0.7152, 0.0722));
    vec4 color = effectGradMapLookUp(uColorGradient, x);
    float alpha = effectGradMapLookUp(uAlphaGradient, x).r * below.a;
    vec4 content = vec4(color.rgb, alpha);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
