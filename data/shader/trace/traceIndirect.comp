// One bounce of the path tracer: at each live path's hit the surface's albedo scales
// the throughput, a cosine-distributed direction about the shading normal continues the path,
// and the next surface is found; a path that leaves the scene adds the throughput times
// the miss radiance and ends. Cosine sampling of a Lambertian surface makes the albedo
// the whole sample weight.
#include "data/shader/trace/tracePath.h"

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 state = bPathStates[2u * p];
    if (state.w < 0.5)
        return;
    float4 head = bPathHits[2u * p];
    uint geometry = asuint(head.w);
    if (geometry == 0xFFFFFFFFu) {
        bPathStates[2u * p] = float4(state.xyz, 0.0);
        return;
    }
    float3 throughput = state.xyz * tracePathAlbedo(geometry);
    float3 n, g;
    tracePathHitFrame(p, n, g);

    // A frame about the shading normal, then a cosine-weighted direction in it; one
    // below the surface itself is mirrored back above it.
    float3 t = abs(n.x) > 0.9 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    t = normalize(cross(t, n));
    float3 b = cross(n, t);
    uint dimension = uint(uTraceSize.z) * 2u;
    float u0 = tracePathRandom(p, dimension);
    float u1 = tracePathRandom(p, dimension + 1u);
    float r = sqrt(u0);
    float phi = 6.2831853 * u1;
    float3 direction = normalize(t * (r * cos(phi)) + b * (r * sin(phi)) + n * sqrt(max(1.0 - u0, 0.0)));
    float below = dot(direction, g);
    if (below < 1e-4)
        direction = normalize(direction - (below - 1e-4) * 2.0 * g);
    // Off the surface by an amount that grows with its distance from the origin, so
    // the ray does not find the triangle it leaves.
    float3 origin = head.xyz + g * (1e-4 + 1e-5 * max(max(abs(head.x), abs(head.y)), abs(head.z)));

    float3 position, normal;
    uint next, instance, primitive;
    float2 uv;
    if (max(throughput.r, max(throughput.g, throughput.b)) <= 0.0) {
        bPathStates[2u * p] = float4(throughput, 0.0);
        return;
    }
    if (tracePathRay(origin, direction, position, normal, next, instance, primitive, uv)) {
        tracePathStoreHit(p, position, normal, next, instance, primitive, uv);
        bPathStates[2u * p] = float4(throughput, 1.0);
    } else {
        float3 radiance = bPathStates[2u * p + 1u].xyz + tracePathSanitize(throughput * tracePathMiss(direction));
        bPathStates[2u * p + 1u] = float4(radiance, 0.0);
        bPathStates[2u * p] = float4(throughput, 0.0);
        tracePathStoreMiss(p);
    }
}
