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

USE_LOADSTORE_BUFFER(float, bPositionsOUT, 0);
USE_STRUCTUREDBUFFER(uint, duplicateVertexMapIN);
USE_STRUCTUREDBUFFER(uint, duplicateVertexListIN);

int uNumPositions;
int uTotalVertices;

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
    uint size = duplicateVertexMapIN[first * 2u];
    uint offset = duplicateVertexMapIN[first * 2u + 1u];
    if (size < 2u)
        return;
    float3 sum = float3(0.0, 0.0, 0.0);
    uint counted = 0u;
    for (uint i = 0u; i < size; ++i) {
        uint v = duplicateVertexMapIN[total * 2u + offset + i];
        if (v >= total)
            continue;
        sum += float3(bPositionsOUT[v * 3u], bPositionsOUT[v * 3u + 1u], bPositionsOUT[v * 3u + 2u]);
        counted += 1u;
    }
    if (counted == 0u)
        return;
    float3 mean = sum / (float)counted;
    for (uint j = 0u; j < size; ++j) {
        uint w = duplicateVertexMapIN[total * 2u + offset + j];
        if (w >= total)
            continue;
        bPositionsOUT[w * 3u] = mean.x;
        bPositionsOUT[w * 3u + 1u] = mean.y;
        bPositionsOUT[w * 3u + 2u] = mean.z;
    }
}
