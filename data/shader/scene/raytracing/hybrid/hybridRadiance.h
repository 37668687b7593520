#ifndef HYBRID_RADIANCE_H
#define HYBRID_RADIANCE_H

// A first hit's light as the composite shows it, split into what the temporal filter
// smooths (the illumination: the light over the albedo) and what it leaves
// alone (the albedo it was divided by, the emission). The lighting component views keep
// their part of the light (uLightingSplit, tracePath.h: the direct views add the sky and
// lights the first bounce meets straight).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"

USE_BUFFER(float4, bHybridLightingRead);

// The albedo the light is divided by: the diffuse and specular reflectance together, so
// that a metal's light keeps the scale of a painted surface's (the moments are half
// floats: a light scaled up by a small albedo would lose its variance to rounding);
// never zero, so black paint keeps its reflections (divided and multiplied by the same
// floor). The diffuse and specular lighting views divide by their lobe's reflectance
// alone: a metal's diffuse light is nothing, and the filter's blur of its neighbours'
// light must stay as small on it.
float3 hybridDemodulation(TracePathSurface surface)
{
    float3 albedo = (uLightingLobe != 2 ? surface.diffuse : float3(0.0, 0.0, 0.0)) +
                    (uLightingLobe != 1 ? surface.specular : float3(0.0, 0.0, 0.0));
    return clamp(albedo, float3(0.02, 0.02, 0.02), float3(1.0, 1.0, 1.0));
}

// The light a hit sends to the camera, emission not included.
float3 hybridShadedLight(uint p, TracePathSurface surface)
{
    float3 direct = uLightCountTotal > 0 ? bHybridLightingRead[4u * p].rgb : float3(0.0, 0.0, 0.0);
    float3 indirect = bHybridLightingRead[4u * p + 1u].rgb;
    float3 straight = bHybridLightingRead[4u * p + 3u].yzw;
    float3 reflected = bHybridLightingRead[4u * p + 2u].rgb;
    // The diffuse lighting view (uLightingLobe 1) drops the reflected light, the specular
    // one (2) the diffuse bounce's; the direct light comes with its lobe alone.
    float3 diffuse = uLightingLobe != 2 ? surface.diffuse : float3(0.0, 0.0, 0.0);
    if (uLightingLobe == 1)
        reflected = float3(0.0, 0.0, 0.0);
    float3 c = uLightingSplit == 1   ? direct + diffuse * straight
               : uLightingSplit == 2 ? diffuse * max(indirect - straight, float3(0.0, 0.0, 0.0)) + reflected
                                     : direct + diffuse * indirect + reflected;
    if (any(isnan(c)) || any(isinf(c)))
        return float3(0.0, 0.0, 0.0);
    return max(c, float3(0.0, 0.0, 0.0));
}

float3 hybridIllumination(uint p, TracePathSurface surface)
{
    return hybridShadedLight(p, surface) / hybridDemodulation(surface);
}

bool hybridIsHit(uint p) { return asuint(bPathHits[2u * p].w) != HYBRID_NO_HIT; }

// The view depth the previous frame's guide holds for a point it saw.
float hybridPreviousDepth(float3 position)
{
    return dot(position - uPrevCameraOrigin.xyz, normalize(uPrevCameraForward.xyz));
}

#endif
