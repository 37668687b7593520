#ifndef TRACE_RAY_GENERIC_H
#define TRACE_RAY_GENERIC_H

// Rays against the scene on the software path: a walk of the scene's top-level BVH over
// the instances' world boxes, then, in each instance reached, a walk of its mesh BVH in
// object space (data/shader/trace/generic/bvh2.h). Tables (records as the scene
// structure writes them, render/SceneAccelerationStructure.h):
//   bTopLevelBVH            two-wide nodes; a leaf is (first geometry, instance)
//   bTopLevelBVHInstances   16 words an instance: flags, index buffer's global index
//                           (positions at the next index), node base, reference base,
//                           world to object as four columns of three floats
//   bBottomLevelBVH, bBottomLevelBVHRefs   the mesh BVH arenas
//   uSceneInstanceCount     0: nothing to hit
// Transparency is not evaluated: every surface counts as opaque.

#define TRACE_SCENE_GENERIC 1

USE_RAWBUFFER(bTopLevelBVH);
USE_RAWBUFFER(bTopLevelBVHInstances);
USE_RAWBUFFER(bBottomLevelBVH);
USE_RAWBUFFER(bBottomLevelBVHRefs);
USE_GLOBAL_RAWBUFFER(gTraceMeshBuffers, 3);
int uSceneInstanceCount;

#define TRACE_INSTANCE_CULL_BACK_FACES 16u
#define TRACE_INSTANCE_INDEX16 32u

struct TraceSceneHit {
    uint instance;   // 0xFFFFFFFF: none
    uint geometry;   // scene geometry index
    uint primitive;  // triangle index within the mesh
    float t;
    float2 uv;       // barycentrics of vertices 1 and 2
    float3 normal;   // world-space geometric normal, facing the ray's origin side of the triangle's winding
    bool frontFacing;
};

// The instance being walked; set before its mesh walk.
static uint gTraceMeshBuffer;
static bool gTraceIndex16;
static bool gTraceCull;
// Of the nearest triangle found so far (each accepted test is nearer than the last).
static float3 gTraceObjectNormal;
static bool gTraceFront;

uint traceMeshIndex(uint i)
{
    if (gTraceIndex16) {
        uint word = resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer).Load(i >> 1);
        return (i & 1u) != 0u ? word >> 16 : word & 0xFFFFu;
    }
    return resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer).Load(i);
}

float3 traceMeshPosition(uint v)
{
    uint base = v * 3u;
    return asfloat(uint3(resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer + 1u).Load(base),
                         resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer + 1u).Load(base + 1u),
                         resourceByIndex(gTraceMeshBuffers, gTraceMeshBuffer + 1u).Load(base + 2u)));
}

bool bvh2IntersectTriangle(uint geometry, uint primitive, float3 origin, float3 dir, float tmin, inout float t,
                           inout float2 uv)
{
    float3 p0 = traceMeshPosition(traceMeshIndex(primitive * 3u));
    float3 e1 = traceMeshPosition(traceMeshIndex(primitive * 3u + 1u)) - p0;
    float3 e2 = traceMeshPosition(traceMeshIndex(primitive * 3u + 2u)) - p0;
    float3 h = cross(dir, e2);
    float det = dot(e1, h);
    // det > 0: the triangle winds counter-clockwise as the ray sees it (its front).
    if (!(abs(det) > 1e-20) || (gTraceCull && det < 0.0))
        return false;
    float inv = 1.0 / det;
    float3 s = origin - p0;
    float u = inv * dot(s, h);
    if (!(u >= 0.0 && u <= 1.0))
        return false;
    float3 q = cross(s, e1);
    float v = inv * dot(dir, q);
    if (!(v >= 0.0 && u + v <= 1.0))
        return false;
    float d = inv * dot(e2, q);
    if (!(d > tmin && d < t))
        return false;
    t = d;
    uv = float2(u, v);
    gTraceObjectNormal = cross(e1, e2);
    gTraceFront = det > 0.0;
    return true;
}

#include "data/shader/trace/generic/bvh2.h"

// Walks instance i's mesh; true when it holds a hit nearer than hit.t.
bool traceSceneInstance(uint i, float3 origin, float3 dir, float tmin, inout Bvh2Hit hit)
{
    uint4 head = rawLoad4(bTopLevelBVHInstances, i * 16u);
    if (head.z == 0xFFFFFFFFu)
        return false;  // no committed BVH: kept for its index, never hit
    float4 c0 = asfloat(rawLoad4(bTopLevelBVHInstances, i * 16u + 4u));
    float4 c1 = asfloat(rawLoad4(bTopLevelBVHInstances, i * 16u + 8u));
    float4 c2 = asfloat(rawLoad4(bTopLevelBVHInstances, i * 16u + 12u));
    // Columns: (c0.xyz), (c0.w, c1.xy), (c1.zw, c2.x), translation (c2.yzw).
    float3 x = c0.xyz, y = float3(c0.w, c1.xy), z = float3(c1.zw, c2.x), w = c2.yzw;
    float3 o = x * origin.x + y * origin.y + z * origin.z + w;
    float3 d = x * dir.x + y * dir.y + z * dir.z;
    gTraceMeshBuffer = head.y;
    gTraceIndex16 = (head.x & TRACE_INSTANCE_INDEX16) != 0u;
#ifdef TraceCullBackFaces
    gTraceCull = (head.x & TRACE_INSTANCE_CULL_BACK_FACES) != 0u;
#else
    gTraceCull = false;
#endif
    uint before = hit.primitive;
    float tBefore = hit.t;
    bvh2Trace(head.z, head.w, o, d, tmin, hit);
    return hit.t < tBefore || hit.primitive != before;
}

// The nearest hit in (tmin, tmax) (with TraceAcceptFirstHit: the first found).
bool traceScene(float3 origin, float3 dir, float tmin, float tmax, out TraceSceneHit result)
{
    result.instance = 0xFFFFFFFFu;
    result.geometry = 0xFFFFFFFFu;
    result.primitive = 0xFFFFFFFFu;
    result.t = tmax;
    result.uv = float2(0.0, 0.0);
    result.normal = float3(0.0, 0.0, 1.0);
    result.frontFacing = true;
    if (uSceneInstanceCount <= 0)
        return false;
    Bvh2Hit hit = bvh2Miss(tmax);
    uint hitInstance = 0xFFFFFFFFu;
    uint hitFirstGeometry = 0u;
    float3 objectNormal = float3(0.0, 0.0, 1.0);
    bool front = true;
    float3 inv = bvh2InverseDirection(dir);
    float3 scaled = origin * inv;
    uint stack[BVH2_STACK];
    uint depth = 0u;
    uint node = 0u;
    for (;;) {
        uint word = node * 16u;
        uint next, later, leafCount;
        // Leaves are walked after both children are looked at, from one place: the mesh
        // walk is inlined once instead of once a child.
        uint2 leaves[2];  // (first geometry, instance)
        bvh2VisitNode(asfloat(rawLoad4(bTopLevelBVH, word)), asfloat(rawLoad4(bTopLevelBVH, word + 4u)),
                      asfloat(rawLoad4(bTopLevelBVH, word + 8u)), rawLoad4(bTopLevelBVH, word + 12u), inv, scaled,
                      tmin, hit.t, next, later, leafCount, leaves[0], leaves[1]);
        for (uint k = 0u; k < leafCount; ++k) {
            if (leaves[k].y < (uint)uSceneInstanceCount && traceSceneInstance(leaves[k].y, origin, dir, tmin, hit)) {
                hitInstance = leaves[k].y;
                hitFirstGeometry = leaves[k].x & 0x0FFFFFFFu;
                objectNormal = gTraceObjectNormal;
                front = gTraceFront;
            }
        }
#ifdef TraceAcceptFirstHit
        if (hitInstance != 0xFFFFFFFFu)
            break;
#endif
        if (later != BVH2_INTERIOR && depth < BVH2_STACK)
            stack[depth++] = later;
        if (next == BVH2_INTERIOR) {
            if (depth == 0u)
                break;
            next = stack[--depth];
        }
        node = next;
    }
    if (hitInstance == 0xFFFFFFFFu)
        return false;
    // Normals go by the inverse transpose: n_world = transpose(worldToObject) n_object.
    float4 c0 = asfloat(rawLoad4(bTopLevelBVHInstances, hitInstance * 16u + 4u));
    float4 c1 = asfloat(rawLoad4(bTopLevelBVHInstances, hitInstance * 16u + 8u));
    float4 c2 = asfloat(rawLoad4(bTopLevelBVHInstances, hitInstance * 16u + 12u));
    float3 x = c0.xyz, y = float3(c0.w, c1.xy), z = float3(c1.zw, c2.x);
    float3 n = float3(dot(x, objectNormal), dot(y, objectNormal), dot(z, objectNormal));
    result.instance = hitInstance;
    result.geometry = hitFirstGeometry + hit.geometry;
    result.primitive = hit.primitive;
    result.t = hit.t;
    result.uv = hit.uv;
    result.normal = dot(n, n) > 0.0 ? normalize(n) : float3(0.0, 0.0, 1.0);
    result.frontFacing = front;
    return true;
}

#endif
