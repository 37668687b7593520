#ifndef TRACE_BVH2_H
#define TRACE_BVH2_H

// The software traversal of one mesh BVH in the two-wide node layout (64-byte nodes:
// x, y and z bounds of both children as (min0, max0, min1, max1), two info words, two
// index words; the root is node 0):
//   interior child            info 0xFFFFFFFF, index of its node
//   leaf of one primitive     info geometry (28 bits), index the primitive
//   leaf of n = 2 to 32       info (n - 1) << 27 | mixed << 26 | geometry (26 bits,
//                             unmixed), index where its primitives start in the
//                             reference list: ids, or (id, geometry) pairs when mixed
//
// The includer declares the raw buffers bBottomLevelBVH (nodes) and bBottomLevelBVHRefs
// (references), and before including defines
//   bool bvh2IntersectTriangle(uint geometry, uint primitive, float3 origin, float3 dir,
//                              float tmin, inout float t, inout float2 uv)
// which tests one triangle and, on a hit nearer than t, updates t and uv.

#define BVH2_INTERIOR 0xFFFFFFFFu
#define BVH2_STACK 64

struct Bvh2Hit {
    uint primitive;  // 0xFFFFFFFF: none
    uint geometry;
    float t;
    float2 uv;
};

Bvh2Hit bvh2Miss(float tmax)
{
    Bvh2Hit hit;
    hit.primitive = 0xFFFFFFFFu;
    hit.geometry = 0xFFFFFFFFu;
    hit.t = tmax;
    hit.uv = float2(0.0, 0.0);
    return hit;
}

void bvh2Primitive(uint geometry, uint primitive, float3 origin, float3 dir, float tmin, inout Bvh2Hit hit)
{
    if (bvh2IntersectTriangle(geometry, primitive, origin, dir, tmin, hit.t, hit.uv)) {
        hit.primitive = primitive;
        hit.geometry = geometry;
    }
}

void bvh2Leaf(uint info, uint index, uint refBase, float3 origin, float3 dir, float tmin, inout Bvh2Hit hit)
{
    uint n = (info >> 27) + 1u;
    bool mixed = (info & (1u << 26)) != 0u;
    // One call site for the triangle test keeps the compiled walk small.
    for (uint i = 0u; i < n; ++i) {
        uint geometry = info & (n == 1u ? 0x0FFFFFFFu : 0x03FFFFFFu);
        uint primitive = index;
        if (n != 1u) {
            if (mixed) {
                uint2 pair = rawLoad2(bBottomLevelBVHRefs, refBase + index + 2u * i);
                primitive = pair.x;
                geometry = pair.y;
            } else {
                primitive = rawLoad(bBottomLevelBVHRefs, refBase + index + i);
            }
        }
        bvh2Primitive(geometry, primitive, origin, dir, tmin, hit);
    }
}

// 1 / dir without division by zero: a zero component becomes a tiny one of the same sign.
float3 bvh2InverseDirection(float3 dir)
{
    float3 safe = float3(abs(dir.x) > 1e-30 ? dir.x : (dir.x < 0.0 ? -1e-30 : 1e-30),
                         abs(dir.y) > 1e-30 ? dir.y : (dir.y < 0.0 ? -1e-30 : 1e-30),
                         abs(dir.z) > 1e-30 ? dir.z : (dir.z < 0.0 ? -1e-30 : 1e-30));
    return 1.0 / safe;
}

// One node of a two-wide walk (both walks, mesh and scene, step through it): the slab
// test of both children against [tmin, tmax] for the ray origin * inv = scaled. An
// interior child that is entered becomes next (the nearer one) or later; entered
// leaves come back as (info, index) pairs, leaf0 first, for the caller to test from one
// place so that its leaf code is inlined once.
void bvh2VisitNode(float4 bx, float4 by, float4 bz, uint4 links, float3 inv, float3 scaled, float tmin, float tmax,
                   out uint next, out uint later, out uint leafCount, out uint2 leaf0, out uint2 leaf1)
{
    float4 tx = bx * inv.x - scaled.x;
    float4 ty = by * inv.y - scaled.y;
    float4 tz = bz * inv.z - scaled.z;
    float near0 = max(max(min(tx.x, tx.y), min(ty.x, ty.y)), max(min(tz.x, tz.y), tmin));
    float far0 = min(min(max(tx.x, tx.y), max(ty.x, ty.y)), min(max(tz.x, tz.y), tmax));
    float near1 = max(max(min(tx.z, tx.w), min(ty.z, ty.w)), max(min(tz.z, tz.w), tmin));
    float far1 = min(min(max(tx.z, tx.w), max(ty.z, ty.w)), min(max(tz.z, tz.w), tmax));
    // An inverted box (the empty second child of a one-leaf root) is no child: the
    // slabs alone would take it for the whole line.
    bool hit0 = near0 <= far0 && bx.x <= bx.y;
    bool hit1 = near1 <= far1 && bx.z <= bx.w;
    next = BVH2_INTERIOR;
    later = BVH2_INTERIOR;
    leafCount = 0u;
    leaf0 = uint2(0u, 0u);
    leaf1 = uint2(0u, 0u);
    if (hit0) {
        if (links.x == BVH2_INTERIOR) {
            next = links.z;
        } else {
            leaf0 = uint2(links.x, links.z);
            leafCount = 1u;
        }
    }
    if (hit1) {
        if (links.y == BVH2_INTERIOR) {
            if (next == BVH2_INTERIOR) {
                next = links.w;
            } else if (near1 < near0) {
                later = next;  // the nearer child first
                next = links.w;
            } else {
                later = links.w;
            }
        } else if (leafCount == 0u) {
            leaf0 = uint2(links.y, links.w);
            leafCount = 1u;
        } else {
            leaf1 = uint2(links.y, links.w);
            leafCount = 2u;
        }
    }
}

// Nearest hit in [tmin, hit.t) of the mesh BVH whose root is node nodeBase and whose
// references start at word refBase.
void bvh2Trace(uint nodeBase, uint refBase, float3 origin, float3 dir, float tmin, inout Bvh2Hit hit)
{
    float3 inv = bvh2InverseDirection(dir);
    float3 scaled = origin * inv;
    uint stack[BVH2_STACK];
    uint depth = 0u;
    uint node = 0u;
    for (;;) {
        uint word = (nodeBase + node) * 16u;
        uint next, later, leafCount;
        uint2 leaves[2];  // (info, index)
        bvh2VisitNode(asfloat(rawLoad4(bBottomLevelBVH, word)), asfloat(rawLoad4(bBottomLevelBVH, word + 4u)),
                      asfloat(rawLoad4(bBottomLevelBVH, word + 8u)), rawLoad4(bBottomLevelBVH, word + 12u), inv,
                      scaled, tmin, hit.t, next, later, leafCount, leaves[0], leaves[1]);
        for (uint k = 0u; k < leafCount; ++k)
            bvh2Leaf(leaves[k].x, leaves[k].y, refBase, origin, dir, tmin, hit);
        if (later != BVH2_INTERIOR && depth < BVH2_STACK)
            stack[depth++] = later;
        if (next == BVH2_INTERIOR) {
            if (depth == 0u)
                return;
            next = stack[--depth];
        }
        node = next;
    }
}

#endif
