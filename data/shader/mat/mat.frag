// The pixel stage of the raster material passes: the surface state from the
// interpolants, then the pass's merge (matMergeMain) fills the targets.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

float4 uEye; // view or lighting space: a position (w 1) or the viewing axis (w 0)

#ifndef MAT_MERGE_OUTPUTS
// A material without a merge for this pass writes its flat surface.
#define MAT_MERGE_OUTPUTS 1
void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    o0 = float4(m.albedo, m.alpha);
}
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
#ifdef USE_BARYCENTRICS
    INPUT8(vec3, vBarycentrics)
    INPUT9(uint, vPrimitive)
#endif
#ifdef COMPUTE_MOTION_VECTOR
    INPUT10(vec4, vCurrentClip)
    INPUT11(vec4, vPreviousClip)
#endif
    OUTPUT_COLOR0(vec4)
#if MAT_MERGE_OUTPUTS > 1
    OUTPUT_COLOR1(vec4)
#endif
#if MAT_MERGE_OUTPUTS > 2
    OUTPUT_COLOR2(vec4)
#endif
#if MAT_MERGE_OUTPUTS > 3
    OUTPUT_COLOR3(vec4)
#endif
#if MAT_MERGE_OUTPUTS > 4
    OUTPUT_COLOR4(vec4)
#endif
#if MAT_MERGE_OUTPUTS > 5
    OUTPUT_COLOR5(vec4)
    OUTPUT_COLOR6(vec4)
    OUTPUT_COLOR7(vec4)
#endif
END_PARAMS
{
    MaterialState m;
    m.position = vPosition;
    float3 toEye = uEye.w > 0.5 ? uEye.xyz - vPosition : uEye.xyz;
    m.view = normalize(toEye + float3(0.0, 0.0, 1e-7));
    float3 n = normalize(vNormal + float3(0.0, 0.0, 1e-7));
    m.frontFacing = IN_FRONTFACING;
    m.vertexNormal = m.frontFacing ? n : -n;
    m.tangent = vTangent;
    m.bitangent = vBitangent;
    m.texCoord = vTexCoord;
    m.vertexColor = vColor;
    m.objectPosition = vObjectPosition;
    m.objectNormal = vObjectNormal;
    m.screenPosition = IN_POSITION.xy;
    m.layer = 0u;
    float4 o0 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o1 = float4(0.0, 0.0, 0.0, 0.0);
#ifdef COMPUTE_MOTION_VECTOR
    // Screen-space motion from the previous frame's clip position to this one's.
    o1 = float4(vCurrentClip.xy / vCurrentClip.w - vPreviousClip.xy / vPreviousClip.w, 0.0, 0.0);
#endif
#ifdef USE_BARYCENTRICS
    // The index as a float is exact below 2^24 triangles; bit patterns could be flushed.
    o1.zw = float2(float(vPrimitive), vBarycentrics.y);
#endif
#if MAT_MERGE_OUTPUTS > 5
    // The export's eight flat maps.
    float4 o2 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o3 = o2, o4 = o2, o5 = o2, o6 = o2, o7 = o2;
    matMergeMainMaps(m, o0, o1, o2, o3, o4, o5, o6, o7);
    OUT_COLOR2 = o2;
    OUT_COLOR3 = o3;
    OUT_COLOR4 = o4;
    OUT_COLOR5 = o5;
    OUT_COLOR6 = o6;
    OUT_COLOR7 = o7;
#elif MAT_MERGE_OUTPUTS > 2
    // The G-buffers: three targets (component view), four (traced occlusion with motion)
    // or five (raster).
    float4 o2 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o3 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o4 = float4(0.0, 0.0, 0.0, 0.0);
    matMergeMainWide(m, o0, o1, o2, o3, o4);
    OUT_COLOR2 = o2;
#if MAT_MERGE_OUTPUTS > 3
    OUT_COLOR3 = o3;
#endif
#if MAT_MERGE_OUTPUTS > 4
    OUT_COLOR4 = o4;
#endif
#else
    matMergeMain(m, o0, o1);
#endif
    OUT_COLOR0 = o0;
#if MAT_MERGE_OUTPUTS > 1
    OUT_COLOR1 = o1;
#endif
}
