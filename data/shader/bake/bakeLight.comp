// The lighting maps' primary rays: one a texel of the current tile, written as the
// path tracer's hit records (data/shader/trace/tracePath.h) so its paths start on the
// high surface the texel maps to. A texel whose hit lies outside the traced run of
// groups, or that has none, gets an ended path. The geometry index is the source
// part's place in the trace scene (bRenderableRemap, 0xFFFFFFFF: not traced). Beside
// each hit its first texture coordinates and the source triangle's tangent frame go to
// the hit attributes (bPathAttribs), so the materials' programs read their maps at the
// baked point as at a camera hit.
#include "data/shader/bake/bakeHit.h"
#include "data/shader/trace/tracePath.h"

USE_BUFFER(uint, bRenderableRemap);
int2 uGroupMeshRange;  // source parts [x, y) of the run
int2 uTileFirst;       // the tile's first corner (x0, y0) in texels
int2 uTileSecond;      // and its second (x1, y1), exclusive

COMPUTE(8, 8, 1)
{
    uint2 local = DISPATCH_THREAD_ID.xy;
    int2 size = uTileSecond - uTileFirst;
    if (int(local.x) >= size.x || int(local.y) >= size.y)
        return;
    uint p = local.y * uint(size.x) + local.x;
    int2 texel = uTileFirst + int2(local);
    BakeHit hit;
    bool found = bakeReadHit(texel, hit);
    uint geometry = 0xFFFFFFFFu;
    if (found && int(hit.part) >= uGroupMeshRange.x && int(hit.part) < uGroupMeshRange.y)
        geometry = bRenderableRemap[hit.part];
    if (geometry == 0xFFFFFFFFu) {
        bPathHits[2u * p] = float4(0.0, 0.0, 0.0, asfloat(0xFFFFFFFFu));
        bPathHits[2u * p + 1u] = float4(0.0, 0.0, 1.0, 0.0);
        return;
    }
    // The triangle's own normal, on the side the shading normal faces, keeps the
    // bounces off the surface they leave.
    uint4 head = rawLoad4(bBakeSources, hit.part * 4u);
    uint first = head.y + hit.primitive * 3u;
    uint3 base = head.x + uint3(rawLoad(bBakeSources, first), rawLoad(bBakeSources, first + 1u),
                                rawLoad(bBakeSources, first + 2u)) * BAKE_SOURCE_VERTEX_WORDS;
    float3 p0 = bakeSourceFloat3(base.x);
    float3 face = cross(bakeSourceFloat3(base.y) - p0, bakeSourceFloat3(base.z) - p0);
    uint faceWord = 0u;
    if (dot(face, face) > 1e-30) {
        face = normalize(face);
        faceWord = tracePathPackOct(dot(face, hit.normal) < 0.0 ? -face : face);
    }
    bPathHits[2u * p] = float4(hit.position, asfloat(geometry));
    bPathHits[2u * p + 1u] = float4(hit.normal, asfloat(faceWord));
    // The tangent about the shading normal (0: none, the program picks one), and the
    // side the bitangent of increasing v lies on.
    float3 t = hit.tangent - hit.normal * dot(hit.tangent, hit.normal);
    uint tangentWord = dot(t, t) > 1e-20 ? tracePathPackOct(normalize(t)) : 0u;
    float handed = dot(cross(hit.normal, t), hit.bitangent) < 0.0 ? -1.0 : 1.0;
    bPathAttribs[2u * p] = float4(hit.texCoord.xy, asfloat(tangentWord), handed);
}
