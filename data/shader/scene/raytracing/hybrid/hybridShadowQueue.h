#ifndef HYBRID_SHADOW_QUEUE_H
#define HYBRID_SHADOW_QUEUE_H

// The light samples' shadow rays as a queue of pixel indices, so that "Shadow ray" runs
// one thread a candidate that can light its hit rather than one a pixel (misses, hits
// turned from every light and hits without lights queue none). "LightSample"
// (restirDirect.comp) appends; the queue's length is word 0 of the counters, which the
// dispatch helper (data/shader/common/dispatch.comp) turns into the indirect dispatch
// record of 64-thread groups at word 0 of the arguments; the shadow pass
// (traceHybridShadow.comp) reads that record back to rebuild its index. Appends past
// the capacity are dropped (the counter still counts them).
USE_INTERLOCKED_BUFFER(bHybridCounters, 7);
USE_LOADSTORE_BUFFER(uint4, bHybridShadowQueue, 8);
USE_INTERLOCKED_BUFFER(bHybridArguments, 9);
int uShadowQueueCapacity;  // entries

void hybridQueueShadowRay(uint p)
{
    uint slot;
    interlockedAdd(bHybridCounters, 0u, 1u, slot);
    if (slot < uint(uShadowQueueCapacity))
        bHybridShadowQueue[slot] = uint4(p, 0u, 0u, 0u);
}

// The pixel of this thread's entry (64-thread groups); false past the queue's length.
bool hybridQueuedShadowRay(uint3 group, uint thread, out uint p)
{
    uint groupsX = interlockedLoad(bHybridArguments, 0u);
    uint groupsY = interlockedLoad(bHybridArguments, 1u);
    uint i = ((group.z * groupsY + group.y) * groupsX + group.x) * 64u + thread;
    uint n = min(interlockedLoad(bHybridCounters, 0u), uint(max(uShadowQueueCapacity, 0)));
    p = i < n ? bHybridShadowQueue[i].x : 0u;
    return i < n;
}

#endif
