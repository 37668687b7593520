#ifndef SCENE_RASTER_OCCLUSION_H
#define SCENE_RASTER_OCCLUSION_H

// The raster light pass's ambient occlusion: the frame's visibility (1 unoccluded, one
// texel a pixel) darkens the terms uOcclusionMask names: 1 the environment's diffuse
// light, 2 all diffuse light, 4 all specular light. The occluded share tends to
// uOcclusionColor instead of black.

USE_TEXTURE2D_NOSAMPLER(tOcclusion);
int uOcclusionMask;
float3 uOcclusionColor;

float3 rasterOcclusion(float2 screenPosition)
{
    // Without occlusion a small white texture stands in: clamping keeps every pixel
    // inside it.
    uint width, height;
    tOcclusion.GetDimensions(width, height);
    int2 p = clamp(int2(screenPosition), int2(0, 0), int2(int(width) - 1, int(height) - 1));
    float visibility = saturate(tOcclusion.Load(int3(p, 0)).r);
    return lerp(saturate(uOcclusionColor), float3(1.0, 1.0, 1.0), visibility);
}

// The diffuse and specular light gathered so far minus the lights' shares given are
// the environment's.
void rasterApplyOcclusion(inout MaterialState m, float3 directDiffuse, float3 directSpecular)
{
    uint mask = uint(uOcclusionMask);
    if ((mask & 7u) == 0u)
        return;
    float3 v = rasterOcclusion(m.screenPosition);
    float3 ambientDiffuse = m.diffuseLight - directDiffuse;
    float3 ambientSpecular = m.specularLight - directSpecular;
    if ((mask & 3u) != 0u)
        ambientDiffuse *= v;
    if ((mask & 2u) != 0u)
        directDiffuse *= v;
    if ((mask & 4u) != 0u) {
        ambientSpecular *= v;
        directSpecular *= v;
    }
    m.diffuseLight = directDiffuse + ambientDiffuse;
    m.specularLight = directSpecular + ambientSpecular;
}

#endif
