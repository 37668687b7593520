#include "data/shader/mat/matCommon.h"

// Vector displacement: moves the vertex by the map's RGB vector, in object space or in
// the vertex's tangent frame. Record:
//   0 texture word (all channels), 1-3 scale per axis (negated when flipped),
//   4-6 centre term per axis, 7 object size factor, 8 tangent space (0 or 1)

#define MAT_HAS_DISPLACEMENT 1
#define MAT_DISPLACEMENT_WORDS 9

void matDisplacement(inout MaterialVertex v, uint rec)
{
    uint word = matWord(rec);
    float3 s = word != 0u ? matSampleMapVertex(v, word).xyz : float3(0.0, 0.0, 0.0);
    float3 d = (s * matFloat3(rec + 1u) + matFloat3(rec + 4u)) * matFloat(rec + 7u);
    if (matWord(rec + 8u) != 0u)
        d = v.tangent * d.x + v.bitangent * d.y + v.normal * d.z;
    v.position += d;
}
