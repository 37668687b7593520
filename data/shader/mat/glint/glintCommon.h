#ifndef GLINT_COMMON_H
#define GLINT_COMMON_H

// What every glints file shares, declared once even when the lobe serves two slots:
// the glint dictionary (64 distributions x 16 levels, layer 16 g + i holds level i of
// distribution g: 2^i microfacets; 64 texels over slopes -4..4 of a unit-variance
// marginal, four independent marginals in RGBA), its size, and the Beckmann Fresnel
// table (the GGX one and the caustics weight come with the reflection lobes' ggx.h).

#include "data/shader/mat/reflection/ggx.h"

USE_TEXTURE2DARRAY(tGlintsPDF);
USE_TEXTURE2DARRAY(tGlintsCDF);
int2 uGlintsDictionarySize;  // (distributions, levels)
USE_TEXTURE3D(tFresnelBeckmann);
// Light pass inputs: the pass's texture, value and integer.
USE_TEXTURE2D(tGlintsPassTexture);
float uGlintsPassValue;
int uGlintsPassInteger;

struct GlintsParams {
    uint mapWord;
    float intensity;
    uint roughnessWord;
    uint roughnessPair;
    float density;
    float microfacets;  // microfacets per unit area of the glint grid at density 1
    float scale;        // glint grid scale for the output size
    float inverseSize;  // 1 / half the object's size
};

// Smith masking of a Beckmann lobe (Walter et al.'s rational fit).
float GlintsSmithBeckmann(float cosTheta, float alpha)
{
    float c = max(cosTheta, 1e-4);
    float a = c / (alpha * sqrt(max(1.0 - c * c, 1e-8)));
    if (a >= 1.6)
        return 1.0;
    return (3.535 * a + 2.181 * a * a) / (1.0 + 2.276 * a + 2.577 * a * a);
}

uint GlintsHash(uint3 p)
{
    uint h = p.x * 73856093u ^ p.y * 19349663u ^ p.z * 83492791u;
    h = h * 747796405u + 2891336453u;
    h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
    return (h >> 22u) ^ h;
}

#endif
