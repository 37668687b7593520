// The hue and saturation adjustment, on the channel's stored (encoded) values: hexcone
// RGB to HSV, hue turned by uHue (wrapping), saturation and value scaled (at most 1),
// back to RGB, then contrast about uContrastPivot, clamped to 0..1. A grey channel
// (uGrey) takes value and contrast only. Alpha is kept; the result is blended over the
// backing.
#include "layerblend.h"
#include "layerfetch.h"
#include "layerperceptual.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);

float uHue;
float uSaturation;
float uValue;
float uContrast;
float uContrastPivot;
int uGrey;

vec3 effectHSVFromRGB(vec3 c)
{
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    float d = mx - mn;
    float h = 0.0;
    if (d > 0.0) {
        if (mx == c.r)
            h = (c.g - c.b) / d;
        else if (mx == c.g)
            h = (c.b - c.r) / d + 2.0;
        else
            h = (c.r - c.g) / d + 4.0;
        h = frac(h / 6.0);
    }
    float s = mx > 0.0 ? d / mx : 0.0;
    return vec3(h, s, mx);
}

vec3 effectHSVToRGB(vec3 hsv)
{
    float h = frac(hsv.x) * 6.0;
    float c = hsv.y * hsv.z;
    float x = c * (1.0 - abs(fmod(h, 2.0) - 1.0));
    float m = hsv.z - c;
    vec3 rgb;
    if (h < 1.0)
        rgb = vec3(c, x, 0.0);
    else if (h < 2.0)
        rgb = vec3(x, c, 0.0);
    else if (h < 3.0)
        rgb = vec3(0.0, c, x);
    else if (h < 4.0)
        rgb = vec3(0.0, x, c);
    else if (h < 5.0)
        rgb = vec3(x, 0.0, c);
    else
        rgb = vec3(c, 0.0, x);
    return rgb + vec3(m, m, m);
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
    vec3 adjusted;
    if (uGrey != 0) {
        adjusted = min(stored * uValue, vec3(1.0, 1.0, 1.0));
    } else {
        vec3 hsv = effectHSVFromRGB(stored);
        hsv.x = frac(hsv.x + uHue);
        hsv.y = min(hsv.y * uSaturation, 1.0);
        hsv.z = min(hsv.z * uValue, 1.0);
        adjusted = effectHSVToRGB(hsv);
    }
    vec3 pivot = vec3(uContrastPivot, uContrastPivot, uContrastPivot);
    adjusted = saturate((adjusted - pivot) * uContrast + pivot);
#ifdef LAYER_PERCEPTUAL_MATHS
    adjusted = layerFromSRGB3(adjusted);
#endif
    vec4 content = vec4(adjusted, below.a);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
