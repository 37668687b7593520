#include "data/shader/mat/matCommon.h"

// Normal mapping. Record: 0 texture word (all channels), 1 flags:
//   bit 0 object-space map, 1 a map is bound, 2 scale and bias (0..1 to -1..1),
//   3-5 flip x, y, z, 6 rebuild z from x and y, 7 normalise the tangent frame,
//   8 orthogonalise the tangent to the normal, 9 rebuild the bitangent
// (bits 7-9 follow how the mesh's tangents were generated, so the map decodes in the
// frame it was baked in). The detail and bevel classes extend the record.

#define MAT_HAS_SURFACE 1
#define MAT_SURFACE_WORDS 2

// Object-space normals to shading space.
float4x4 uSurfaceNormalSpace;

// A texel to a unit-range normal; `shift` moves the scale/flip bits (8 for the detail map).
float3 SurfaceDecodeNormal(float4 s, uint flags, uint shift, bool generateZ)
{
    float3 n = s.xyz;
    if ((flags & (4u << shift)) != 0u)
        n = n * 2.0 - 1.0;
    if ((flags & (8u << shift)) != 0u)
        n.x = -n.x;
    if ((flags & (16u << shift)) != 0u)
        n.y = -n.y;
    if ((flags & (32u << shift)) != 0u)
        n.z = -n.z;
    if (generateZ)
        n.z = sqrt(saturate(1.0 - dot(n.xy, n.xy)));
    return n;
}

// A tangent-space normal in the pixel's shading space.
float3 SurfaceFromTangentSpace(MaterialState m, uint flags, float3 n)
{
    float3 N = m.vertexNormal;
    float3 T = m.tangent;
    float3 B = m.bitangent;
    if ((flags & 256u) != 0u)
        T = T - N * dot(N, T);
    if ((flags & 512u) != 0u) {
        float3 b = cross(N, T);
        B = dot(b, B) < 0.0 ? -b : b;
    }
    if ((flags & 128u) != 0u) {
        T = normalize(T);
        B = normalize(B);
    }
    float3 r = T * n.x + B * n.y + N * n.z;
    float len = length(r);
    return len > 1e-6 ? r / len : N;
}

void SurfaceNormalMap(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    uint flags = matWord(rec + 1u);
    // Without a map the geometric normal stays.
    if (word == 0u || (flags & 2u) == 0u)
        return;
    float3 n = SurfaceDecodeNormal(matSampleMap(m, word), flags, 0u, (flags & 64u) != 0u);
    if ((flags & 1u) != 0u) {
        float3 r = mul(uSurfaceNormalSpace, float4(n, 0.0)).xyz;
        m.normal = dot(r, r) > 1e-12 ? normalize(r) : m.vertexNormal;
    } else {
        m.normal = SurfaceFromTangentSpace(m, flags, n);
    }
#ifdef SurfaceFlipBackfacingNormals
    // Traced hits see back faces with their stored normal: turn it to the viewer.
    if (dot(m.vertexNormal, m.view) < 0.0)
        m.normal = -m.normal;
#endif
}

// The slot function; the detail and bevel files, which follow, take it over.
#define matSurface SurfaceNormalMap
