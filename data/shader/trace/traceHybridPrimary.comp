// The hybrid renderer's first hits: one camera ray a pixel (jittered by the frame's
// sample offset) into the hit records of this frame's set (hybridFrame.h), with the
// sub-mesh's albedo as the surface until the materials' programs shade it. A ray that
// leaves the scene queues its pixel on the miss queue: the miss pass
// (data/shader/scene/missHybrid.comp) stores what it sees.
// With uGuideWrites 2 the ray's view depth and its motion since the previous frame's
// camera go into the temporal denoiser's guides; with 1 the depth alone (for the fog,
// the depth-of-field blur and the lens flares). It is a switch rather than a define:
// the program is among the largest the renderer has (a whole-scene walk inlined twice),
// and one program for every filter and fog setting compiles once instead of once a
// combination.
// With HYBRID_PRIMARY_PREPASS a raster prepass has drawn which sub-mesh each pixel sees
// (its geometry index + 1, 0 for none): the G-buffer prepass as a float
// (tPrepassGBufferObject, uPrepassFromGBuffer 1), else the path tracer's prepass
// (tPrepassObjectID). The ray only finds the exact hit on that renderable, and looks at
// the whole scene only where it slips past it at a silhouette. Sub-meshes whose record in bSurfaceEmission has w 1 (refractive
// ones the raster draws over the frame) are passed: the ray goes on behind them.
// The rays run over a queue (uCameraQueueMode, hybridRayQueue.h): a pass over every
// pixel writes what the pixels the raster saw nothing at see (they need no trace) and
// queues the others; the queued rays are traced one a thread. Each ray that meets a
// surface queues its pixel on the surface queue, over which the first hits' resampling
// passes run.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#define HYBRID_CAMERA_QUEUE
#define HYBRID_SURFACE_QUEUE
#define HYBRID_MISS_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

float4 uCameraOrigin;   // eye (perspective) or view centre (orthographic); w 1 for orthographic
float4 uCameraForward;  // viewing direction
float4 uCameraRight;    // from the centre to the right edge of the view at unit distance
float4 uCameraUp;       // from the centre to the top edge

// Bound in every frame (stand-ins of the guides' formats when nothing is written).
USE_LOADSTORE_TEXTURE2D(float, uGuideDepth, 5);
USE_LOADSTORE_TEXTURE2D(float, uGuideMotion, 6);
int uGuideWrites;

#ifdef HYBRID_PRIMARY_PREPASS
Texture2D<uint> tPrepassObjectID;
Texture2D<float> tPrepassGBufferObject;  // the G-buffer's sub-mesh target (r)
int uPrepassFromGBuffer;
#endif
USE_BUFFER(float4, bSurfaceEmission);
#ifndef TRACE_SCENE_WHOLE
// Without a scene walk compiled in (nothing is hit): the walk's "whole scene".
#define TRACE_SCENE_WHOLE 0xFFFFFFFFu
#endif

bool hybridCameraPasses(uint geometry)
{
    return geometry < uint(uSurfaceCount) && bSurfaceEmission[2u * geometry].w > 0.5;
}

// The first hit the camera sees from `first` (a renderable's geometry, or
// TRACE_SCENE_WHOLE): the walk is called from one place, so the program inlines it once.
// A walk of the one renderable that finds nothing goes on over the whole scene; a hit
// the camera passes goes on behind it.
bool hybridCameraRay(uint first, float3 origin, float3 direction, out float3 position, out float3 normal,
                     out uint geometry, out uint instance, out uint primitive, out float2 uv)
{
    tracePathNoHit(origin, position, normal, geometry, instance, primitive, uv);
#ifdef TRACE_SCENE_GENERIC
    uint from = first;
    float tmin = 0.0;
    // A few nested refractive shells at most; a ray past them all sees nothing.
    for (uint k = 0u; k < 9u; ++k) {
        TraceSceneHit found;
        if (!traceSceneFrom(from, origin, direction, tmin, 1e30, found)) {
            if (from == TRACE_SCENE_WHOLE)
                return false;
            from = TRACE_SCENE_WHOLE;
            continue;
        }
        if (!hybridCameraPasses(found.geometry)) {
            tracePathTakeHit(origin, direction, found, position, normal, geometry, instance, primitive, uv);
            return true;
        }
        from = TRACE_SCENE_WHOLE;
        tmin = found.t * (1.0 + 1e-5) + 1e-6;
    }
#endif
    return false;
}

// The pixel's camera ray: its start and direction, and where in the pixel it goes.
void hybridCameraRayOf(uint2 pixel, out float3 origin, out float3 direction, out float2 at)
{
    float2 size = float2(uTraceSize.xy);
    at = (float2(pixel) + 0.5 + uCameraJitter.xy) / size;
    float x = at.x * 2.0 - 1.0;
    float y = uCameraJitter.z > 0.5 ? 1.0 - at.y * 2.0 : at.y * 2.0 - 1.0;
    if (uCameraOrigin.w > 0.5) {
        origin = uCameraOrigin.xyz + x * uCameraRight.xyz + y * uCameraUp.xyz;
        direction = normalize(uCameraForward.xyz);
    } else {
        origin = uCameraOrigin.xyz;
        direction = normalize(uCameraForward.xyz + x * uCameraRight.xyz + y * uCameraUp.xyz);
    }
}

// 0 each pixel traces its own ray; 1 a pass over every pixel writes the pixels that
// need no trace and queues the others; 2 the queued rays, one a thread.
int uCameraQueueMode;

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (uCameraQueueMode == 2) {
        uint queued;
        if (!hybridQueuedCameraRay(GROUP_ID, GROUP_INDEX, queued))
            return;
        pixel = uint2(queued % uint(max(uTraceSize.x, 1)), queued / uint(max(uTraceSize.x, 1)));
    }
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float3 origin, direction;
    float2 at;
    hybridCameraRayOf(pixel, origin, direction, at);
    float3 position, normal;
    uint geometry, instance, primitive;
    float2 uv;
    bool found = false;
#ifdef HYBRID_PRIMARY_PREPASS
    // 0: the raster saw nothing there, and the ray sees what lies behind the scene.
    uint seen = uPrepassFromGBuffer != 0 ? uint(tPrepassGBufferObject.Load(int3(pixel, 0)) + 0.5)
                                          : tPrepassObjectID.Load(int3(pixel, 0));
    bool traces = seen != 0u;
    uint first = seen - 1u;
#else
    bool traces = true;
    uint first = TRACE_SCENE_WHOLE;
#endif
    if (uCameraQueueMode == 1 && traces) {
        hybridQueueCameraRay(p);
        return;
    }
    // An if: both sides of && are evaluated.
    if (traces)
        found = hybridCameraRay(first, origin, direction, position, normal, geometry, instance, primitive, uv);
    // Live paths are the ones the materials' programs shade.
    bPathStates[2u * p] = found ? float4(1.0, 1.0, 1.0, 1.0) : float4(0.0, 0.0, 0.0, 0.0);
    bPathStates[2u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
    if (found) {
        tracePathStoreHit(p, position, normal, geometry, instance, primitive, uv, direction);
        hybridQueueSurface(p);
    } else {
        // What it sees comes with the miss pass.
        tracePathStoreMiss(p);
        bPathAttribs[2u * p + 1u] = float4(direction, 0.0);
        hybridQueueMiss(p);
    }
    if (uGuideWrites >= 1) {
        float depth = found ? dot(position - origin, normalize(uCameraForward.xyz)) : 1e30;
        uGuideDepth[pixel] = float4(depth, 0.0, 0.0, 0.0);
    }
    if (uGuideWrites >= 2) {
        float2 size = float2(uTraceSize.xy);
        float2 motion = found ? at * size - hybridPreviousPixel(position, size) : float2(0.0, 0.0);
        uGuideMotion[pixel] = float4(motion, 0.0, 0.0);
    }
}
