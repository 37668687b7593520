// A stand-alone pixel stage that runs every slot function the material's subroutines
// define, once, on one layer, with a directional light and the environment: it lets a
// subroutine compile and run before (and apart from) the pass entries. Each slot reads
// its own record at its offset in the layer's records, as the pass entries lay them out.
#include "data/shader/mat/matCommon.h"
// What the slots may call of the merge (the plain-UV sampler without a texture slot, the
// layer blends and the layered parallax's block layout), as the pass entries have it.
#include "data/shader/mat/merge/mergeCommon.h"

vec4 uProbeLight; // xyz direction to the light, w radiance

BEGIN_PARAMS
    INPUT0(vec4, vTexCoord)
    INPUT1(vec3, vNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    MaterialState m;
    m.position = float3(vTexCoord.xy * 2.0 - 1.0, 0.0);
    m.vertexNormal = normalize(vNormal);
    m.tangent = float3(1.0, 0.0, 0.0);
    m.bitangent = float3(0.0, 1.0, 0.0);
    m.view = float3(0.0, 0.0, 1.0);
    m.texCoord = vTexCoord;
    m.vertexColor = float4(1.0, 1.0, 1.0, 1.0);
    m.objectPosition = m.position;
    m.objectNormal = m.vertexNormal;
    m.screenPosition = IN_POSITION.xy;
    m.frontFacing = IN_FRONTFACING;
    m.layer = 0u;
    matStateDefaults(m);
    uint rec = uMaterialRecord;
#ifdef MAT_HAS_TEXTURE
    matTexture(m, rec + MAT_OFF_TEXTURE);
#endif
#ifdef MAT_HAS_DISPLACEMENT
#ifdef MAT_HAS_DISPLACEMENT_PIXEL
    matDisplacementPixel(m, rec + MAT_OFF_DISPLACEMENT);
#endif
#endif
#ifdef MAT_HAS_SURFACE
    matSurface(m, rec + MAT_OFF_SURFACE);
#endif
#ifdef MAT_HAS_ALBEDO
    matAlbedo(m, rec + MAT_OFF_ALBEDO);
#endif
    m.diffuse = m.albedo;
#ifdef MAT_HAS_MICROSURFACE
    matMicrosurface(m, rec + MAT_OFF_MICROSURFACE);
#endif
#ifdef MAT_HAS_REFLECTIVITY
    matReflectivity(m, rec + MAT_OFF_REFLECTIVITY);
#endif
#ifdef MAT_HAS_CLEARCOAT_MICROSURFACE
    matClearcoatMicrosurface(m, rec + MAT_OFF_CLEARCOAT_MICROSURFACE);
#endif
#ifdef MAT_HAS_CLEARCOAT_REFLECTIVITY
    matClearcoatReflectivity(m, rec + MAT_OFF_CLEARCOAT_REFLECTIVITY);
#endif
#ifdef MAT_HAS_OCCLUSION
    matOcclusion(m, rec + MAT_OFF_OCCLUSION);
#endif
#ifdef MAT_HAS_TRANSPARENCY
    matTransparency(m, rec + MAT_OFF_TRANSPARENCY);
#endif
#ifdef MAT_HAS_EMISSION
    matEmission(m, rec + MAT_OFF_EMISSION);
#endif
    LightSample l;
    l.direction = normalize(uProbeLight.xyz + float3(0.0, 0.0, 1e-4));
    l.radiance = float3(uProbeLight.w, uProbeLight.w, uProbeLight.w);
    l.distance = 1.0;
#ifdef MAT_HAS_DIFFUSION
    matDiffusion(m, rec + MAT_OFF_DIFFUSION);
    matDiffusionLight(m, l);
    matDiffusionEnv(m);
#endif
#ifdef MAT_HAS_TRANSMISSION
    matTransmission(m, rec + MAT_OFF_TRANSMISSION);
    matTransmissionLight(m, l);
    matTransmissionEnv(m);
#endif
#ifdef MAT_HAS_REFLECTION
    matReflection(m, rec + MAT_OFF_REFLECTION);
    matReflectionLight(m, l);
    matReflectionEnv(m);
#endif
#ifdef MAT_HAS_CLEARCOAT_REFLECTION
    matClearcoatReflection(m, rec + MAT_OFF_CLEARCOAT_REFLECTION);
    matClearcoatReflectionLight(m, l);
    matClearcoatReflectionEnv(m);
#endif
    float3 c = m.diffuseLight * m.occlusion + m.specularLight * m.cavity + m.transmissionLight + m.emissive;
    OUT_COLOR0 = float4(c, m.alpha);
}
