#ifndef BAKE_HIT_H
#define BAKE_HIT_H

// The texel's intersection record (bake/engine/BakerPacking.h) unpacked, with the hit
// rebuilt from the source geometry table bBakeSources (bake/engine/BakerSourceGeometry.h):
// per source part four words (first vertex word, first index word, material, object),
// then each source mesh's vertices (world position, normal, colour and the two UV sets:
// BAKE_SOURCE_VERTEX_WORDS floats) and indices.

#define BAKE_SOURCE_VERTEX_WORDS 14u

Texture2D<uint4> tIntersections;
USE_RAWBUFFER(bBakeSources);
int4 uPacking;  // renderable bits, triangle bits, barycentric bits

struct BakeHit {
    uint part;      // source part index (record value - 1)
    uint primitive;
    float2 bary;    // weights of corners 1 and 2
    float3 position;
    float3 normal;
    float4 color;
    float4 texCoord;  // first UV set in xy, second in zw
    float3 tangent;   // the source triangle's direction of increasing u (zero when its UVs are degenerate)
    float3 bitangent; // of increasing v
    uint material;
    uint object;
};

uint bakeRecordField(uint2 record, uint offset, uint bits)
{
    if (bits == 0u)
        return 0u;
    uint value;
    if (offset < 32u) {
        value = record.x >> offset;
        if (offset + bits > 32u)
            value |= record.y << (32u - offset);
    } else {
        value = record.y >> (offset - 32u);
    }
    return bits < 32u ? value & ((1u << bits) - 1u) : value;
}

float3 bakeSourceFloat3(uint word)
{
    return asfloat(uint3(rawLoad(bBakeSources, word), rawLoad(bBakeSources, word + 1u), rawLoad(bBakeSources, word + 2u)));
}

float4 bakeSourceFloat4(uint word)
{
    return asfloat(rawLoad4(bBakeSources, word));
}

// False when the texel's ray met no source.
bool bakeReadHit(int2 pixel, out BakeHit hit)
{
    uint2 record = tIntersections.Load(int3(pixel, 0)).xy;
    uint rb = (uint)uPacking.x, tb = (uint)uPacking.y, bb = (uint)uPacking.z;
    uint stored = bakeRecordField(record, 0u, rb);
    hit.part = stored > 0u ? stored - 1u : 0u;
    hit.primitive = bakeRecordField(record, rb, tb);
    float top = exp2((float)bb) - 1.0;
    hit.bary = float2((float)bakeRecordField(record, rb + tb, bb), (float)bakeRecordField(record, rb + tb + bb, bb)) / top;
    hit.position = float3(0.0, 0.0, 0.0);
    hit.normal = float3(0.0, 0.0, 1.0);
    hit.color = float4(1.0, 1.0, 1.0, 1.0);
    hit.texCoord = float4(0.0, 0.0, 0.0, 0.0);
    hit.tangent = float3(0.0, 0.0, 0.0);
    hit.bitangent = float3(0.0, 0.0, 0.0);
    hit.material = 0u;
    hit.object = 0u;
    if (stored == 0u)
        return false;
    uint4 head = rawLoad4(bBakeSources, hit.part * 4u);
    hit.material = head.z;
    hit.object = head.w;
    uint3 corner = uint3(rawLoad(bBakeSources, head.y + hit.primitive * 3u), rawLoad(bBakeSources, head.y + hit.primitive * 3u + 1u),
                         rawLoad(bBakeSources, head.y + hit.primitive * 3u + 2u));
    float3 w = float3(1.0 - hit.bary.x - hit.bary.y, hit.bary.x, hit.bary.y);
    uint3 base = head.x + corner * BAKE_SOURCE_VERTEX_WORDS;
    float3 p0 = bakeSourceFloat3(base.x);
    float3 p1 = bakeSourceFloat3(base.y);
    float3 p2 = bakeSourceFloat3(base.z);
    hit.position = p0 + hit.bary.x * (p1 - p0) + hit.bary.y * (p2 - p0);
    float3 n = w.x * bakeSourceFloat3(base.x + 3u) + w.y * bakeSourceFloat3(base.y + 3u) + w.z * bakeSourceFloat3(base.z + 3u);
    hit.normal = dot(n, n) > 0.0 ? normalize(n) : float3(0.0, 0.0, 1.0);
    hit.color = w.x * bakeSourceFloat4(base.x + 6u) + w.y * bakeSourceFloat4(base.y + 6u) + w.z * bakeSourceFloat4(base.z + 6u);
    float4 t0 = bakeSourceFloat4(base.x + 10u);
    float4 t1 = bakeSourceFloat4(base.y + 10u);
    float4 t2 = bakeSourceFloat4(base.z + 10u);
    hit.texCoord = w.x * t0 + w.y * t1 + w.z * t2;
    // Position over UV of the triangle: the tangent frame a material's maps are read in.
    float2 du1 = t1.xy - t0.xy, du2 = t2.xy - t0.xy;
    float det = du1.x * du2.y - du2.x * du1.y;
    if (abs(det) > 1e-20) {
        float3 e1 = p1 - p0, e2 = p2 - p0;
        hit.tangent = (e1 * du2.y - e2 * du1.y) / det;
        hit.bitangent = (e2 * du1.x - e1 * du2.x) / det;
    }
    return true;
}

#include "data/shader/bake/bakeLowFrame.h"

// Screen derivatives of the hit's position and normal, taken before texels without a
// hit leave the program (derivatives are undefined after that).
static float3 gBakeHitPositionDx;
static float3 gBakeHitPositionDy;
static float3 gBakeHitNormalDx;
static float3 gBakeHitNormalDy;

// A distinct, stable colour for an index: the golden-ratio hue at full saturation.
float3 bakeIndexColor(uint index)
{
    float hue = frac((float)index * 0.618033988749895);
    return saturate(abs(frac(hue + float3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0);
}

#endif
