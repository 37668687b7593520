// Shadow mask of a spot or directional light (SPOT_SHADOWS: perspective map). Without
// SHADOWS the light casts none and the mask is lit wherever the volume reaches. A gel
// tints the mask with its image, projected like the shadow map.
#include "data/shader/scene/shadowCommon.h"
#include "data/shader/scene/shadowGel.h"

USE_TEXTURE2D(tShadowMap);
float2 uAreaScale;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float lit = 1.0;
#ifdef SHADOWS
    ShadowSurface s;
    if (shadowSurface(IN_POSITION.xy, s)) {
#ifdef SPOT_SHADOWS
        float3 toLight = uLightPosition.xyz - s.world;
        float footprint = uNormalOffset.x * length(toLight);
#else
        float3 toLight = float3(uShadowMatrix[2][0], uShadowMatrix[2][1], uShadowMatrix[2][2]);
        float footprint = uNormalOffset.x;
#endif
        float slope = shadowSlope(s.normal, toLight);
        float3 receiver = s.world + s.normal * footprint * (1.0 + slope);
        footprint *= 1.0 + slope;
        float4 t = mul(uShadowTextureMatrix, float4(receiver, 1.0));
        float2 uv = t.xy / t.w;
        float distance = length(mul(uShadowMatrix, float4(receiver, 1.0)).xyz);
        if (all(uv >= 0.0) && all(uv <= 1.0) && t.w > 0.0) {
#ifdef AREA_SHADOWS
            // A light with a shape: a 3 x 3 filter a few texels wide.
            float sum = 0.0;
            float2 step = (1.0 + uLightSize.z + max(uLightSize.x, uLightSize.y)) / uShadowMapSize;
            [unroll] for (int y = -1; y <= 1; ++y)
                [unroll] for (int x = -1; x <= 1; ++x)
                    sum += shadowCompare(texture2DLod(tShadowMap, uv + float2(x, y) * step, 0.0).r, distance,
                                         2.0 * footprint);
            lit = sum / 9.0;
#else
            lit = shadowCompare(texture2DLod(tShadowMap, uv, 0.0).r, distance, 2.0 * footprint);
#endif
        }
    }
#endif
    float3 color = float3(lit, lit, lit);
    ShadowSurface g;
    if (shadowSurface(IN_POSITION.xy, g))
        color *= projectedGel(g.world);
    OUT_COLOR0 = vec4(color, 1.0);
}
