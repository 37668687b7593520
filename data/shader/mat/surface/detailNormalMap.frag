#include "data/shader/mat/matCommon.h"

// A tiled detail normal map over the normal map. Record after the normal-map words:
//   2 detail texture word, 3 weight texture word (with channel),
//   4 half tiling (low), half offset (high), 5 weight
// Flags word bits 10-13: the detail map's scale/bias and flips.

#undef matSurface
#undef MAT_SURFACE_WORDS
#define MAT_SURFACE_WORDS 6

void SurfaceDetailNormalMap(inout MaterialState m, uint rec)
{
    SurfaceNormalMap(m, rec);
    uint detail = matWord(rec + 2u);
    if (detail == 0u)
        return;
    uint flags = matWord(rec + 1u);
    uint weightWord = matWord(rec + 3u);
    float2 tiling = matHalf2(rec + 4u);
    float weight = matFloat(rec + 5u);
    if (weightWord != 0u)
        weight *= matChannel(matSampleMap(m, weightWord), weightWord);
    if (weight <= 0.0)
        return;

    // Sample the detail map at its own tiling (the footprint grows with it).
    float2 uv = m.uv;
    float2 uvDx = m.uvDx;
    float2 uvDy = m.uvDy;
    m.uv = uv * tiling.x + tiling.y;
    m.uvDx = uvDx * tiling.x;
    m.uvDy = uvDy * tiling.x;
    float4 s = matSampleMap(m, detail);
    m.uv = uv;
    m.uvDx = uvDx;
    m.uvDy = uvDy;

    float3 d = SurfaceDecodeNormal(s, flags, 8u, false);
    // Add the detail's slope to the base normal (its tilt from the vertex normal).
    float3 tilted = SurfaceFromTangentSpace(m, flags, d);
    float3 r = m.normal + weight * (tilted - m.vertexNormal);
    m.normal = dot(r, r) > 1e-12 ? normalize(r) : m.normal;
}

#define matSurface SurfaceDetailNormalMap
