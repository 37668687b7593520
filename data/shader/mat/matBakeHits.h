#ifndef MAT_BAKE_HITS_H
#define MAT_BAKE_HITS_H

// The bake engine's material maps (bake/engine/BakerPassMaterial.h): the texel's traced
// hit on a source mesh is shaded with that source's material, one material a draw
// (uBakeMaterial, the hit's material index), and one channel is written: the value in
// rgb, coverage 1 in alpha. Texels whose hit belongs to another material, or that met
// no source, are left alone.
#include "data/shader/bake/bakeHit.h"

int uBakeMaterial;
int uBakeDither;

float4 matBakeHitChannel(float2 pixel)
{
    BakeHit hit;
    bool found = bakeReadHit(int2(pixel), hit);
    // The surface is evaluated for every texel so the texture slot's screen derivatives
    // stay defined; texels that are not this material's leave afterwards.
    float3 normal = hit.normal;
    float3 tangent = hit.tangent - normal * dot(hit.tangent, normal);
    tangent = dot(tangent, tangent) > 1e-20 ? normalize(tangent)
                                            : normalize(abs(normal.x) < 0.9 ? cross(normal, float3(1.0, 0.0, 0.0))
                                                                            : cross(normal, float3(0.0, 1.0, 0.0)));
    float3 bitangent = cross(normal, tangent);
    if (dot(bitangent, hit.bitangent) < 0.0)
        bitangent = -bitangent;
    MaterialState m;
    m.position = hit.position;
    m.view = normal;
    m.vertexNormal = normal;
    m.tangent = tangent;
    m.bitangent = bitangent;
    m.texCoord = hit.texCoord;
    m.vertexColor = hit.color;
    m.objectPosition = hit.position;
    m.objectNormal = normal;
    m.screenPosition = pixel;
    m.frontFacing = true;
    m.layer = 0u;
    matEvaluateSurface(m);
    if (!found || hit.material != (uint)uBakeMaterial)
        discard;
    float metal = matStateMetalness(m);
    float3 value;
#if defined(BAKE_ALBEDO)
    value = m.albedo * (1.0 - metal);
#elif defined(BAKE_ALBEDO_METALNESS)
    value = m.albedo;
#elif defined(BAKE_SPECULAR)
    value = m.specular;
#elif defined(BAKE_GLOSS)
    value = (1.0 - m.roughness).xxx;
#elif defined(BAKE_ROUGHNESS)
    value = m.roughness.xxx;
#elif defined(BAKE_METALNESS)
    value = metal.xxx;
#elif defined(BAKE_EMISSIVE)
    value = m.emissive;
#elif defined(BAKE_TRANSPARENCY)
    value = m.alpha.xxx;
#elif defined(BAKE_NORMALS)
    value = m.normal;  // world space, unencoded: the target is float
#else
    value = float3(0.0, 0.0, 0.0);
#endif
    if (any(isnan(value)) || any(isinf(value)))
        discard;
    if (uBakeDither != 0) {
        uint2 p = uint2(pixel);
        uint h = p.x * 0x8da6b343u ^ p.y * 0xd8163841u;
        h = (h ^ (h >> 15)) * 0x2c1b3c6du;
        value += ((float)(h & 0xFFFFu) / 65535.0 - 0.5) / 255.0;
    }
    return float4(value, 1.0);
}

#endif
