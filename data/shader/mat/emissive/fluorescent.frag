// Fluorescence: re-emits the sky's short-wavelength light. uFluorescentSphere holds the
// sky's nine spherical-harmonic coefficients weighted towards blue (one value each);
// the surface gathers them around its normal (cosine lobe) and re-emits that in its
// colour. Record (4 words): texture word of the map (bit 28: under the clearcoat) and
// the colour times the strength.
#include "data/shader/mat/matCommon.h"

#define MAT_HAS_EMISSION 1
#define MAT_EMISSION_WORDS 4

float uFluorescentSphere[9];

float FluorescentIrradiance(float3 n)
{
    // Cosine-convolved order-2 spherical harmonics (Ramamoorthi and Hanrahan).
    float c1 = 0.429043, c2 = 0.511664, c3 = 0.743125, c4 = 0.886227, c5 = 0.247708;
    float e = c4 * uFluorescentSphere[0] + 2.0 * c2 * (uFluorescentSphere[3] * n.x + uFluorescentSphere[1] * n.y +
              uFluorescentSphere[2] * n.z);
    e += c1 * uFluorescentSphere[8] * (n.x * n.x - n.y * n.y) + c3 * uFluorescentSphere[6] * n.z * n.z -
         c5 * uFluorescentSphere[6];
    e += 2.0 * c1 * (uFluorescentSphere[4] * n.x * n.y + uFluorescentSphere[7] * n.x * n.z +
                     uFluorescentSphere[5] * n.y * n.z);
    return max(e, 0.0) * MAT_INV_PI;
}

void matEmission(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    float3 color = matFloat3(rec + 1u);
    if ((word & ~0x10000000u) != 0u)
        color *= matSampleMap(m, word & ~0x10000000u).rgb;
    float3 e = color * FluorescentIrradiance(m.normal);
    if ((word & 0x10000000u) != 0u)
        e *= 1.0 - m.ccWeight * m.ccSpecular;
    m.emissive += e;
}
