// Cellular: distances to jittered feature points (one per cell), warped, mapped.
//   s = uScale, seed = uSeed + uSeed2 (one of them is 0, depending on the routing)
//   p = uv s, warped (amount uWarpAmount, detail uWarpDetail, scale uWarpScale) when
//       the amount is not 0
//   (F1, F2) = cellular(p, uJitter, seed)
//   f = lerp(F1, F2 - F1, uSmoothing)      (spots at 0, cell walls at 1)
//   c = saturate(uIntensity |f - uPhase|)  (the field: CACHE_WRITE stores c)
//   v = saturate(uBrightness c), 1 - v when uInvert; the channel's value is ramp(v).
// Brightness and invert act after the cache, so toggling them never reads a stale one.
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

int uSeed;
int uSeed2;
int uInvert;
float uBrightness;
float uIntensity;
float uScale;
float uJitter;
float uSmoothing;
float uPhase;
float uWarpAmount;
float uWarpDetail;
float uWarpScale;

float cellularField(PROC_POINT uv)
{
    uint seed = (uint)uSeed + (uint)uSeed2;
    PROC_POINT p = uv * uScale;
    if (uWarpAmount != 0.0)
        p = procWarpP(p, uWarpAmount, uWarpDetail, uWarpScale, seed);
    vec2 f12 = procCellularP(p, uJitter, seed);
    float f = lerp(f12.x, f12.y - f12.x, uSmoothing);
    return saturate(uIntensity * abs(f - uPhase));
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
    float c = cellularField(procPlacedPoint(vTexCoord, vWorldPosition));
#endif
#if defined(CACHE_WRITE)
    LAYER_STORE(p, vec4(c, 0.0, 0.0, 1.0));
#else
    float v = saturate(uBrightness * c);
    if (uInvert != 0)
        v = 1.0 - v;
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(v), layerWeight(p)));
#endif
}
