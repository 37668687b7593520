// Writes index + 1 into word `index` of the first load/store buffer for every thread of
// a uWidth-wide grid, and prints at the debug thread: its ids, and values of several
// item types. With PRINT_ALL every thread prints a 19-word record, more than the debug
// buffer holds.

USE_DEBUG_PRINT;
USE_INTERLOCKED_BUFFER(uOutput, 0);
uint uWidth;
float uScale;

COMPUTE(8, 8, 1)
{
    const uint index = DISPATCH_THREAD_ID.y * uWidth + DISPATCH_THREAD_ID.x;
    interlockedStore(uOutput, index, index + 1u);
#ifdef PRINT_ALL
    DebugMessage all = debugMessage(DEBUG_INFO);
    debugAdd(all, DISPATCH_THREAD_ID.xy);
    debugAdd(all, vec4(uScale, 1.0, 2.0, 3.0));
    debugAdd(all, int4(-1, -2, -3, -4));
    debugAdd(all, uint4(GROUP_ID.xy, GROUP_THREAD_ID.xy));
    debugPrint(all);
#else
    if (debugIsThread(DISPATCH_THREAD_ID)) {
        DebugMessage m = debugMessage(DEBUG_INFO);
        debugAdd(m, DISPATCH_THREAD_ID.xy);
        debugAdd(m, GROUP_ID.xy);
        debugAdd(m, GROUP_INDEX);
        debugAdd(m, uScale * float(index));
        debugAddHalf(m, -uScale);
        debugAddShort(m, -int(index));
        debugAdd(m, bool4(true, false, index > 0u, index == 0u));
        debugPrint(m);
    }
#endif
}
