// The bounds of a groom's strand mesh: one thread per triangle index widens the box by
// the vertex it names. Floats are compared as unsigned words in an order-preserving
// encoding (positive values get the sign bit set, negative ones have every bit
// flipped), so the box is six atomic minimum and maximum operations: words 0-2 the
// minimum x, y, z and 3-5 the maximum. The program fills the words with 0xFFFFFFFF and
// 0 first and decodes them afterwards.
//
// The program dispatches in runs of at most 65536 groups; uOffset is the number of
// groups dispatched before this run.

USE_INTERLOCKED_BUFFER(bBounds, 0);
USE_STRUCTUREDBUFFER(float, bMeshVertices);  // x, y, z per vertex
USE_STRUCTUREDBUFFER(uint, bMeshIndices);

int uNumIndices;
int uOffset;

#define BOUNDS_INDICES_PER_GROUP 128

uint orderedBits(float value)
{
    uint bits = asuint(value);
    return (bits & 0x80000000u) != 0u ? ~bits : (bits | 0x80000000u);
}

COMPUTE(BOUNDS_INDICES_PER_GROUP, 1, 1)
{
    uint index = (GROUP_ID.x + (uint)uOffset) * (uint)BOUNDS_INDICES_PER_GROUP + GROUP_THREAD_ID.x;
    if (index >= (uint)uNumIndices)
        return;
    uint vertex = bMeshIndices[index];
    uint previous;
    for (uint axis = 0u; axis < 3u; ++axis) {
        uint bits = orderedBits(bMeshVertices[vertex * 3u + axis]);
        interlockedMin(bBounds, axis, bits, previous);
        interlockedMax(bBounds, axis + 3u, bits, previous);
    }
}
