#ifndef MAT_MERGE_COMMON_H
#define MAT_MERGE_COMMON_H

// The layer loop every merge subroutine shares. It is included after every slot's file,
// so the slot flags and record sizes are known here: records of one layer are the merge
// record (blend operators, only with several visible layers), the texture slot's, the
// compositor's, then slots 0 to 13; each layer's records follow the previous layer's.
// Each layer fills its own surface state from the same geometry; layers above the base
// blend into it slot by slot with the compositor's weight and the slot's blend operator.

#include "data/shader/mat/matCommon.h"

#ifndef MATERIAL_LAYER_COUNT
#define MATERIAL_LAYER_COUNT 1
#endif

#ifndef MAT_DISPLACEMENT_WORDS
#define MAT_DISPLACEMENT_WORDS 0
#endif
#ifndef MAT_SURFACE_WORDS
#define MAT_SURFACE_WORDS 0
#endif
#ifndef MAT_ALBEDO_WORDS
#define MAT_ALBEDO_WORDS 0
#endif
#ifndef MAT_DIFFUSION_WORDS
#define MAT_DIFFUSION_WORDS 0
#endif
#ifndef MAT_TRANSMISSION_WORDS
#define MAT_TRANSMISSION_WORDS 0
#endif
#ifndef MAT_REFLECTION_WORDS
#define MAT_REFLECTION_WORDS 0
#endif
#ifndef MAT_MICROSURFACE_WORDS
#define MAT_MICROSURFACE_WORDS 0
#endif
#ifndef MAT_REFLECTIVITY_WORDS
#define MAT_REFLECTIVITY_WORDS 0
#endif
#ifndef MAT_CLEARCOAT_REFLECTION_WORDS
#define MAT_CLEARCOAT_REFLECTION_WORDS 0
#endif
#ifndef MAT_CLEARCOAT_MICROSURFACE_WORDS
#define MAT_CLEARCOAT_MICROSURFACE_WORDS 0
#endif
#ifndef MAT_CLEARCOAT_REFLECTIVITY_WORDS
#define MAT_CLEARCOAT_REFLECTIVITY_WORDS 0
#endif
#ifndef MAT_EMISSION_WORDS
#define MAT_EMISSION_WORDS 0
#endif
#ifndef MAT_OCCLUSION_WORDS
#define MAT_OCCLUSION_WORDS 0
#endif
#ifndef MAT_TRANSPARENCY_WORDS
#define MAT_TRANSPARENCY_WORDS 0
#endif
#ifndef MAT_TEXTURE_WORDS
#define MAT_TEXTURE_WORDS 0
#endif
#ifndef MAT_COMPOSITOR_WORDS
#define MAT_COMPOSITOR_WORDS 0
#endif

// Word offsets inside one layer's records.
#if MATERIAL_LAYER_COUNT > 1
#define MAT_MERGE_WORDS 2
#else
#define MAT_MERGE_WORDS 0
#endif
#define MAT_OFF_TEXTURE MAT_MERGE_WORDS
#define MAT_OFF_COMPOSITOR (MAT_OFF_TEXTURE + MAT_TEXTURE_WORDS)
#define MAT_OFF_DISPLACEMENT (MAT_OFF_COMPOSITOR + MAT_COMPOSITOR_WORDS)
#define MAT_OFF_SURFACE (MAT_OFF_DISPLACEMENT + MAT_DISPLACEMENT_WORDS)
#define MAT_OFF_ALBEDO (MAT_OFF_SURFACE + MAT_SURFACE_WORDS)
#define MAT_OFF_DIFFUSION (MAT_OFF_ALBEDO + MAT_ALBEDO_WORDS)
#define MAT_OFF_TRANSMISSION (MAT_OFF_DIFFUSION + MAT_DIFFUSION_WORDS)
#define MAT_OFF_REFLECTION (MAT_OFF_TRANSMISSION + MAT_TRANSMISSION_WORDS)
#define MAT_OFF_MICROSURFACE (MAT_OFF_REFLECTION + MAT_REFLECTION_WORDS)
#define MAT_OFF_REFLECTIVITY (MAT_OFF_MICROSURFACE + MAT_MICROSURFACE_WORDS)
#define MAT_OFF_CLEARCOAT_REFLECTION (MAT_OFF_REFLECTIVITY + MAT_REFLECTIVITY_WORDS)
#define MAT_OFF_CLEARCOAT_MICROSURFACE (MAT_OFF_CLEARCOAT_REFLECTION + MAT_CLEARCOAT_REFLECTION_WORDS)
#define MAT_OFF_CLEARCOAT_REFLECTIVITY (MAT_OFF_CLEARCOAT_MICROSURFACE + MAT_CLEARCOAT_MICROSURFACE_WORDS)
#define MAT_OFF_EMISSION (MAT_OFF_CLEARCOAT_REFLECTIVITY + MAT_CLEARCOAT_REFLECTIVITY_WORDS)
#define MAT_OFF_OCCLUSION (MAT_OFF_EMISSION + MAT_EMISSION_WORDS)
#define MAT_OFF_TRANSPARENCY (MAT_OFF_OCCLUSION + MAT_OCCLUSION_WORDS)
#define MAT_LAYER_WORDS (MAT_OFF_TRANSPARENCY + MAT_TRANSPARENCY_WORDS)

// Without a texture slot, maps are read at the first UV set.
#ifndef MAT_HAS_TEXTURE
#if defined(MATERIAL_TEXTURE_GRADS)
float4 matSampleMap(inout MaterialState m, uint word)
{
    return matSampleMapGrad(word, m.uv, gMatTexCoordDx.xy, gMatTexCoordDy.xy);
}
#else
float4 matSampleMap(inout MaterialState m, uint word) { return matSampleMapLod(word, m.uv, 0.0); }
#endif
#endif

// Without a compositor every layer above the base covers it fully.
#ifndef MAT_HAS_COMPOSITOR
float matCompositorWeight(inout MaterialState m, uint rec, uint layer) { return 1.0; }
#endif

// ---- the layered parallax's blocks (displacement/layeredParallaxMap.frag): each layer's
// texture record, compositor record, height record (4 words) and, with a transparency
// slot, its albedo and transparency records.
#ifdef MAT_HAS_DISPLACEMENT_LAYERED
#ifdef MAT_HAS_TRANSPARENCY
#define MAT_DISPLACEMENT_CUTOUT_WORDS (MAT_ALBEDO_WORDS + MAT_TRANSPARENCY_WORDS)
#else
#define MAT_DISPLACEMENT_CUTOUT_WORDS 0
#endif
uint matDisplacementHeightWord() { return uint(MAT_TEXTURE_WORDS + MAT_COMPOSITOR_WORDS); }
uint matDisplacementBlockWords()
{
    return uint(MAT_TEXTURE_WORDS + MAT_COMPOSITOR_WORDS + 4 + MAT_DISPLACEMENT_CUTOUT_WORDS);
}
float2 matDisplacementBlockUV(uint block, float4 texCoord)
{
#ifdef MAT_HAS_TEXTURE
    uint3 r = uint3(DisplacementLayeredWord(block), DisplacementLayeredWord(block + 1u),
                    DisplacementLayeredWord(block + 2u));
    return matTransformUVWords(r, (r.x >> 31) != 0u ? texCoord.zw : texCoord.xy);
#else
    return texCoord.xy;
#endif
}
float matDisplacementBlockWeight(inout MaterialState m, uint block, uint layer)
{
#if defined(MAT_HAS_COMPOSITOR) && MAT_COMPOSITOR_WORDS > 0
    uint c = block + uint(MAT_TEXTURE_WORDS);
    uint4 r = uint4(DisplacementLayeredWord(c), 0u, 0u, 0u);
    if (MAT_COMPOSITOR_WORDS > 1)
        r.y = DisplacementLayeredWord(c + 1u);
    if (MAT_COMPOSITOR_WORDS > 2)
        r.z = DisplacementLayeredWord(c + 2u);
    if (MAT_COMPOSITOR_WORDS > 3)
        r.w = DisplacementLayeredWord(c + 3u);
    return matCompositorWeightOf(m, r, layer);
#else
    return 1.0;
#endif
}
#endif

// Directional lights of the light pass: direction to the light (xyz) and radiance (rgb).
#define MAT_MAX_LIGHTS 4
int uLightCount;
float4 uLightDirections[MAT_MAX_LIGHTS];
float4 uLightColors[MAT_MAX_LIGHTS];

// ---- blending

// The slot's four-bit blend operator from a layer's merge record.
uint matBlendOperator(uint base, uint slot)
{
#if MATERIAL_LAYER_COUNT > 1
    uint word = matWord(base + (slot < 8u ? 0u : 1u));
    return (word >> (4u * (slot & 7u))) & 15u;
#else
    return 1u;
#endif
}

// Disabled, Standard, Add, Multiply, Overlay, Screen, Darken, Dodge, Color burn, Linear
// burn; the result is mixed over the base by the layer's weight.
float3 matBlend3(float3 a, float3 b, float w, uint op)
{
    float3 r = b;
    if (op == 0u)
        return a;
    else if (op == 2u)
        r = a + b;
    else if (op == 3u)
        r = a * b;
    else if (op == 4u)
        r = lerp(2.0 * a * b, 1.0 - 2.0 * (1.0 - a) * (1.0 - b), step(0.5, a));
    else if (op == 5u)
        r = 1.0 - (1.0 - a) * (1.0 - b);
    else if (op == 6u)
        r = min(a, b);
    else if (op == 7u)
        r = a / max(1.0 - b, 1e-4);
    else if (op == 8u)
        r = 1.0 - (1.0 - a) / max(b, 1e-4);
    else if (op == 9u)
        r = a + b - 1.0;
    return lerp(a, r, saturate(w));
}

float matBlend1(float a, float b, float w, uint op) { return matBlend3(float3(a, a, a), float3(b, b, b), w, op).x; }

// ---- one layer's surface

void matEvaluateLayer(inout MaterialState m, uint base)
{
#ifdef MAT_HAS_TEXTURE
    matTexture(m, base + MAT_OFF_TEXTURE);
#endif
#ifdef MAT_HAS_DISPLACEMENT_PIXEL
    matDisplacementPixel(m, base + MAT_OFF_DISPLACEMENT);
#endif
#ifdef MAT_HAS_SURFACE
    matSurface(m, base + MAT_OFF_SURFACE);
#endif
#ifdef MAT_HAS_ALBEDO
    matAlbedo(m, base + MAT_OFF_ALBEDO);
#endif
    m.diffuse = m.albedo;
#ifdef MAT_HAS_MICROSURFACE
    matMicrosurface(m, base + MAT_OFF_MICROSURFACE);
#endif
#ifdef MAT_HAS_REFLECTIVITY
    matReflectivity(m, base + MAT_OFF_REFLECTIVITY);
#endif
#ifdef MAT_HAS_CLEARCOAT_MICROSURFACE
    matClearcoatMicrosurface(m, base + MAT_OFF_CLEARCOAT_MICROSURFACE);
#endif
#ifdef MAT_HAS_CLEARCOAT_REFLECTIVITY
    matClearcoatReflectivity(m, base + MAT_OFF_CLEARCOAT_REFLECTIVITY);
#endif
#ifdef MAT_HAS_OCCLUSION
    matOcclusion(m, base + MAT_OFF_OCCLUSION);
#endif
#ifdef MAT_HAS_TRANSPARENCY
    matTransparency(m, base + MAT_OFF_TRANSPARENCY);
#endif
#ifdef MAT_HAS_EMISSION
    matEmission(m, base + MAT_OFF_EMISSION);
#endif
#ifdef MAT_HAS_DIFFUSION
    matDiffusion(m, base + MAT_OFF_DIFFUSION);
#endif
#ifdef MAT_HAS_TRANSMISSION
    matTransmission(m, base + MAT_OFF_TRANSMISSION);
#endif
#ifdef MAT_HAS_REFLECTION
    matReflection(m, base + MAT_OFF_REFLECTION);
#endif
#ifdef MAT_HAS_CLEARCOAT_REFLECTION
    matClearcoatReflection(m, base + MAT_OFF_CLEARCOAT_REFLECTION);
#endif
}

// Blends layer l over m, slot by slot.
void matBlendLayer(inout MaterialState m, MaterialState l, float w, uint base)
{
    m.normal = normalize(matBlend3(m.normal, l.normal, w, matBlendOperator(base, 1u)) + 1e-6 * m.vertexNormal);
    m.albedo = matBlend3(m.albedo, l.albedo, w, matBlendOperator(base, 2u));
#ifdef MAT_HAS_TRANSPARENCY
    m.alpha = matBlend1(m.alpha, l.alpha, w, matBlendOperator(base, 13u));
#else
    m.alpha = matBlend1(m.alpha, l.alpha, w, matBlendOperator(base, 2u));
#endif
#ifdef MAT_HAS_REFLECTIVITY
    m.diffuse = matBlend3(m.diffuse, l.diffuse, w, matBlendOperator(base, 7u));
#else
    m.diffuse = matBlend3(m.diffuse, l.diffuse, w, matBlendOperator(base, 2u));
#endif
    m.sheen = matBlend3(m.sheen, l.sheen, w, matBlendOperator(base, 3u));
    m.sheenRoughness = matBlend1(m.sheenRoughness, l.sheenRoughness, w, matBlendOperator(base, 3u));
    uint op = matBlendOperator(base, 4u);
    m.transmission = matBlend3(m.transmission, l.transmission, w, op);
    m.scatterColor = matBlend3(m.scatterColor, l.scatterColor, w, op);
    m.scatterDepth = matBlend1(m.scatterDepth, l.scatterDepth, w, op);
    m.ior = matBlend1(m.ior, l.ior, w, op);
    m.thickness = matBlend1(m.thickness, l.thickness, w, op);
    op = matBlendOperator(base, 5u);
    m.fresnelEdge = matBlend3(m.fresnelEdge, l.fresnelEdge, w, op);
    m.anisotropy = matBlend1(m.anisotropy, l.anisotropy, w, op);
    m.anisotropyDirection = normalize(matBlend3(m.anisotropyDirection, l.anisotropyDirection, w, op) + 1e-6 * m.tangent);
    m.roughness = saturate(matBlend1(m.roughness, l.roughness, w, matBlendOperator(base, 6u)));
    m.specular = matBlend3(m.specular, l.specular, w, matBlendOperator(base, 7u));
    m.ccNormal = normalize(matBlend3(m.ccNormal, l.ccNormal, w, matBlendOperator(base, 8u)) + 1e-6 * m.vertexNormal);
    m.ccRoughness = saturate(matBlend1(m.ccRoughness, l.ccRoughness, w, matBlendOperator(base, 9u)));
    op = matBlendOperator(base, 10u);
    m.ccSpecular = matBlend3(m.ccSpecular, l.ccSpecular, w, op);
    m.ccWeight = matBlend1(m.ccWeight, l.ccWeight, w, op);
    m.emissive = matBlend3(m.emissive, l.emissive, w, matBlendOperator(base, 11u));
    op = matBlendOperator(base, 12u);
    m.occlusion = matBlend1(m.occlusion, l.occlusion, w, op);
    m.cavity = matBlend1(m.cavity, l.cavity, w, op);
}

// Fills m (geometry set by the entry) with every visible layer's surface.
void matEvaluateSurface(inout MaterialState m)
{
    matStateDefaults(m);
    MaterialState g = m;
    m.layer = 0u;
    matEvaluateLayer(m, uMaterialRecord);
#if MATERIAL_LAYER_COUNT > 1
    [loop]
    for (uint layer = 1u; layer < uint(MATERIAL_LAYER_COUNT); ++layer) {
        uint base = uMaterialRecord + layer * uint(MAT_LAYER_WORDS);
        MaterialState l = g;
        l.layer = layer;
        matEvaluateLayer(l, base);
        float w = matCompositorWeight(l, base + MAT_OFF_COMPOSITOR, layer);
        matBlendLayer(m, l, w, base);
    }
#endif
}

// ---- shading
// The reflection slots' light and environment functions come from the pass's lobe entry,
// which says so with its own flag (a params entry alone defines only the parameters).

void matShadeLight(inout MaterialState m, LightSample l)
{
#ifdef MAT_HAS_DIFFUSION
    matDiffusionLight(m, l);
#endif
#ifdef MAT_HAS_TRANSMISSION
    matTransmissionLight(m, l);
#endif
#ifdef MAT_HAS_REFLECTION_LIGHT
    matReflectionLight(m, l);
#endif
#ifdef MAT_HAS_CLEARCOAT_REFLECTION_LIGHT
    matClearcoatReflectionLight(m, l);
#endif
}

void matShadeEnvironment(inout MaterialState m)
{
#ifdef MAT_HAS_DIFFUSION
    matDiffusionEnv(m);
#endif
#ifdef MAT_HAS_TRANSMISSION
    matTransmissionEnv(m);
#endif
#ifdef MAT_HAS_REFLECTION_LIGHT
    matReflectionEnv(m);
#endif
#ifdef MAT_HAS_CLEARCOAT_REFLECTION_LIGHT
    matClearcoatReflectionEnv(m);
#endif
}

// The directional lights of the light pass.
void matShadeDirectionalLights(inout MaterialState m)
{
    [loop]
    for (int i = 0; i < min(uLightCount, MAT_MAX_LIGHTS); ++i) {
        LightSample l;
        l.direction = normalize(uLightDirections[i].xyz);
        l.radiance = uLightColors[i].rgb;
        l.distance = 1e30;
        matShadeLight(m, l);
    }
}

// The directional lights, then the environment.
void matShadeAll(inout MaterialState m)
{
    matShadeDirectionalLights(m);
    matShadeEnvironment(m);
}

float3 matShadedColor(MaterialState m)
{
    return m.diffuseLight * m.occlusion + m.specularLight * m.cavity + m.transmissionLight + m.emissive;
}

// Normal in 0..1 for targets without sign.
float3 matEncodeNormal(float3 n) { return n * 0.5 + 0.5; }

#endif
