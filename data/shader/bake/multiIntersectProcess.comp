// The hemisphere maps traced in compute, a tile of texels a dispatch: per texel whose
// ray met a source of the run [uGroupMeshRange.x, y), the pass's subroutine (ahead of
// this program, defining bakeHitValue) turns the hit into the map's value, written to
// bScratch (one float4 a texel of the map, row by row). uClearTile first marks the
// tile's texels as not written (NaN), so a run whose trace scene cannot be made leaves
// them out of the map rather than repeating the last iteration. The trace code of the
// back end comes ahead of the subroutine.
#include "data/shader/bake/bakeHit.h"
#include "data/shader/bake/bakeMatNormals.h"

USE_LOADSTORE_BUFFER(float4, bScratch, 0);
int2 uGroupMeshRange;  // source parts [x, y) of the run
int2 uTileFirst;       // the tile's first corner (x0, y0) in texels
int2 uTileSecond;      // and its second (x1, y1), exclusive
int uMapWidth;
int uClearTile;
int uDither;

COMPUTE(8, 8, 1)
{
    uint2 local = DISPATCH_THREAD_ID.xy;
    int2 size = uTileSecond - uTileFirst;
    if (int(local.x) >= size.x || int(local.y) >= size.y)
        return;
    int2 texel = uTileFirst + int2(local);
    uint p = uint(texel.y) * uint(uMapWidth) + uint(texel.x);
    if (uClearTile != 0) {
        bScratch[p] = float4(asfloat(0x7FC00000u), 0.0, 0.0, 0.0);
        return;
    }
    BakeHit hit;
    if (!bakeReadHit(texel, hit) || int(hit.part) < uGroupMeshRange.x || int(hit.part) >= uGroupMeshRange.y)
        return;
    // Occlusion turns its rays about the materials' shading normal where it asks for it.
    hit.normal = bakeShadingNormal(texel, hit.normal);
    // The hemisphere maps traced here read the high surface only.
    gBakeLowNormal = hit.normal;
    gBakeLowTangent = hit.tangent;
    gBakeLowBitangent = hit.bitangent;
    vec4 value = bakeHitValue(hit, hit.position, hit.normal);
    // Settings that make a map's mapping non-finite leave its texels as background.
    if (any(isnan(value)) || any(isinf(value)))
        return;
    if (uDither != 0) {
        uint h = uint(texel.x) * 0x8da6b343u ^ uint(texel.y) * 0xd8163841u;
        h = (h ^ (h >> 15)) * 0x2c1b3c6du;
        value.rgb += ((float)(h & 0xFFFFu) / 65535.0 - 0.5) / 255.0;
    }
    bScratch[p] = value;
}
