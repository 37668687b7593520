#ifndef PAINT_TUBELOOKUP_H
#define PAINT_TUBELOOKUP_H
// An entry of a Tube stroke's segment lookup (splinerecordgrid.h's lists). A tile of fewer
// than 255 records packs its lists one byte a record index, four to a word
// (uSegmentLookupPacked 1: each cell's first entry is then a byte index into the buffer);
// otherwise every index is a word.
#include "layer/splines/splinerecordgrid.h"

int uSegmentLookupPacked;

uint tubeLookupEntry(uint i)
{
    if (uSegmentLookupPacked == 0)
        return rawLoad(uSegmentLookup, i);
    return (rawLoad(uSegmentLookup, i >> 2u) >> (8u * (i & 3u))) & 255u;
}

#endif
