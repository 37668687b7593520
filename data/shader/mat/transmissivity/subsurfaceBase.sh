#include "data/shader/mat/matCommon.h"

// The subsurface record, read into the state: the scatter colour and radius (how far
// light travels under the surface, per channel), the fuzz (a soft rim like peach skin).
//   record: 0-1 mask | 2-4 scatter colour | 5 depth (raster: millimetres; traced: the
//   colour already holds the radius in scene units, anisotropy for volumetric scatter)
//   6 scatter map (bit 28 translucency) | 7-9 fuzz colour | 10 fuzz map (bit 27 mask
//   the fuzz with the gloss)

#ifndef MAT_TRANSMISSION_WORDS
#define MAT_TRANSMISSION_WORDS 11
#endif

#define SUBSURFACE_TRANSLUCENCY (1u << 28)
#define SUBSURFACE_FUZZ_GLOSS_MASK (1u << 27)

static float SubsurfaceMask;
static bool SubsurfaceTranslucency;
static float SubsurfaceWord5;

float4 SubsurfaceSampleWord(inout MaterialState m, uint word)
{
#ifdef SHADER_PIXEL
    return matSampleMap(m, word);
#else
    return matSampleMapLod(word, m.uv, 0.0);
#endif
}

void SubsurfaceParams(inout MaterialState m, uint rec)
{
    SubsurfaceMask = TransmissivityMask(m, rec);
    float3 color = matFloat3(rec + 2u);
    SubsurfaceWord5 = matFloat(rec + 5u);
    uint scatterWord = matWord(rec + 6u);
    SubsurfaceTranslucency = (scatterWord & SUBSURFACE_TRANSLUCENCY) != 0u;
    uint mapWord = scatterWord & ~SUBSURFACE_TRANSLUCENCY;
    if ((mapWord & MAT_TEXTURE_INDEX_MASK) != 0u)
        color *= SubsurfaceSampleWord(m, mapWord).rgb;
    float3 fuzz = matFloat3(rec + 7u);
    uint fuzzWord = matWord(rec + 10u);
    uint fuzzMap = fuzzWord & ~SUBSURFACE_FUZZ_GLOSS_MASK;
    if ((fuzzMap & MAT_TEXTURE_INDEX_MASK) != 0u)
        fuzz *= SubsurfaceSampleWord(m, fuzzMap).rgb;
    if ((fuzzWord & SUBSURFACE_FUZZ_GLOSS_MASK) != 0u)
        fuzz *= 1.0 - m.roughness;
    m.scatterColor = color * SubsurfaceMask;
    m.sheen = fuzz;
}

// The fuzz: a rim that brightens toward grazing views, (1 - n.v)^4, scaled by the colour.
float3 SubsurfaceFuzz(MaterialState m)
{
    float f = 1.0 - saturate(dot(m.normal, m.view));
    f *= f;
    return m.sheen * (f * f);
}
