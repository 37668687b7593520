#ifndef HYBRID_RAY_QUEUE_H
#define HYBRID_RAY_QUEUE_H

// The hybrid's ray passes that run over queues of pixel indices rather than over every
// pixel, so that their threads are the rays that go (misses, pixels off the frame's
// checkerboard and hits with nothing to trace queue none). A pass over every pixel
// appends; the queue's length is a word of the counters, which the dispatch helper
// (data/shader/common/dispatch.comp) turns into the indirect dispatch record of
// 64-thread groups at the same word of the arguments; the pass over the queue reads
// that record back to rebuild its index. Appends past the capacity are dropped (the
// counter still counts them). The queues, each at the word of its ray type's dispatch
// record (render/hybrid/HybridTraceHelper.h):
//   uShadowQueueWord (HYBRID_SHADOW_QUEUE)  the light samples' shadow rays: "LightSample"
//                      (restirDirect.comp) appends, "Shadow ray" (traceHybridShadow.comp)
//                      traces
//   uPathQueueWord (HYBRID_PATH_QUEUE)  the traced rays, one pass after another: each
//                      diffuse bounce's and the reflections' rays (traceHybridBounce.comp),
//                      the diffuse paths and the reflected steps (traceHybridIndirect.comp)
//   uCameraQueueWord (HYBRID_CAMERA_QUEUE)  the camera rays that trace: "Queue Rays"
//                      (traceHybridPrimary.comp) appends, its "Rays" traces
//   uMissQueueWord (HYBRID_MISS_QUEUE)  the camera rays that leave the scene: the camera
//                      rays (traceHybridPrimary.comp) append, the miss pass
//                      (data/shader/scene/missHybrid.comp) shades them; at the shadow rays'
//                      word, which the light samples take up afterwards
//   uSurfaceQueueWord (HYBRID_SURFACE_QUEUE)  the pixels whose camera ray met a surface,
//                      appended by the camera rays and read by every pass of the first
//                      hits' reservoirs (restirDirect.comp's "Temporal",
//                      traceHybridShadow.comp's spatial passes, restirGI.comp): the pixels
//                      that see the sky have nothing to resample
// The includer defines the queue it uses before including.
USE_INTERLOCKED_BUFFER(bHybridCounters, 12);
USE_INTERLOCKED_BUFFER(bHybridArguments, 13);

// Where an append goes; false when the queue is full.
bool hybridQueueSlot(uint word, int capacity, out uint slot)
{
    interlockedAdd(bHybridCounters, word, 1u, slot);
    return slot < uint(max(capacity, 0));
}

// This thread's entry of the queue at `word` (64-thread groups); false past its length.
bool hybridQueuePlace(uint word, int capacity, uint3 group, uint thread, out uint i)
{
    uint groupsX = interlockedLoad(bHybridArguments, word);
    uint groupsY = interlockedLoad(bHybridArguments, word + 1u);
    i = ((group.z * groupsY + group.y) * groupsX + group.x) * 64u + thread;
    return i < min(interlockedLoad(bHybridCounters, word), uint(max(capacity, 0)));
}

#ifdef HYBRID_SHADOW_QUEUE
USE_LOADSTORE_BUFFER(uint4, bHybridShadowQueue, 14);
int uShadowQueueCapacity;  // entries
int uShadowQueueWord;

void hybridQueueShadowRay(uint p)
{
    uint slot;
    if (hybridQueueSlot(uint(uShadowQueueWord), uShadowQueueCapacity, slot))
        bHybridShadowQueue[slot] = uint4(p, 0u, 0u, 0u);
}

// The pixel of this thread's entry; false past the queue's length.
bool hybridQueuedShadowRay(uint3 group, uint thread, out uint p)
{
    uint i;
    bool queued = hybridQueuePlace(uint(uShadowQueueWord), uShadowQueueCapacity, group, thread, i);
    p = queued ? bHybridShadowQueue[i].x : 0u;
    return queued;
}
#endif

#ifdef HYBRID_PATH_QUEUE
USE_LOADSTORE_BUFFER(uint, bHybridPathQueue, 15);
int uPathQueueCapacity;  // entries
int uPathQueueWord;

void hybridQueuePath(uint p)
{
    uint slot;
    if (hybridQueueSlot(uint(uPathQueueWord), uPathQueueCapacity, slot))
        bHybridPathQueue[slot] = p;
}

bool hybridQueuedPath(uint3 group, uint thread, out uint p)
{
    uint i;
    bool queued = hybridQueuePlace(uint(uPathQueueWord), uPathQueueCapacity, group, thread, i);
    p = queued ? bHybridPathQueue[i] : 0u;
    return queued;
}
#endif

#ifdef HYBRID_CAMERA_QUEUE
USE_LOADSTORE_BUFFER(uint, bHybridCameraQueue, 14);
int uCameraQueueCapacity;
int uCameraQueueWord;

void hybridQueueCameraRay(uint p)
{
    uint slot;
    if (hybridQueueSlot(uint(uCameraQueueWord), uCameraQueueCapacity, slot))
        bHybridCameraQueue[slot] = p;
}

bool hybridQueuedCameraRay(uint3 group, uint thread, out uint p)
{
    uint i;
    bool queued = hybridQueuePlace(uint(uCameraQueueWord), uCameraQueueCapacity, group, thread, i);
    p = queued ? bHybridCameraQueue[i] : 0u;
    return queued;
}
#endif

#ifdef HYBRID_MISS_QUEUE
USE_LOADSTORE_BUFFER(uint, bHybridMissQueue, 11);
int uMissQueueCapacity;
int uMissQueueWord;

void hybridQueueMiss(uint p)
{
    uint slot;
    if (hybridQueueSlot(uint(uMissQueueWord), uMissQueueCapacity, slot))
        bHybridMissQueue[slot] = p;
}

bool hybridQueuedMiss(uint3 group, uint thread, out uint p)
{
    uint i;
    bool queued = hybridQueuePlace(uint(uMissQueueWord), uMissQueueCapacity, group, thread, i);
    p = queued ? bHybridMissQueue[i] : 0u;
    return queued;
}
#endif

#ifdef HYBRID_SURFACE_QUEUE
USE_LOADSTORE_BUFFER(uint, bHybridSurfaceQueue, 15);
int uSurfaceQueueCapacity;
int uSurfaceQueueWord;

void hybridQueueSurface(uint p)
{
    uint slot;
    if (hybridQueueSlot(uint(uSurfaceQueueWord), uSurfaceQueueCapacity, slot))
        bHybridSurfaceQueue[slot] = p;
}

bool hybridQueuedSurface(uint3 group, uint thread, out uint p)
{
    uint i;
    bool queued = hybridQueuePlace(uint(uSurfaceQueueWord), uSurfaceQueueCapacity, group, thread, i);
    p = queued ? bHybridSurfaceQueue[i] : 0u;
    return queued;
}

// The pixel of this thread's entry of the surface queue; false past its length.
bool hybridSurfacePixel(uint3 group, uint thread, out uint2 pixel)
{
    uint queued;
    bool inQueue = hybridQueuedSurface(group, thread, queued);
    pixel = uint2(queued % uint(max(uTraceSize.x, 1)), queued / uint(max(uTraceSize.x, 1)));
    return inQueue && int(pixel.x) < uTraceSize.x && int(pixel.y) < uTraceSize.y;
}
#endif

#endif
