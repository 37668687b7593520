// Metalness workflow: metals reflect their albedo, dielectrics a fixed or given level
// and keep their diffuse. With METALNESS_ADVANCED the dielectric level has its own value,
// map, response curve and energy conservation switch.
#include "data/shader/mat/matCommon.h"

#ifdef METALNESS_ADVANCED
#define MAT_METALNESS_WORDS 4
#define ReflectivityMetalnessMergeName ReflectivityMetalnessMerge
#else
#define MAT_METALNESS_WORDS 2
#define ReflectivityMetalnessMergeName ReflectivityMetalnesMerge
#endif

// A scalar of the record at word w with its map at word w + 1 (flag bits cleared).
float ReflectivityMetalnessParams(inout MaterialState m, uint rec, uint w)
{
    uint map = matWord(rec + w + 1u) & ~0x18000000u;
    if (map == 0u)
        return abs(matHalf2(rec + w).x);
    return matInvertedScalar(rec + w, matChannel(matSampleMap(m, map), map));
}

// Metalness in x, dielectric reflectance in y, energy conservation in z (0 or 1).
float3 ReflectivityMetalness(inout MaterialState m, uint rec)
{
    float metal = saturate(ReflectivityMetalnessParams(m, rec, 0u));
    float level = 0.04;
    float conserve = 1.0;
#ifdef METALNESS_ADVANCED
    uint flags = matWord(rec + 3u);
    level = ReflectivityMetalnessParams(m, rec, 2u);
    // The curve spreads the common dielectric range over more of the slider.
    if ((flags & 0x10000000u) != 0u)
        level = level * level / 0.16;
    conserve = (flags & 0x08000000u) != 0u ? 1.0 : 0.0;
#endif
    return float3(metal, saturate(level), conserve);
}

void ReflectivityMetalnessMergeName(inout MaterialState m, float3 r)
{
    float3 dielectric = float3(r.y, r.y, r.y);
#ifdef SUBROUTINE_SECONDARY
    m.ccSpecular = lerp(dielectric, m.albedo, r.x);
    m.ccWeight = 1.0;
#else
    m.specular = lerp(dielectric, m.albedo, r.x);
    m.diffuse = m.albedo * (1.0 - r.x) * (1.0 - r.z * r.y);
#endif
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTIVITY 1
#define MAT_CLEARCOAT_REFLECTIVITY_WORDS MAT_METALNESS_WORDS
void matClearcoatReflectivity(inout MaterialState m, uint rec)
#else
#define MAT_HAS_REFLECTIVITY 1
#define MAT_REFLECTIVITY_WORDS MAT_METALNESS_WORDS
void matReflectivity(inout MaterialState m, uint rec)
#endif
{
    ReflectivityMetalnessMergeName(m, ReflectivityMetalness(m, rec));
}
#undef ReflectivityMetalnessMergeName
