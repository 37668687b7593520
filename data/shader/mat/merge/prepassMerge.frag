// Prepass: shading normal and roughness, then albedo and coverage.
// The raster prepass (MATERIAL_PASS_PREPASS) fills its G-buffer instead: shading normal and
// roughness, linear view depth, vertex normal, reflectivity and gloss, albedo and coverage.
// The component view's prepass (MATERIAL_PASS_PREPASS_COMPONENTVIEW) fills the first three
// of those, which its shadow masks read.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#ifdef MATERIAL_PASS_PREPASS
#define MAT_MERGE_OUTPUTS 5

void matMergeMainWide(inout MaterialState m, inout float4 o0, inout float4 o1, inout float4 o2, inout float4 o3,
                      inout float4 o4)
{
    matEvaluateSurface(m);
    o0 = float4(matEncodeNormal(m.normal), m.roughness);
    o1 = float4(-m.position.z, 0.0, 0.0, 0.0);
    o2 = float4(matEncodeNormal(m.vertexNormal), 0.0);
    o3 = float4(m.specular, 1.0 - m.roughness);
    o4 = float4(m.albedo, m.alpha);
}
#elif defined(MATERIAL_PASS_PREPASS_COMPONENTVIEW)
#define MAT_MERGE_OUTPUTS 3

void matMergeMainWide(inout MaterialState m, inout float4 o0, inout float4 o1, inout float4 o2, inout float4 o3,
                      inout float4 o4)
{
    matEvaluateSurface(m);
    o0 = float4(matEncodeNormal(m.normal), m.roughness);
    o1 = float4(-m.position.z, 0.0, 0.0, 0.0);
    o2 = float4(matEncodeNormal(m.vertexNormal), 0.0);
}
#else
#define MAT_MERGE_OUTPUTS 2

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    o0 = float4(matEncodeNormal(m.normal), m.roughness);
    o1 = float4(m.albedo, m.alpha);
}
#endif
