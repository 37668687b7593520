// The plain blur: a Gaussian of sigma uBlurSigma texels along uBlurDirection (one axis
// a pass), over taps within 3 sigma spaced uBlurStride texels apart, clamped at the
// tile's edges. With PREPASS the sum is written as it is (the first axis); without, it
// is the blurred content blended over the backing (the second axis).
#include "layerblend.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);

float uBlurSigma;
int2 uBlurDirection;
int uBlurReach;
int uBlurStride;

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
    int2 last = int2((int)w - 1, (int)h - 1);
    int2 centre = clamp(int2(floor(vTexCoord * vec2((float)w, (float)h))), int2(0, 0), last);
    float sigma = max(uBlurSigma, 1e-3);
    vec4 sum = vec4(0.0, 0.0, 0.0, 0.0);
    float weights = 0.0;
    for (int i = -uBlurReach; i <= uBlurReach; i += uBlurStride) {
        float g = exp(-(float)(i * i) / (2.0 * sigma * sigma));
        int2 q = clamp(centre + uBlurDirection * i, int2(0, 0), last);
        sum += g * tTexture.Load(int3(q, 0));
        weights += g;
    }
    vec4 content = sum / max(weights, 1e-6);
#ifdef PREPASS
    OUT_COLOR0 = content;
#else
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
#endif
}
