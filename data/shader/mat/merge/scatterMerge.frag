// Scatter pass: the light the surface receives for the subsurface blur, tinted by its
// scatter colour, with the scatter depth in alpha. The transmission slot's scatter entry
// gathers the irradiance without albedo (the light pass applies the albedo); a material
// without one hands on its diffuse light. The raster scatter pass takes the scene's lights
// with their masks and the frame's ambient occlusion, as the light pass does, so that the
// blurred light it hands back matches the light it stands in for.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"
#ifdef MATERIAL_PASS_SCATTER
#include "data/shader/scene/rasterLights.h"
#include "data/shader/scene/rasterOcclusion.h"
#endif

#define MAT_MERGE_OUTPUTS 1

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
#ifdef MATERIAL_PASS_SCATTER
    matShadeRasterLights(m);
    matShadeDirectionalLights(m);
    float3 directDiffuse = m.diffuseLight;
    float3 directSpecular = m.specularLight;
    float3 directScatter = m.transmissionLight;
    matShadeEnvironment(m);
    rasterApplyOcclusion(m, directDiffuse, directSpecular);
    // The scattered light is diffuse light: occlusion treats it as such.
    uint mask = uint(uOcclusionMask);
    if ((mask & 3u) != 0u) {
        float3 v = rasterOcclusion(m.screenPosition);
        float3 ambientScatter = (m.transmissionLight - directScatter) * v;
        if ((mask & 2u) != 0u)
            directScatter *= v;
        m.transmissionLight = directScatter + ambientScatter;
    }
#else
    matShadeAll(m);
#endif
#ifdef MAT_HAS_TRANSMISSION
    float3 light = m.transmissionLight;
#else
    float3 light = m.diffuseLight;
#endif
    o0 = float4(light * m.scatterColor, m.scatterDepth);
}
