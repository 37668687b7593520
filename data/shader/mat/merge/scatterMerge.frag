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

#ifdef MATERIAL_PASS_SCATTER
// Slot 1 holds the scatter colour (alpha marks a scattering pixel), slot 2 the profile's
// radius in pixels along the screen's x and y over SCATTER_MAX_PIXELS: the surface's
// slant shortens it along one axis, and each blur direction reads its own.
#define SCATTER_MAX_PIXELS 64.0
float uScatterUnitsPerMillimetre;

void matScatterLight(inout MaterialState m)
{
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
}

#define MAT_MERGE_OUTPUTS 3

void matMergeMainWide(inout MaterialState m, inout float4 o0, inout float4 o1, inout float4 o2, inout float4 o3,
                      inout float4 o4)
{
    // Scene units per pixel, taken before the surface may move the position.
    float2 footprint = float2(length(ddx(m.position)), length(ddy(m.position)));
    matEvaluateSurface(m);
    matScatterLight(m);
#ifdef MAT_HAS_TRANSMISSION
    float3 light = m.transmissionLight;
#else
    float3 light = m.diffuseLight;
#endif
    o0 = float4(light * m.scatterColor, m.scatterDepth);
    o1 = float4(saturate(m.scatterColor), 1.0);
    float radius = max(m.scatterDepth, 0.0) * uScatterUnitsPerMillimetre;
    float2 pixels = radius / max(footprint, float2(1e-20, 1e-20));
    o2 = float4(saturate(pixels / SCATTER_MAX_PIXELS), 0.0, 1.0);
}
#else
#define MAT_MERGE_OUTPUTS 1

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    matShadeAll(m);
#ifdef MAT_HAS_TRANSMISSION
    float3 light = m.transmissionLight;
#else
    float3 light = m.diffuseLight;
#endif
    o0 = float4(light * m.scatterColor, m.scatterDepth);
}
#endif
