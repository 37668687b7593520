// One bounce of diffuse light from the lit frame: a few cosine-weighted screen-space
// samples around each surface, falling off with distance, tinted by the albedo.
#include "data/shader/scene/screenCommon.h"

USE_TEXTURE2D(tAlbedo);
USE_TEXTURE2D(tColor);
float uDistance;  // squared falloff distance
float uSceneSize;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float depth = screenDepth(p);
    float3 sum = float3(0.0, 0.0, 0.0);
    if (screenHasSurface(depth)) {
        float3 origin = screenViewPosition(IN_POSITION.xy, depth);
        float3 n = screenNormal(p);
        float radius = min(sqrt(uDistance), max(uSceneSize, 1e-3)) * 0.25;
        [loop]
        for (uint k = 0u; k < 8u; ++k) {
            float2 u = screenSample(p, k);
            float a = 6.2831853 * u.x;
            float3 t = normalize(abs(n.z) < 0.9 ? cross(n, float3(0.0, 0.0, 1.0)) : cross(n, float3(1.0, 0.0, 0.0)));
            float3 b = cross(n, t);
            float3 dir = normalize(n * sqrt(1.0 - u.y) + (t * cos(a) + b * sin(a)) * sqrt(u.y));
            float2 pixel = screenPixelOf(origin + dir * radius);
            if (any(pixel < 0.0) || any(pixel >= uScreenSize.xy))
                continue;
            float d = screenDepth(int2(pixel));
            if (!screenHasSurface(d))
                continue;
            float3 q = screenViewPosition(pixel, d);
            float3 toQ = q - origin;
            float d2 = dot(toQ, toQ);
            float falloff = saturate(1.0 - d2 / uDistance);
            sum += tColor.Load(int3(int2(pixel), 0)).rgb * falloff * saturate(dot(n, toQ * rsqrt(max(d2, 1e-12))));
        }
        sum *= tAlbedo.Load(int3(p, 0)).rgb / 8.0;
    }
    OUT_COLOR0 = vec4(sum, 0.0);
}
