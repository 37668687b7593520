#include "data/shader/mat/matCommon.h"

// The thin-surface record: a surface with no inside (leaves, paper, curtains) that lets
// light through, partly straight and partly scattered to a diffuse glow.
//   record: 0-1 mask | 2-4 colour | 5 translucency map, bit 27 multiply by the albedo
//   6 scatter (0: straight through, 1: fully diffuse)

#ifndef MAT_TRANSMISSION_WORDS
#define MAT_TRANSMISSION_WORDS 7
#endif
#define MAT_HAS_TRANSMISSION_PARAMS 1

#define THIN_SURFACE_USE_ALBEDO (1u << 27)

static float ThinSurfaceMask;
static float ThinSurfaceScatter;

void matTransmission(inout MaterialState m, uint rec)
{
    ThinSurfaceMask = TransmissivityMask(m, rec);
    float3 color = matFloat3(rec + 2u);
    uint word = matWord(rec + 5u);
    uint mapWord = word & ~THIN_SURFACE_USE_ALBEDO;
    if ((mapWord & MAT_TEXTURE_INDEX_MASK) != 0u) {
#ifdef SHADER_PIXEL
        color *= matSampleMap(m, mapWord).rgb;
#else
        color *= matSampleMapLod(mapWord, m.uv, 0.0).rgb;
#endif
    }
    if ((word & THIN_SURFACE_USE_ALBEDO) != 0u)
        color *= m.albedo;
    ThinSurfaceScatter = saturate(matFloat(rec + 6u));
    m.transmission = color * ThinSurfaceMask;
    // What passes through is not reflected diffusely on the front.
    m.diffuse *= 1.0 - ThinSurfaceMask;
}
