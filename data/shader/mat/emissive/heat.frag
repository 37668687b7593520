// Black-body heat. Record (4 words): texture word of the heat map's red channel (bit
// 28: under the clearcoat), the minimum and the maximum temperature in kelvin, and the
// intensity (times 25). The map blends between the two temperatures; the colour comes
// from the Planckian locus table, indexed by reciprocal temperature (u * 1000 mireds),
// and the brightness follows the Stefan-Boltzmann law relative to 6500 K.
#include "data/shader/mat/matCommon.h"

#define MAT_HAS_EMISSION 1
#define MAT_EMISSION_WORDS 4

USE_TEXTURE2D(tEmissiveHeatSpectrum);

void matEmission(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    float tMin = matFloat(rec + 1u);
    float tMax = matFloat(rec + 2u);
    float intensity = matFloat(rec + 3u);
    float h = 1.0;
    if ((word & ~0x10000000u) != 0u)
        h = matChannel(matSampleMap(m, word & ~0x10000000u), word);
    float t = lerp(tMin, tMax, saturate(h));
    if (t <= 1.0)
        return;
    float u = saturate(1000.0 / t);
    float3 locus = texture2DLod(tEmissiveHeatSpectrum, float2(u, 0.5), 0.0).rgb;
    float r = t / 6500.0;
    float3 e = locus * (intensity * r * r * r * r);
    if ((word & 0x10000000u) != 0u)
        e *= 1.0 - m.ccWeight * m.ccSpecular;
    m.emissive += e;
}
