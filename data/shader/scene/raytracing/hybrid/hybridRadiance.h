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

// The radiance layers the writes laid this frame (reservoirWrite.comp), 1 + their index
// (0: none, the lighting records hold all of that light): the reflections' and the
// scattering first hits' direct light.
USE_TEXTURE2DARRAY_NOSAMPLER(tLaidRadiance);
int uReflectionsLaid;
int uSubsurfaceLaid;

// The light of record `record` of first hit p: layer `laid` - 1's where the write gave
// the pixel some, the record's elsewhere.
float3 hybridLaidOrRecorded(uint p, int laid, uint record)
{
    if (laid > 0) {
        int2 pixel = int2(int(p % uint(uTraceSize.x)), int(p / uint(uTraceSize.x)));
        float4 light = tLaidRadiance.Load(int4(pixel, laid - 1, 0));
        if (light.a > 0.5)
            return light.rgb;
    }
    return bHybridLightingRead[4u * p + record].rgb;
}

// The reflected light of first hit p: the laid one, else its own sample's (its record,
// or off the checkerboard the resolve's).
float3 hybridReflectedLight(uint p) { return hybridLaidOrRecorded(p, uReflectionsLaid, 2u); }

// The direct light of first hit p: the laid one (with its scattered light), else its
// record's.
float3 hybridDirectLight(uint p) { return hybridLaidOrRecorded(p, uSubsurfaceLaid, 0u); }

// A part of the light a hit sends to the camera, emission not included: 0 the direct
// light, 1 the diffuse bounce's (the albedo applied), 2 the reflected light. The diffuse
// lighting view (uLightingLobe 1) drops the reflected light, the specular one (2) the
// diffuse bounce's; the direct light comes with its lobe alone. The direct views keep
// the bounce's straight part (the sky and lights the first bounce meets), the indirect
// views the rest.
float3 hybridPartLight(uint p, TracePathSurface surface, int part)
{
    float3 c = float3(0.0, 0.0, 0.0);
    if (part == 0) {
        if (uLightingSplit != 2 && uLightCountTotal > 0)
            c = hybridDirectLight(p);
    } else if (part == 1) {
        float3 diffuse = uLightingLobe != 2 ? surface.diffuse : float3(0.0, 0.0, 0.0);
        float3 indirect = bHybridLightingRead[4u * p + 1u].rgb;
        float3 straight = bHybridLightingRead[4u * p + 3u].yzw;
        c = diffuse * (uLightingSplit == 1   ? straight
                       : uLightingSplit == 2 ? max(indirect - straight, float3(0.0, 0.0, 0.0))
                                             : indirect);
    } else if (uLightingLobe != 1 && uLightingSplit != 1) {
        c = hybridReflectedLight(p);
    }
    if (any(isnan(c)) || any(isinf(c)))
        return float3(0.0, 0.0, 0.0);
    return max(c, float3(0.0, 0.0, 0.0));
}

float3 hybridShadedLight(uint p, TracePathSurface surface)
{
    return hybridPartLight(p, surface, 0) + hybridPartLight(p, surface, 1) + hybridPartLight(p, surface, 2);
}

// The whole light over the albedo (the temporal gradient's measure).
float3 hybridIllumination(uint p, TracePathSurface surface)
{
    return hybridShadedLight(p, surface) / hybridDemodulation(surface);
}

// The filter's layer of each part (x direct, always 0; y the diffuse bounce's; z the
// reflected light's). Each layer is filtered on its own, so that one part's noise does
// not loosen the edges of another's: a sun's sharp shadow keeps its edge under the
// sky's noisy bounce light. A part without a layer of its own shares layer 0.
int4 uFilterLayers;

int hybridLayerOf(int part) { return part == 0 ? 0 : (part == 1 ? uFilterLayers.y : uFilterLayers.z); }

// What a layer's light is divided by: layer 0 by the reflectance of the lobes the view
// shows (hybridDemodulation), a layer of the diffuse bounce alone by the diffuse albedo,
// one of the reflected light alone by the specular reflectance; never below the same
// floor, so that the composite's product gives the light back exactly.
float3 hybridLayerDemodulation(TracePathSurface surface, int layer)
{
    if (layer == 0)
        return hybridDemodulation(surface);
    float3 albedo = uFilterLayers.y == layer ? surface.diffuse : surface.specular;
    return clamp(albedo, float3(0.02, 0.02, 0.02), float3(1.0, 1.0, 1.0));
}

#if defined(HAS_REFRACTION) || defined(HybridRayTracedRefraction)
#include "data/shader/scene/raytracing/hybrid/hybridRefracted.h"

// The light first hit p shows through and off its face where it lets light through
// (under its own label only: what earlier frames left elsewhere never counts). It is
// light off a smooth surface, and the views show it as they show the reflected light.
float3 hybridRefractedLight(uint p)
{
    uint geometry = asuint(bPathHits[2u * p].w);
    if (uLightingLobe == 1 || uLightingSplit == 1 || geometry == HYBRID_NO_HIT)
        return float3(0.0, 0.0, 0.0);
    int2 pixel = int2(int(p % uint(uTraceSize.x)), int(p / uint(uTraceSize.x)));
    float4 seen = tRefraction.Load(int3(pixel, 0));
    if (seen.a != hybridRefractionLabel(geometry))
        return float3(0.0, 0.0, 0.0);
    return max(tracePathSanitize(seen.rgb), float3(0.0, 0.0, 0.0));
}
#endif

// The illumination a layer of the filter smooths: its parts' light over its albedo.
// With HAS_REFRACTION the refracted light joins the direct layer: the glass has no
// diffuse part whose bounce light it would disturb, and the direct layer is filtered
// at full resolution in every mode.
float3 hybridLayerIllumination(uint p, TracePathSurface surface, int layer)
{
    float3 c = float3(0.0, 0.0, 0.0);
    for (int part = 0; part < 3; ++part)
        if (hybridLayerOf(part) == layer)
            c += hybridPartLight(p, surface, part);
#ifdef HAS_REFRACTION
    if (layer == 0)
        c += hybridRefractedLight(p);
#endif
    return c / hybridLayerDemodulation(surface, layer);
}

bool hybridIsHit(uint p) { return asuint(bPathHits[2u * p].w) != HYBRID_NO_HIT; }

// Whether first hit p lets light through (its surface record's mark).
bool hybridFirstHitRefracts(uint p)
{
    return hybridIsHit(p) && tracePathHalves(bPathSurface[2u * p + 1u].y).y == 2.0;
}


// The view depth the previous frame's guide holds for a point it saw.
float hybridPreviousDepth(float3 position)
{
    return dot(position - uPrevCameraOrigin.xyz, normalize(uPrevCameraForward.xyz));
}

#endif
