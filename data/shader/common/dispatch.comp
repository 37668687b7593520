// Prepares GPU-driven work in one group, with no read-back: turns a queue counter into
// indirect dispatch arguments (DISPATCH_CALCARGS_OP) and/or zeroes a run of counters
// (DISPATCH_CLEAR_OP).
//
// Attachment 0 holds the counters (32-bit words), attachment 1 the argument records:
// the record of counter i is three group counts (x, y, z) at word i. The counts cover
// the counter's value with groups of uGroupSize threads. No dimension exceeds 65,535
// groups (the limit of the devices we run on): counts beyond it move into y (and z), so
// x * y * z may exceed what is needed and the consumer checks its index against the
// counter.

USE_INTERLOCKED_BUFFER(uCounters, 0);
USE_INTERLOCKED_BUFFER(uArgs, 1);

#ifdef DISPATCH_CALCARGS_OP
int3 uGroupSize;
int uCountArgsOffset;
#endif
#ifdef DISPATCH_CLEAR_OP
int uClearOffset;
int uClearCount;
#endif

#define DISPATCH_THREADS 64
#define DISPATCH_MAX_GROUPS 65535u

uint ceilDiv(uint a, uint b) { return a / b + (a % b != 0u ? 1u : 0u); }

COMPUTE(DISPATCH_THREADS, 1, 1)
{
    uint thread = GROUP_INDEX;
#ifdef DISPATCH_CALCARGS_OP
    // Read before any clearing below, whatever the callers clear.
    uint count = interlockedLoad(uCounters, (uint)uCountArgsOffset);
    GroupMemoryBarrierWithGroupSync();
#endif
#ifdef DISPATCH_CLEAR_OP
    for (uint i = thread; i < (uint)uClearCount; i += DISPATCH_THREADS)
        interlockedStore(uCounters, (uint)uClearOffset + i, 0u);
#endif
#ifdef DISPATCH_CALCARGS_OP
    if (thread == 0u) {
        uint threads = (uint)max(uGroupSize.x, 1) * (uint)max(uGroupSize.y, 1) * (uint)max(uGroupSize.z, 1);
        uint x = ceilDiv(count, threads);
        uint y = 1u;
        uint z = 1u;
        if (x > DISPATCH_MAX_GROUPS) {
            y = ceilDiv(x, DISPATCH_MAX_GROUPS);
            x = ceilDiv(x, y);
        }
        if (y > DISPATCH_MAX_GROUPS) {
            z = ceilDiv(y, DISPATCH_MAX_GROUPS);
            y = ceilDiv(y, z);
        }
        interlockedStore3(uArgs, (uint)uCountArgsOffset, uint3(x, y, z));
    }
#endif
}
