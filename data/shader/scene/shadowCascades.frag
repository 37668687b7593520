// Shadow mask of a directional light with cascades: the slice of the camera's depth
// range picks one of four maps in the 2 x 2 atlas. The gel follows the whole-scene
// projection rather than a cascade's, so it does not jump at the slices' seams.
#include "data/shader/scene/shadowCommon.h"
#include "data/shader/scene/shadowGel.h"

USE_TEXTURE2D(tShadowMap);
float4 uCascadeSplits;           // negative view-space distances of the slices' far ends
float2 uAreaScales[4];
float4x4 uShadowMatrices[4];
float4x4 uShadowTextureMatrices[4];
int uCascadeVisualize;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float lit = 1.0;
    int cascade = 3;
#ifdef SHADOWS
    ShadowSurface s;
    if (shadowSurface(IN_POSITION.xy, s)) {
        float viewZ = mul(uViewMatrix, float4(s.world, 1.0)).z;
        cascade = viewZ > uCascadeSplits.x ? 0 : viewZ > uCascadeSplits.y ? 1 : viewZ > uCascadeSplits.z ? 2 : 3;
        float3 toLight = float3(uShadowMatrices[cascade][2][0], uShadowMatrices[cascade][2][1],
                                uShadowMatrices[cascade][2][2]);
        float footprint = uNormalOffset[cascade] * (1.0 + shadowSlope(s.normal, toLight));
        float3 receiver = s.world + s.normal * footprint;
        float4 t = mul(uShadowTextureMatrices[cascade], float4(receiver, 1.0));
        float2 uv = t.xy / t.w;
        float distance = length(mul(uShadowMatrices[cascade], float4(receiver, 1.0)).xyz);
        float2 lo = float2((cascade % 2) * 0.5, cascade < 2 ? 0.5 : 0.0);
        if (all(uv >= lo) && all(uv <= lo + 0.5))
            lit = shadowCompare(texture2DLod(tShadowMap, uv, 0.0).r, distance, 2.0 * footprint);
    }
#endif
    float3 color = float3(lit, lit, lit);
    ShadowSurface g;
    if (shadowSurface(IN_POSITION.xy, g))
        color *= projectedGel(g.world);
    if (uCascadeVisualize != 0) {
        float3 tint[4] = {float3(1.0, 0.4, 0.4), float3(0.4, 1.0, 0.4), float3(0.4, 0.4, 1.0), float3(1.0, 1.0, 0.4)};
        color *= tint[cascade];
    }
    OUT_COLOR0 = vec4(color, 1.0);
}
