// Prepares a shader debugger message buffer for one frame: no message words yet
// (word 0), the capacity in words (word 1) and the pixel to report (words 2 and 3,
// -1 for none). The buffer is the first load/store attachment while this runs; the
// shaders that print then see it as their debug buffer and reserve words by adding to
// word 0.

USE_INTERLOCKED_BUFFER(uDebugBuffer, 0);
uint uDebugCapacity;
ivec2 uDebugCoord;

COMPUTE(1, 1, 1)
{
    interlockedStore(uDebugBuffer, 0, 0u);
    interlockedStore(uDebugBuffer, 1, uDebugCapacity);
    interlockedStore(uDebugBuffer, 2, asuint(uDebugCoord.x));
    interlockedStore(uDebugBuffer, 3, asuint(uDebugCoord.y));
}
