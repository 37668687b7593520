// Vertex colour layering: each layer above the base reads one channel (0-3) of the
// vertex colour. Record (three words): the channel, the contrast and the brightness term.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/compositor/compositorCommon.h"

#define MAT_HAS_COMPOSITOR 1
#define MAT_COMPOSITOR_WORDS 3

float matCompositorWeightOf(inout MaterialState m, uint4 r, uint layer)
{
    uint channel = min(r.x, 3u);
    float4 c = m.vertexColor;
    float v = channel == 0u ? c.x : (channel == 1u ? c.y : (channel == 2u ? c.z : c.w));
    return matCompositorContrast(v, asfloat(r.y), asfloat(r.z));
}

float matCompositorWeight(inout MaterialState m, uint rec, uint layer)
{
    return matCompositorWeightOf(m, matCompositorWords(rec, MAT_COMPOSITOR_WORDS), layer);
}
