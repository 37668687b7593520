// The average colour of a texture (USE_PIXEL_MASK: of the texels whose mask red is above
// zero), left in uAverage as the words red, green, blue in 0 to 255, then 1 - the layout
// the CPU writes, so readers take either alike. Values are averaged as stored: 8-bit
// quantised, sRGB textures encoded again, one- and two-channel textures give their red
// to all three, so the result equals the mean of the texture's bytes.
//
// Each thread sums a 4 x 4 block (the last thread of a row or column also the texels the
// blocks leave over), each group adds its sums once to 64-bit running sums in uAverageSums
// (low word, high word per component, then the texel count and the groups done), and the
// group that finishes last divides and writes the colour. Nothing covered keeps the colour
// uAverage held. uAverageSums must start at zero.

USE_INTERLOCKED_BUFFER(uAverage, 0);
USE_INTERLOCKED_BUFFER(uAverageSums, 1);
USE_TEXTURE2D_NOSAMPLER(tAverageSource);
#ifdef USE_PIXEL_MASK
USE_TEXTURE2D_NOSAMPLER(tAverageMask);
#endif
int2 uAverageSize;
int2 uAverageBlocks;      // 4 x 4 blocks a row and a column, at least 1
int uAverageGroups;       // groups in the dispatch
int uAverageGrey;         // the texture has fewer than three channels
int uAverageEncodeSRGB;   // the texture decodes sRGB on load

groupshared uint sAverageSum[4];

uint averagerQuantise(float v)
{
    if (!(v > 0.0))
        return 0u;
    v = min(v, 1.0);
    if (uAverageEncodeSRGB != 0)
        v = v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1.0 / 2.4) - 0.055;
    return (uint)floor(v * 255.0 + 0.5);
}

// hi:lo += value, carrying into the high word.
void averagerAdd64(uint word, uint value)
{
    if (value == 0u)
        return;
    uint before;
    interlockedAdd(uAverageSums, word, value, before);
    if (before + value < before) {
        uint ignored;
        interlockedAdd(uAverageSums, word + 1u, 1u, ignored);
    }
}

uint averagerRead(uint word)
{
    uint value;
    interlockedAdd(uAverageSums, word, 0u, value);
    return value;
}

// q * d <= hi:lo for q below 256 (the product has at most 40 bits).
bool averagerFits(uint q, uint d, uint hi, uint lo)
{
    uint a = q * (d & 65535u);
    uint b = q * (d >> 16);
    uint productLo = (b << 16) + a;
    uint productHi = (b >> 16) + (productLo < a ? 1u : 0u);
    return productHi < hi || (productHi == hi && productLo <= lo);
}

// The rounded mean (hi:lo + count / 2) / count, which is at most 255.
uint averagerMean(uint hi, uint lo, uint count)
{
    uint halfCount = count / 2u;
    uint roundedLo = lo + halfCount;
    uint roundedHi = hi + (roundedLo < lo ? 1u : 0u);
    uint q = 0u;
    for (uint bit = 128u; bit != 0u; bit >>= 1u)
        if (averagerFits(q | bit, count, roundedHi, roundedLo))
            q |= bit;
    return q;
}

COMPUTE(8, 8, 1)
{
    if (GROUP_INDEX < 4u)
        sAverageSum[GROUP_INDEX] = 0u;
    groupMemoryBarrierWithGroupSync();

    int2 block = (int2)DISPATCH_THREAD_ID.xy;
    if (block.x < uAverageBlocks.x && block.y < uAverageBlocks.y) {
        int2 lo = block * 4;
        int2 hi = min(lo + int2(4, 4), uAverageSize);
        if (block.x == uAverageBlocks.x - 1)
            hi.x = uAverageSize.x;
        if (block.y == uAverageBlocks.y - 1)
            hi.y = uAverageSize.y;
        uint3 sum = uint3(0u, 0u, 0u);
        uint count = 0u;
        for (int y = lo.y; y < hi.y; ++y)
            for (int x = lo.x; x < hi.x; ++x) {
#ifdef USE_PIXEL_MASK
                if (!(tAverageMask.Load(int3(x, y, 0)).r > 0.0))
                    continue;
#endif
                float4 c = tAverageSource.Load(int3(x, y, 0));
                uint r = averagerQuantise(c.r);
                sum += uAverageGrey != 0 ? uint3(r, r, r) : uint3(r, averagerQuantise(c.g), averagerQuantise(c.b));
                count += 1u;
            }
        uint ignored;
        InterlockedAdd(sAverageSum[0], sum.x, ignored);
        InterlockedAdd(sAverageSum[1], sum.y, ignored);
        InterlockedAdd(sAverageSum[2], sum.z, ignored);
        InterlockedAdd(sAverageSum[3], count, ignored);
    }
    groupMemoryBarrierWithGroupSync();
    if (GROUP_INDEX != 0u)
        return;

    averagerAdd64(0u, sAverageSum[0]);
    averagerAdd64(2u, sAverageSum[1]);
    averagerAdd64(4u, sAverageSum[2]);
    uint ignored;
    if (sAverageSum[3] != 0u)
        interlockedAdd(uAverageSums, 6u, sAverageSum[3], ignored);
    deviceMemoryBarrier();
    uint done;
    interlockedAdd(uAverageSums, 7u, 1u, done);
    if (done + 1u != (uint)uAverageGroups)
        return;
    uint total = averagerRead(6u);
    if (total == 0u)
        return;
    interlockedStore(uAverage, 0u, averagerMean(averagerRead(1u), averagerRead(0u), total));
    interlockedStore(uAverage, 1u, averagerMean(averagerRead(3u), averagerRead(2u), total));
    interlockedStore(uAverage, 2u, averagerMean(averagerRead(5u), averagerRead(4u), total));
    interlockedStore(uAverage, 3u, 1u);
}
