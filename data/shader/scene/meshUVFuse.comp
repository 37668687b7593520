// Moves the vertices a mesh splits at UV seams (same position, several vertices)
// together after a deformation: one thread per group of coincident vertices sets every
// member to the group's mean deformed position, so the seam does not open.
//
// duplicateVertexMapIN: two words per vertex, (group size, offset) for the first vertex
// of a group of 2 or more, then the groups' members from word 2 * uTotalVertices +
// offset. duplicateVertexListIN: the first vertices of such groups, uNumPositions of
// them. Entry e = (GROUP_ID.y * 65535 + GROUP_ID.x) * FUSE_GROUP_SIZE + the thread;
// threads past the list return, and so do entries that name no group or name vertices
// past the mesh.
//
// A mesh past the device's binding range runs in ranges of the list: the list is bound
// from the range's first entry, the gathered streams from a base word each: the group
// records of duplicateVertexMapIN (uRecordBase) and the same map's members bound again
// as duplicateVertexMembersIN (uMemberBase). The positions come through up to four
// windows of the same buffer (bPositionsOUT from uPositionBase, bPositionsOUT1..3 from
// uPositionBase1..3), so a group whose members lie far apart in the buffer still fits:
// a position is read and written through the last window whose base it reaches (an
// unused window's base is all bits set). One range over the whole list has the first
// bases 0.

USE_LOADSTORE_BUFFER(float, bPositionsOUT, 0);
USE_LOADSTORE_BUFFER(float, bPositionsOUT1, 1);
USE_LOADSTORE_BUFFER(float, bPositionsOUT2, 2);
USE_LOADSTORE_BUFFER(float, bPositionsOUT3, 3);
USE_STRUCTUREDBUFFER(uint, duplicateVertexMapIN);
USE_STRUCTUREDBUFFER(uint, duplicateVertexListIN);
USE_STRUCTUREDBUFFER(uint, duplicateVertexMembersIN);

int uNumPositions;
int uTotalVertices;
int uRecordBase;
int uMemberBase;
int uPositionBase;
int uPositionBase1;
int uPositionBase2;
int uPositionBase3;

#define FUSE_GROUP_SIZE 64

float3 fuseLoad(uint v)
{
    uint w = v * 3u;
    if (w >= (uint)uPositionBase3) {
        w -= (uint)uPositionBase3;
        return float3(bPositionsOUT3[w], bPositionsOUT3[w + 1u], bPositionsOUT3[w + 2u]);
    }
    if (w >= (uint)uPositionBase2) {
        w -= (uint)uPositionBase2;
        return float3(bPositionsOUT2[w], bPositionsOUT2[w + 1u], bPositionsOUT2[w + 2u]);
    }
    if (w >= (uint)uPositionBase1) {
        w -= (uint)uPositionBase1;
        return float3(bPositionsOUT1[w], bPositionsOUT1[w + 1u], bPositionsOUT1[w + 2u]);
    }
    w -= (uint)uPositionBase;
    return float3(bPositionsOUT[w], bPositionsOUT[w + 1u], bPositionsOUT[w + 2u]);
}

void fuseStore(uint v, float3 p)
{
    uint w = v * 3u;
    if (w >= (uint)uPositionBase3) {
        w -= (uint)uPositionBase3;
        bPositionsOUT3[w] = p.x;
        bPositionsOUT3[w + 1u] = p.y;
        bPositionsOUT3[w + 2u] = p.z;
    } else if (w >= (uint)uPositionBase2) {
        w -= (uint)uPositionBase2;
        bPositionsOUT2[w] = p.x;
        bPositionsOUT2[w + 1u] = p.y;
        bPositionsOUT2[w + 2u] = p.z;
    } else if (w >= (uint)uPositionBase1) {
        w -= (uint)uPositionBase1;
        bPositionsOUT1[w] = p.x;
        bPositionsOUT1[w + 1u] = p.y;
        bPositionsOUT1[w + 2u] = p.z;
    } else {
        w -= (uint)uPositionBase;
        bPositionsOUT[w] = p.x;
        bPositionsOUT[w + 1u] = p.y;
        bPositionsOUT[w + 2u] = p.z;
    }
}

COMPUTE(FUSE_GROUP_SIZE, 1, 1)
{
    uint entry = (GROUP_ID.y * 65535u + GROUP_ID.x) * (uint)FUSE_GROUP_SIZE + GROUP_THREAD_ID.x;
    if (entry >= (uint)uNumPositions)
        return;
    uint total = (uint)uTotalVertices;
    uint first = duplicateVertexListIN[entry];
    if (first >= total)
        return;
    uint record = first * 2u - (uint)uRecordBase;
    uint size = duplicateVertexMapIN[record];
    uint offset = duplicateVertexMapIN[record + 1u];
    uint members = total * 2u + offset - (uint)uMemberBase;
    if (size < 2u)
        return;
    float3 sum = float3(0.0, 0.0, 0.0);
    uint counted = 0u;
    for (uint i = 0u; i < size; ++i) {
        uint v = duplicateVertexMembersIN[members + i];
        if (v >= total)
            continue;
        sum += fuseLoad(v);
        counted += 1u;
    }
    if (counted == 0u)
        return;
    float3 mean = sum / (float)counted;
    for (uint j = 0u; j < size; ++j) {
        uint w = duplicateVertexMembersIN[members + j];
        if (w >= total)
            continue;
        fuseStore(w, mean);
    }
}
