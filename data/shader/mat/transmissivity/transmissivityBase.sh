#include "data/shader/mat/matCommon.h"

// What every transmission record starts with: the mask (how much of the surface lets
// light through) and two switches.
//   record: 0 mask map (channel; bit 27 strict normals, bit 28 use the albedo's alpha)
//           1 inverted-scalar half pair of the mask

#define TRANSMISSIVITY_STRICT_NORMALS (1u << 27)
#define TRANSMISSIVITY_USE_ALBEDO_ALPHA (1u << 28)

static bool TransmissivityStrictNormals;

// The transmitted fraction 0..1 of a layer.
float TransmissivityMask(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    TransmissivityStrictNormals = (word & TRANSMISSIVITY_STRICT_NORMALS) != 0u;
    uint mapWord = word & ~(TRANSMISSIVITY_STRICT_NORMALS | TRANSMISSIVITY_USE_ALBEDO_ALPHA);
    float t = 1.0;
#ifdef SHADER_PIXEL
    if ((mapWord & MAT_TEXTURE_INDEX_MASK) != 0u)
        t = matChannel(matSampleMap(m, mapWord), mapWord);
#else
    if ((mapWord & MAT_TEXTURE_INDEX_MASK) != 0u)
        t = matChannel(matSampleMapLod(mapWord, m.uv, 0.0), mapWord);
#endif
    float mask = saturate(matInvertedScalar(rec + 1u, t));
    if ((word & TRANSMISSIVITY_USE_ALBEDO_ALPHA) != 0u) {
        // The albedo's alpha says where the surface is solid.
        mask *= saturate(1.0 - m.alpha);
        m.alpha = 1.0;
    }
    return mask;
}

// Strict normals keep refraction to the geometric side of the surface: a shading
// normal that turns away from the viewer would bend rays back out of the surface.
float3 TransmissivityNormal(MaterialState m)
{
    if (!TransmissivityStrictNormals)
        return m.normal;
    float3 n = m.normal;
    float d = dot(n, m.vertexNormal);
    return d > 0.0 ? n : normalize(n - m.vertexNormal * (d - 1e-3));
}
