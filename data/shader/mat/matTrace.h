#ifndef MAT_TRACE_H
#define MAT_TRACE_H

// Rays against the scene for the ray-traced and hybrid material passes. The trace back
// end says which path the program was built for; the software path ("TraceBackendGeneric")
// has no scene structure yet, so every ray misses and the passes see the sky.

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

// The closest hit between tMin and tMax (any hit with TraceAcceptFirstHit).
bool matTraceRay(MatRay ray, out MatHit hit)
{
    hit = matNoHit();
    return ray.tMax < ray.tMin;  // never true for a valid ray: the software path misses
}

#endif
