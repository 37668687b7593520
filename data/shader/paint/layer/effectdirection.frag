// The direction generator: how much the surface faces a direction. The map holds
// normals encoded as n * 0.5 + 0.5:
//   m = saturate(0.5 + 0.5 dot(normalize(2 map.xyz - 1), uDirection))
//   value = ramp(v(m)) (effectgenerator.h, suffix DIR; invert flips the facing).
#define GEN_SUFFIX DIR
#include "effectgenerator.h"

vec3 uDirection;

float directionFacing(vec2 uv)
{
    uint w, h;
    tGeneratorMap.GetDimensions(w, h);
    int2 q = clamp(int2(floor(uv * vec2((float)w, (float)h))), int2(0, 0), int2((int)w - 1, (int)h - 1));
    vec3 n = tGeneratorMap.Load(int3(q, 0)).xyz * 2.0 - 1.0;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 0.0, 1.0);
    return saturate(0.5 + 0.5 * dot(n, uDirection));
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
    float v = generatorShape(directionFacing(vTexCoord));
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(v), layerWeight(p)));
}
