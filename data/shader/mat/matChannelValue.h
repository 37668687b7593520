#ifndef MAT_CHANNEL_VALUE_H
#define MAT_CHANNEL_VALUE_H

// The value of texture-project channel LAYER_OUTPUT taken from an evaluated surface:
// what a material surface fill paints and what the eyedropper reads off a material.
// `o0` and `o1` are paintMerge's targets (albedo with coverage; roughness, reflectance,
// occlusion, emission). `fallback` stands for channels a material has no value for.

float4 matChannelGrey(float v) { return float4(v, v, v, 1.0); }

float4 matChannelValue(MaterialState m, float4 o0, float4 o1, float4 fallback)
{
#if LAYER_OUTPUT == 0
    return matChannelGrey(o0.a);
#elif LAYER_OUTPUT == 1
    // The shading normal in the state's own tangent frame, right-handed (green up).
    float3 n = normalize(m.normal);
    float3 t = float3(dot(n, m.tangent), dot(n, m.bitangent), dot(n, m.vertexNormal));
    return float4(saturate(t * 0.5 + 0.5), 1.0);
#elif LAYER_OUTPUT == 2 || LAYER_OUTPUT == 11
    return o0;
#elif LAYER_OUTPUT == 3
    // The reflectance at normal incidence in colour: a metal's tint stays.
    return float4(m.specular, 1.0);
#elif LAYER_OUTPUT == 4
    return matChannelGrey(1.0 - o1.x);
#elif LAYER_OUTPUT == 5
    return matChannelGrey(o1.x);
#elif LAYER_OUTPUT == 6 && defined(MAT_METALNESS_WORDS)
    // Only the metalness workflow has a metalness; a specular one leaves the default.
    return matChannelGrey(matStateMetalness(m));
#elif LAYER_OUTPUT == 7
    return matChannelGrey(o1.z);
#elif LAYER_OUTPUT == 8
    return matChannelGrey(saturate(m.cavity));
#elif LAYER_OUTPUT == 9
    return matChannelGrey(saturate(m.alpha));
#elif LAYER_OUTPUT == 13
    // The emitted colour at its intensity, unclamped: a float channel keeps it whole.
    return float4(m.emissive, 1.0);
#elif LAYER_OUTPUT == 14
    return float4(saturate(m.scatterColor), 1.0);
#elif LAYER_OUTPUT == 18
    return float4(saturate(m.sheen), 1.0);
#elif LAYER_OUTPUT == 19
    return matChannelGrey(saturate(m.sheenRoughness));
#else
    return fallback;
#endif
}

#endif
