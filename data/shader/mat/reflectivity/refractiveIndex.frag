// Refractive-index workflow: reflectance at normal incidence from the index by Fresnel's
// equations; in the reflectivity slot also a metalness that turns it toward the albedo.
// Serves slots 7 and 10 (the clearcoat lobe has no metalness).
#include "data/shader/mat/matCommon.h"

// Record: index (at least 1), index map word, metalness map word, metalness pair.
void ReflectivityRefractiveIndexParams(inout MaterialState m, uint rec, out float ior, out float metal)
{
    ior = max(matFloat(rec), 1.0);
    uint map = matWord(rec + 1u);
    // A map scales the part of the index above 1.
    if (map != 0u)
        ior = 1.0 + (ior - 1.0) * saturate(matChannel(matSampleMap(m, map), map));
    metal = 0.0;
#ifndef SUBROUTINE_SECONDARY
    uint metalMap = matWord(rec + 2u);
    metal = abs(matHalf2(rec + 3u).x);
    if (metalMap != 0u)
        metal = matInvertedScalar(rec + 3u, matChannel(matSampleMap(m, metalMap), metalMap));
#endif
}

float ReflectivityRefractiveIndex(float ior)
{
    float r = (ior - 1.0) / (ior + 1.0);
    return r * r;
}

void ReflectivityRefractiveIndexMerge(inout MaterialState m, float ior, float metal)
{
    float f0 = ReflectivityRefractiveIndex(ior);
#ifdef SUBROUTINE_SECONDARY
    m.ccSpecular = float3(f0, f0, f0);
    m.ccWeight = 1.0;
#else
    m.ior = ior;
    m.specular = lerp(float3(f0, f0, f0), m.albedo, saturate(metal));
    m.diffuse = m.albedo * (1.0 - saturate(metal));
#endif
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTIVITY 1
#define MAT_CLEARCOAT_REFLECTIVITY_WORDS 4
void matClearcoatReflectivity(inout MaterialState m, uint rec)
#else
#define MAT_HAS_REFLECTIVITY 1
#define MAT_REFLECTIVITY_WORDS 4
void matReflectivity(inout MaterialState m, uint rec)
#endif
{
    float ior;
    float metal;
    ReflectivityRefractiveIndexParams(m, rec, ior, metal);
    ReflectivityRefractiveIndexMerge(m, ior, metal);
}
