#ifndef SORT_COMMON_H
#define SORT_COMMON_H

// The radix sort's shared layout. Keys are sorted 4 bits a pass (16 bins) in blocks of
// 512; thread group g of the count and scatter passes owns blocks
// [g * blocksPerGroup + min(g, extraGroups), ...) with one block more when
// g < extraGroups. The sum table holds one count per (bin, group), bin-major
// (bin * numGroups + group); reduce group r = bin * reducePerBin + part sums the
// table's entries [part * 512, part * 512 + 512) of its bin.
//
// bParams, six words: number of keys, blocks per group, number of groups, groups with
// an extra block, reduce groups per bin, scan values (all reduce groups).

#define SORT_BINS 16u
#define SORT_BLOCK 512u
#define SORT_THREADS 128u
#define SORT_REDUCE_SPAN 512u

struct SortParams {
    uint numKeys;
    uint blocksPerGroup;
    uint numGroups;
    uint extraGroups;
    uint reducePerBin;
    uint scanValues;
};

SortParams sortParams(ByteAddressBuffer params)
{
    SortParams p;
    p.numKeys = rawLoad(params, 0u);
    p.blocksPerGroup = rawLoad(params, 1u);
    p.numGroups = rawLoad(params, 2u);
    p.extraGroups = rawLoad(params, 3u);
    p.reducePerBin = rawLoad(params, 4u);
    p.scanValues = rawLoad(params, 5u);
    return p;
}

// The keys [first, end) of a count or scatter group.
uint2 sortGroupRange(SortParams p, uint group)
{
    uint first = (group * p.blocksPerGroup + min(group, p.extraGroups)) * SORT_BLOCK;
    uint blocks = p.blocksPerGroup + (group < p.extraGroups ? 1u : 0u);
    uint end = min(first + blocks * SORT_BLOCK, p.numKeys);
    return uint2(min(first, end), end);
}

uint sortDigit(uint key, int shift) { return (key >> (uint)shift) & (SORT_BINS - 1u); }

#endif
