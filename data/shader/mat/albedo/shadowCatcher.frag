#include "data/shader/mat/matCommon.h"

// The traced shadow catcher: the picture behind the catcher (the background, or the
// backdrops drawn before it) darkened by the ratio of the light that reaches the ground
// to the light that would reach it unshadowed.

USE_TEXTURE2D(tShadowCatcherBackground);
float4 uShadowCatcherBackground; // rgb background colour, w the sky's background mode
// Scenes with backdrops: the backdrops drawn before the catcher, and the projection
// that finds a lighting-space point on them.
USE_TEXTURE2D(tShadowCatcherBackdrop);
float4x4 uShadowCatcherBackdropProjection;

// Unshadowed and shadowed light gathered by the lighting functions.
static float3 ShadowCatcherUnshadowed;
static float3 ShadowCatcherShadowed;

void ShadowCatcherReset()
{
    ShadowCatcherUnshadowed = float3(0.0, 0.0, 0.0);
    ShadowCatcherShadowed = float3(0.0, 0.0, 0.0);
}

void ShadowCatcherAdd(float3 unshadowed, float3 shadowed)
{
    ShadowCatcherUnshadowed += unshadowed;
    ShadowCatcherShadowed += shadowed;
}

// The fraction of light left (1: no shadow), per channel.
float3 ShadowCatcherRatio()
{
    float3 u = max(ShadowCatcherUnshadowed, float3(1e-6, 1e-6, 1e-6));
    return saturate(ShadowCatcherShadowed / u);
}

// The backdrop behind a view-space point, shadowed (ray-traced primary hits).
float3 ShadowCatcherBackdrop(float3 viewPosition)
{
    float4 clip = mul(uShadowCatcherBackdropProjection, float4(viewPosition, 1.0));
    float2 uv = clip.xy / max(clip.w, 1e-5) * float2(0.5, -0.5) + 0.5;
    return texture2DLod(tShadowCatcherBackdrop, saturate(uv), 0.0).rgb * ShadowCatcherRatio();
}

// The colour behind the catcher at a screen UV, shadowed.
float3 ShadowCatcherComposite(float2 screenUV)
{
    float3 behind = uShadowCatcherBackground.w > 0.5 ? texture2DLod(tShadowCatcherBackground, screenUV, 0.0).rgb
                                                     : uShadowCatcherBackground.rgb;
    return behind * ShadowCatcherRatio();
}
