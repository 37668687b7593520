// Voronoi: cells around jittered feature points, each cell its own random value,
// blended toward the cell walls by the smoothing, warped, mapped.
//   s = uScale, seed = uSeed + uSeed2D (one of them is 0, depending on the routing)
//   p = uv s, warped (amount uWarpAmount, detail uWarpDetail, scale uWarpScale) when
//       the amount is not 0
//   (F1, F2, r) = V(p, uJitter, seed)
//   b = lerp(r, F2 - F1, uSmoothing)
//   c = saturate(uContrast uBrightness (uStartValue - uEndValue) |b - uPhase|)  (the field)
//   v = c, 1 - c when uInvert; the channel's value is ramp(v).
// Invert acts after the cache, so toggling it never reads a stale one.
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

int uSeed;
int uSeed2D;
int uInvert;
float uBrightness;
float uContrast;
float uScale;
float uJitter;
float uSmoothing;
float uPhase;
float uStartValue;
float uEndValue;
float uWarpAmount;
float uWarpDetail;
float uWarpScale;

float voronoiField(PROC_POINT uv)
{
    uint seed = (uint)uSeed + (uint)uSeed2D;
    PROC_POINT p = uv * uScale;
    if (uWarpAmount != 0.0)
        p = procWarpP(p, uWarpAmount, uWarpDetail, uWarpScale, seed);
    vec3 v = procVoronoiP(p, uJitter, seed);
    float b = lerp(v.z, v.y - v.x, uSmoothing);
    return saturate(uContrast * uBrightness * (uStartValue - uEndValue) * abs(b - uPhase));
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
#if defined(CACHE_READ)
    float c = mappedCacheValue(p);
#else
    float c = voronoiField(procPlacedPoint(vTexCoord, vWorldPosition));
#endif
#if defined(CACHE_WRITE)
    LAYER_STORE(p, vec4(c, 0.0, 0.0, 1.0));
#else
    float v = uInvert != 0 ? 1.0 - c : c;
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(v), layerWeight(p)));
#endif
}
