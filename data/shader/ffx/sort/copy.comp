// After an indirect sort with a minimum count that ended in the second pair: carries the
// unsorted keys [number of keys, uMinCount) (and with kRS_ValueCopy their values) over
// from the first pair, so the result holds every entry up to the minimum.
// Attachment 0: destination keys; 1: destination values.
#include "sortCommon.h"

USE_LOADSTORE_TYPEDBUFFER(uint, uDstKeys, 0);
#ifdef kRS_ValueCopy
USE_LOADSTORE_TYPEDBUFFER(uint, uDstValues, 1);
USE_TYPEDBUFFER(uint, bSrcPayload);
#endif
USE_RAWBUFFER(bParams);
USE_TYPEDBUFFER(uint, bSrcBuffer);
int uMinCount;

COMPUTE(SORT_THREADS, 1, 1)
{
    SortParams p = sortParams(bParams);
    uint i = p.numKeys + (GROUP_ID.y * 65535u + GROUP_ID.x) * SORT_THREADS + GROUP_INDEX;
    if (i >= (uint)uMinCount)
        return;
    uDstKeys[i] = bSrcBuffer[i];
#ifdef kRS_ValueCopy
    uDstValues[i] = bSrcPayload[i];
#endif
}
