// Baking: the material's surface rendered into the mesh's texture space (see
// merge/bakeMerge.frag); maps are read at their top level (MATERIAL_TEXTURE_NOMIPS).
// With BAKE_FROM_HITS (the bake engine's material maps) the drawn mesh only places the
// texel: the surface is the source mesh's at the texel's traced hit
// (data/shader/bake/bakeHit.h), and the channel that BAKE_<CHANNEL> names is written.
#include "data/shader/mat/matTextureSpace.h"

#ifdef BAKE_FROM_HITS
#include "data/shader/mat/matBakeHits.h"
#endif

BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vNormal)
    INPUT2(vec3, vTangent)
    INPUT3(vec3, vBitangent)
    INPUT4(vec4, vTexCoord)
    INPUT5(vec4, vColor)
    INPUT6(vec3, vObjectPosition)
    INPUT7(vec3, vObjectNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
#ifdef BAKE_FROM_HITS
    OUT_COLOR0 = matBakeHitChannel(IN_POSITION.xy);
#else
    MaterialState m = matTextureSpaceState(vPosition, vNormal, vTangent, vBitangent, vTexCoord, vColor,
                                           vObjectPosition, vObjectNormal, IN_POSITION.xy);
    float4 o0 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o1 = float4(0.0, 0.0, 0.0, 0.0);
    matMergeMain(m, o0, o1);
    OUT_COLOR0 = o0;
#endif
}
