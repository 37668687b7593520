#ifndef CANVAS_ADJUST_H
#define CANVAS_ADJUST_H
// The image viewer's adjustments, shared by its normal and comparison views: the input
// range low..high stretched to 0..1, then the gamma (above 1 brightens), then the
// colour map. A grey map (its middle texel grey) is a tone curve applied per channel; a
// coloured one paints the luminance. Maps are read with Load: float textures need not
// filter linearly.
#include "canvasCommon.h"

float uGamma;
float uLow;
float uHigh;
int uLinearData;
int uGray;
int uTwoChannel;

vec3 canvasRange(vec3 c)
{
    float span = max(uHigh - uLow, 1e-6);
    vec3 r = saturate((c - vec3(uLow, uLow, uLow)) / span);
    return pow(r, vec3(1.0, 1.0, 1.0) / max(uGamma, 1e-3));
}

vec4 canvasMapLoad(Texture2D map, float t)
{
    int x = (int)(saturate(t) * 255.0 + 0.5);
    return map.Load(int3(x, 0, 0));
}

vec3 canvasColorMap(Texture2D map, vec3 c)
{
    vec4 middle = map.Load(int3(128, 0, 0));
    bool grey = abs(middle.r - middle.g) < 1e-4 && abs(middle.g - middle.b) < 1e-4;
    if (grey)
        return vec3(canvasMapLoad(map, c.r).r, canvasMapLoad(map, c.g).g, canvasMapLoad(map, c.b).b);
    return canvasMapLoad(map, dot(c, vec3(0.2126, 0.7152, 0.0722))).rgb;
}

#endif
