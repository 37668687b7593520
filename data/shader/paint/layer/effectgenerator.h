#ifndef EFFECTGENERATOR_H
#define EFFECTGENERATOR_H
// The input-map generators' shared half: the map's value m (first component) at the
// texel, shaped by the processor's uniforms of the generator's suffix (GEN_SUFFIX):
//   v = saturate((m intensity - centre) contrast + centre), 1 - v when inverted,
// then mapped through the channel's gradient ramp and blended.
#include "layerblend.h"
#include "effectmapped.h"

#define GEN_CONCAT2(a, b) a##b
#define GEN_CONCAT(a, b) GEN_CONCAT2(a, b)
#define GEN_UNIFORM(name) GEN_CONCAT(name, GEN_SUFFIX)

USE_TEXTURE2D_NOSAMPLER(tGeneratorMap);
float GEN_UNIFORM(uIntensity);
int GEN_UNIFORM(uInvert);
float GEN_UNIFORM(uContrast);
float GEN_UNIFORM(uContrastCenter);

float generatorShape(float m)
{
    float centre = GEN_UNIFORM(uContrastCenter);
    float v = saturate((m * max(GEN_UNIFORM(uIntensity), 0.0) - centre) * GEN_UNIFORM(uContrast) + centre);
    return GEN_UNIFORM(uInvert) != 0 ? 1.0 - v : v;
}

// The map's value under the texel, the map read at its own size.
float generatorMapValue(vec2 uv)
{
    uint w, h;
    tGeneratorMap.GetDimensions(w, h);
    int2 q = clamp(int2(floor(uv * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
    return tGeneratorMap.Load(int3(q, 0)).x;
}

#endif
