// Thin-film interference over the material's reflection (clearcoat slot only, never
// renamed): the film's thickness from the record and map, the interference colour at
// the viewing angle.
#include "data/shader/mat/matCommon.h"

#ifndef MAT_REFLECTION_NEWTONSRINGS
#define MAT_REFLECTION_NEWTONSRINGS

// Reflectance of an air film between glass plates by thickness (u = nm / 1000).
USE_TEXTURE2D(tNewtonsRingsInterference);

// The tint the film lays over the specular reflection of this pixel.
static float3 sNewtonsRingsTint;

// Record: strength, (film - minimum) / 390, minimum / 390, thickness map word.
void matClearcoatReflection(inout MaterialState m, uint rec)
{
    float strength = matFloat(rec);
    float range = matFloat(rec + 1u);
    float minimum = matFloat(rec + 2u);
    uint map = matWord(rec + 3u);
    float t = 1.0;
    if (map != 0u)
        t = matChannel(matSampleMap(m, map), map);
    float thickness = 390.0 * (minimum + range * saturate(t));
    // Light crosses the film at the refracted angle: the path shortens with cos.
    float cosV = saturate(dot(m.normal, m.view));
    float cosT = sqrt(1.0 - (1.0 - cosV * cosV) / 2.25);
    float u = clamp(thickness * cosT / 1000.0, 0.5 / 256.0, 255.5 / 256.0);
    float3 film = texture2DLod(tNewtonsRingsInterference, float2(u, 0.5), 0.0).xyz;
    sNewtonsRingsTint = lerp(float3(1.0, 1.0, 1.0), film, saturate(strength));
}

#define MAT_HAS_CLEARCOAT_REFLECTION 1
#define MAT_CLEARCOAT_REFLECTION_WORDS 4

#endif
