// The hybrid renderer's mapped diffuse bounces as hit records, one pass a bounce
// (uBounceIndex). Bounce 0 starts at each first hit (bHybridFirstHits, laid out as
// bPathHits); a deeper bounce starts at the hit the bounce before found, as the
// materials' traced programs shaded it in these records: it first keeps that hit (its
// position, normals, albedo and emission) in its slice of bBounceKept, the slices the
// indirect pass (data/shader/trace/traceHybridIndirect.comp) reads bounce by bounce.
// The first hit's direction is the cosine-sampled one the indirect pass takes; a deeper
// bounce's goes by the surface's diffuse or glossy lobe (hybridPathBounce, from the
// shading normal turned to the geometric normal's side), kept with the throughput's
// factor for the indirect pass; what it meets is stored for the materials to shade
// (maps, normal maps, emission).
// Paths that end there store no hit, as do pixels off the frame's checkerboard.
// With uBounceIndex -1 the pass traces each glossy first hit's reflection ray instead
// (its GGX lobe's visible normal, the numbers the reflections always drew), for the
// materials to shade the surface it meets; the lobe's weight over its density (F G1)
// is the path state's throughput, and a ray that leaves the scene keeps its direction
// with no hit (the indirect pass's reflected step reads both). The rays that go are
// traced one a thread over their queue (uPathQueueMode).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"
#define HYBRID_PATH_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

USE_BUFFER(float4, bHybridFirstHits);
// The first hits' attributes (the camera ray's direction) and surfaces.
USE_BUFFER(float4, bHybridFirstAttribs);
USE_BUFFER(uint4, bHybridFirstSurface);
// Per slice s (bounce s) and pixel p, four records at 4 (s W H + p): the hit
// (position, geometry bits), its frame (shading normal, geometric normal's word), the
// albedo and emission halves (bPathSurface's words x, y of 2p and 2p + 1), then in x, y
// the scatter radius of a surface whose light scatters beneath it (words z, w of 2p + 1)
// or else its specular colour (words z, w of 2p), in z the next bounce's direction
// (octahedral) and in w the throughput's factor on the way there (RGB9E5; 0: the path
// ends).
USE_LOADSTORE_BUFFER(float4, bBounceKept, 2);
int uBounceIndex;
// 0 each pixel traces its own ray; 1 a pass over every pixel queues the pixels that
// trace one and writes the others' records (no hit); 2 the queued rays, one a thread
// (hybridRayQueue.h).
int uPathQueueMode;

// The reflection ray of a glossy first hit: false when the pixel traces none; else its
// start, direction and the lobe's weight over its density (F G1).
bool hybridReflectionRay(uint2 pixel, uint p, out float3 origin, out float3 l, out float3 weight)
{
    origin = float3(0.0, 0.0, 0.0);
    l = float3(0.0, 0.0, 1.0);
    weight = float3(0.0, 0.0, 0.0);
    float4 first = bHybridFirstHits[2u * p];
    if (asuint(first.w) == HYBRID_NO_HIT || hybridCheckerSkipped(pixel))
        return false;
    float4 frame = bHybridFirstHits[2u * p + 1u];
    float3 n = normalize(frame.xyz);
    float3 g = asuint(frame.w) == 0u ? n : tracePathUnpackOct(asuint(frame.w));
    uint4 words = bHybridFirstSurface[2u * p];
    float roughness = tracePathHalves(words.y).y;
    float3 specular = float3(tracePathHalves(words.z), tracePathHalves(words.w).x);
    float3 v = -normalize(bHybridFirstAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    if (!hybridGlossy(specular) || dot(n, v) <= 0.0)
        return false;
    float3 h = hybridGGXVisibleHalf(n, v, roughness, tracePathRandom(p, 0x500u), tracePathRandom(p, 0x501u));
    l = reflect(-v, h);
    weight = hybridGGXVisibleWeight(n, v, l, h, specular, roughness);
    if (dot(g, l) <= 0.0 || max(weight.r, max(weight.g, weight.b)) <= 0.0)
        return false;
    origin = hybridOffset(first.xyz, g);
    return true;
}

// The diffuse bounce's ray (see the top): false when the path ends before it; a deeper
// bounce first keeps the hit it starts from.
bool hybridBounceRay(uint2 pixel, uint p, uint bounce, out float3 origin, out float3 direction)
{
    origin = float3(0.0, 0.0, 0.0);
    direction = float3(0.0, 0.0, 1.0);
    float4 first, frame;
    if (bounce == 0u) {
        first = bHybridFirstHits[2u * p];
        frame = bHybridFirstHits[2u * p + 1u];
    } else {
        first = bPathHits[2u * p];
        frame = bPathHits[2u * p + 1u];
        uint4 sa = bPathSurface[2u * p];
        uint4 sb = bPathSurface[2u * p + 1u];
        uint k = 4u * ((bounce - 1u) * uint(uTraceSize.x) * uint(uTraceSize.y) + p);
        bBounceKept[k] = first;
        bBounceKept[k + 1u] = frame;
        // What the way to it let through (this pass's own weight, below) goes into the
        // kept albedo and emission, or in place of the albedo where the ray left the
        // scene: the indirect pass reads no weight of a kept bounce.
        float3 passed = bPathStates[2u * p].rgb;
        if (asuint(first.w) == HYBRID_NO_HIT) {
            sa.x = tracePathHalf2(passed.r, passed.g);
            sa.y = tracePathHalf2(passed.b, 0.0);
        } else {
            float2 ag = tracePathHalves(sa.x) * passed.rg, ab = tracePathHalves(sa.y);
            float2 eg = tracePathHalves(sb.x) * passed.rg, eb = tracePathHalves(sb.y);
            sa.x = tracePathHalf2(ag.x, ag.y);
            sa.y = tracePathHalf2(ab.x * passed.b, ab.y);
            sb.x = tracePathHalf2(eg.x, eg.y);
            sb.y = tracePathHalf2(eb.x * passed.b, eb.y);
        }
        bBounceKept[k + 2u] = asfloat(uint4(sa.x, sa.y, sb.x, sb.y));
        // The way on from it (below) is the indirect pass's too: its direction and the
        // throughput's factor (with what the way to it let through). A surface whose
        // light scatters beneath it keeps its scatter radius where another keeps its
        // specular colour.
        bool scatters = tracePathHalves(sb.y).y == 1.0;
        float3 f0 = scatters ? float3(0.0, 0.0, 0.0) : float3(tracePathHalves(sa.z), tracePathHalves(sa.w).x);
        float3 factor = float3(0.0, 0.0, 0.0);
        if (asuint(first.w) != HYBRID_NO_HIT) {
            float3 n = normalize(frame.xyz + float3(0.0, 0.0, 1e-12));
            float3 g = asuint(frame.w) == 0u ? n : tracePathUnpackOct(asuint(frame.w));
            if (dot(n, g) < 0.0)
                n = -n;
            float3 v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
            float3 diffuse = float3(tracePathHalves(bPathSurface[2u * p].x), tracePathHalves(bPathSurface[2u * p].y).x);
            direction = hybridPathBounce(p, bounce, n, g, v, diffuse, f0, tracePathHalves(sa.y).y, factor);
            factor *= passed;
            origin = hybridOffset(first.xyz, g);
        }
        uint2 kept = scatters ? sb.zw : uint2(sa.z, sa.w);
        bBounceKept[k + 3u] = asfloat(uint4(kept, tracePathPackOct(direction), spatialHashPackRGB9E5(factor)));
        return max(factor.r, max(factor.g, factor.b)) > 0.0;
    }
    // A pixel off this frame's pattern traces no diffuse path.
    if (asuint(first.w) == HYBRID_NO_HIT || hybridGISkipped(pixel))
        return false;
    // The normals exactly as the indirect pass forms them; the first hit's bounce is
    // its diffuse lobe's (its reflections are the reflection rays').
    float3 n = normalize(frame.xyz);
    float3 g = asuint(frame.w) == 0u ? n : tracePathUnpackOct(asuint(frame.w));
    direction = hybridCosineDirection(n, tracePathRandom(p, 0x400u + 2u * bounce),
                                      tracePathRandom(p, 0x401u + 2u * bounce));
    origin = hybridOffset(first.xyz, g);
    return dot(direction, g) > 0.0;
}

// Both kinds of ray meet the scene through one trace: the walk is the largest part of
// the program, and each call of it would be inlined (and compiled) on its own.
COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (uPathQueueMode == 2) {
        uint queued;
        if (!hybridQueuedPath(GROUP_ID, GROUP_INDEX, queued))
            return;
        pixel = uint2(queued % uint(max(uTraceSize.x, 1)), queued / uint(max(uTraceSize.x, 1)));
    }
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    bool reflection = uBounceIndex < 0;
    float3 origin, direction, weight = float3(1.0, 1.0, 1.0);
    // Not a conditional expression: it runs both calls, and the diffuse bounce's
    // direction (written last) was traced with the reflection's weight.
    bool traced;
    if (reflection)
        traced = hybridReflectionRay(pixel, p, origin, direction, weight);
    else
        traced = hybridBounceRay(pixel, p, uint(max(uBounceIndex, 0)), origin, direction);
    // A ray that goes is traced over the queue, which finds this pixel's records as they
    // are (the hit it starts from included).
    if (uPathQueueMode == 1 && traced) {
        hybridQueuePath(p);
        return;
    }
    bPathStates[2u * p] = float4(0.0, 0.0, 0.0, 0.0);
    bPathStates[2u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
    tracePathStoreMiss(p);
    if (!traced)
        return;
    float3 position, normal;
    uint geometry, instance, primitive;
    float2 uv;
    // Through surfaces that let light through, bent or reflected: what they let through
    // joins the weight (the indirect pass reads it for the diffuse bounces too).
    float3 passed;
    uint dimension = reflection ? 0x5B0u : 0x5C0u + 16u * uint(max(uBounceIndex, 0));
    if (!hybridPathRay(p, dimension, origin, direction, position, normal, geometry, instance, primitive, uv, passed)) {
        // A ray that leaves the scene keeps its weight and its last direction for the sky.
        bPathStates[2u * p] = float4(weight * passed, 0.0);
        bPathAttribs[2u * p + 1u] = float4(direction, 0.0);
        return;
    }
    tracePathStoreHit(p, position, normal, geometry, instance, primitive, uv, direction);
    bPathStates[2u * p] = float4(weight * passed, 1.0);
}
