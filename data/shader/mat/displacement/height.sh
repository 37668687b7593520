#include "data/shader/mat/matCommon.h"

// Height displacement: moves the vertex along its normal by the map's height. Record:
//   0 texture word (with channel), 1 contrast, 2 contrast offset term,
//   3 scale (times the object size when relative), 4 -scale centre x scale
// so a height h moves the vertex by (h x contrast + offset) x scale + centre term.

#define MAT_HAS_DISPLACEMENT 1
#define MAT_DISPLACEMENT_WORDS 5

float DisplacementHeight(uint rec, MaterialVertex v)
{
    uint word = matWord(rec);
    float h = word != 0u ? matChannel(matSampleMapVertex(v, word), word) : 0.0;
    return h * matFloat(rec + 1u) + matFloat(rec + 2u);
}

void matDisplacement(inout MaterialVertex v, uint rec)
{
    float d = DisplacementHeight(rec, v) * matFloat(rec + 3u) + matFloat(rec + 4u);
    v.position += v.normal * d;
}
