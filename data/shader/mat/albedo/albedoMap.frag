#include "data/shader/mat/matCommon.h"

// Albedo: the map's colour (sRGB decoded by the texture) times the tint. Word 0 holds
// the map; the vertex-colour class sets bits 27 (use the vertex colour), 28 (take its
// alpha) and 29 (the vertex colour is sRGB-encoded) of the same word.
//   record: 0 map | 1-3 colour

#define MAT_HAS_ALBEDO 1
#ifndef MAT_ALBEDO_WORDS
#define MAT_ALBEDO_WORDS 4
#endif

#define ALBEDO_VERTEX_COLOR (1u << 27)
#define ALBEDO_VERTEX_ALPHA (1u << 28)
#define ALBEDO_VERTEX_SRGB (1u << 29)

float3 AlbedoSRGBToLinear(float3 c)
{
    float3 lo = c / 12.92;
    float3 hi = pow(max((c + 0.055) / 1.055, float3(0.0, 0.0, 0.0)), float3(2.4, 2.4, 2.4));
    return float3(c.r <= 0.04045 ? lo.r : hi.r, c.g <= 0.04045 ? lo.g : hi.g, c.b <= 0.04045 ? lo.b : hi.b);
}

void matAlbedo(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    float3 color = matFloat3(rec + 1u);
    // Only the index bits (and a tile table) address the texture; the flag bits above
    // them are this class's.
    uint mapWord = word & (MAT_TEXTURE_INDEX_MASK | MAT_TEXTURE_TILES);
    float alpha = 1.0;
    if ((word & MAT_TEXTURE_INDEX_MASK) != 0u) {
        float4 s = matSampleMap(m, mapWord);
        color *= s.rgb;
        alpha = s.a;
    }
    if ((word & ALBEDO_VERTEX_COLOR) != 0u) {
        float3 v = m.vertexColor.rgb;
        color *= (word & ALBEDO_VERTEX_SRGB) != 0u ? AlbedoSRGBToLinear(v) : v;
    }
    if ((word & ALBEDO_VERTEX_ALPHA) != 0u)
        alpha *= m.vertexColor.a;
    m.albedo = color;
    m.alpha = alpha;
}
