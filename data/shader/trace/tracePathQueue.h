#ifndef TRACE_PATH_QUEUE_H
#define TRACE_PATH_QUEUE_H

// The live paths of the path tracer as queues of pixel indices, so that the passes
// after the first surfaces run one thread a live path rather than one a pixel: most
// paths leave the scene within a bounce or two. Two queues take turns: a bounce reads
// the paths that stand on a surface and appends those that find the next one to the
// other queue. Each queue's length is a word of the counters; the dispatch helper
// (data/shader/common/dispatch.comp) turns it into the indirect dispatch record of
// 64-thread groups at the same word of the arguments, which the consumer reads back to
// rebuild its index.
USE_LOADSTORE_BUFFER(uint, bPathQueue0, 12);
USE_LOADSTORE_BUFFER(uint, bPathQueue1, 13);
USE_INTERLOCKED_BUFFER(bPathCounters, 14);
USE_INTERLOCKED_BUFFER(bPathArguments, 15);
// x: the queue read (0 or 1) and y its counter word; z: the queue appended to (0 or 1,
// negative for none) and w its counter word.
int4 uPathQueue;

// The place of this thread's entry in the queue read (64-thread groups); false past
// its length, which n receives.
bool tracePathQueuePlace(uint3 group, uint thread, out uint i, out uint n)
{
    uint word = uint(uPathQueue.y);
    uint groupsX = interlockedLoad(bPathArguments, word);
    uint groupsY = interlockedLoad(bPathArguments, word + 1u);
    i = ((group.z * groupsY + group.y) * groupsX + group.x) * 64u + thread;
    n = interlockedLoad(bPathCounters, word);
    return i < n;
}

// The pixel of this thread's entry of the queue read; false past its length.
bool tracePathQueueEntry(uint3 group, uint thread, out uint p)
{
    uint i, n;
    p = 0u;
    if (!tracePathQueuePlace(group, thread, i, n))
        return false;
    p = uPathQueue.x == 0 ? bPathQueue0[i] : bPathQueue1[i];
    return true;
}

void tracePathQueueAppend(uint p)
{
    if (uPathQueue.z < 0)
        return;
    uint slot;
    interlockedAdd(bPathCounters, uint(uPathQueue.w), 1u, slot);
    if (uPathQueue.z == 0)
        bPathQueue0[slot] = p;
    else
        bPathQueue1[slot] = p;
}

#endif
