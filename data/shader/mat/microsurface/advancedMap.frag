// Microsurface from a map with an output range, a response exponent and smoothing
// toward the horizon. Serves slots 6 and 9.
#include "data/shader/mat/matCommon.h"

// Record: map word, half pair (scale, offset) giving smoothness = offset + scale * t^e in
// either mode, exponent, horizon smoothing.
void MicrosurfaceAdvancedMapParams(uint rec, out uint map, out float2 range, out float exponent, out float horizon)
{
    map = matWord(rec);
    range = matHalf2(rec + 1u);
    exponent = matFloat(rec + 2u);
    horizon = matFloat(rec + 3u);
}

float MicrosurfaceAdvancedMap(inout MaterialState m, uint rec)
{
    uint map;
    float2 range;
    float exponent;
    float horizon;
    MicrosurfaceAdvancedMapParams(rec, map, range, exponent, horizon);
    float t = 1.0;
    if (map != 0u)
        t = saturate(matChannel(matSampleMap(m, map), map));
    float smoothness = saturate(range.y + range.x * pow(t, max(exponent, 0.1)));
    float roughness = 1.0 - smoothness;
#ifdef SUBROUTINE_SECONDARY
    float3 N = m.ccNormal;
#else
    float3 N = m.normal;
#endif
    // Grazing views of rough surfaces see the tops of the bumps: smoother there.
    float edge = 1.0 - saturate(dot(N, m.view));
    return roughness * (1.0 - saturate(horizon) * edge * edge * edge * edge);
}

void MicrosurfaceAdvancedMapMerge(inout MaterialState m, float roughness)
{
#ifdef SUBROUTINE_SECONDARY
    m.ccRoughness = roughness;
#else
    m.roughness = roughness;
#endif
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_MICROSURFACE 1
#define MAT_CLEARCOAT_MICROSURFACE_WORDS 4
void matClearcoatMicrosurface(inout MaterialState m, uint rec)
{
    MicrosurfaceAdvancedMapMerge(m, MicrosurfaceAdvancedMap(m, rec));
}
#else
#define MAT_HAS_MICROSURFACE 1
#define MAT_MICROSURFACE_WORDS 4
void matMicrosurface(inout MaterialState m, uint rec) { MicrosurfaceAdvancedMapMerge(m, MicrosurfaceAdvancedMap(m, rec)); }
#endif
