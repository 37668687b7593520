// Gloss or roughness from a value and an optional map. One shader for both: bit 28 of
// the map word says the record holds a roughness. Serves slots 6 and 9.
#include "data/shader/mat/matCommon.h"

// The scalar pair (value, invert) and the map word of the record.
void MicrosurfaceGlossMapParams(uint rec, out float2 scalar, out uint map, out bool roughness)
{
    scalar = matHalf2(rec);
    uint word = matWord(rec + 1u);
    roughness = (word & 0x10000000u) != 0u;
    map = word & ~0x18000000u;
}

// The perceptual roughness the record gives this pixel.
float MicrosurfaceGlossMap(inout MaterialState m, uint rec)
{
    float2 scalar;
    uint map;
    bool roughness;
    MicrosurfaceGlossMapParams(rec, scalar, map, roughness);
    float v = abs(scalar.x);
    if (map != 0u)
        v = matInvertedScalar(rec, matChannel(matSampleMap(m, map), map));
    return saturate(roughness ? v : 1.0 - v);
}

void MicrosurfaceGlossMapMerge(inout MaterialState m, float roughness)
{
#ifdef SUBROUTINE_SECONDARY
    m.ccRoughness = roughness;
#else
    m.roughness = roughness;
#endif
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_MICROSURFACE 1
#define MAT_CLEARCOAT_MICROSURFACE_WORDS 2
void matClearcoatMicrosurface(inout MaterialState m, uint rec) { MicrosurfaceGlossMapMerge(m, MicrosurfaceGlossMap(m, rec)); }
#else
#define MAT_HAS_MICROSURFACE 1
#define MAT_MICROSURFACE_WORDS 2
void matMicrosurface(inout MaterialState m, uint rec) { MicrosurfaceGlossMapMerge(m, MicrosurfaceGlossMap(m, rec)); }
#endif
