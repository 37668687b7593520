// Emissive map with a glow colour. Record (7 words): texture word of the map (bit 28:
// under the clearcoat), the glow colour, the emissive colour, both already scaled by
// the intensity. The map tints the colour; the glow is added where the map is dark.
#include "data/shader/mat/matCommon.h"

#define MAT_HAS_EMISSION 1
#define MAT_EMISSION_WORDS 7

void matEmission(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    float3 glow = matFloat3(rec + 1u);
    float3 color = matFloat3(rec + 4u);
    float3 map = float3(1.0, 1.0, 1.0);
    if ((word & ~0x10000000u) != 0u)
        map = matSampleMap(m, word & ~0x10000000u).rgb;
    float3 e = color * map + glow * (float3(1.0, 1.0, 1.0) - saturate(map));
    // Under a clearcoat the coat's reflection takes its share of the emitted light.
    if ((word & 0x10000000u) != 0u)
        e *= 1.0 - m.ccWeight * m.ccSpecular;
    m.emissive += e;
}
