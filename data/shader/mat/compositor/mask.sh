// Mask layering: each layer above the base reads one channel of its mask. Record (three
// words): the mask's texture word with bit 31 choosing the second UV set, the contrast
// and the brightness term. A layer without a mask (word 0) reads white.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/compositor/compositorCommon.h"

#define MAT_HAS_COMPOSITOR 1
#define MAT_COMPOSITOR_WORDS 3

float matCompositorWeightOf(inout MaterialState m, uint4 r, uint layer)
{
    uint word = r.x;
    float2 uv = (word & 0x80000000u) != 0u ? m.texCoord.zw : m.texCoord.xy;
    word &= 0x7fffffffu;
    float v = word == 0u ? 1.0 : matChannel(matSampleMapLod(word, uv, 0.0), word);
    return matCompositorContrast(v, asfloat(r.y), asfloat(r.z));
}

float matCompositorWeight(inout MaterialState m, uint rec, uint layer)
{
    return matCompositorWeightOf(m, matCompositorWords(rec, MAT_COMPOSITOR_WORDS), layer);
}
