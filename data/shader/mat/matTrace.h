#ifndef MAT_TRACE_H
#define MAT_TRACE_H

// Rays against the scene for the ray-traced and hybrid material passes. The trace back
// end adds the trace code of its path ahead of the program (the software path:
// data/shader/trace/generic/traceRay); a program prepared without it misses every ray.

struct MatRay {
    float3 origin;
    float3 direction;
    float tMin;
    float tMax;
};

struct MatHit {
    float t;
    uint primitive;
    uint object;
    float2 barycentrics;
    float3 position;
    float3 normal;
    float3 tangent;
    float3 bitangent;
    float4 texCoord;
    float4 color;
    bool frontFacing;
};

MatHit matNoHit()
{
    MatHit h;
    h.t = -1.0;
    h.primitive = 0u;
    h.object = 0u;
    h.barycentrics = float2(0.0, 0.0);
    h.position = float3(0.0, 0.0, 0.0);
    h.normal = float3(0.0, 0.0, 1.0);
    h.tangent = float3(1.0, 0.0, 0.0);
    h.bitangent = float3(0.0, 1.0, 0.0);
    h.texCoord = float4(0.0, 0.0, 0.0, 0.0);
    h.color = float4(1.0, 1.0, 1.0, 1.0);
    h.frontFacing = true;
    return h;
}

// The closest hit between tMin and tMax (any hit with TraceAcceptFirstHit). The hit
// carries the triangle, its barycentrics, its position and its geometric normal turned
// towards the ray; the other attributes keep matNoHit's values.
bool matTraceRay(MatRay ray, out MatHit hit)
{
    hit = matNoHit();
#ifdef TRACE_SCENE_GENERIC
    TraceSceneHit found;
    if (!traceScene(ray.origin, ray.direction, ray.tMin, ray.tMax, found))
        return false;
    hit.t = found.t;
    hit.primitive = found.primitive;
    hit.object = found.instance;
    hit.barycentrics = found.uv;
    hit.position = ray.origin + ray.direction * found.t;
    hit.normal = dot(found.normal, ray.direction) > 0.0 ? -found.normal : found.normal;
    hit.frontFacing = found.frontFacing;
    return true;
#else
    return false;
#endif
}

#endif
