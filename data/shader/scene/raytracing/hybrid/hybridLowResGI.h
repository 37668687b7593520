#ifndef HYBRID_LOW_RES_GI_H
#define HYBRID_LOW_RES_GI_H

// Below Full Quality the bounce light goes on at half resolution after it is resampled:
// each texel of the reduced frame stands for a 2 x 2 block of pixels and shows the
// surface of its representative, the block's top-left pixel (the guides of the filter
// at reduced resolution are that pixel's). Its light is the mean over the block's pixels
// on that surface; a pixel on another surface (a silhouette through the block) takes
// its light from the texels around it that show its own (bilateralUpsample.comp). The
// light is the diffuse bounce's illumination: its part of the light over the diffuse
// albedo (never below the filter's floor), which the composite multiplies back.
#include "data/shader/scene/raytracing/hybrid/hybridRadiance.h"

float3 hybridGIAlbedo(TracePathSurface surface)
{
    return clamp(surface.diffuse, float3(0.02, 0.02, 0.02), float3(1.0, 1.0, 1.0));
}

float3 hybridGIIllumination(uint p)
{
    TracePathSurface surface = tracePathLoadSurface(p);
    return hybridPartLight(p, surface, 1) / hybridGIAlbedo(surface);
}

uint hybridPixelIndex(int2 q) { return uint(q.y) * uint(uTraceSize.x) + uint(q.x); }

int2 hybridRepresentative(int2 texel) { return min(texel * 2, uTraceSize.xy - 1); }

// Whether pixel k shows the surface of the hit at p (its geometry and shading normal n).
bool hybridSameSurfaceAs(uint k, uint geometry, float3 n)
{
    float4 other = bPathHits[2u * k];
    if (asuint(other.w) != geometry)
        return false;
    return dot(n, normalize(bPathHits[2u * k + 1u].xyz + float3(0.0, 0.0, 1e-12))) > 0.9;
}

#endif
