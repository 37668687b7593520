// The colour look-up adjustment: each component of the layers below ("tTexture"), on
// its stored (encoded) value, is mapped through its column of the 256-texel table
// "uColorTable" (texel i holds the output for input i / 255), interpolated between
// texel centres so 8-bit inputs hit their entries exactly; red, green and blue through
// the first three columns, alpha through the fourth. Then blended over the backing.
#include "layerblend.h"
#include "layerfetch.h"
#include "layerperceptual.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);
USE_TEXTURE2D_NOSAMPLER(uColorTable);

float effectCurvesLookUp(float x, int column)
{
    float f = saturate(x) * 255.0;
    int i0 = min((int)floor(f), 255);
    int i1 = min(i0 + 1, 255);
    float t = f - (float)i0;
    float a = uColorTable.Load(int3(i0, 0, 0))[column];
    float b = uColorTable.Load(int3(i1, 0, 0))[column];
    return lerp(a, b, t);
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
    vec4 stored = saturate(below);
#ifdef LAYER_PERCEPTUAL_MATHS
    stored.rgb = layerToSRGB3(stored.rgb);
#endif
    vec4 content = vec4(effectCurvesLookUp(stored.r, 0), effectCurvesLookUp(stored.g, 1),
                        effectCurvesLookUp(stored.b, 2), effectCurvesLookUp(stored.a, 3));
#ifdef LAYER_PERCEPTUAL_MATHS
    content.rgb = layerFromSRGB3(content.rgb);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
