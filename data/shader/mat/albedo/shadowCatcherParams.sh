#include "data/shader/mat/matCommon.h"

// The shadow catcher's switches, read once per layer: whether the sky's light and the
// indirect light cast shadows onto it.
//   record: 0 bit 0 sky shadow, bit 1 indirect shadow

#ifndef MAT_DIFFUSION_WORDS
#define MAT_DIFFUSION_WORDS 1
#endif
#define SHADOW_CATCHER 1

static bool ShadowCatcherSkyShadow;
static bool ShadowCatcherIndirectShadow;

void ShadowCatcherParams(inout MaterialState m, uint rec)
{
    uint flags = matWord(rec);
    ShadowCatcherSkyShadow = (flags & 1u) != 0u;
    ShadowCatcherIndirectShadow = (flags & 2u) != 0u;
    // The catcher is a white, rough, purely diffuse ground: it only measures light.
    m.albedo = float3(1.0, 1.0, 1.0);
    m.diffuse = float3(1.0, 1.0, 1.0);
    m.specular = float3(0.0, 0.0, 0.0);
}
