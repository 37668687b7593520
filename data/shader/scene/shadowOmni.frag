// Shadow mask of an omni light: the cube map holds distances from the light along each
// direction of the light's own space.
#include "data/shader/scene/shadowCommon.h"
#include "data/shader/scene/shadowGel.h"

// An omni light has no single projection for a flat image: the gel wraps around the
// light as a latitude-longitude map about the light's z axis (u the angle from its x
// axis toward its y axis, v from +z down to -z).
float3 omniGel(float3 world)
{
    float3 d = mul(uShadowMatrix, float4(world - uLightPosition.xyz, 0.0)).xyz;
    float len = length(d);
    if (len <= 0.0)
        return float3(1.0, 1.0, 1.0);
    d /= len;
    float u = atan2(d.y, d.x) * (0.5 / 3.14159265) + 0.5;
    float v = acos(clamp(d.z, -1.0, 1.0)) * (1.0 / 3.14159265);
    return sampleGel(float2(u, v));
}

USE_TEXTURECUBE(tShadowMap);

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float lit = 1.0;
#ifdef SHADOWS
    ShadowSurface s;
    if (shadowSurface(IN_POSITION.xy, s)) {
        float footprint = uNormalOffset.x * length(s.world - uLightPosition.xyz);
        footprint *= 1.0 + shadowSlope(s.normal, uLightPosition.xyz - s.world);
        float3 receiver = s.world + s.normal * footprint;
        float3 toReceiver = receiver - uLightPosition.xyz;
        float distance = length(toReceiver);
        float3 direction = mul(uShadowMatrix, float4(toReceiver, 0.0)).xyz;
#ifdef AREA_SHADOWS
        float3 a = normalize(abs(direction.x) < 0.9 ? cross(direction, float3(1.0, 0.0, 0.0))
                                                    : cross(direction, float3(0.0, 1.0, 0.0)));
        float3 b = normalize(cross(direction, a));
        float spread = distance * (2.0 + uLightSize.z) / max(uShadowMapSize.x, 1.0);
        float sum = 0.0;
        [unroll] for (int y = -1; y <= 1; ++y)
            [unroll] for (int x = -1; x <= 1; ++x)
                sum += shadowCompare(textureCubeLod(tShadowMap, direction + (a * float(x) + b * float(y)) * spread, 0.0).r,
                                     distance, 2.0 * footprint);
        lit = sum / 9.0;
#else
        lit = shadowCompare(textureCubeLod(tShadowMap, direction, 0.0).r, distance, 2.0 * footprint);
#endif
    }
#endif
    float3 color = float3(lit, lit, lit);
    ShadowSurface g;
    if (shadowSurface(IN_POSITION.xy, g))
        color *= omniGel(g.world);
    OUT_COLOR0 = vec4(color, 1.0);
}
