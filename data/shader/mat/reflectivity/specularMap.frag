// Specular colour workflow: reflectance at normal incidence from a colour and an
// optional map, reflectance at grazing angles from a second colour. Serves slots 7 and 10.
#include "data/shader/mat/matCommon.h"

// The texture project's metalness threshold (paint and colour-sample passes): specular
// colours brighter than center + range / 2 paint as metal.
float _p(uMetalCenter);
float _p(uMetalRange);

// Record: map word, intensity x colour, flags (bit 0 whole-colour map, bit 1 energy
// conservation), Fresnel x colour.
void ReflectivitySpecularMapParams(uint rec, out uint map, out float3 f0, out uint flags, out float3 f90)
{
    map = matWord(rec);
    f0 = matFloat3(rec + 1u);
    flags = matWord(rec + 4u);
    f90 = matFloat3(rec + 5u);
}

// F0 and F90 of this pixel; conserve says whether the diffuse gives way.
void ReflectivitySpecularMap(inout MaterialState m, uint rec, out float3 f0, out float3 f90, out bool conserve)
{
    uint map;
    uint flags;
    ReflectivitySpecularMapParams(rec, map, f0, flags, f90);
    if (map != 0u) {
        float4 s = matSampleMap(m, map);
        f0 *= (flags & 1u) != 0u ? s.xyz : float3(1.0, 1.0, 1.0) * matChannel(s, map);
    }
    conserve = (flags & 2u) != 0u;
}

// How much of the surface a paint tool should call metal for this colour.
float _p(ReflectivitySpecularMetalness)(float3 f0)
{
    float lo = _p(uMetalCenter) - 0.5 * _p(uMetalRange);
    return saturate((max(f0.x, max(f0.y, f0.z)) - lo) / max(_p(uMetalRange), 1e-4));
}

void ReflectivitySpecularMapMerge(inout MaterialState m, float3 f0, float3 f90, bool conserve)
{
#ifdef SUBROUTINE_SECONDARY
    m.ccSpecular = f0;
    m.ccWeight = 1.0;
#else
    m.specular = f0;
    m.fresnelEdge = f90;
#endif
    if (conserve)
        m.diffuse *= 1.0 - saturate(max(f0.x, max(f0.y, f0.z)));
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTIVITY 1
#define MAT_CLEARCOAT_REFLECTIVITY_WORDS 8
void matClearcoatReflectivity(inout MaterialState m, uint rec)
#else
#define MAT_HAS_REFLECTIVITY 1
#define MAT_REFLECTIVITY_WORDS 8
void matReflectivity(inout MaterialState m, uint rec)
#endif
{
    float3 f0;
    float3 f90;
    bool conserve;
    ReflectivitySpecularMap(m, rec, f0, f90, conserve);
    ReflectivitySpecularMapMerge(m, f0, f90, conserve);
}
