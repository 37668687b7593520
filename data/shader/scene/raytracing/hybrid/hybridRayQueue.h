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
//                      traces; later the shaded bounce hits to light, each bounce's
//                      "Queue Light Rays" and "Indirect Light Ray"
//                      (data/shader/trace/traceHybridIndirectLight.h)
//   uPathQueueWord (HYBRID_PATH_QUEUE)  the traced rays, one pass after another: each
//                      diffuse bounce's and the reflections' rays (traceHybridBounce.comp),
//                      the diffuse paths and the reflected steps (traceHybridIndirect.comp)
//   uCameraQueueWord (HYBRID_CAMERA_QUEUE)  the camera rays that trace: "Queue Rays"
//                      (traceHybridPrimary.comp) appends, its "Rays" traces
//   uMissQueueWord (HYBRID_MISS_QUEUE)  the camera rays that leave the scene: the camera
//                      rays (traceHybridPrimary.comp) append, the miss pass
//                      (data/shader/scene/missHybrid.comp) shades them; at the shadow rays'
//                      word, which the light samples take up afterwards
//                      the bounces' rays that leave the scene: each bounce's step of the
//                      path walk (data/shader/trace/traceHybridIndirect.comp) appends,
//                      its miss pass shades them; at the camera rays' word
//   uSurfaceQueueWord (HYBRID_SURFACE_QUEUE)  the pixels whose camera ray met a surface,
//                      appended by the camera rays and read by every pass of the first
//                      hits' reservoirs (the temporal and spatial resampling programs
//                      of scene/raytracing/): the pixels
//                      that see the sky have nothing to resample
//   uSubsurfaceQueueWord (HYBRID_SUBSURFACE_QUEUE)  the first hits whose light scatters
//                      beneath the surface: the direct light's "Spatial"
//                      (spatialResampling.comp) appends, "SSS Ray"
//                      (traceHybridSSS.comp) gathers; at the traced rays' word, before
//                      the diffuse paths take it up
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

// An entry as the queue's buffer holds it, and the pixel back out of it: the shadow
// rays' queue is the backing's 16-byte records (the pixel in the first word), the
// others hold the pixel alone.
void hybridQueueEntry(out uint e, uint p) { e = p; }
void hybridQueueEntry(out uint4 e, uint p) { e = uint4(p, 0u, 0u, 0u); }
uint hybridQueueEntryPixel(uint e) { return e; }
uint hybridQueueEntryPixel(uint4 e) { return e.x; }

// One queue: its buffer bHybrid<Queue>Queue at `binding`, of entries `Entry`; its
// capacity in entries and its counter word (u<Queue>QueueCapacity, u<Queue>QueueWord);
// the append hybridQueue<Item>(p); and hybridQueued<Item>(group, thread, p), the pixel
// of this thread's entry, false past the queue's length.
#define HYBRID_RAY_QUEUE(Queue, Item, Entry, binding)                                    \
    USE_LOADSTORE_BUFFER(Entry, bHybrid##Queue##Queue, binding);                         \
    int u##Queue##QueueCapacity;                                                         \
    int u##Queue##QueueWord;                                                             \
    void hybridQueue##Item(uint p)                                                       \
    {                                                                                    \
        uint slot;                                                                       \
        if (hybridQueueSlot(uint(u##Queue##QueueWord), u##Queue##QueueCapacity, slot)) { \
            Entry e;                                                                     \
            hybridQueueEntry(e, p);                                                      \
            bHybrid##Queue##Queue[slot] = e;                                             \
        }                                                                                \
    }                                                                                    \
    bool hybridQueued##Item(uint3 group, uint thread, out uint p)                        \
    {                                                                                    \
        uint i;                                                                          \
        uint word = uint(u##Queue##QueueWord);                                           \
        bool queued = hybridQueuePlace(word, u##Queue##QueueCapacity, group, thread, i); \
        p = queued ? hybridQueueEntryPixel(bHybrid##Queue##Queue[i]) : 0u;               \
        return queued;                                                                   \
    }

#ifdef HYBRID_SHADOW_QUEUE
HYBRID_RAY_QUEUE(Shadow, ShadowRay, uint4, 14)
#endif
#ifdef HYBRID_PATH_QUEUE
HYBRID_RAY_QUEUE(Path, Path, uint, 15)
#endif
#ifdef HYBRID_CAMERA_QUEUE
HYBRID_RAY_QUEUE(Camera, CameraRay, uint, 14)
#endif
#ifdef HYBRID_SUBSURFACE_QUEUE
HYBRID_RAY_QUEUE(Subsurface, Subsurface, uint, 8)
#endif
#ifdef HYBRID_MISS_QUEUE
HYBRID_RAY_QUEUE(Miss, Miss, uint, 11)
#endif

#ifdef HYBRID_SURFACE_QUEUE
HYBRID_RAY_QUEUE(Surface, Surface, uint, 15)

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
