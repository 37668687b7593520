// Flags the triangles of a mesh range whose texture coordinates, inside one UDIM
// tile and widened by a margin, touch a set block of the tile's block mask, and
// counts them.
//
// Triangle k of the range is handled by thread (k % uTrianglesPerRow, k / uTrianglesPerRow).
// A triangle touches the mask when the box of its three texture coordinates
// (relative to the tile, widened by uMargin, both in tile units) overlaps a set
// block; blocks are DIVISIONS_X x DIVISIONS_Y, row by row, v rows upwards.
//
// Mesh data comes from MeshBuffer::bindCompute: the index words (two 16-bit
// indices per word when uMeshIndex16 is set), the attribute records
// (uMeshAttribWords words per vertex; coordinates at word 2, packed as two
// 16-bit fractions relative to uMeshTexCoordOffset when uMeshTexCoordPacked is
// set, else two floats).

USE_INTERLOCKED_BUFFER(uFlags, 0);
USE_INTERLOCKED_BUFFER(uCounter, 1);
#include "meshstreams.h"

float uMargin;
int uIndexCount;
float2 uTile;
int uFirstIndex;
int uTrianglesPerRow;
int uMask[DIVISIONS_X * DIVISIONS_Y];

COMPUTE(16, 16, 1)
{
    uint tri = DISPATCH_THREAD_ID.y * (uint)uTrianglesPerRow + DISPATCH_THREAD_ID.x;
    if (DISPATCH_THREAD_ID.x >= (uint)uTrianglesPerRow || tri * 3u >= (uint)uIndexCount)
        return;
    uint first = (uint)uFirstIndex + tri * 3u;
    float2 a = meshTexCoord(meshIndex(first)) - uTile;
    float2 b = meshTexCoord(meshIndex(first + 1u)) - uTile;
    float2 c = meshTexCoord(meshIndex(first + 2u)) - uTile;
    float2 lo = min(a, min(b, c)) - float2(uMargin, uMargin);
    float2 hi = max(a, max(b, c)) + float2(uMargin, uMargin);
    float2 blocks = float2(DIVISIONS_X, DIVISIONS_Y);
    if (hi.x < 0.0 || hi.y < 0.0 || lo.x > 1.0 || lo.y > 1.0)
        return;
    int x0 = clamp((int)floor(lo.x * blocks.x), 0, DIVISIONS_X - 1);
    int x1 = clamp((int)floor(hi.x * blocks.x), 0, DIVISIONS_X - 1);
    int y0 = clamp((int)floor(lo.y * blocks.y), 0, DIVISIONS_Y - 1);
    int y1 = clamp((int)floor(hi.y * blocks.y), 0, DIVISIONS_Y - 1);
    bool touches = false;
    for (int y = y0; y <= y1 && !touches; ++y)
        for (int x = x0; x <= x1 && !touches; ++x)
            touches = uMask[y * DIVISIONS_X + x] != 0;
    if (!touches)
        return;
    interlockedStore(uFlags, tri, 1u);
    uint previous;
    interlockedAdd(uCounter, 0, 1u, previous);
}
