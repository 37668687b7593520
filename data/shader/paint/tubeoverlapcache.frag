// The pipe overlap cache of a Tube stroke on one tile (DiscretizedSpline::
// getPipeOverlapCache): the tile's meshes drawn flat in UV (tubemesh.vert) into a
// target of the cache's cells, one fragment a cell, each walking the stroke's records
// around its world position. Every record that can reach a texel of the cell (a reach
// widened by the cell's and the tile's texel footprint, so the composite's texel finds
// nothing the cell missed) narrows the cell's record range: word 0 takes the lowest
// index, word 1 the highest, word 2 counts the records. Cells several draws reach
// (meshes or UV cells over the same texels) keep the union. The colour written is
// never read.
#include "layer/splines/splinesample.h"
#include "layer/splines/splinesegments.h"
#include "layer/splines/splinerecordgrid.h"
#include "tubelookup.h"

// u1: register u0 lies under the cells' target.
USE_INTERLOCKED_BUFFER(uOverlapCache, 1);
int uOverlapCacheSize;
// The size of the tile the composite lays the tube into.
int2 uOutputSize;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    INPUT1(vec3, vWorld)
    INPUT2(vec3, vNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int size = max(uOverlapCacheSize, 1);
    int2 cell = clamp(int2(floor(vUV * (float)size)), int2(0, 0), int2(size - 1, size - 1));
    bool flat;
    vec3 p = splinePoint(vUV, vWorld, flat);
    float cellFootprint = max(length(fwidth(p)), 1e-6);
    // A texel of a tile smaller than the grid spans several cells.
    int side = max(min(uOutputSize.x, uOutputSize.y), 1);
    float reach = cellFootprint * (2.0 + max((float)size / (float)side, 1.0));
    uint lowest = 0xFFFFFFFFu, highest = 0u, reached = 0u;
    if (splineNearBounds(p, reach)) {
        uint cellFirst, cellCount;
        float gridReach;
        bool listed = splineGridCell(p, reach, cellFirst, cellCount, gridReach);
        uint first = (uint)uSegmentOffset;
        uint count = (uint)uSegmentCount;
        uint walked = listed ? cellCount : count;
        for (uint k = 0u; k < walked; ++k) {
            uint r = listed ? tubeLookupEntry(cellFirst + k) : first + k;
            if (r - first >= count)
                continue;
            // Coverage above 0 with twice the reach as its soft edge: within the reach of
            // the record's side.
            if (!(splineRecordCoverage(r, p, flat, 2.0 * reach) > 0.0))
                continue;
            lowest = min(lowest, r);
            highest = max(highest, r);
            reached += 1u;
        }
    }
    if (reached == 0u)
        discard;
    uint at = ((uint)cell.y * (uint)size + (uint)cell.x) * 3u;
    uint previous;
    interlockedMin(uOverlapCache, at, lowest, previous);
    interlockedMax(uOverlapCache, at + 1u, highest, previous);
    interlockedAdd(uOverlapCache, at + 2u, reached, previous);
    OUT_COLOR0 = vec4(1.0, 1.0, 1.0, 1.0);
}
