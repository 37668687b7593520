// Writes uValue + index * uStep into word `index` of the first load/store buffer for
// every index below uCount. With WAVE_INFO, word index holds the lane count and word
// uCount + index the lane index instead.

USE_INTERLOCKED_BUFFER(uOutput, 0);
uint uCount;
uint uValue;
uint uStep;

COMPUTE(64, 1, 1)
{
    uint index = DISPATCH_THREAD_ID.x;
    if (index >= uCount)
        return;
#ifdef WAVE_INFO
    interlockedStore(uOutput, index, WAVE_LANECOUNT);
    interlockedStore(uOutput, uCount + index, WAVE_LANEINDEX);
#else
    interlockedStore(uOutput, index, uValue + index * uStep);
#endif
}
