// Baked occlusion and cavity. Record (4 words):
//   0: texture word of the occlusion map with its channel; bit 28 takes occlusion from
//      the vertex colour instead
//   1: half pair (occlusion strength, vertex channel 0..3)
//   2: texture word of the cavity map with its channel
//   3: half pair (diffuse cavity strength, specular cavity strength)
// Occlusion darkens the diffuse light; the cavity darkens diffuse and specular by its
// own strengths. A strength s turns a sampled value v into lerp(1, v, s).
#include "data/shader/mat/matCommon.h"

#define MAT_HAS_OCCLUSION 1
#define MAT_OCCLUSION_WORDS 4

void matOcclusion(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    uint params = matWord(rec + 1u);
    float strength = f16tof32(params & 0xffffu);
    float ao = 1.0;
    if ((word & 0x10000000u) != 0u) {
        uint c = params >> 16;
        float4 vc = m.vertexColor;
        ao = c == 0u ? vc.x : (c == 1u ? vc.y : (c == 2u ? vc.z : vc.w));
    } else if (word != 0u) {
        ao = matChannel(matSampleMap(m, word), word);
    }
    m.occlusion *= lerp(1.0, saturate(ao), strength);

    uint cavityWord = matWord(rec + 2u);
    if (cavityWord != 0u) {
        float2 s = matHalf2(rec + 3u);
        float cavity = saturate(matChannel(matSampleMap(m, cavityWord), cavityWord));
        m.occlusion *= lerp(1.0, cavity, s.x);
        m.cavity *= lerp(1.0, cavity, s.y);
    }
}
