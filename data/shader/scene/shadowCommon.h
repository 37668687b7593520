#ifndef SCENE_SHADOW_COMMON_H
#define SCENE_SHADOW_COMMON_H

// The projector passes: each covers a light's volume and writes that light's screen-space
// shadow mask (1 lit, 0 shadowed). The surface behind a pixel comes back from the prepass's
// linear depth; the shadow maps hold distances from the light.

USE_TEXTURE2D(tDepth);
USE_TEXTURE2D(tNormal);
USE_TEXTURE2D(tVertexNormal);
float4x4 uUnproject;      // pixel (rows from the top, z 0) to a point of the near plane, view space
float4x4 uInvViewMatrix;
float4x4 uViewMatrix;
float4x4 uProjectionMatrix;
float4x4 uShadowMatrix;
float4x4 uShadowTextureMatrix;
float4 uNormalOffset;
float4 uLightPosition;
float4 uLightSize;
float2 uShadowMapSize;
int uFrameNumber;

struct ShadowSurface {
    float3 world;
    float3 normal;  // geometric, world space, facing the camera
};

bool shadowSurface(float2 pixel, out ShadowSurface s)
{
    s.world = float3(0.0, 0.0, 0.0);
    s.normal = float3(0.0, 0.0, 1.0);
    int2 p = int2(pixel);
    float depth = tDepth.Load(int3(p, 0)).r;
    if (!(depth > 0.0) || depth > 1e11)
        return false;
    float4 nearPoint = mul(uUnproject, float4(pixel, 0.0, 1.0));
    nearPoint.xyz /= nearPoint.w;
    float3 view;
    if (uProjectionMatrix[3][3] < 0.5)
        view = nearPoint.xyz * (depth / max(-nearPoint.z, 1e-20));
    else
        view = float3(nearPoint.xy, -depth);
    s.world = mul(uInvViewMatrix, float4(view, 1.0)).xyz;
    float3 n = tVertexNormal.Load(int3(p, 0)).xyz * 2.0 - 1.0;
    s.normal = normalize(mul(uInvViewMatrix, float4(n, 0.0)).xyz + float3(0.0, 0.0, 1e-7));
    return true;
}

// How steeply the surface faces away from the light: the tangent of the angle between the
// normal and the light, held below 20. Depth varies that much faster across a texel.
float shadowSlope(float3 normal, float3 toLight)
{
    float c = saturate(dot(normal, normalize(toLight + float3(0.0, 0.0, 1e-12))));
    return min(sqrt(max(1.0 - c * c, 0.0)) / max(c, 0.05), 20.0);
}

// Lit when the receiver is no farther from the light than the stored caster distance,
// with a tolerance that grows with the map's texel footprint.
float shadowCompare(float stored, float receiver, float tolerance)
{
    return receiver <= stored + tolerance ? 1.0 : 0.0;
}

#endif
