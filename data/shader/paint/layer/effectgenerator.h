#ifndef EFFECTGENERATOR_H
#define EFFECTGENERATOR_H
// The input-map generators' shared half: the map's value m (first component) at the
// texel, sharpened when the processor sharpens (uBlurOrSharp 1, uSharpness s, the mean
// M of the map at the eight offsets uSharpOffsets in texture coordinates; a blur
// (uBlurOrSharp 0) came from the prepass):
//   m' = m + s (m - M),
// shaped by the processor's uniforms of the generator's suffix (GEN_SUFFIX):
//   v = saturate((m' intensity - centre) contrast + centre), 1 - v when inverted,
// then mapped through the channel's gradient ramp and blended.
#include "layerblend.h"
#include "effectmapped.h"

// GEN_NO_SUFFIX: the uniforms take no suffix (a processor of its own, as the dirt and
// scratch post pass has); GEN_MAP names the texture read (tGeneratorMap unless set).
#ifdef GEN_NO_SUFFIX
#define GEN_UNIFORM(name) name
#else
#define GEN_CONCAT2(a, b) a##b
#define GEN_CONCAT(a, b) GEN_CONCAT2(a, b)
#define GEN_UNIFORM(name) GEN_CONCAT(name, GEN_SUFFIX)
#endif
#ifndef GEN_MAP
#define GEN_MAP tGeneratorMap
#endif

USE_TEXTURE2D_NOSAMPLER(GEN_MAP);
float GEN_UNIFORM(uIntensity);
int GEN_UNIFORM(uInvert);
float GEN_UNIFORM(uContrast);
float GEN_UNIFORM(uContrastCenter);
float GEN_UNIFORM(uBlurOrSharp);
float GEN_UNIFORM(uSharpness);
vec4 GEN_UNIFORM(uSharpOffsets)[8];

float generatorShape(float m)
{
    float centre = GEN_UNIFORM(uContrastCenter);
    float v = saturate((m * max(GEN_UNIFORM(uIntensity), 0.0) - centre) * GEN_UNIFORM(uContrast) + centre);
    return GEN_UNIFORM(uInvert) != 0 ? 1.0 - v : v;
}

// The map's value under the texel, the map read at its own size.
float generatorMapTexel(vec2 uv)
{
    uint w, h;
    GEN_MAP.GetDimensions(w, h);
    int2 q = clamp(int2(floor(uv * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
    return GEN_MAP.Load(int3(q, 0)).x;
}

float generatorMapValue(vec2 uv)
{
    float m = generatorMapTexel(uv);
    float s = GEN_UNIFORM(uSharpness);
    if (s != 0.0 && GEN_UNIFORM(uBlurOrSharp) != 0.0) {
        float mean = 0.0;
        for (int i = 0; i < 8; ++i)
            mean += generatorMapTexel(uv + GEN_UNIFORM(uSharpOffsets)[i].xy);
        m += s * (m - mean * 0.125);
    }
    return m;
}

#endif
