// The sharpen filter: an unsharp mask on the stored (encoded) values of "tTexture",
// out = saturate(x + uSharpenAmount * (x - blurred)), the blur a Gaussian of sigma =
// uHalfWidth (UV units) times the texture's width in texels, sampled within 3 sigma
// and clamped at the edges. Alpha is kept. Then blended over the backing.
#include "layerblend.h"
#include "layerfetch.h"
#include "layerperceptual.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);

float uHalfWidth;
float uSharpenAmount;
float uSharpenLevel;

vec3 effectSharpenStored(vec3 c)
{
#ifdef LAYER_PERCEPTUAL_MATHS
    return layerToSRGB3(c);
#else
    return saturate(c);
#endif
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
    uint w, h;
    tTexture.GetDimensions(w, h);
    vec4 below = layerStoredToColor(layerFetch(tTexture, vTexCoord));
    int2 centre = clamp(int2(floor(vTexCoord * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
    float sigma = max(uHalfWidth * (float)w, 1e-3);
    int reach = min((int)ceil(3.0 * sigma), 24);
    vec3 sum = vec3(0.0, 0.0, 0.0);
    float weights = 0.0;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            float g = exp(-(float)(dx * dx + dy * dy) / (2.0 * sigma * sigma));
            int2 q = clamp(centre + int2(dx, dy), int2(0, 0), int2((int)w - 1, (int)h - 1));
            sum += g * effectSharpenStored(tTexture.Load(int3(q, 0)).rgb);
            weights += g;
        }
    }
    vec3 x = effectSharpenStored(below.rgb);
    vec3 sharp = saturate(x + uSharpenAmount * (x - sum / weights));
#ifdef LAYER_PERCEPTUAL_MATHS
    sharp = layerFromSRGB3(sharp);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), vec4(sharp, below.a), layerWeight(p)));
}
