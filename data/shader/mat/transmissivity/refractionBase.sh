#include "data/shader/mat/matCommon.h"

// The refraction record, read into the state.
//   record: 0-1 mask | 2 refractive index (0: derive from the reflectivity) | 3 index map
//   4 half pair (-roughness bias, 1 - distortion limit) | 5 thickness | 6-8 tint (red
//   negated: multiply by the albedo) | 9 depth | 10 depth map | 11-13 scatter colour x
//   scatter | 14 scatter anisotropy | 15 scatter map

#ifndef MAT_TRANSMISSION_WORDS
#define MAT_TRANSMISSION_WORDS 16
#endif

static float RefractionMask;
static float RefractionRoughnessBias;
static float RefractionDistortion;
static float RefractionAnisotropy;

float4 RefractionSampleWord(inout MaterialState m, uint word)
{
#ifdef SHADER_PIXEL
    return matSampleMap(m, word);
#else
    return matSampleMapLod(word, m.uv, 0.0);
#endif
}

void RefractionParams(inout MaterialState m, uint rec)
{
    RefractionMask = TransmissivityMask(m, rec);
    float ior = matFloat(rec + 2u);
    if (ior <= 0.0) {
        // From the reflectance at normal incidence: F0 = ((n - 1) / (n + 1))^2.
        float f0 = clamp(dot(m.specular, float3(0.3333, 0.3333, 0.3334)), 0.0, 0.99);
        float s = sqrt(f0);
        ior = (1.0 + s) / (1.0 - s);
    }
    uint indexWord = matWord(rec + 3u);
    if ((indexWord & MAT_TEXTURE_INDEX_MASK) != 0u)
        ior *= 1.0 + matChannel(RefractionSampleWord(m, indexWord), indexWord);
    m.ior = max(ior, 1.0);
    float2 shape = matHalf2(rec + 4u);
    RefractionRoughnessBias = shape.x;
    RefractionDistortion = shape.y;
    m.thickness = matFloat(rec + 5u);
    float3 tint = matFloat3(rec + 6u);
    if (asuint(tint.r) >= 0x80000000u)
        tint = float3(-tint.r, tint.g, tint.b) * m.albedo;
    float depth = matFloat(rec + 9u);
    uint depthWord = matWord(rec + 10u);
    if (depthWord != 0u)
        depth *= dot(RefractionSampleWord(m, depthWord).rgb, float3(0.3333, 0.3333, 0.3334));
    float3 scatter = matFloat3(rec + 11u);
    RefractionAnisotropy = matFloat(rec + 14u);
    uint scatterWord = matWord(rec + 15u);
    if (scatterWord != 0u)
        scatter *= RefractionSampleWord(m, scatterWord).rgb;
    m.transmission = tint * RefractionMask;
    m.scatterColor = scatter;
    m.scatterDepth = depth;
    m.roughness = saturate(m.roughness + RefractionRoughnessBias);
}

// Beer-Lambert transmittance through a path of length d: the tint is the colour left
// after one depth, so sigma = -ln(tint) / depth. No depth: a thin tint.
float3 RefractionAbsorption(MaterialState m, float d)
{
    if (m.scatterDepth <= 0.0)
        return m.transmission;
    float3 t = clamp(m.transmission, float3(1e-4, 1e-4, 1e-4), float3(1.0, 1.0, 1.0));
    return exp(log(t) * (d / m.scatterDepth)) * RefractionMask;
}
