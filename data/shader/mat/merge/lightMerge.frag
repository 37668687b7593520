// Light pass: the layers' surface lit by the directional lights and the sky; the raster
// light pass (MATERIAL_PASS_LIGHT) also takes the scene's lights with their shadow masks
// and darkens the terms its occlusion mask names by the frame's occlusion.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"
#ifdef MATERIAL_PASS_LIGHT
#include "data/shader/scene/rasterLights.h"
#include "data/shader/scene/rasterOcclusion.h"
#endif

#define MAT_MERGE_OUTPUTS 1

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
#ifdef MATERIAL_PASS_LIGHT
    matShadeRasterLights(m);
    matShadeDirectionalLights(m);
    // The environment's share is told apart from the lights' so that ambient occlusion
    // can darken it alone.
    float3 directDiffuse = m.diffuseLight;
    float3 directSpecular = m.specularLight;
    matShadeEnvironment(m);
    rasterApplyOcclusion(m, directDiffuse, directSpecular);
#else
    matShadeAll(m);
#endif
    o0 = float4(matShadedColor(m), m.alpha);
}
