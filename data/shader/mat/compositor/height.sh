// Height layering: each layer above the base reads the height map (the first channel of
// its texture word, white when there is none). Record (four words): the number of
// layer settings, the texture word, the contrast and the brightness term.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/compositor/compositorCommon.h"

#define MAT_HAS_COMPOSITOR 1
#define MAT_COMPOSITOR_WORDS 4

float matCompositorWeightOf(inout MaterialState m, uint4 r, uint layer)
{
    uint word = r.y;
    float v = word == 0u ? 1.0 : matChannel(matSampleMapLod(word, m.texCoord.xy, 0.0), word);
    return matCompositorContrast(v, asfloat(r.z), asfloat(r.w));
}

float matCompositorWeight(inout MaterialState m, uint rec, uint layer)
{
    return matCompositorWeightOf(m, matCompositorWords(rec, MAT_COMPOSITOR_WORDS), layer);
}
