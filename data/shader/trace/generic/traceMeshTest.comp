// Traces one ray a thread through a single mesh BVH, for checking the traversal
// against an independent tracer. bRays: 8 floats a ray (origin, tmin, direction,
// tmax); bPositions: 3 floats a vertex; bIndices: 3 words a triangle. Attachment 0
// receives (primitive, geometry, t) a ray; 0xFFFFFFFF marks a miss.

USE_INTERLOCKED_BUFFER(uHits, 0);
USE_RAWBUFFER(bBottomLevelBVH);
USE_RAWBUFFER(bBottomLevelBVHRefs);
USE_RAWBUFFER(bRays);
USE_RAWBUFFER(bPositions);
USE_RAWBUFFER(bIndices);
int uRayCount;

float3 vertexAt(uint v) { return asfloat(uint3(rawLoad(bPositions, v * 3u), rawLoad(bPositions, v * 3u + 1u),
                                               rawLoad(bPositions, v * 3u + 2u))); }

bool bvh2IntersectTriangle(uint geometry, uint primitive, float3 origin, float3 dir, float tmin, inout float t,
                           inout float2 uv)
{
    uint3 tri = uint3(rawLoad(bIndices, primitive * 3u), rawLoad(bIndices, primitive * 3u + 1u),
                      rawLoad(bIndices, primitive * 3u + 2u));
    float3 p0 = vertexAt(tri.x);
    float3 e1 = vertexAt(tri.y) - p0;
    float3 e2 = vertexAt(tri.z) - p0;
    float3 h = cross(dir, e2);
    float det = dot(e1, h);
    if (!(abs(det) > 1e-12))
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
    return true;
}

#include "bvh2.h"

COMPUTE(64, 1, 1)
{
    uint ray = DISPATCH_THREAD_ID.x;
    if (ray >= (uint)uRayCount)
        return;
    float4 a = asfloat(rawLoad4(bRays, ray * 8u));
    float4 b = asfloat(rawLoad4(bRays, ray * 8u + 4u));
    Bvh2Hit hit = bvh2Miss(b.w);
    bvh2Trace(0u, 0u, a.xyz, b.xyz, a.w, hit);
    interlockedStore3(uHits, ray * 3u, uint3(hit.primitive, hit.geometry, asuint(hit.t)));
}
