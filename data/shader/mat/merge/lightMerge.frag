// Light pass: the layers' surface lit by the directional lights and the sky; the raster
// light pass (MATERIAL_PASS_LIGHT) also takes the scene's lights with their shadow masks
// and darkens the terms its occlusion mask names by the frame's occlusion.
//
// The lighting component views pick terms with uShadingComponents (negative: all):
//   1 albedo tints the diffuse light (else the light a white surface would get),
//   2 diffuse terms, 4 specular terms, 8 the sky's light, 16 subsurface scattering,
//   32 refraction, 64 emission.
// The scene's lights feed whichever of the diffuse and specular terms are on. With
// IndirectLightingMask the pass is the indirect pass of those views: its second target
// holds the share of the pixel that shows light passing through the surface, which the
// renderer lays over the component image.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"
#ifdef MATERIAL_PASS_LIGHT
#include "data/shader/scene/rasterLights.h"
#include "data/shader/scene/rasterOcclusion.h"
#endif

#if defined(MATERIAL_PASS_LIGHT) && defined(IndirectLightingMask)
#define MAT_MERGE_OUTPUTS 2
#else
#define MAT_MERGE_OUTPUTS 1
#endif

#ifdef MATERIAL_PASS_LIGHT
int uShadingComponents;
// The screen reflections' coverage: the share of the mirror image the composite adds
// from the screen, which the sky's reflection must leave to it. Without screen
// reflections the renderer binds white and uReflectionCoverage 0.
USE_TEXTURE2D_NOSAMPLER(tReflection);
int uReflectionCoverage;

bool rasterShades(uint bit) { return uShadingComponents < 0 || (uint(uShadingComponents) & bit) != 0u; }

float rasterReflectionCoverage(float2 screenPosition)
{
    if (uReflectionCoverage == 0)
        return 0.0;
    uint width, height;
    tReflection.GetDimensions(width, height);
    int2 p = clamp(int2(screenPosition), int2(0, 0), int2(int(width) - 1, int(height) - 1));
    return saturate(tReflection.Load(int3(p, 0)).r);
}
#endif

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
#ifdef MATERIAL_PASS_LIGHT
    if (!rasterShades(1u)) {
        m.diffuse = float3(1.0, 1.0, 1.0);
        m.albedo = float3(1.0, 1.0, 1.0);
    }
    matShadeRasterLights(m);
    matShadeDirectionalLights(m);
    // The environment's share is told apart from the lights' so that ambient occlusion
    // and the screen reflections can act on it alone.
    float3 directDiffuse = m.diffuseLight;
    float3 directSpecular = m.specularLight;
    if (rasterShades(8u)) {
#ifdef MAT_HAS_DIFFUSION
        matDiffusionEnv(m);
#endif
#ifdef MAT_HAS_REFLECTION_LIGHT
        matReflectionEnv(m);
#endif
#ifdef MAT_HAS_CLEARCOAT_REFLECTION_LIGHT
        matClearcoatReflectionEnv(m);
#endif
        float keep = 1.0 - rasterReflectionCoverage(m.screenPosition);
        m.specularLight = directSpecular + (m.specularLight - directSpecular) * keep;
    }
#ifdef MAT_HAS_TRANSMISSION
    // The transmission slot's screen terms: the blurred scatter or the refracted frame.
    if (rasterShades(16u | 32u))
        matTransmissionEnv(m);
#endif
    rasterApplyOcclusion(m, directDiffuse, directSpecular);
    if (!rasterShades(2u))
        m.diffuseLight = float3(0.0, 0.0, 0.0);
    if (!rasterShades(4u))
        m.specularLight = float3(0.0, 0.0, 0.0);
    if (!rasterShades(16u | 32u))
        m.transmissionLight = float3(0.0, 0.0, 0.0);
    if (!rasterShades(64u))
        m.emissive = float3(0.0, 0.0, 0.0);
#ifdef IndirectLightingMask
    float through = saturate(max(max(m.transmission.r, m.transmission.g), m.transmission.b));
    o1 = float4(through, 0.0, 0.0, 1.0);
#endif
#else
    matShadeAll(m);
#endif
    o0 = float4(matShadedColor(m), m.alpha);
}
