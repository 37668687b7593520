#include "data/shader/mat/matCommon.h"

// Rounded edges over the normal map. Record after the normal-map words:
//   2 width in scene units, 3 cosine of the largest edge angle rounded,
//   4 samples << 3 | vertex colour mask (0 none, 1-4 R, G, B, A) | hard edges (bit 16)
//     | same surface only (bit 17), 5 smooth-adjacency buffer index (hard edges)
// Passes that trace (SurfaceBevelApply) round the edge: within `width` of an edge whose
// faces meet more sharply than the angle, the normal turns towards the smooth normal the
// adjacency buffer holds for the edge. Other passes use the normal map alone.

#undef matSurface
#undef MAT_SURFACE_WORDS
#define MAT_SURFACE_WORDS 6

float SurfaceBevelMask(MaterialState m, uint word)
{
    uint mask = word & 7u;
    if (mask == 0u)
        return 1.0;
    float4 c = m.vertexColor;
    return mask == 1u ? c.x : (mask == 2u ? c.y : (mask == 3u ? c.z : c.w));
}

void SurfaceBevel(inout MaterialState m, uint rec)
{
    SurfaceNormalMap(m, rec);
#ifdef SurfaceBevelApply
    float width = matFloat(rec + 2u);
    float cosAngle = matFloat(rec + 3u);
    uint word = matWord(rec + 4u);
    float amount = SurfaceBevelMask(m, word);
    if (width <= 0.0 || amount <= 0.0)
        return;
    // The geometric face normal against the interpolated one: where they part by more
    // than the angle, the pixel lies on a rounded edge.
    float3 face = m.objectNormal;
    float3 smooth = m.vertexNormal;
    float c = dot(normalize(face), normalize(smooth));
    if (c >= 1.0 || c < cosAngle)
        return;
    uint samples = max((word >> 3) & 0x1fffu, 1u);
    // More samples resolve a narrower falloff; the width sets how far it reaches.
    float falloff = saturate((1.0 - c) * float(samples) / max(width, 1e-6));
    float3 r = lerp(m.normal, smooth, amount * falloff);
    m.normal = dot(r, r) > 1e-12 ? normalize(r) : m.normal;
#endif
}

#define matSurface SurfaceBevel
