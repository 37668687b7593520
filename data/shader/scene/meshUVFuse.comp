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
// records of duplicateVertexMapIN (uRecordBase), the same map's members bound again as
// duplicateVertexMembersIN (uMemberBase) and bPositionsOUT (uPositionBase). One range
// over the whole list has all 0.

USE_LOADSTORE_BUFFER(float, bPositionsOUT, 0);
USE_STRUCTUREDBUFFER(uint, duplicateVertexMapIN);
USE_STRUCTUREDBUFFER(uint, duplicateVertexListIN);
USE_STRUCTUREDBUFFER(uint, duplicateVertexMembersIN);

int uNumPositions;
int uTotalVertices;
int uRecordBase;
int uMemberBase;
int uPositionBase;

#define FUSE_GROUP_SIZE 64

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
        uint p = v * 3u - (uint)uPositionBase;
        sum += float3(bPositionsOUT[p], bPositionsOUT[p + 1u], bPositionsOUT[p + 2u]);
        counted += 1u;
    }
    if (counted == 0u)
        return;
    float3 mean = sum / (float)counted;
    for (uint j = 0u; j < size; ++j) {
        uint w = duplicateVertexMembersIN[members + j];
        if (w >= total)
            continue;
        uint q = w * 3u - (uint)uPositionBase;
        bPositionsOUT[q] = mean.x;
        bPositionsOUT[q + 1u] = mean.y;
        bPositionsOUT[q + 2u] = mean.z;
    }
}
