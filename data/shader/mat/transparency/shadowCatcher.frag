// Shadow catcher: a dithered surface whose coverage also fades out with the distance
// from the object's centre. uShadowCatcherFadeParams: x is 1 / radius (+infinity: only
// the centre is left; negative: no fade-out), y the falloff. In the light pass the
// pass multiplies the image behind by the shaded colour, so what fades leaves the
// image unchanged.
#include "data/shader/mat/matCommon.h"

float2 uShadowCatcherFadeParams;

float ShadowCatcherFade(MaterialState m)
{
    if (uShadowCatcherFadeParams.x < 0.0)
        return 1.0;
    float d = length(m.objectPosition.xz) * uShadowCatcherFadeParams.x;
    return pow(saturate(1.0 - d), max(uShadowCatcherFadeParams.y, 1e-3) * 4.0);
}

void matTransparencyShadowCatcher(inout MaterialState m, uint rec)
{
    matTransparency(m, rec);
    // The fade-out is dithered too: interleaved gradient noise over the pixel.
    float noise = frac(52.9829189 * frac(dot(m.screenPosition, float2(0.06711056, 0.00583715))));
    if (ShadowCatcherFade(m) <= noise) {
#ifdef SHADER_PIXEL
        discard;
#endif
        m.alpha = 0.0;
    }
}
#undef matTransparency
#define matTransparency matTransparencyShadowCatcher
