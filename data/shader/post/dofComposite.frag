// Combines the far and near layers over the sharp image. The blend state computes
// source + destination x source alpha, so alpha is the share of the sharp pixel that
// stays: 1 (and no colour) on the focus plane. With DOF_ALPHA the same mix is applied to
// the alpha image and written to the alpha channel only.

#include "dofCoc.h"

USE_TEXTURE2D(tFar);
USE_TEXTURE2D(tNear);
USE_TEXTURE2D(tDepth);
USE_TEXTURE2D(tPrepass);
#ifdef DOF_ALPHA
USE_TEXTURE2D(tAlphaInput);
#endif
USE_SAMPLER(sSampler);

vec2 uBokehSize;
vec4 uFocusParams;
vec2 uFadeParams;
vec2 uTexelSize;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    uint width, height;
    tDepth.GetDimensions(width, height);
    int2 pixel = int2(vTexCoord * vec2((float)width, (float)height));
    float coc = dofCircleOfConfusion(tDepth.Load(int3(pixel, 0)).r, uFocusParams);

    vec4 farLayer = textureWithSamplerLod(tFar, sSampler, vTexCoord, 0.0);
    vec4 nearLayer = textureWithSamplerLod(tNear, sSampler, vTexCoord, 0.0);
    float farMix = farLayer.a > 1e-6 ? saturate(uFadeParams.x * coc + uFadeParams.y) : 0.0;
    float nearMix = saturate(nearLayer.a);
    vec3 farColor = farLayer.rgb / max(farLayer.a, 1e-6);
    vec3 nearColor = nearLayer.rgb / max(nearLayer.a, 1e-6);

    float keep = (1.0 - nearMix) * (1.0 - farMix);
    vec3 blurred = (1.0 - nearMix) * farMix * farColor + nearMix * nearColor;
#ifdef DOF_ALPHA
    float sharp = tAlphaInput.Load(int3(pixel, 0)).r;
    OUT_COLOR0 = vec4(0.0, 0.0, 0.0, sharp * keep + blurred.r);
#else
    OUT_COLOR0 = vec4(blurred, keep);
#endif
}
