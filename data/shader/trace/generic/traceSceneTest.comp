// Traces one ray a thread through the scene structure the trace back end binds, for
// checking the scene walk against a brute-force tracer. bRays: 8 floats a ray (origin,
// tmin, direction, tmax). Attachment 0 receives (instance, primitive, t, geometry) a
// ray; 0xFFFFFFFF marks a miss.
#include "data/shader/mat/matTrace.h"

USE_INTERLOCKED_BUFFER(uHits, 0);
USE_RAWBUFFER(bRays);
int uRayCount;

COMPUTE(64, 1, 1)
{
    uint index = DISPATCH_THREAD_ID.x;
    if (index >= (uint)uRayCount)
        return;
    float4 head = asfloat(rawLoad4(bRays, index * 8u));
    float4 tail = asfloat(rawLoad4(bRays, index * 8u + 4u));
    MatRay query;
    query.origin = head.xyz;
    query.tMin = head.w;
    query.direction = tail.xyz;
    query.tMax = tail.w;
    MatHit hit;
    uint4 record = uint4(0xFFFFFFFFu, 0xFFFFFFFFu, asuint(tail.w), 0xFFFFFFFFu);
    if (matTraceRay(query, hit)) {
        TraceSceneHit found;
        traceScene(query.origin, query.direction, query.tMin, query.tMax, found);
        record = uint4(hit.object, hit.primitive, asuint(hit.t), found.geometry);
    }
    interlockedStore4(uHits, index * 4u, record);
}
